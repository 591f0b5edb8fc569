// The countdown card on the page: four coloured boxes of the time left over a draining band,
// and, under the pointer, the settings and colour buttons with the colour palette.
#include "editor/blocks/countdown_el.h"

#include <algorithm>
#include <cstdio>

#include "base/localize.h"
#include "editor/blocks/countdown.h"
#include "editor/blocks/countdown_ui.h"
#include "editor/view/editor.h"
#include "model/time.h"
#include "richtext/text_style.h"
#include "themes/colors.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"

namespace editor::countdown {

using gui::px;
using view::Editor;

namespace {

// Pads to at least two digits and cuts nothing off: 7 gives "07", 123 gives "123". The cast makes
// the argument match %llu on platforms where uint64_t is a different type.
std::string padded(uint64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%02llu", static_cast<unsigned long long>(v));
  return b;
}

gui::Hsla surface() {
  return theme::dark() ? colors::surface_dark() : colors::surface_white();
}

// Gives only the look and the hover fill. The caller chains its own press and hover handlers onto
// the returned Div, so the id has to be unique per block.
gui::Div icon_button(gui::ElementId id, const char* icon) {
  return gui::div()
      .id(std::move(id))
      .size(px(24))
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .rounded(5)
      .hover([](auto& s) { s.bg(text::Tokens::fill_hover_strong()); })
      .child(gui::AnyElement(editor_ui::icon(icon, editor_theme::Theme::icon(), 18)));
}

// Builds the popover that card() hangs inside its own element. The handlers hold the editor
// weakly, since they are stored in the element and must not keep the editor alive.
gui::AnyElement palette_el(gui::WeakEntity<Editor> weak, model::BlockId block, const std::string& current) {
  gui::Div row = gui::div().flex().flex_row().gap(4).mt(8);
  for (size_t i = 0; i < PALETTE.size(); ++i) {
    const Swatch& s = PALETTE[i];
    std::string code = s.code;
    // Compares the codes without regard to ASCII case. Lengths are matched first, so current[k]
    // stays in range, and a differing length means not selected. Subtracting 32 turns 'a' (97)
    // into 'A' (65); digits and signs pass unchanged.
    bool selected = current.size() == code.size();
    for (size_t k = 0; selected && k < code.size(); ++k) {
      char a = current[k], b = code[k];
      if (a >= 'a' && a <= 'z') a = char(a - 32);
      if (b >= 'a' && b <= 'z') b = char(b - 32);
      selected = a == b;
    }
    const gui::Hsla colour = hex(code);
    // An unselected swatch has border, fill and inner square in one colour and so reads as a solid
    // tile. The selected one fills with the surface colour, which sets the inner square apart from
    // the primary-coloured ring.
    gui::Div sw = gui::div()
                      .id({"cd-swatch", int64_t(i)})
                      .size(px(22))
                      .flex()
                      .items_center()
                      .justify_center()
                      .cursor_pointer()
                      .border(2)
                      .rounded(6)
                      .border_color(selected ? text::Tokens::primary() : colour)
                      .bg(selected ? surface() : colour)
                      .child(gui::AnyElement(gui::div().size(px(16)).rounded(4).bg(colour)));
    // Only unselected swatches react to the pointer; on the selected one this hover style would
    // replace the ring that marks it.
    if (!selected)
      sw = std::move(sw).hover([](auto& st) {
        st.border_color(colors::shade_black().alpha(0.16f)).bg(surface());
      });
    // The code is captured by value because the handler outlives this pass of the loop. Stopping
    // the event first keeps the press from also reaching the handlers of the elements around the
    // swatch.
    sw = std::move(sw).on_mouse_down(gui::MouseButton::Left,
                                     [weak, block, code](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                       w.stop_propagation();
                                       weak.update(app, [&](Editor& e, view::EditorCx& cx) {
                                         set_color(e, block, code, w, cx);
                                       });
                                     });
    row = std::move(row).child(gui::AnyElement(ui::tip_label(std::move(sw), ui::doc_tip(settings::localize(s.tip)),
                                                             ui::TipPlacement::Above)));
  }
  // The popover is placed absolutely, so opening it does not change the card's height. Its own
  // press handler swallows clicks that land on the padding or the caption rather than on a swatch.
  gui::Div pal = editor_ui::popover()
                     .id({"cd-palette", int64_t(block)})
                     .absolute()
                     .top(px(8))
                     .right(px(36))
                     .pt(10)
                     .pr(12)
                     .pb(12)
                     .pl(12)
                     .on_mouse_down(gui::MouseButton::Left,
                                    [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                     .on_hover([weak, block](bool in, gui::Window&, gui::App& app) {
                       // Passing true reports the pointer for the palette itself; the colour
                       // button passes false. palette_hover() keeps the two apart so that moving
                       // from one to the other does not close the palette.
                       weak.update(app, [&](Editor& e, view::EditorCx& cx) { palette_hover(e, block, true, in, cx); });
                     })
                     .child(gui::AnyElement(gui::div()
                                                .text_size(12)
                                                .line_height(20)
                                                .text_color(text::Tokens::text_caption())
                                                .whitespace_nowrap()
                                                .child(gui::AnyElement(gui::text(
                                                    settings::label("颜色"))))))
                     .child(gui::AnyElement(std::move(row)));
  return gui::AnyElement(std::move(pal));
}

}  // namespace

// Draws from the model and the shared CountdownUi state. A ghost gets the same boxes and band but
// no hover handler, no buttons and no stamp in cd.seen, so dragging a block does not disturb the
// state of the real card.
gui::AnyElement card(Editor& e, view::EditorCx& cx, model::BlockId block, const model::Countdown& c, bool selected,
                     bool ghost) {
  CountdownUi& cd = countdown::ui(e);
  gui::WeakEntity<Editor> weak = cx.weak();
  // The clock is read once and both the digits and the band derive from this value, so they cannot
  // disagree within one drawing.
  const uint64_t left = remaining(c, timeutil::now_ms());
  const Units u = units(left);
  const float f = progress(left, c.duration);
  const gui::Hsla colour = hex(c.color);

  // True only while an insert or block menu is open for this very block. The block test matters
  // because the editor's menu may belong to another one.
  const bool handle_menu =
      e.menus().menu() && (e.menus().menu()->is(view::Menu::Kind::Insert) || e.menus().menu()->is(view::Menu::Kind::Block)) &&
      e.menus().menu()->block == block;
  gui::Hsla border = text::Tokens::button_border();
  // The menu's ring wins over the selection colour when both apply.
  if (handle_menu) border = text::Tokens::code_hover_ring();
  else if (selected) border = text::Tokens::primary();

  gui::Div el = gui::div()
                    .id({"countdown", int64_t(block)})
                    .relative()
                    .w_full()
                    .pt(20)
                    .pb(16)
                    .flex()
                    .flex_row()
                    .justify_center()
                    .rounded(5)
                    .border(1)
                    .border_color(border);
  // The second ring sits 3 px outside the card on each side and is absolute, so showing it does
  // not move the content.
  if (handle_menu)
    el = std::move(el).child(gui::AnyElement(gui::div()
                                                 .absolute()
                                                 .top(px(-3))
                                                 .left(px(-3))
                                                 .right(px(-3))
                                                 .bottom(px(-3))
                                                 .rounded(8)
                                                 .border(2)
                                                 .border_color(border)));
  if (!ghost)
    el = std::move(el).on_hover([weak, block](bool in, gui::Window&, gui::App& app) {
      weak.update(app, [&](Editor& ed, view::EditorCx& cx) {
        // Leaving clears the hover only if it still names this block. When the pointer goes from
        // card A to card B and B's enter is handled first, A's late leave must not wipe out B's
        // hover.
        if (in) countdown::ui(ed).hover_block = block;
        else if (countdown::ui(ed).hover_block == std::optional<uint64_t>(block)) countdown::ui(ed).hover_block.reset();
        cx.notify();
      });
    });

  // The width is the days box's offset plus one box: 204 + 52 = 256.
  gui::Div digits = gui::div().relative().w(px(256)).h(px(74)).whitespace_nowrap();
  const uint64_t values[4] = {u.days, u.hours, u.minutes, u.seconds};
  // Offsets from the right edge, in steps of 68: a 52 px box and a 16 px gap. Boxes are anchored
  // on the right and 52 is only a minimum width, so a days value with many digits grows to the
  // left, away from the hours box.
  const float rights[4] = {204, 136, 68, 0};
  // The progress band lies over each box alone: across the whole row it would show between
  // the boxes as a grey stripe on a dark page.
  const float band_top = std::max(0.f, 49 - 60 * f);
  for (size_t i = 0; i < 4; ++i) {
    // The top corners are rounded only while the band reaches the top of the box; lower down its
    // upper edge is straight.
    gui::Div band = gui::div()
                        .absolute()
                        .left(px(0))
                        .right(px(0))
                        .bottom(px(0))
                        .top(px(band_top))
                        .rounded_b(5)
                        .rounded_t(band_top > 0 ? 0.f : 5.f)
                        .bg(colors::countdown_ticker_shade());
    digits = std::move(digits).child(gui::AnyElement(
        gui::div()
            .absolute()
            .top(px(0))
            .right(px(rights[i]))
            .flex()
            .flex_col()
            .items_center()
            .child(gui::AnyElement(gui::div()
                                       .relative()
                                       .min_w(px(52))
                                       .h(px(52))
                                       .px_(6)
                                       .flex()
                                       .items_center()
                                       .justify_center()
                                       .rounded(5)
                                       .bg(colour)
                                       .text_size(26)
                                       .font_weight(700)
                                       .text_color(colors::text_on_fill())
                                       .child(gui::AnyElement(gui::text(padded(values[i]))))
                                       .child(gui::AnyElement(std::move(band)))))
            .child(gui::AnyElement(gui::div().mt(4).text_size(13).line_height(20).text_color(colour).child(
                gui::AnyElement(gui::text(settings::label(UNIT_LABELS[i]))))))));
  }
  // Each colon fills the 16 px gap to the left of a box. The seconds box covers 0 to 52 from the
  // right, its colon 52 to 68, and the minutes box starts at 68. Changing the box step means
  // changing both lists.
  const float seps[3] = {188, 120, 52};
  for (float s : seps)
    digits = std::move(digits).child(gui::AnyElement(gui::div()
                                                         .absolute()
                                                         .top(px(0))
                                                         .right(px(s))
                                                         .w(px(16))
                                                         .h(px(54))
                                                         .text_center()
                                                         .text_size(28)
                                                         .line_height(46)
                                                         .font_weight(700)
                                                         .text_color(colour)
                                                         .child(gui::AnyElement(gui::text(":")))));
  el = std::move(el).child(gui::AnyElement(std::move(digits)));

  // An open palette keeps the buttons shown even when the card's hover has been cleared, because
  // the palette is drawn inside the same branch and would vanish with them.
  const bool shown = cd.hover_block == std::optional<uint64_t>(block) || cd.palette_block == std::optional<uint64_t>(block);
  // In reading mode neither button is built, which also leaves no way to the palette from the
  // card.
  if (!ghost && !e.reading() && shown) {
    gui::Div set = icon_button({"cd-set", int64_t(block)}, "pen-line")
                       .on_mouse_down(gui::MouseButton::Left,
                                      [weak, block](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                        w.stop_propagation();
                                        weak.update(app, [&](Editor& ed, view::EditorCx& cx) {
                                          open_countdown(ed, block, w, cx);
                                        });
                                      });
    // Pressing this button does nothing but stop the event; the palette opens when the pointer
    // enters it.
    gui::Div col = icon_button({"cd-color", int64_t(block)}, "palette")
                       .ml(8)
                       .on_mouse_down(gui::MouseButton::Left,
                                      [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                       .on_hover([weak, block](bool in, gui::Window&, gui::App& app) {
                         weak.update(app, [&](Editor& ed, view::EditorCx& cx) { palette_hover(ed, block, false, in, cx); });
                       });
    el = std::move(el).child(gui::AnyElement(gui::div()
                                                 .absolute()
                                                 .top(px(0))
                                                 .right(px(0))
                                                 .p(8)
                                                 .flex()
                                                 .flex_row()
                                                 .child(gui::AnyElement(std::move(set)))
                                                 .child(gui::AnyElement(std::move(col)))));
    if (cd.palette_block == std::optional<uint64_t>(block)) el = std::move(el).child(palette_el(weak, block, c.color));
  }
  // tick() looks only at blocks stamped here within the last 1.5 seconds, so a card that is no
  // longer drawn drops out by itself. The stamp must come from the app's clock, the same one
  // tick() subtracts it from, and not from the wall clock used for the time left.
  if (!ghost) cd.seen[block] = cx.app().now();
  return gui::AnyElement(std::move(el));
}

}  // namespace editor::countdown
