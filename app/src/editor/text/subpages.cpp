// The sub-page list block: the open document as a small heading over a card that lists the
// other documents of its folder; a press on one opens it.
#include "editor/text/subpages.h"

#include "base/localize.h"
#include "editor/view/render.h"
#include "themes/editor_theme.h"
#include "ui/editor_ui.h"

namespace editor::subpages {

// Draws the block as a heading with the open document's icon and title over a bordered card with
// one row for each entry of the editor's sub-page list, or a message when that list is empty. Both
// heading and rows take their icon from page_icon, which falls back to a stock image when a
// document has none. Everything is read from the editor while the block is being built; the card's
// border also reflects the selection and an open block menu. A press on a row does not open the
// document itself but emits an event with its id.
gui::AnyElement page_icon(const std::optional<std::string>& icon) {
  if (!icon) return gui::AnyElement(editor_ui::icon("doc", editor_theme::Theme::icon(), 16));
  return gui::AnyElement(gui::div().text_size(16).line_height(18).child(*icon));
}

}  // namespace editor::subpages

namespace editor::render {

gui::AnyElement sub_page_list(R& r, BlockId id) {
  view::Editor& editor = r.editor;
  view::Editor::Cx& cx = r.cx;
  const auto& selected = r.selected;
  const view::Editor& e = editor;
  const model::Document& doc = e.engine().document();
  // The title keeps to one line and is cut off at 476 px. The zero minimum widths let the row
  // shrink below the width of its text, without which a long title could push past a narrow page.
  gui::Div heading_row = gui::div()
                             .flex()
                             .flex_row()
                             .items_center()
                             .h(gui::px(20))
                             .pr(4)
                             .rounded(4)
                             .min_w(gui::px(0))
                             .hover([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_hover()); })
                             .child(gui::AnyElement(gui::div()
                                                        .flex_none()
                                                        .size(gui::px(20))
                                                        .flex()
                                                        .items_center()
                                                        .justify_center()
                                                        .child(subpages::page_icon(doc.icon))))
                             .child(gui::AnyElement(gui::div()
                                                        .min_w(gui::px(0))
                                                        .max_w(gui::px(476))
                                                        .truncate()
                                                        .text_size(12)
                                                        .line_height(20)
                                                        .text_color(text::Tokens::text_caption())
                                                        .child(settings::display_title(doc.title.text))));
  gui::Div heading = gui::div().flex().flex_row().items_center().min_h(gui::px(24)).mb(8).child(
      gui::AnyElement(std::move(heading_row)));

  // True only for the block whose own menu is open: a menu must exist, be of the block kind and
  // name this id. The test for existence has to come first, since the other two read through the
  // pointer.
  const bool menu_open = e.menus().menu() && e.menus().menu()->is(view::Menu::Kind::Block) && e.menus().menu()->block == id;
  // An open menu takes precedence over the selection, so a block that is both selected and has its
  // menu open gets the ring colour, not the primary one.
  const gui::Hsla border = menu_open                ? text::Tokens::code_hover_ring()
                           : selected->count(id) != 0 ? text::Tokens::primary()
                                                      : text::Tokens::button_border();
  // The card is relative so that the ring added below is placed against it and not against some
  // outer element.
  gui::Div card = gui::div().relative().border(1).border_color(border).rounded(5).p(4);
  // The ring is positioned absolutely, so opening the menu does not move the rows. It lies 3 px
  // outside the card, and its radius of 8 is the card's 5 plus those 3, which keeps the corners
  // parallel.
  if (menu_open)
    card = std::move(card).child(gui::AnyElement(gui::div()
                                                     .absolute()
                                                     .top(gui::px(-3))
                                                     .left(gui::px(-3))
                                                     .right(gui::px(-3))
                                                     .bottom(gui::px(-3))
                                                     .rounded(8)
                                                     .border(2)
                                                     .border_color(border)));
  // The message has a fixed height, so an empty block still has a visible body; the loop below
  // then adds nothing.
  if (e.sub_pages().empty()) {
    card = std::move(card).child(gui::AnyElement(
        gui::div()
            .h(gui::px(240))
            .flex()
            .items_center()
            .justify_center()
            .text_size(13)
            .line_height(20)
            .text_color(text::Tokens::text_caption())
            .child(std::string(settings::localized("此文件夹中没有其他文档")))));
  }
  gui::WeakEntity<view::Editor> weak = cx.weak();
  for (const view::SubPage& p : e.sub_pages()) {
    // A copy for the listener, which runs after the loop's reference to p is gone.
    const std::string doc_id = p.id;
    // The block id is part of the row id, because two of these blocks in one document list the
    // same pages and would otherwise share element ids. The title may wrap to two lines, so the
    // row has a minimum height and aligns its icon with the first line.
    card = std::move(card).child(gui::AnyElement(
        gui::div()
            .id("subpage-" + std::to_string(id) + "-" + p.id)
            .flex()
            .flex_row()
            .items_start()
            .min_h(gui::px(36))
            .py(7)
            .px_(6)
            .rounded(4)
            .cursor(gui::CursorStyle::PointingHand)
            .hover([](gui::StyleRefinement& s) { s.bg(text::Tokens::fill_hover()); })
            .child(gui::AnyElement(gui::div()
                                       .flex_none()
                                       .w(gui::px(20))
                                       .h(gui::px(22))
                                       .mr(6)
                                       .flex()
                                       .items_center()
                                       .justify_center()
                                       .child(subpages::page_icon(p.icon))))
            .child(gui::AnyElement(gui::div()
                                       .flex_1()
                                       .min_w(gui::px(0))
                                       .text_size(15)
                                       .line_height(22)
                                       .text_color(text::Tokens::text())
                                       .line_clamp(2)
                                       .overflow_hidden()
                                       .child(settings::display_title(p.title))))
            .on_mouse_down(gui::MouseButton::Left,
                           [weak, doc_id](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                             // Keeps the press from the handlers around the row, which would
                             // otherwise act on it as well.
                             w.stop_propagation();
                             weak.update(app, [&](view::Editor&, view::EditorCx& c) {
                               // The event owns its id, so it does not depend on the sub-page list
                               // staying as it was when the row was drawn.
                               c.emit(view::EditorEvent{view::EditorEvent::Open{doc_id}});
                             });
                           })));
  }
  // Fills the width available up to 720 px, with the heading stacked above the card.
  return gui::AnyElement(gui::div()
                             .w_full()
                             .max_w(gui::px(720))
                             .flex()
                             .flex_col()
                             .child(gui::AnyElement(std::move(heading)))
                             .child(gui::AnyElement(std::move(card))));
}

}  // namespace editor::render
