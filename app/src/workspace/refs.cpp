// Hiding and showing the references area of the open document: the question first, unless
// the library setting says not to ask, then the document's stored flag.
#include "base/localize.h"
#include "workspace/workspace.h"

namespace app {

void Workspace::ask_refs(Cx& cx) {
  if (!library_.open_id) return;
  if (library_.store.settings().refs_hide_no_ask) {
    set_refs_hidden(true, cx);
    return;
  }
  menus_.confirm = Confirm{Confirm::References{false, false}};
  cx.notify();
}

void Workspace::set_refs_hidden(bool hidden, Cx& cx) {
  if (!library_.open_id) return;
  if (wait_for_library([hidden](Workspace& ws, gui::Window&, Cx& c) { ws.set_refs_hidden(hidden, c); }, cx))
    return;
  if (auto done = library_.store.set_refs_hidden(*library_.open_id, hidden); !done) {
    show_toast_kind(ui::ToastKind::Error, settings::diagnostic(done.message()), cx);
    return;
  }
  if (store::Entry* e = library_.edit_entry(*library_.open_id)) e->meta.refs_hidden = hidden;
  sync_links(cx.app());
  cx.notify();
}

}  // namespace app
