// Library operations on rows of the window's listing: deleting documents and folders as one
// undoable step, renaming in place, pinning and starring.
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/localize.h"
#include "library/tree.h"
#include "workspace/workspace.h"

namespace app {

namespace {

std::string trimmed(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  const size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(ws);
  return std::string(s.substr(a, b - a + 1));
}

using settings::localized;

// Entries deleted under one hold of the library lock: others wait at most this many.
constexpr size_t DELETE_STEP = 100;

}  // namespace

std::optional<std::string> local_rename_refusal(const std::filesystem::path& file, std::string_view title) {
  if (title.empty()) return localized("文件名不能为空");
  if (title.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos || title.front() == '.')
    return localized("文件名不能包含 / \\ : 字符，也不能以 . 开头");
  std::filesystem::path target = file;
  const std::string ext = file.has_extension() ? file.extension().string() : std::string(".md");
  target.replace_filename(std::string(title) + ext);
  std::error_code ec;
  if (target != file && std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
    return settings::localized("已有同名文件：") + target.filename().string();
  return std::nullopt;
}

void Workspace::delete_docs(const std::vector<std::string>& ids, gui::Window& window, Cx& cx) {
  if (wait_for_library([ids](Workspace& ws, gui::Window& w, Cx& c) { ws.delete_docs(ids, w, c); }, cx)) return;
  // 1–2: the targets, each with the requested id whose deletion carries it along.
  struct Target {
    std::string id;
    std::optional<std::string> root;
  };
  std::vector<Target> targets;
  {
    const tree::Tree t(library_.listing);
    std::unordered_set<std::string> seen;
    const std::unordered_set<std::string> requested(ids.begin(), ids.end());
    for (const std::string& id : ids) {
      bool inside = false;
      for (const store::Entry* up : tree::ancestors(library_.listing, id))
        inside = inside || requested.contains(up->id);
      if (inside) continue;
      std::vector<std::string> group = t.subtree(id);
      if (group.empty() || group.front() != id) group.insert(group.begin(), id);
      for (size_t i = 0; i < group.size(); ++i) {
        if (!seen.insert(group[i]).second) continue;
        targets.push_back({group[i], i == 0 ? std::nullopt : std::optional<std::string>(id)});
      }
    }
  }

  // 3: another window editing one of them refuses the whole delete.
  const gui::EntityId self = cx.entity().id();
  for (const Target& t : targets) {
    if (document_peers(t.id, self, cx.app()).empty()) continue;
    show_toast_kind(ui::ToastKind::Error,
                    localized("请先关闭正在编辑这些文档的其他窗口，再删除"),
                    cx);
    return;
  }

  // 4: the open document is saved first; a failed save parks the delete.
  const bool open_goes = library_.open_id && std::any_of(targets.begin(), targets.end(), [&](const Target& t) {
                          return t.id == *library_.open_id;
                        });
  if (open_goes && !flush(cx)) {
    park([ids](Workspace& ws, gui::Window& w, Cx& c) { ws.delete_docs(ids, w, c); }, cx);
    return;
  }

  // 5–6, on a writer copy in the background: parents go before their contents; what sits
  // below a failed one stays. The window keeps the rows until the work is done.
  std::vector<store::Deletion> jobs;
  jobs.reserve(targets.size());
  std::unordered_set<std::string> going;
  for (Target& t : targets) {
    going.insert(t.id);
    jobs.push_back({std::move(t.id), std::move(t.root)});
  }
  struct Outcome {
    std::unordered_set<std::string> deleted;
    std::vector<std::string> failures;  // the store's messages
    std::vector<store::file_history::FileDelta> deltas;
    std::optional<std::vector<store::TrashEntry>> trash;
  };
  const size_t total = jobs.size();
  run_library_op(
      "正在删除…", total, false, std::move(going),
      [jobs = std::move(jobs)](store::Store& writer, std::atomic<size_t>& done) -> LibraryApply {
        auto out = std::make_shared<Outcome>();
        auto recorder = writer.track_file_changes();
        const auto results = writer.delete_entries(jobs, DELETE_STEP, [&](size_t n) {
          done.store(n, std::memory_order_relaxed);
        });
        for (size_t i = 0; i < jobs.size(); ++i) {
          if (!results[i]) continue;
          if (!*results[i])
            out->failures.push_back(results[i]->message());
          else
            out->deleted.insert(jobs[i].id);
        }
        out->deltas = store::file_history::FileChanges::take(std::move(recorder));
        // Read here whatever page the window shows: the trash page may be opened meanwhile.
        out->trash = writer.list_trash();
        return [out](Workspace& ws, gui::Window& w, Cx& c) {
          const std::unordered_set<std::string>& deleted = out->deleted;
          std::vector<std::string> failures;
          for (const std::string& m : out->failures)
            failures.push_back(fmt_failure(localized("删除失败："), m));
          // 7: the open document went with them.
          if (ws.library_.open_id && deleted.contains(*ws.library_.open_id)) {
            ws.saving_.save_task.reset();
            ws.saving_.unsaved = false;
            ws.saving_.first_unsaved.reset();
            ws.saving_.save_status = SaveStatus{};
            ws.pages_.editor_subscription.reset();
            ws.pages_.editor.reset();
            ws.library_.open_id.reset();
          }
          // 8–10: the rows that go leave the listing, and the step is recorded with them as
          // they were (moved into the record: a large folder's are thousands).
          std::vector<store::Entry> gone;
          std::vector<store::Entry> locals;
          {
            std::vector<store::Entry>& rows = ws.library_.listing.edit();
            auto kept = rows.begin();
            for (auto it = rows.begin(); it != rows.end(); ++it) {
              if (!deleted.contains(it->id)) {
                if (kept != it) *kept = std::move(*it);
                ++kept;
                continue;
              }
              ws.library_.store.forget_loaded(it->id);
              if (it->meta.path) locals.push_back(*it);
              gone.push_back(std::move(*it));
            }
            rows.erase(kept, rows.end());
          }
          // The rows of the changes that stay listed (none, as a rule), for the record.
          std::vector<store::Entry> stayed;
          {
            std::unordered_set<std::string_view> named;
            for (const store::file_history::FileDelta& d : out->deltas)
              if (!deleted.contains(d.id)) named.insert(d.id);
            if (!named.empty())
              for (const store::Entry& e : ws.library_.listing)
                if (named.contains(e.id)) stayed.push_back(e);
          }
          ++ws.sidebar_.sidebar_drag.listing_revision;
          if (ws.library_.open_folder && deleted.contains(*ws.library_.open_folder)) {
            ws.library_.open_folder.reset();
            if (ws.pages_.view == View::Folder) ws.pages_.view = View::Home;
          }
          if (ws.sidebar_.batch)
            std::erase_if(*ws.sidebar_.batch, [&](const std::string& id) { return deleted.contains(id); });
          ws.menus_.row_menu.reset();

          // 11: on the document page with nothing open, the most recent document takes its place,
          // unless an open asked for meanwhile waits to (it would give way to this one).
          if (!ws.library_.open_id && ws.pages_.view == View::Document && !ws.library_.typed_ahead)
            ws.open_newest(w, c);

          // 12–14. The step's record is put together on the pool: a large folder's rows are
          // thousands, their record more memory than a frame has time to fill. Undo steps and
          // library work asked for meanwhile wait for it.
          ws.record_on_pool(std::move(out->deltas), std::move(gone), std::move(stayed), std::move(locals),
                            localized("删除"), w, c);
          ws.sync_links(c.app());
          ws.sync_sub_pages(c.app());
          if (out->trash) ws.library_.trash = std::move(*out->trash);
          for (const std::string& m : ws.library_.store.take_warnings()) failures.push_back(settings::diagnostic(m));

          // Whatever failed is said at once, in one message.
          if (!failures.empty()) {
            const std::string text = settings::joined(failures);
            ws.saving_.save_status = SaveStatus::failed(text);
            ws.show_toast_kind(ui::ToastKind::Error, text, c);
          } else {
            ws.show_toast_kind(ui::ToastKind::Success, localized("删除成功"), c);
          }
          c.notify();
        };
      },
      window, cx);
}

void Workspace::record_on_pool(std::vector<store::file_history::FileDelta> deltas, std::vector<store::Entry> taken,
                               std::vector<store::Entry> stayed, std::vector<store::Entry> locals, std::string label,
                               gui::Window& window, Cx& cx) {
  if (deltas.empty() && locals.empty()) return;
  // Kept now, in its place before anything recorded later; its changes follow.
  const uint64_t serial = library_.file_history.push_pending(std::move(label), std::move(locals));
  library_.file_history.busy = true;
  struct Made {
    std::vector<store::file_history::FileDelta> deltas;
    std::vector<file_history::EntryPair> entries;
  };
  std::move(cx.app().background<std::shared_ptr<Made>>(
                [deltas = std::move(deltas), taken = std::move(taken), stayed = std::move(stayed)](gui::StopToken) mutable {
                  auto made = std::make_shared<Made>();
                  made->entries = file_history::entries_taking(deltas, std::move(taken), stayed);
                  made->deltas = std::move(deltas);
                  return made;
                },
                [weak = cx.weak(), wid = window.id(), serial](std::shared_ptr<Made> made, gui::App& app) {
                  weak.update(app, [&](Workspace& ws, Cx& c) {
                    file_history::FileHistory& h = ws.library_.file_history;
                    if (file_history::Record* r = h.find(serial)) {
                      r->deltas = std::move(made->deltas);
                      r->entries = std::move(made->entries);
                    }
                    h.busy = false;
                    if (gui::Window* w = c.app().window(wid)) ws.run_waiting(*w, c);
                    c.notify();
                  });
                }))
      .detach();
}

std::string Workspace::fmt_failure(std::string_view prefix, std::string_view message) {
  return std::string(prefix) + settings::diagnostic(message);
}

void Workspace::ask_delete(const std::string& id, Cx& cx) {
  menus_.close_menus();
  menus_.confirm = Confirm{Confirm::Delete{{id}, false}};
  cx.notify();
}

void Workspace::start_rename(const std::string& id, gui::Window& window, Cx& cx) {
  const store::Entry* row = library_.entry(id);
  if (!row) return;
  const std::string text = trimmed(row->title);
  auto field = cx.app().new_entity<input::TextField>([&](gui::EntityCx<input::TextField>& fcx) {
    input::TextField f(settings::label("未命名文档"), cx.app());
    f.set_text(text, fcx);
    f.select_all(fcx);
    return f;
  });
  window.focus(field.read(cx.app()).focus_handle);
  const gui::WindowId wid = window.id();
  Rename r{id, {}, field};
  r.subscriptions.push_back(
      cx.subscribe(field, [wid](Workspace& ws, gui::Entity<input::TextField>, const input::TextFieldEvent& e, Cx& c) {
        if (e != input::TextFieldEvent::Submit && e != input::TextFieldEvent::Cancel) return;
        if (gui::Window* w = c.app().window(wid)) ws.finish_rename(e == input::TextFieldEvent::Submit, *w, c);
      }));
  r.subscriptions.push_back(cx.on_focus_out(field.read(cx.app()).focus_handle, window,
                                            [](Workspace& ws, gui::Window& w, Cx& c) { ws.finish_rename(true, w, c); }));
  // A rename still open is dropped without writing its text.
  library_.rename = std::move(r);
  sidebar_.sidebar_shown = true;
  tree::reveal_in_tree(library_.listing, sidebar_.expanded_folders, id);
  menus_.row_menu.reset();
  cx.notify();
}

void Workspace::finish_rename(bool commit, gui::Window& window, Cx& cx) {
  if (!library_.rename) return;
  Rename r = std::move(*library_.rename);
  library_.rename.reset();
  gui::App& app = cx.app();
  const bool had_focus = r.field.read(app).focus_handle.is_focused(window);
  const std::string title = trimmed(r.field.read(app).text);
  const store::Entry* row = library_.entry(r.id);

  auto end = [&] {
    if (had_focus && pages_.editor) window.focus(pages_.editor->read(app).focus_handle());
    sync_links(app);
    sync_sub_pages(app);
    cx.notify();
  };
  if (!row || !commit || title == trimmed(row->title)) return end();
  // While library work runs the new title is written once it is done; the field closes now.
  if (!wait_for_library([id = r.id, title](Workspace& ws, gui::Window&, Cx& c) { ws.rename_doc(id, title, c); }, cx))
    rename_doc(r.id, title, cx);
  end();
}

void Workspace::rename_doc(const std::string& id, const std::string& title, Cx& cx) {
  gui::App& app = cx.app();
  const store::Entry* row = library_.entry(id);
  if (!row || title == trimmed(row->title)) return;
  if (auto peers = document_peers(id, cx.entity().id(), app); !peers.empty()) {
    // That window's own save writes and shares it.
    peers.front().update(app, [&](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) { ed.set_title(title, ecx); });
    return;
  }
  // The open document's edits are written first. When they cannot be, its own title is not
  // written under them (the reason is said); another document's rename does not depend on them.
  if (!flush(cx) && library_.open_id == id) {
    show_toast_kind(ui::ToastKind::Error,
                    std::string(localized("重命名失败：")) +
                        settings::filled("这份文档的修改还没有保存（{}）",
                                         {saving_.save_status.kind == SaveStatus::Kind::Failed
                                              ? std::string_view(saving_.save_status.text)
                                              : std::string_view(localized("保存失败"))}),
                    cx);
    return;
  }
  // The save may have refreshed the listing.
  row = library_.entry(id);
  if (!row) return;

  auto fail = [&](std::string_view message) {
    const std::string text = fmt_failure(localized("重命名失败："), message);
    saving_.save_status = SaveStatus::failed(text);
    // Shown on every page, not only beside an open document's title.
    show_toast_kind(ui::ToastKind::Error, text, cx);
  };
  if (row->meta.path) {
    // The title of an outside file is its file name.
    if (auto refusal = local_rename_refusal(*row->meta.path, title)) {
      fail(*refusal);
      return;
    }
  }
  auto recorder = library_.store.track_file_changes();
  auto renamed = library_.store.rename(id, title);
  if (!renamed) {
    fail(renamed.message());
    return;
  }
  if (store::Entry* e = library_.edit_entry(id)) {
    e->title = title;
    if (e->meta.folder) e->meta.folder = title;
    e->meta = renamed.value();
  }
  sort();
  if (library_.open_id == id && pages_.editor) {
    pages_.editor->update(
        app, [&](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) { ed.receive_file_title(title, ecx); });
  }
  library_.remember_files(std::move(recorder), localized("重命名"));
  sync_links(app);
  sync_sub_pages(app);
  cx.notify();
}

void Workspace::toggle_pin(const std::string& id, Cx& cx) {
  if (wait_for_library([id](Workspace& ws, gui::Window&, Cx& c) { ws.toggle_pin(id, c); }, cx)) return;
  store::Entry* row = library_.edit_entry(id);
  if (!row) return;
  const bool pinned = !row->meta.pinned;
  row->meta.pinned = pinned;
  if (auto done = library_.store.set_pinned(id, pinned); !done) {
    // The listing goes back to what the library holds.
    if (store::Entry* again = library_.edit_entry(id)) again->meta.pinned = !pinned;
    sort();
    menus_.row_menu.reset();
    show_toast_kind(ui::ToastKind::Error, fmt_failure(localized("置顶失败："), done.message()), cx);
    return;
  }
  sort();
  menus_.row_menu.reset();
  show_toast_kind(ui::ToastKind::Success,
                  pinned ? localized("已添加到“置顶”") : localized("已从“置顶”移除"), cx);
}

void Workspace::toggle_star(const std::string& id, Cx& cx) {
  if (wait_for_library([id](Workspace& ws, gui::Window&, Cx& c) { ws.toggle_star(id, c); }, cx)) return;
  store::Entry* row = library_.edit_entry(id);
  if (!row) return;
  const bool star = row->meta.starred == 0;
  auto done = library_.store.set_starred(id, star);
  if (done) {
    if (store::Entry* again = library_.edit_entry(id)) again->meta.starred = done.value();
    ++sidebar_.sidebar_drag.listing_revision;
  }
  menus_.close_menus();
  if (!done) {
    show_toast_kind(ui::ToastKind::Error, fmt_failure(localized("收藏失败："), done.message()),
                    cx);
    return;
  }
  show_toast_kind(ui::ToastKind::Success,
                  star ? localized("已添加到“收藏”") : localized("已从“收藏”中移除"), cx);
}

}  // namespace app
