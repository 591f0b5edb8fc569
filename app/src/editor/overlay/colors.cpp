// The colour panels (text and background, the table cells' background), the split colour
// button of the toolbars, and the callout bar with its panel.
#include "base/localize.h"
#include "editor/overlay/builders.h"
#include "editor/overlay/layer.h"
#include "editor/view/block_drag.h"
#include "editor/view/overlays.h"
#include "model/palette.h"
#include "store/clock.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/editor_ui.h"
#include "ui/surface.h"

namespace editor::overlays {

using view::CalloutChange;
using view::ColorRequest;
using view::Menu;

namespace {

// Turns a table entry into an optional name. A null entry stands for no colour and becomes an
// empty optional, which compares equal to an unset mark, so that swatch shows as selected when
// nothing is set.
std::optional<std::string> opt(const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; }

// A null name asks for the colour to be removed. That differs from ColorRequest::leave, which the
// panels pass for the colour they do not mean to touch.
ColorRequest request(const char* name) { return name ? ColorRequest::set(name) : ColorRequest::clear(); }

// Gives just the look; each caller attaches its own handler, since what is reset differs from
// panel to panel.
gui::Div reset_button(const char* id) {
  return gui::div()
      .id(id)
      .mt(12)
      .h(gui::px(24))
      .rounded(6)
      .border(1)
      .border_color(colors::menu_border())
      .flex()
      .items_center()
      .justify_center()
      .text_size(12)
      .cursor_pointer()
      .hover([](gui::StyleRefinement& s) { s.bg(hover_fill()); })
      .child(gui::AnyElement(settings::label("恢复默认")));
}

// The frame shared by the text colour and cell background panels. It swallows presses that land
// between the swatches, so they do not reach what lies below.
gui::Div panel_box(const char* id) {
  return editor_ui::panel().id(id).w(gui::px(230)).pt(4).px_(10).pb(12).flex_col().on_mouse_down(gui::MouseButton::Left,
                                                                                                     ui::swallow_press());
}

// A name the theme has no colour for ends up looking like the empty swatch.
gui::Div filled(std::optional<gui::Hsla> c) {
  if (!c) return none_swatch();
  return gui::div().bg(*c);
}

// A left press that stops there and runs f on the editor.
template <class F>
gui::MouseHandler<gui::MouseDownEvent> on_press(gui::WeakEntity<Editor> weak, F f) {
  return [weak, f](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
    w.stop_propagation();
    with(weak, app, [&](Editor& e, Editor::Cx& cx) { f(e, w, cx); });
  };
}

// Spans are half open: with spans 0 to 5 and 5 to 9, offset 5 reads the second one, and offset 9
// at the end of the text finds none. The result is a reference, either into the text's own spans
// or to the static empty value, which is why that value has to be static.
const std::optional<std::string>& run_at(const model::RichText& t, size_t offset, bool bg) {
  static const std::optional<std::string> none;
  for (const model::Span& s : t.spans())
    if (offset >= s.start && offset < s.end) return bg ? s.marks.bg() : s.marks.color();
  return none;
}

}  // namespace

// Picks one reference position for a selection that may hold several colours: the first text block
// of the selected cells, the first selected block, or the start of the text selection. The first
// two read at offset 0. An empty selection, or a block without text, yields no colours, so the
// panels mark their colourless swatches.
std::pair<std::optional<std::string>, std::optional<std::string>> current_colors(const Editor& e) {
  const core::Core& c = e.engine();
  std::optional<BlockId> block;
  size_t offset = 0;
  if (c.selection().cell_sel) {
    std::vector<BlockId> blocks = c.cell_text_blocks();
    if (blocks.empty()) return {};
    block = blocks.front();
  } else if (c.selection().block_sel) {
    std::vector<BlockId> ids = c.block_sel_ids();
    if (ids.empty()) return {};
    block = ids.front();
  } else {
    // ordered gives the two ends in document order, so a selection dragged backwards reads the
    // same colours as one dragged forwards.
    auto [start, end] = c.ordered();
    block = start.block;
    offset = start.offset;
  }
  const model::RichText* t = c.text_of(block);
  if (!t) return {};
  return {run_at(*t, offset, false), run_at(*t, offset, true)};
}

// The two modes share the text colours but differ in the background. Mode 0 edits the background
// mark of the selected text, and mode 1 edits the background of the given block.
gui::Div color_panel(Editor& e, uint8_t mode, BlockId block, Editor::Cx& cx) {
  auto weak = cx.weak();
  auto [text, bg] = current_colors(e);
  if (mode == 1) {
    // In block mode the marked swatch must reflect the block's own background, so the value read
    // from the text is replaced. A block that no longer exists counts as having none.
    const model::Block* b = e.engine().block(block);
    bg = b ? b->bg() : std::nullopt;
  }
  // The stored name is brought to its canonical form before it is compared with the table below,
  // so a different spelling of the same colour still marks its swatch.
  const std::optional<std::string> bg_key = bg ? std::optional<std::string>(palette::bg_canon(*bg)) : std::nullopt;

  gui::Div fonts = gui::div().flex_row().justify_between();
  for (size_t i = 0; i < FONT_COLORS.size(); ++i) {
    const FontColor& f = FONT_COLORS[i];
    const bool selected = opt(f.name) == text;
    // The closure keeps the pointer, not a copy of the text, so the table's names have to outlive
    // the panel.
    const char* name = f.name;
    fonts = std::move(fonts).child(gui::AnyElement(
        swatch({"fc", int64_t(i)}, selected, true, font_swatch((*f.colour)()))
            .on_mouse_down(gui::MouseButton::Left, on_press(weak, [name](Editor& ed, gui::Window& w, Editor::Cx& c2) {
                             ed.apply_color(request(name), ColorRequest::leave(), w, c2);
                           }))));
  }
  gui::Div bgs = gui::div().flex_row().flex_wrap().justify_between().gap_y(4);
  for (size_t i = 0; i < BG_COLORS.size(); ++i) {
    const char* name = BG_COLORS[i];
    const bool selected = opt(name) == bg_key;
    gui::Div body = none_swatch();
    // The two modes take the swatch colour from different theme functions: bg_color for marks on
    // text, bg_swatch for blocks.
    if (name) body = filled(mode == 0 ? tovik_theme::bg_color(name) : tovik_theme::bg_swatch(name));
    bgs = std::move(bgs).child(gui::AnyElement(
        swatch({"bc", int64_t(i)}, selected, true, std::move(body))
            .on_mouse_down(gui::MouseButton::Left,
                           on_press(weak, [name, mode, block](Editor& ed, gui::Window& w, Editor::Cx& c2) {
                             // In mode 0 the text colour is explicitly left alone, mirroring the
                             // font row above, which leaves the background alone.
                             if (mode == 0) ed.apply_color(ColorRequest::leave(), request(name), w, c2);
                             else ed.set_block_bg(block, opt(name), w, c2);
                           }))));
  }
  return panel_box("color-panel")
      .child(gui::AnyElement(color_title("字体颜色")))
      .child(gui::AnyElement(std::move(fonts)))
      .child(gui::AnyElement(color_title("背景颜色")))
      .child(gui::AnyElement(std::move(bgs)))
      .child(gui::AnyElement(reset_button("color-reset").on_mouse_down(
          gui::MouseButton::Left, on_press(weak, [mode, block](Editor& ed, gui::Window& w, Editor::Cx& c2) {
            // In mode 0 one call clears both marks. In mode 1 the text colour is cleared and the
            // block loses its background, while background marks inside the text are left as they
            // are.
            if (mode == 0) {
              ed.apply_color(ColorRequest::clear(), ColorRequest::clear(), w, c2);
            } else {
              ed.apply_color(ColorRequest::clear(), ColorRequest::leave(), w, c2);
              ed.set_block_bg(block, std::nullopt, w, c2);
            }
          }))));
}

// No table or cell is passed in: table_set_bg works on the editor's state at the time of the
// press. current serves just to mark the matching swatch.
gui::Div cell_bg_panel(Editor& e, const std::optional<model::ColorName>& current, Editor::Cx& cx) {
  auto weak = cx.weak();
  gui::Div bgs = gui::div().flex_row().flex_wrap().justify_between().gap_y(4);
  for (size_t i = 0; i < BG_COLORS.size(); ++i) {
    const char* name = BG_COLORS[i];
    const bool selected = opt(name) == current;
    gui::Div body = name ? filled(tovik_theme::bg_swatch(name)) : none_swatch();
    bgs = std::move(bgs).child(gui::AnyElement(
        swatch({"cbg", int64_t(i)}, selected, true, std::move(body))
            .on_mouse_down(gui::MouseButton::Left, on_press(weak, [name](Editor& ed, gui::Window& w, Editor::Cx& c2) {
                             // The edit goes straight to the editing core, which is given no
                             // window or context here, so changed has to follow it to let the
                             // editor take up the new state. The reset button below keeps the same
                             // order.
                             ed.menus().close_menu();
                             ed.edit().table_set_bg(opt(name));
                             ed.changed(w, c2);
                           }))));
  }
  (void)e;
  return panel_box("cell-bg-panel")
      .child(gui::AnyElement(color_title("单元格背景颜色")))
      .child(gui::AnyElement(std::move(bgs)))
      .child(gui::AnyElement(reset_button("cell-bg-reset").on_mouse_down(
          gui::MouseButton::Left, on_press(weak, [](Editor& ed, gui::Window& w, Editor::Cx& c2) {
            ed.menus().close_menu();
            ed.edit().table_set_bg(std::nullopt);
            ed.changed(w, c2);
          }))));
}

// A button in two halves: the left applies the last used colours again, the right opens the colour
// menu. The letter A previews the result, with the last text colour on the last background.
gui::Div color_split(Editor& e, std::string id, bool open, Editor::Cx& cx) {
  auto weak = cx.weak();
  const auto& [last_text, last_bg] = e.last_colors();
  std::optional<gui::Hsla> mark = last_bg ? tovik_theme::bg_color(*last_bg) : std::nullopt;
  gui::Hsla letter = colors::menu_text();
  // An unknown or missing text colour leaves the letter in the menu's own colour.
  if (last_text)
    if (auto t = tovik_theme::text_color(*last_text)) letter = *t;
  // The letter is adjusted only when there is a background behind it, and this must come after its
  // colour has been chosen.
  if (mark) letter = theme::on_mark(letter);
  const gui::Hsla fill5 = colors::menu_swatch_fill();
  gui::Div box = gui::div().size(gui::px(20)).rounded(2).flex().items_center().justify_center().text_size(16).text_color(letter).child(
      gui::AnyElement("A"));
  if (mark) box = std::move(box).bg(*mark);
  gui::Div left = gui::div()
                      .id({id, 0})
                      .size(gui::px(24))
                      .flex()
                      .items_center()
                      .justify_center()
                      .hover([fill5](gui::StyleRefinement& s) { s.bg(fill5); })
                      .child(gui::AnyElement(std::move(box)))
                      .on_mouse_down(gui::MouseButton::Left, on_press(weak, [](Editor& ed, gui::Window& w, Editor::Cx& c2) {
                                       ed.menus().close_menu();
                                       // The last colours are read again at the time of the press
                                       // rather than taken from the frame that drew the button. A
                                       // colour that is not set turns into a clear, not a leave,
                                       // so the text ends up looking exactly like the preview.
                                       auto req = [](const std::optional<model::ColorName>& n) {
                                         return n ? ColorRequest::set(*n) : ColorRequest::clear();
                                       };
                                       ed.apply_color(req(ed.last_colors().first), req(ed.last_colors().second), w, c2);
                                     }));
  gui::Div right = gui::div()
                       .id({id, 1})
                       .w(gui::px(20))
                       .h(gui::px(24))
                       .flex()
                       .items_center()
                       .justify_center()
                       .hover([fill5](gui::StyleRefinement& s) { s.bg(fill5); })
                       .child(gui::AnyElement(editor_ui::icon(open ? "caret-up" : "caret-down", icon_colour(), 12)))
                       .on_mouse_down(gui::MouseButton::Left, on_press(weak, [](Editor& ed, gui::Window&, Editor::Cx& c2) {
                                        Menu m;
                                        m.kind = Menu::Kind::Color;
                                        ed.menus().open_menu(m);
                                        c2.notify();
                                      }));
  // Keeps the right half tinted while its menu is open, even when the pointer has moved away.
  if (open) right = std::move(right).bg(fill5);
  return gui::div()
      .id(std::move(id))
      .h(gui::px(24))
      .flex_row()
      .rounded(4)
      .overflow_hidden()
      .cursor_pointer()
      .hover([fill5](gui::StyleRefinement& s) { s.bg(fill5); })
      .child(gui::AnyElement(std::move(left)))
      .child(gui::AnyElement(std::move(right)));
}

// Shows the three colours of one callout and changes them one at a time. If the block is missing
// or is not a callout, all three stay empty and each row marks its colourless swatch.
gui::Div callout_panel(Editor& e, BlockId block, Editor::Cx& cx) {
  auto weak = cx.weak();
  std::optional<std::string> text, border, fill;
  if (const model::BlockKind* k = e.engine().kind_of(block))
    if (auto* c = k->get_if<model::BlockKind::Callout>()) {
      text = c->text_color;
      border = c->border;
      fill = c->bg;
    }
  // Makes the press handler for a ready-made change. Each change carries just the field it sets,
  // so choosing a border does not disturb the text colour or the fill.
  auto set = [weak, block](CalloutChange change) {
    return on_press(weak, [block, change](Editor& ed, gui::Window& w, Editor::Cx& c2) { ed.set_callout(block, change, w, c2); });
  };
  gui::Div fonts = gui::div().flex_row().justify_between();
  for (size_t i = 0; i < FONT_COLORS.size(); ++i)
    fonts = std::move(fonts).child(gui::AnyElement(
        swatch({"cf", int64_t(i)}, opt(FONT_COLORS[i].name) == text, true, font_swatch((*FONT_COLORS[i].colour)()))
            .on_mouse_down(gui::MouseButton::Left, set(CalloutChange::text_color(opt(FONT_COLORS[i].name))))));
  gui::Div borders = gui::div().flex_row().justify_between();
  for (size_t i = 0; i < CALLOUT_BORDERS.size(); ++i) {
    const char* name = CALLOUT_BORDERS[i];
    // c is empty both for the colourless entry and for a name the palette does not know, and
    // either way the empty swatch is drawn. The border row previews its colour as an outline and
    // the fill row as a solid square.
    std::optional<palette::Rgba> c = name ? palette::callout_border_swatch(name) : std::nullopt;
    gui::Div body = c ? gui::div().rounded(2).border(2).border_color(tovik_theme::hsla(*c)) : none_swatch();
    borders = std::move(borders).child(gui::AnyElement(
        swatch({"cb", int64_t(i)}, opt(name) == border, !c, std::move(body))
            .on_mouse_down(gui::MouseButton::Left, set(CalloutChange::border(opt(name))))));
  }
  gui::Div fills = gui::div().flex_row().flex_wrap().justify_between().gap_y(4);
  for (size_t i = 0; i < CALLOUT_FILLS.size(); ++i) {
    const char* name = CALLOUT_FILLS[i];
    std::optional<palette::Rgba> c = name ? palette::callout_bg(name) : std::nullopt;
    gui::Div body = c ? gui::div().bg(tovik_theme::hsla(*c)) : none_swatch();
    fills = std::move(fills).child(gui::AnyElement(
        swatch({"cg", int64_t(i)}, opt(name) == fill, !c, std::move(body))
            .on_mouse_down(gui::MouseButton::Left, set(CalloutChange::background(opt(name))))));
  }
  // The two buttons share the row's width equally through flex_1, so neither needs a fixed width.
  auto button = [](const char* id, const char* label) {
    return gui::div()
        .id(id)
        .flex_1()
        .h(gui::px(24))
        .rounded(6)
        .border(1)
        .border_color(colors::menu_border())
        .flex()
        .items_center()
        .justify_center()
        .text_size(12)
        .cursor_pointer()
        .hover([](gui::StyleRefinement& s) { s.bg(hover_fill()); })
        .child(gui::AnyElement(settings::label(label)));
  };
  gui::Div buttons =
      gui::div()
          .mt(12)
          .flex_row()
          .gap(8)
          .child(gui::AnyElement(button("callout-random", "随机")
                                     .on_mouse_down(gui::MouseButton::Left,
                                                    on_press(weak, [block](Editor& ed, gui::Window& w, Editor::Cx& c2) {
                                                      // Filled with zeros to start with, so bytes that the
                                                      // loop does not reach still have a defined value.
                                                      std::array<uint8_t, 16> bytes{};
                                                      const std::string id = store::new_id();
                                                      // The 32 hexadecimal digits of the UUID, in order.
                                                      size_t n = 0;
                                                      // Reads two digits at a time and steps over dashes:
                                                      // "a1b2-c3d4" gives 0xa1, 0xb2, 0xc3, 0xd4. The
                                                      // groups of a UUID have even lengths, so a pair
                                                      // never straddles a dash. The bound on i keeps a
                                                      // whole pair inside the string and the bound on n
                                                      // keeps writes inside the array. std::stoi throws
                                                      // when a pair does not start with a digit, so this
                                                      // relies on new_id returning hexadecimal text.
                                                      for (size_t i = 0; i + 1 < id.size() && n < 16;) {
                                                        if (id[i] == '-') {
                                                          ++i;
                                                          continue;
                                                        }
                                                        bytes[n++] = uint8_t(std::stoi(id.substr(i, 2), nullptr, 16));
                                                        i += 2;
                                                      }
                                                      // The bytes of a fresh id serve as the source of
                                                      // randomness, and the resulting colours are set as
                                                      // one change.
                                                      ed.set_callout(block, CalloutChange::theme(random_hue(bytes)), w, c2);
                                                    }))))
          .child(gui::AnyElement(button("callout-reset", "恢复默认")
                                     .on_mouse_down(gui::MouseButton::Left, set(CalloutChange::reset()))));
  return editor_ui::panel()
      .id("callout-panel")
      .relative()
      .occlude()
      .w(gui::px(230))
      .pt(4)
      .px_(10)
      .pb(12)
      .flex_col()
      .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
      .child(gui::AnyElement(color_title("字体颜色")))
      .child(gui::AnyElement(std::move(fonts)))
      .child(gui::AnyElement(color_title("边框颜色")))
      .child(gui::AnyElement(std::move(borders)))
      .child(gui::AnyElement(color_title("填充颜色")))
      .child(gui::AnyElement(std::move(fills)))
      .child(gui::AnyElement(std::move(buttons)));
}

// Shows the bar for one callout, found in one of two ways: the one whose menu is open, or the
// innermost one under the pointer when nothing else is going on. The panel is added only in the
// first case.
std::optional<gui::AnyElement> callout_layer(Editor& e, gui::Window&, Editor::Cx& cx) {
  std::optional<BlockId> id;
  const bool open = e.menus().menu() && e.menus().menu()->is(Menu::Kind::Callout);
  if (open) {
    // The menu remembers its block by id, and the document may have changed since. If that block
    // is gone or has become something else, neither bar nor panel is drawn.
    const model::BlockKind* k = e.engine().kind_of(e.menus().menu()->block);
    if (!k || k->tag() != model::BlockKind::Tag::Callout) return std::nullopt;
    id = e.menus().menu()->block;
  } else if (!e.menus().menu() && !e.interaction().selecting && !e.menus().slash() && !(drag::ui(e) && drag::ui(e)->moving) && e.interaction().hovered &&
             !e.geometry().page.hover_clipped && !e.interaction().handles_hidden) {
    // The pointer over the callout's own text hovers the block inside it: the bar belongs to
    // the innermost callout around the hovered block.
    for (std::optional<BlockId> b = e.interaction().hovered; b && !id;) {
      const model::BlockKind* k = e.engine().kind_of(*b);
      if (k && k->tag() == model::BlockKind::Tag::Callout) id = b;
      const model::Block* parent = e.engine().parent_of(*b);
      b = parent ? std::optional<BlockId>(parent->id) : std::nullopt;
    }
  }
  if (!id) return std::nullopt;
  // Asked through probed so that the placement is recorded with the frame's other probes.
  std::optional<gui::Bounds> B = probed(e, Probe::of_block(*id));
  if (!B) return std::nullopt;
  auto weak = cx.weak();
  const BlockId block = *id;
  gui::Div button = gui::div()
                        .id("callout-palette")
                        .size(gui::px(24))
                        .flex()
                        .items_center()
                        .justify_center()
                        .rounded(4)
                        .cursor_pointer()
                        .hover([](gui::StyleRefinement& s) { s.bg(hover_tint()); })
                        .child(gui::AnyElement(editor_ui::icon("palette", glyph_colour(), 18)))
                        .on_hover([weak, block](bool over, gui::Window&, gui::App& app) {
                          // Only entering the button opens the panel; leaving it does not close
                          // it, so the pointer can travel down into the panel.
                          if (!over) return;
                          with(weak, app, [&](Editor& ed, Editor::Cx& c2) {
                            // A menu that is already open, of any kind, is left alone and not
                            // replaced by passing over the button.
                            if (ed.menus().menu()) return;
                            Menu m;
                            m.kind = Menu::Kind::Callout;
                            m.block = block;
                            ed.menus().open_menu(m);
                            c2.notify();
                          });
                        })
                        .on_mouse_down(gui::MouseButton::Left, on_press(weak, [block, open](Editor& ed, gui::Window&, Editor::Cx& c2) {
                                         // open is the value from the frame that built this
                                         // button. Hovering normally opens the panel first, so
                                         // after the redraw a press closes it, and the next press
                                         // opens it again.
                                         if (open) {
                                           ed.menus().close_menu();
                                         } else {
                                           Menu m;
                                           m.kind = Menu::Kind::Callout;
                                           m.block = block;
                                           ed.menus().open_menu(m);
                                         }
                                         c2.notify();
                                       }));
  if (open) button = std::move(button).bg(hover_tint());
  gui::Div bar = editor_ui::popover()
                     .id("callout-bar")
                     .relative()
                     .occlude()
                     .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
                     .child(gui::AnyElement(gui::div().h(gui::px(40)).px_(10).flex_row().items_center().child(gui::AnyElement(std::move(button)))));
  // Places the bar above the block around its middle. A block at left 100, top 200 and 600 wide
  // puts it at 377, 149.
  const gui::Point bar_at{B->left() + B->size.w / 2 - 23, B->top() - 51};
  gui::AnyElement bar_layer = at(gui::Corner::TopLeft, local(e, bar_at), gui::AnyElement(std::move(bar)));
  if (!open) return bar_layer;
  // The panel opens under the bar, or above it when the window has no room below.
  gui::AnyElement panel = at_flipping(gui::Corner::TopLeft, local(e, {bar_at.x - 93, bar_at.y + 46}),
                                      local(e, {bar_at.x, bar_at.y - 6}).y, gui::AnyElement(callout_panel(e, block, cx)));
  // Bar and panel are wrapped together because the caller takes a single element.
  return gui::AnyElement(gui::div().child(std::move(bar_layer)).child(std::move(panel)));
}

}  // namespace editor::overlays
