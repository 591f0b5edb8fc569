// Markdown files outside the library, opened where they lie: the incoming queue and its
// delivery, the window's opening of handed-in paths, the open panel, and the row menu of a
// local entry (import into the library, rename, show in the file manager, remove from list).
#include "workspace/local_files.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "base/folders.h"
#include "base/localize.h"
#include "dialogs.h"
#include "export/commands.h"
#include "export/transfer.h"
#include "markdown/markdown.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "workspace/transfer_host.h"
#include "workspace/workspace.h"

namespace local_files {

namespace fs = std::filesystem;

// Goes by the name alone and never touches the disk, so a folder called "x.md" passes too. Only
// the last dot counts: "notes.md.txt" yields "txt" and fails, "a.tar.MD" yields "md" and passes,
// and "draft." has an empty extension and fails.
bool is_markdown_path(const fs::path& path) {
  const std::string name = path.filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  if (ext.empty()) return false;
  // Folds only the ASCII letters, so the result does not depend on the locale. Taking unsigned
  // char keeps the bytes of UTF-8 names from comparing as negative numbers.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
  });
  return ext == "md" || ext == "mdown" || ext == "markdown";
}

Incoming Incoming::from_args(const std::vector<std::string>& args) {
  Incoming q;
  for (const std::string& a : args) {
    struct stat st;
    // The name test comes first and spares a stat for other arguments. stat follows symbolic
    // links, so a link to a regular file is kept, while a folder named "x.md" is dropped here.
    if (!is_markdown_path(a) || ::stat(a.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    q.items_->push_back(a);
  }
  return q;
}

std::optional<std::string> markdown_path_of_url(std::string_view url) {
  constexpr std::string_view scheme = "file://";
  constexpr std::string_view local_host = "localhost";
  if (!url.starts_with(scheme)) return std::nullopt;
  std::string_view rest = url.substr(scheme.size());
  // Only this computer's files: an empty or "localhost" host, never a path made relative.
  if (rest.starts_with(local_host) && rest.substr(local_host.size()).starts_with('/')) rest.remove_prefix(local_host.size());
  if (!rest.starts_with('/')) return std::nullopt;
  std::string path = markdown::percent_decode(rest);
  // Checked after decoding, since "%00" becomes a NUL only then; C file calls would cut the path
  // short at it.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  // The extension is judged on the decoded path, so "/a%2Emd" counts as "/a.md".
  if (!is_markdown_path(path)) return std::nullopt;
  return path;
}

void Incoming::push_urls(std::vector<std::string> urls) {
  for (const std::string& url : urls)
    if (auto path = markdown_path_of_url(url)) items_->push_back(std::move(*path));
}

std::vector<fs::path> Incoming::take() {
  std::vector<fs::path> out;
  // Swaps the contents of the shared vector, not the pointer, so all copies of the queue see it
  // emptied at once.
  out.swap(*items_);
  return out;
}

// The queue is emptied only after a target window is found; every earlier return leaves the paths
// for the next check.
bool Incoming::deliver_once(Incoming& queue, gui::App& app) {
  if (queue.empty()) return false;
  std::optional<gui::WindowHandle<app::Workspace>> target;
  if (auto active = app.active_window()) target = active->downcast<app::Workspace>(app);
  if (!target) {
    for (const gui::AnyWindowHandle& any : app.windows()) {
      // The downcast gives nothing for a window whose root is not a Workspace, so the loop stops
      // at the first one that fits.
      if ((target = any.downcast<app::Workspace>(app))) break;
    }
  }
  if (!target) return false;
  std::vector<fs::path> paths = queue.take();
  target->update(app, [&](app::Workspace& ws, gui::Window& w, app::Workspace::Cx& cx) {
    w.activate();
    ws.open_paths(paths, w, cx);
  });
  return true;
}

// Both closures hold their own copy of the queue, which shares the one vector, so paths pushed
// later through another copy are still seen here.
void Incoming::deliver(Incoming queue, gui::App& app) {
  app.post([queue](gui::App& a) mutable { deliver_once(queue, a); });
  // Returning true keeps the interval repeating, and detaching lets it run on with nobody holding
  // the task.
  std::move(app.interval(std::chrono::milliseconds(250), [queue](gui::App& a) mutable {
    deliver_once(queue, a);
    return true;
  })).detach();
}

void reveal_in_file_manager(const fs::path& file, std::function<void()> failed) {
  reveal_in_file_manager(file, QDBusConnection::sessionBus(), std::move(failed));
}

void reveal_in_file_manager(const fs::path& file, const QDBusConnection& bus, std::function<void()> failed) {
  const QString uri = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{uri} << QString();
  if (!failed) {
    (void)bus.send(call);
    return;
  }
  if (!bus.isConnected()) {
    failed();
    return;
  }
  // A desktop without a file manager service answers with an error at once.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  // The watcher has no parent, so it must free itself once the reply is in. It uses deleteLater
  // because it is still emitting its own signal at that point.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [failed = std::move(failed)](QDBusPendingCallWatcher* w) {
                     if (w->isError()) failed();
                     w->deleteLater();
                   });
}

}  // namespace local_files

namespace app {

namespace {

using settings::localized;
using settings::pick;

}  // namespace

// Splits the paths by name: Markdown files open where they lie, everything else is imported. While
// the library is busy the whole call is queued with its own copy of the paths, as the caller's
// vector may be gone when it runs.
void Workspace::open_paths(const std::vector<std::filesystem::path>& paths, gui::Window& window, Cx& cx) {
  if (wait_for_library([paths](Workspace& ws, gui::Window& w, Cx& c) { ws.open_paths(paths, w, c); }, cx)) return;
  std::vector<std::filesystem::path> markdown, rest;
  for (const auto& p : paths) (local_files::is_markdown_path(p) ? markdown : rest).push_back(p);
  if (!rest.empty()) {
    // Folders go in as folder trees, other files as files. The imported result opens only
    // when no Markdown file was handed in with it: the file opened in place is what was asked for.
    const bool open_result = markdown.empty();
    std::vector<std::filesystem::path> files;
    TransferHost host(*this, window, cx);
    for (auto& p : rest) {
      // With an error code the test does not throw; a path that cannot be examined counts as no
      // directory and goes on with the files.
      std::error_code ec;
      if (std::filesystem::is_directory(p, ec)) transfer::import_folder(host, std::move(p), std::nullopt, open_result);
      else files.push_back(std::move(p));
    }
    if (!files.empty()) transfer::import_paths(host, std::move(files), std::nullopt, open_result);
  }
  // Each file that opens gets a row, but only the last one is shown: for a.md, b.md and an
  // unreadable c.md, both a and b are listed and b is opened.
  std::optional<std::string> last;
  std::vector<std::string> opened_ids;
  for (const auto& p : markdown) {
    auto opened = library_.store.open_local(p);
    if (!opened) {
      show_toast_kind(ui::ToastKind::Error, fmt_failure(localized("无法打开文件："), opened.message()),
                      cx);
      // One failure is reported and skipped; the remaining paths are still tried.
      continue;
    }
    last = opened.value();
    opened_ids.push_back(*last);
  }
  if (!opened_ids.empty()) list_rows(opened_ids, cx);
  if (last) {
    sidebar_.collapsed_sections[2] = false;
    try_open(*last, window, cx);
  }
  cx.notify();
}

void Workspace::open_file_dialog(gui::Window& window, Cx& cx) {
  menus_.row_menu.reset();
  gui::PathPrompt prompt;
  prompt.files = true;
  prompt.directories = false;
  prompt.multiple = true;
  prompt.prompt = localized("打开");
  // The same extensions as is_markdown_path accepts; open_paths would import a file with another
  // one instead of opening it in place.
  prompt.filters = {gui::FileFilter{"Markdown", {"md", "markdown", "mdown"}}};
  prompt.start_dir = base::documents_dir();
  gui::prompt_for_paths(cx.app(), std::move(prompt),
                        [weak = cx.weak(), wid = window.id()](std::optional<std::vector<std::filesystem::path>> chosen,
                                                              gui::App& app) {
                          if (!chosen || chosen->empty()) return;
                          weak.update(app, [&](Workspace& ws, Cx& c) {
                            // The panel answers later, when the window may be closed, so it is
                            // looked up again by id rather than captured.
                            if (gui::Window* w = c.app().window(wid)) ws.open_paths(*chosen, *w, c);
                          });
                        });
  cx.notify();
}

// Makes a new library document from the local one: read it, store its pictures, create the copy,
// then list and open that copy under its new id.
void Workspace::import_local(const std::string& id, gui::Window& window, Cx& cx) {
  menus_.row_menu.reset();
  std::optional<model::Document> doc;
  {
    // The host is needed only for reading the document, and the block ends its life before the
    // window is used again.
    TransferHost host(*this, window, cx);
    doc = host.doc_of(id);
  }
  if (!doc) {
    cx.notify();
    return;
  }
  // The pictures beside the file come into the library's assets, as a folder import's do: left
  // at their paths outside, they are lost when the library moves and missing from a printout.
  // One that cannot be stored keeps its address as the file writes it.
  const auto file = library_.store.local_path(id);
  // The file's folder is the base for relative picture addresses; without a known path there is no
  // such base.
  const uint64_t unstored = file ? transfer::store_local_pictures(doc->blocks, file->parent_path())
                                 : transfer::store_pictures(doc->blocks);
  // The front matter is fetched separately because create_markdown takes it beside the document.
  const std::string front = library_.store.front_matter_of(id);
  auto made = library_.store.create_markdown(*doc, front);
  if (!made) {
    show_toast_kind(ui::ToastKind::Error, fmt_failure(localized("导入失败："), made.message()), cx);
    cx.notify();
    return;
  }
  list_rows({made.value()}, cx);
  try_open(made.value(), window, cx);
  if (unstored > 0)
    show_toast_kind(ui::ToastKind::Info, transfer::unstored_pictures_message(unstored), cx);
  else
    show_toast_kind(ui::ToastKind::Info,
                    localized("已导入到文档库，原文件未改动"), cx);
  cx.notify();
}

void Workspace::forget_local(const std::string& id, gui::Window& window, Cx& cx) {
  menus_.row_menu.reset();
  delete_docs({id}, window, cx);
}

// Builds the rows from one table; each click closure keeps its own copy of the id, since it runs
// after this function has returned.
gui::AnyElement Workspace::local_row_menu(const std::string& id, Cx& cx) {
  struct Item {
    const char* row;
    const char* icon;
    const char* chinese;
    void (*click)(Workspace&, const std::string&, gui::Window&, Cx&);
  };
  // Built once and kept, so it holds the untranslated texts; they are localized on each build of
  // the menu and follow a change of language.
  static const Item items[] = {
      {"lr-import", "folder-input", "导入到文档库",
       [](Workspace& ws, const std::string& id, gui::Window& w, Cx& c) { ws.import_local(id, w, c); }},
      {"lr-rename", "square-pen", "重命名",
       [](Workspace& ws, const std::string& id, gui::Window& w, Cx& c) { ws.start_rename(id, w, c); }},
      {"lr-reveal", "folder", "在文件管理器中显示",
       [](Workspace& ws, const std::string& id, gui::Window&, Cx& c) {
         ws.menus_.row_menu.reset();
         // Without a known path the click just closes the menu.
         if (auto path = ws.library_.store.local_path(id))
           local_files::reveal_in_file_manager(*path, [weak = c.weak(), &app = c.app()] {
             // The answer may come after the workspace is gone, hence the weak handle.
             weak.update(app, [](Workspace& s, Cx& cc) {
               s.show_toast_kind(ui::ToastKind::Error, settings::label("没有可以显示这个文件的文件管理器"), cc);
             });
           });
         c.notify();
       }},
      {"lr-forget", "x", "从列表中移除",
       [](Workspace& ws, const std::string& id, gui::Window& w, Cx& c) { ws.forget_local(id, w, c); }},
  };
  auto menu = gui::div().id("local-row-menu").py(6).flex().flex_col();
  for (const Item& it : items) {
    menu = std::move(menu).child(
        ui::menu_row(it.row, "local-row")
            .child(ui::icon(it.icon, theme::ink(), 16))
            .child(gui::div().flex_1().whitespace_nowrap().child(settings::localized(it.chinese)))
            .on_click(cx.listener([id, click = it.click](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) {
              click(ws, id, w, c);
            })));
  }
  return gui::AnyElement(
      std::move(menu).on_mouse_down_out(cx.listener([](Workspace& ws, const gui::MouseDownEvent&, gui::Window&, Cx& c) {
        ws.menus_.row_menu.reset();
        c.notify();
      })));
}

}  // namespace app
