// A plain page for the editor until the block renderer draws the real one: the title
// and the text of every caret stop in a column, the key context with the editor's
// action listeners, and the input method's handler outside reading mode.
// Replaced by the block renderer.
#include "editor/text/rich_text_element.h"
#include "editor/view/editor.h"
#include "editor/view/keymap.h"
#include "input_handler.h"

namespace editor::view {

gui::AnyElement Editor::render_editor(gui::Window& window, Cx& cx) {
  (void)window;
  layouts->clear();
  block_bounds->clear();
  gui::Div column = gui::div().flex_col().gap(8).p(24);
  auto add_text = [&](std::optional<BlockId> id, const model::RichText& text) {
    text::TextSpec spec = text::TextSpec::body();
    spec.wrap = true;
    text::RichTextElement el(text, id.value_or(0), spec, layouts);
    if (core.head.block == id && !read_only) {
      el.caret = core.head.offset;
      el.caret_collapsed = core.anchor == core.head;
      el.caret_shown = caret_visible && focused(window);
    }
    if (core.anchor.block == id && core.head.block == id && !(core.anchor == core.head)) {
      auto [a, b] = core.ordered();
      el.selection = text::ByteRange{a.offset, b.offset};
    }
    if (marked && marked->block == id) el.marked = text::ByteRange{marked->start, marked->end};
    column = std::move(column).child(gui::AnyElement(std::move(el)));
  };
  for (const core::Unit& u : core.units()) {
    if (const model::RichText* t = core.text_of(u.block)) add_text(u.block, *t);
  }
  gui::Div root = gui::div()
                      .size_full()
                      .key_context(std::string(read_only ? keymap::CONTEXT_RO : keymap::CONTEXT))
                      .track_focus(focus)
                      .child(gui::AnyElement(std::move(column)));
  root = keymap::listen(std::move(root), cx.weak());
  if (!read_only) {
    auto handler = gui::entity_input_handler(cx.weak());
    gui::FocusHandle fh = focus;
    root = std::move(root).child(gui::AnyElement(
        gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                    [handler, fh](gui::Bounds b, gui::Window& w, gui::App&) { w.handle_input(fh, handler, b); })
            .absolute()
            .inset(gui::px(0))));
  }
  return gui::AnyElement(std::move(root));
}

}  // namespace editor::view
