/*
 * Carries out the sidebar requests that need more than a forward to the workspace. Deletion is
 * only put up for confirmation here, while a tree move is written in the background and its result
 * brought back to the window. Callbacks that run later hold weak handles and build a new host when
 * they run.
 */
#include "workspace/sidebar_host.h"

#include <algorithm>

#include "sidebar/ops.h"

namespace app {

// page() and show_page() cast between these two enums by value. Only Settings is checked here, so
// a change to either enum has to keep the other values aligned by hand.
static_assert(static_cast<int>(sidebar::Page::Settings) == static_cast<int>(View::Settings));

std::optional<std::string> WorkspaceHost::page_subject() const {
  if (ws_.pages_.view == View::Document) return ws_.library_.open_id;
  if (ws_.pages_.view == View::Folder) return ws_.library_.open_folder;
  return std::nullopt;
}

sidebar::Binder WorkspaceHost::binder() {
  return [weak = cx_.weak()](gui::App& app, gui::Window& w, const std::function<void(sidebar::Host&)>& f) {
    // Once the workspace is gone, f is not run.
    weak.update(app, [&](Workspace& ws, Workspace::Cx& cx) {
      WorkspaceHost h(ws, w, cx);
      f(h);
    });
  };
}

// Deletes nothing itself: it stores the ids in the confirm state and asks for a redraw.
void WorkspaceHost::ask_delete(std::vector<std::string> ids, bool from_batch) {
  ws_.menus_.confirm = Confirm{Confirm::Delete{std::move(ids), from_batch}};
  cx_.notify();
}

void WorkspaceHost::close_popups() {
  ws_.menus_.close_menus();
  ws_.menus_.mode_menu_open = false;
}

void WorkspaceHost::spawn_tree_write(sidebar_drag::PendingMove move) {
  // The writer is made here and owned by the task, so the background part works on its own store
  // object and never touches the workspace.
  auto writer = std::make_shared<store::Store>(ws_.library_.store.tree_writer());
  auto weak = cx_.weak();
  gui::Task task = cx_.app().background<sidebar::WriteResult>(
      [writer, move](gui::StopToken) { return sidebar::write_tree_move(*writer, move); },
      [weak, window = w_.handle()](sidebar::WriteResult r, gui::App& app) {
        // A window closed meanwhile drops the result.
        window.update(app, [&](gui::Window& w, gui::App& a) {
          weak.update(a, [&](Workspace& ws, Workspace::Cx& cx) {
            WorkspaceHost h(ws, w, cx);
            sidebar::finish_tree_write(h, std::move(r));
          });
        });
      },
      gui::Lane::Locking);
  std::move(task).detach();
}

}  // namespace app
