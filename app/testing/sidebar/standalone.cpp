/*
 * Runs the sidebar's view and drag code over a store, with a root object that holds the listing,
 * the page and the undo records. Event handlers reach the root through a weak reference and get a
 * new host for each call. Creating a folder or document writes to the store, reloads the listing
 * and files an undo record from the tracked changes. A tree move instead starts with an
 * unconfirmed record, and its write runs in the background before the result returns to the
 * window.
 */
#include "testing/sidebar/standalone.h"

#include <algorithm>

#include "deferred.h"
#include "sidebar/ops.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"

namespace sidebar {

// The body uses the member, since the parameter s has already been moved from. A stored width
// replaces the default; without one the default stays.
Standalone::Standalone(std::shared_ptr<store::Store> s) : store(std::move(s)) {
  if (auto w = store->settings().sidebar_width) sidebar_width = *w;
  reload();
}

void Standalone::reload() {
  listing = store->list();
  sort();
}

void Standalone::sort() {
  std::vector<store::Entry>& rows = listing.edit();
  // A listing just read from the store lacks moves whose writes are still queued, so they are
  // applied again before sorting. Otherwise a reload would put those rows back in their old
  // places.
  for (const auto& m : motion.pending) apply_tree_move(rows, m);
  ++motion.listing_revision;
  std::stable_sort(rows.begin(), rows.end(), [](const store::Entry& a, const store::Entry& b) {
    // Newest first, with ties settled by id: modified times 30, 20, 20 with ids c, b, a come out
    // as c, a, b.
    if (a.meta.modified != b.meta.modified) return a.meta.modified > b.meta.modified;
    return a.id < b.id;
  });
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
                    // Both mouse handlers sit on the root, not on the sidebar, so a drag is still
                    // followed and ended when the pointer is over the page beside it.
                    bind(app, w, [&](Host& h) { root_mouse_move(h, e); });
                  })
                  .on_mouse_up(gui::MouseButton::Left,
                               [bind = host.binder()](const gui::MouseUpEvent&, gui::Window& w, gui::App& app) {
                                 bind(app, w, [&](Host& h) { root_mouse_up(h); });
                               });
  if (auto side = render_sidebar(host)) root = std::move(root).child(std::move(*side));
  root = std::move(root).child(gui::div().id("note").flex_1().h_full().bg(tovik_theme::c(0xFFFFFF)));
  if (auto handle = render_resize_handle(host)) root = std::move(root).child(std::move(*handle));
  if (auto overlay = render_resize_overlay(host)) root = std::move(root).child(gui::deferred(std::move(*overlay)).priority(4));
  if (auto overlay = render_drag_overlay(host)) root = std::move(root).child(gui::deferred(std::move(*overlay)).priority(5));
  return root;
}

Binder StandaloneHost::binder() {
  // A weak reference keeps handlers stored in the element tree from holding the root alive.
  return [weak = cx_.weak()](gui::App& app, gui::Window& w, const std::function<void(Host&)>& f) {
    weak.update(app, [&](Standalone& s, gui::EntityCx<Standalone>& cx) {
      StandaloneHost h(s, w, cx);
      f(h);
    });
  };
}

void StandaloneHost::try_open(const std::string& id) {
  s_.calls.push_back("open " + id);
  s_.page = Page::Document;
  s_.subject = id;
  tree::reveal_in_tree(s_.listing, s_.expanded, id);
  cx_.notify();
}

// Nothing here can refuse the switch, so the result is always true.
bool StandaloneHost::open_folder(const std::string& id) {
  s_.calls.push_back("folder " + id);
  s_.page = Page::Folder;
  s_.subject = id;
  s_.expanded.insert(id);
  cx_.notify();
  return true;
}

// The subject belongs to the document or folder shown before, so it is cleared with the page
// change.
void StandaloneHost::show_page(Page page) {
  s_.page = page;
  s_.subject.reset();
  s_.row_menu.reset();
  cx_.notify();
}

// A missing parent is recorded as "new-folder -". If the store refuses, the recorded call and the
// opened section stay, but no reload or undo record follows.
void StandaloneHost::new_folder(std::optional<std::string> parent) {
  s_.calls.push_back("new-folder " + parent.value_or("-"));
  s_.collapsed[1] = false;
  // Tracking has to start before the folder is created, or the undo record would miss the files it
  // writes.
  auto recorder = s_.store->track_file_changes();
  auto made = s_.store->create_folder("未命名文件夹", parent);
  if (!made) {
    show_toast(ui::ToastKind::Error, made.error().message);
    return;
  }
  if (parent) s_.expanded.insert(*parent);
  s_.reload();
  push_file_record(store::file_history::FileChanges::take(std::move(recorder)), "新建文件夹");
  cx_.notify();
}

void StandaloneHost::new_root_doc() {
  s_.calls.push_back("new-doc");
  s_.collapsed[1] = false;
  auto recorder = s_.store->track_file_changes();
  auto made = s_.store->create();
  if (!made) {
    show_toast(ui::ToastKind::Error, made.error().message);
    return;
  }
  s_.reload();
  push_file_record(store::file_history::FileChanges::take(std::move(recorder)), "新建文档");
  // Opening comes after the reload, so the listing already holds the new row when it is revealed.
  // One new document thus records two calls, "new-doc" and then "open <id>".
  try_open(made.value().first);
}

void StandaloneHost::open_move(std::vector<std::string> ids) {
  std::string line = "move";
  for (const auto& id : ids) line += " " + id;
  s_.calls.push_back(line);
}

// Only records the request, for example "delete-batch a b"; the store is not touched.
void StandaloneHost::ask_delete(std::vector<std::string> ids, bool from_batch) {
  std::string line = from_batch ? "delete-batch" : "delete";
  for (const auto& id : ids) line += " " + id;
  s_.calls.push_back(line);
}

void StandaloneHost::push_file_record(std::vector<store::file_history::FileDelta> deltas, std::string label) {
  // An action that changed no files leaves no undo entry and uses up no serial.
  if (deltas.empty()) return;
  s_.undo.push_back({++s_.serial, std::move(label), std::move(deltas), true});
}

// The record starts without deltas and unconfirmed; the returned serial is the key by which it is
// later confirmed or forgotten. The earlier rows passed in are not used here.
uint64_t StandaloneHost::remember_tree_move(std::vector<store::Entry>, std::string label) {
  s_.undo.push_back({++s_.serial, std::move(label), {}, false});
  return s_.serial;
}

void StandaloneHost::confirm_tree_history(uint64_t record, std::vector<store::file_history::FileDelta> deltas) {
  for (HistoryRecord& r : s_.undo) {
    // Serials are not reused, so at most one record matches and the deltas are moved once. A
    // record already forgotten matches nothing.
    if (r.serial != record) continue;
    r.deltas = std::move(deltas);
    r.confirmed = true;
  }
}

void StandaloneHost::forget_file_change(uint64_t record) {
  std::erase_if(s_.undo, [&](const HistoryRecord& r) { return r.serial == record; });
}

void StandaloneHost::spawn_tree_write(sidebar_drag::PendingMove move) {
  // The task owns its writer and a copy of the move, so it needs nothing from this host, which is
  // gone by the time the write ends.
  auto writer = std::make_shared<store::Store>(s_.store->tree_writer());
  auto weak = cx_.weak();
  gui::Task task = cx_.app().background<WriteResult>(
      [writer, move](gui::StopToken) { return write_tree_move(*writer, move); },
      [weak, window = w_.handle()](WriteResult r, gui::App& app) {
        // A window closed meanwhile drops the result.
        window.update(app, [&](gui::Window& w, gui::App& a) {
          weak.update(a, [&](Standalone& s, gui::EntityCx<Standalone>& cx) {
            StandaloneHost h(s, w, cx);
            finish_tree_write(h, std::move(r));
          });
        });
      });
  // The task handle is local to this function; detaching lets the write go on after it returns.
  std::move(task).detach();
}

}  // namespace sidebar
