// The sub-page list the open document's editor shows: the other documents of its folder.
#include "library/tree.h"
#include "sidebar/ops.h"
#include "workspace/workspace.h"

namespace app {

void Workspace::sync_sub_pages(gui::App& app) {
  if (!pages_.editor || !library_.open_id) return;
  std::vector<editor::view::SubPage> pages;
  std::optional<std::string> parent;
  if (const store::Entry* e = library_.entry(*library_.open_id)) parent = e->meta.parent;
  // The sidebar's tree of this listing, which its next frame needs too.
  const tree::Tree& t = sidebar::library_tree(sidebar_.sidebar_drag, library_.listing);
  std::span<const store::Entry* const> level = parent ? t.children(std::string_view(*parent)) : t.children();
  for (const store::Entry* e : level) {
    // Folders count too: picking one opens its folder page.
    if (e->id == *library_.open_id) continue;
    pages.push_back(editor::view::SubPage{e->id, e->title, e->icon});
  }
  pages_.editor->update(
      app, [&](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) { ed.set_sub_pages(std::move(pages), ecx); });
}

}  // namespace app
