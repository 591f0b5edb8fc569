/*
 * Draws the sidebar beside the home, folder or document page and carries out the operations those
 * views ask for. A host is built for each update and works directly on the window's state;
 * handlers that run later get a new one through binder(). Creating a folder or document goes
 * through the store, then reloads the listing and adds an undo record. Tree moves and thumbnails
 * are worked out in the background and come back through a weak handle to change the state.
 */
#include "testing/home/standalone.h"

#include "base/localize.h"
#include "deferred.h"
#include "home/page.h"
#include "sidebar/ops.h"
#include "sidebar/view.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "trash/chrome.h"

namespace home {

using gui::px;

// The settings are read through side.store because the parameter has already been moved from by
// the time the body runs.
Standalone::Standalone(std::shared_ptr<store::Store> store) : side(std::move(store)) {
  home.load_view(side.store->settings());
}

gui::AnyElement Standalone::render(gui::Window& window, gui::EntityCx<Standalone>& cx) {
  StandaloneHost host(*this, window, cx);
  auto root = gui::div()
                  .id("workspace")
                  .relative()
                  .size_full()
                  .flex()
                  .flex_row()
                  .bg(theme::adapt(gui::hsla(210.f / 360, 0.0667f, 0.9412f, 1)))
                  .text_color(theme::ink())
                  .on_mouse_move([bind = host.binder()](const gui::MouseMoveEvent& e, gui::Window& w, gui::App& app) {
                    bind(app, w, [&](sidebar::Host& h) { sidebar::root_mouse_move(h, e); });
                  })
                  .on_mouse_up(gui::MouseButton::Left,
                               [bind = host.binder()](const gui::MouseUpEvent&, gui::Window& w, gui::App& app) {
                                 bind(app, w, [&](sidebar::Host& h) { sidebar::root_mouse_up(h); });
                               });
  if (auto bar = sidebar::render_sidebar(host)) root = std::move(root).child(std::move(*bar));
  auto page = gui::div().id("page").relative().flex_1().min_w(px(0)).h_full().flex().flex_col().bg(
      tovik_theme::c(0xFFFFFF));
  // Page kinds other than home and folder get a plain box holding the subject's id, so a test can
  // tell which document was opened.
  switch (side.page) {
    case sidebar::Page::Home:
      page = std::move(page).child(render_home(host));
      break;
    case sidebar::Page::Folder:
      page = std::move(page).child(render_folder_page(host, side.subject.value_or("")));
      break;
    default:
      page = std::move(page).child(gui::div().id("document-page").p(40).child(side.subject.value_or("")));
      break;
  }
  root = std::move(root).child(std::move(page));
  if (auto handle = sidebar::render_resize_handle(host)) root = std::move(root).child(std::move(*handle));
  if (auto menus = render_home_menus(host)) root = std::move(root).child(gui::deferred(std::move(*menus)).priority(3));
  if (auto overlay = sidebar::render_resize_overlay(host))
    root = std::move(root).child(gui::deferred(std::move(*overlay)).priority(4));
  if (auto overlay = sidebar::render_drag_overlay(host))
    root = std::move(root).child(gui::deferred(std::move(*overlay)).priority(5));
  if (auto overlay = render_home_drag_overlay(host))
    root = std::move(root).child(gui::deferred(std::move(*overlay)).priority(5));
  // This comes last because drawing the pages can ask for thumbnails through thumb(), and what
  // they queued is started here.
  host.start_thumb_jobs();
  return root;
}

// The callback may run long after this host is gone, so it keeps a weak handle and builds a host
// for the call. Thumbnail jobs are started after f as well, since f may have queued some outside a
// render.
sidebar::Binder StandaloneHost::binder() {
  return [weak = cx_.weak()](gui::App& app, gui::Window& w, const std::function<void(sidebar::Host&)>& f) {
    weak.update(app, [&](Standalone& s, gui::EntityCx<Standalone>& cx) {
      StandaloneHost h(s, w, cx);
      f(h);
      h.start_thumb_jobs();
    });
  };
}

// Looks the id up in the listing to tell folders from documents. A folder goes to open_folder and
// is recorded as "folder x", not "open x"; an id the listing does not hold is treated as a
// document.
void StandaloneHost::try_open(const std::string& id) {
  for (const store::Entry& e : d_.listing)
    if (e.id == id && e.meta.folder) {
      open_folder(id);
      return;
    }
  d_.calls.push_back("open " + id);
  d_.page = sidebar::Page::Document;
  d_.subject = id;
  s_.home.sort_open = false;
  cx_.notify();
}

// Does not check that the id exists or is a folder, and reports success in every case. The folder
// is also expanded in the tree.
bool StandaloneHost::open_folder(const std::string& id) {
  d_.calls.push_back("folder " + id);
  d_.page = sidebar::Page::Folder;
  d_.subject = id;
  d_.expanded.insert(id);
  s_.home.sort_open = false;
  // Manual sorting needs an order to sort by, so it is prepared before the page is redrawn; a
  // failure does not stop the folder from opening.
  if (s_.home.tab == 0 && s_.home.sort == SORT_MANUAL) (void)prepare_manual_order(*this);
  cx_.notify();
  return true;
}

void StandaloneHost::show_page(sidebar::Page page) {
  d_.page = page;
  d_.subject.reset();
  d_.row_menu.reset();
  s_.home.sort_open = false;
  cx_.notify();
}

// A null parent is recorded as "-". On failure a toast is shown, and neither the listing nor the
// undo list changes.
void StandaloneHost::new_folder(std::optional<std::string> parent) {
  d_.calls.push_back("new-folder " + parent.value_or("-"));
  // The recorder has to exist before the store is changed, so that it can take in the deltas of
  // the creation.
  auto recorder = d_.store->track_file_changes();
  auto made = d_.store->create_folder("未命名文件夹", parent);
  if (!made) {
    show_toast(ui::ToastKind::Error, settings::diagnostic(made.error().message));
    return;
  }
  d_.reload();
  push_file_record(store::file_history::FileChanges::take(std::move(recorder)), "新建文件夹");
  cx_.notify();
}

void StandaloneHost::new_root_doc() {
  d_.calls.push_back("new-doc");
  s_.home.sort_open = false;
  auto recorder = d_.store->track_file_changes();
  auto made = d_.store->create();
  if (!made) {
    show_toast(ui::ToastKind::Error, settings::diagnostic(made.error().message));
    return;
  }
  // Reload before try_open, which searches the listing to decide what kind of page to show.
  d_.reload();
  push_file_record(store::file_history::FileChanges::take(std::move(recorder)), "新建文档");
  try_open(made.value().first);
}

// Nothing is moved: the ids "a" and "b" leave the single call "move a b".
void StandaloneHost::open_move(std::vector<std::string> ids) {
  std::string line = "move";
  for (const auto& id : ids) line += " " + id;
  d_.calls.push_back(line);
}

void StandaloneHost::ask_delete(std::vector<std::string> ids, bool from_batch) {
  std::string line = from_batch ? "delete-batch" : "delete";
  for (const auto& id : ids) line += " " + id;
  d_.calls.push_back(line);
}

// A change without deltas leaves no record, so undo has no step that does nothing. Records made
// here count as confirmed at once.
void StandaloneHost::push_file_record(std::vector<store::file_history::FileDelta> deltas, std::string label) {
  if (deltas.empty()) return;
  d_.undo.push_back({++d_.serial, std::move(label), std::move(deltas), true});
}

// Adds the record before the move is written, without deltas and unconfirmed. The returned serial
// is the key for confirm_tree_history or forget_file_change later.
uint64_t StandaloneHost::remember_tree_move(std::vector<store::Entry>, std::string label) {
  d_.undo.push_back({++d_.serial, std::move(label), {}, false});
  return d_.serial;
}

// A serial that is no longer in the list changes nothing. Serials are counted up for each record,
// so the deltas are moved into one record at most.
void StandaloneHost::confirm_tree_history(uint64_t record, std::vector<store::file_history::FileDelta> deltas) {
  for (sidebar::HistoryRecord& r : d_.undo) {
    if (r.serial != record) continue;
    r.deltas = std::move(deltas);
    r.confirmed = true;
  }
}

void StandaloneHost::forget_file_change(uint64_t record) {
  std::erase_if(d_.undo, [&](const sidebar::HistoryRecord& r) { return r.serial == record; });
}

// The write runs in the background on a store object of its own, shared with the task. The result
// is handled in a later update, when this host no longer exists, so the window handle and the weak
// handle are captured in place of w_ and cx_.
void StandaloneHost::spawn_tree_write(sidebar_drag::PendingMove move) {
  auto writer = std::make_shared<store::Store>(d_.store->tree_writer());
  gui::Task task = cx_.app().background<sidebar::WriteResult>(
      [writer, move](gui::StopToken) { return sidebar::write_tree_move(*writer, move); },
      [weak = cx_.weak(), window = w_.handle()](sidebar::WriteResult r, gui::App& app) {
        // Window first, then state: the new host needs both, and finish_tree_write works through
        // it.
        window.update(app, [&](gui::Window& w, gui::App& a) {
          weak.update(a, [&](Standalone& s, gui::EntityCx<Standalone>& cx) {
            StandaloneHost h(s, w, cx);
            sidebar::finish_tree_write(h, std::move(r));
          });
        });
      });
  std::move(task).detach();
}

// Records file names without their directories: /tmp/a.md and /tmp/b.md with no target folder give
// "import - a.md b.md".
void StandaloneHost::import_paths(std::vector<std::filesystem::path> files, std::optional<std::string> into) {
  std::string line = "import " + into.value_or("-");
  for (const auto& f : files) line += " " + f.filename().string();
  d_.calls.push_back(line);
}

void StandaloneHost::import_folder(std::filesystem::path folder, std::optional<std::string> into) {
  d_.calls.push_back("import-folder " + into.value_or("-") + " " + folder.filename().string());
}

// Null means success; otherwise the text is the store's error message. write_settings answers in
// the same way.
std::optional<std::string> StandaloneHost::initialize_manual_order() {
  auto done = d_.store->initialize_manual_order();
  if (!done) return done.error().message;
  return std::nullopt;
}

std::optional<std::string> StandaloneHost::write_settings(const store::Settings& settings) {
  auto done = d_.store->save_settings(settings);
  if (!done) return done.error().message;
  return std::nullopt;
}

std::shared_ptr<const ThumbContent> StandaloneHost::thumb(const store::Entry& entry) {
  return request_thumb(*this, s_.jobs, entry);
}

// Takes the queued jobs and builds each on a background task. The result is stored under its id
// and key, the job is marked done and a redraw is asked for.
void StandaloneHost::start_thumb_jobs() {
  for (ThumbJob& job : s_.jobs.take()) {
    job.read = d_.store->document_read(job.id);
    // Copy the id and key before the job is moved into the background function; the completion
    // needs them too.
    std::string id = job.id;
    const uint64_t key = job.key;
    gui::Task task = cx_.app().background<std::shared_ptr<const ThumbContent>>(
        [job = std::move(job)](gui::StopToken) { return build_job(job); },
        [weak = cx_.weak(), id = std::move(id), key](std::shared_ptr<const ThumbContent> record, gui::App& app) {
          weak.update(app, [&](Standalone& s, gui::EntityCx<Standalone>& cx) {
            s.home.thumbs.put(id, key, std::move(record), app.now());
            s.jobs.done(id);
            cx.notify();
          });
        });
    std::move(task).detach();
  }
}

}  // namespace home
