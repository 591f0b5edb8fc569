// One document in several windows: each window has its own editor, and every change made in
// one is handed to the others at once.
#include "workspace/workspace.h"

namespace app {

using editor::view::Editor;

std::vector<gui::Entity<Editor>> Workspace::document_peers(const std::string& id, gui::Window& window,
                                                            Cx& cx) const {
  gui::App& app = cx.app();
  std::vector<gui::Entity<Editor>> out;
  for (const gui::AnyWindowHandle& any : app.windows()) {
    if (any.id() == window.id()) continue;
    auto handle = any.downcast<Workspace>(app);
    // A window in the middle of its own update cannot be asked: it counts for nothing.
    if (!handle || app.leased(handle->root().id())) continue;
    const Workspace& other = handle->root().read(app);
    if (other.library_.open_id == id && other.pages_.editor) out.push_back(*other.pages_.editor);
  }
  return out;
}

void Workspace::sync_document(const editor::core::Core& state, gui::Window& window, Cx& cx) {
  if (!library_.open_id || !pages_.editor) return;
  std::vector<gui::Entity<Editor>> peers = document_peers(*library_.open_id, window, cx);
  if (peers.empty()) return;
  gui::App& app = cx.app();
  for (const gui::Entity<Editor>& peer : peers)
    peer.update(app, [&](Editor& ed, Editor::Cx& ecx) { ed.receive_document(state, ecx); });
  // The peers write the document again when they next flush; only this window's save delay
  // runs now.
  const std::string id = *library_.open_id;
  for (const gui::AnyWindowHandle& any : app.windows()) {
    if (any.id() == window.id()) continue;
    auto handle = any.downcast<Workspace>(app);
    if (!handle || app.leased(handle->root().id())) continue;
    handle->update(app, [&](Workspace& other, gui::Window&, Cx& c) {
      if (other.library_.open_id != id) return;
      other.saving_.mark_unsaved();
      c.notify();
    });
  }
}

}  // namespace app
