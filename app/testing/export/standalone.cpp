/*
 * Draws the import button in a header and, when there is something to show, lays the import menu,
 * the export dialog and the document information over it as deferred layers. Handlers reach the
 * state later through binder(), which builds a new host for each call.
 */
#include "testing/export/standalone.h"

#include "deferred.h"
#include "export/view.h"
#include "themes/tovik_theme.h"

namespace transfer {

// Captures the weak handle and not the host, whose references to the window and context last for
// one update only.
Binder StandaloneHost::binder() {
  return [weak = cx_.weak()](gui::App& app, gui::Window& w, const std::function<void(Host&)>& f) {
    weak.update(app, [&](Standalone& s, gui::EntityCx<Standalone>& cx) {
      StandaloneHost h(s, w, cx);
      f(h);
    });
  };
}

// The open document is answered from memory, even when open_doc is empty; other ids are loaded
// from the store.
std::optional<model::Document> StandaloneHost::doc_of(const std::string& id) {
  if (id == s_.open_id) return s_.open_doc;
  auto d = s_.store.load(id);
  if (!d) return std::nullopt;
  return *d;
}

gui::AnyElement Standalone::render(gui::Window& window, gui::EntityCx<Standalone>& cx) {
  StandaloneHost host(*this, window, cx);
  gui::Div root = gui::div()
                      .id("root")
                      .size_full()
                      .relative()
                      .bg(tovik_theme::c(0xFFFFFF))
                      .child(gui::div()
                                 .id("header")
                                 .flex()
                                 .flex_row()
                                 .justify_end()
                                 .p(16)
                                 .child(import_button(host, "home-import", std::nullopt)));
  if (auto menu = render_import_menu(host)) root = std::move(root).child(gui::deferred(std::move(*menu)).priority(2));
  if (auto dialog = render_export_md(host)) root = std::move(root).child(gui::deferred(std::move(*dialog)).priority(3));
  if (auto info = docinfo::render_doc_info(host)) root = std::move(root).child(gui::deferred(std::move(*info)).priority(3));
  return root;
}

}  // namespace transfer
