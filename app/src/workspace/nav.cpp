// In-document navigation from the window: the find bar's two actions and the sub-page list
// the open document's editor shows.
#include "editor/text/find.h"
#include "sidebar/tree.h"
#include "workspace/workspace.h"

namespace app {

void Workspace::find_in_doc(bool replace, gui::Window& window, Cx& cx) {
  if (view != View::Document || !editor) return;
  editor->update(cx.app(), [&](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) {
    editor::find::open_find(ed, replace, window, ecx);
  });
}

void Workspace::sync_sub_pages(gui::App& app) {
  if (!editor || !open_id) return;
  std::vector<editor::view::SubPage> pages;
  std::optional<std::string> parent;
  if (const store::Entry* e = entry(*open_id)) parent = e->meta.parent;
  tree::Tree t(listing);
  std::span<const store::Entry* const> level = parent ? t.children(std::string_view(*parent)) : t.children();
  for (const store::Entry* e : level) {
    // Folders are not documents to open.
    if (e->id == *open_id || e->meta.folder) continue;
    pages.push_back(editor::view::SubPage{e->id, e->title, e->icon});
  }
  editor->update(app, [&](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) {
    ed.set_sub_pages(std::move(pages), ecx);
  });
}

gui::Div nav_actions(gui::Div root, Workspace::Cx& cx) {
  return std::move(root)
      .on_action(gui::action("workspace::FindInDoc"),
                 cx.listener([](Workspace& ws, const gui::ActionId&, gui::Window& w, Workspace::Cx& c) {
                   ws.find_in_doc(false, w, c);
                 }))
      .on_action(gui::action("workspace::ReplaceInDoc"),
                 cx.listener([](Workspace& ws, const gui::ActionId&, gui::Window& w, Workspace::Cx& c) {
                   ws.find_in_doc(true, w, c);
                 }));
}

}  // namespace app
