// The floating layer's kit: placement on the layer and the small building blocks of menus and
// panels (menu rows, titles, swatches, separators, the add-below row, the switch, kind icons and
// the colour tables).
#include "base/localize.h"
#include "deferred.h"
#include "editor/view/overlays.h"
#include "editor/view/probe.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/editor_ui.h"

namespace editor::overlays {

// The null name in the first entry stands for no colour, drawn in the plain font colour.
const std::array<FontColor, 8> FONT_COLORS = {{
    {nullptr, &colors::font_color_plain},
    {"gray", &colors::font_color_gray},
    {"red", &colors::font_color_red},
    {"orange", &colors::font_color_orange},
    {"yellow", &colors::font_color_yellow},
    {"green", &colors::font_color_green},
    {"blue", &colors::font_color_blue},
    {"purple", &colors::font_color_purple},
}};

// Two runs of eight. Null means no background; from index 1 to 7 each light shade has its full
// colour eight places on, such as light-red at 2 and red at 10. Index 8 holds medium-gray, the one
// medium shade here.
const std::array<const char*, 16> BG_COLORS = {
    nullptr,       "light-gray", "light-red", "light-orange", "light-yellow", "light-green", "light-blue", "light-purple",
    "medium-gray", "gray",       "red",       "orange",       "yellow",       "green",       "blue",       "purple",
};

// Laid out like BG_COLORS, but the stronger hues from index 10 on are the medium shades.
const std::array<const char*, 16> CALLOUT_FILLS = {
    nullptr,       "light-gray", "light-red",     "light-orange",  "light-yellow", "light-green",
    "light-blue",  "light-purple", "medium-gray", "gray",          "medium-red",   "medium-orange",
    "medium-yellow", "medium-green", "medium-blue", "medium-purple",
};

const std::array<const char*, 8> CALLOUT_BORDERS = {nullptr, "gray", "red", "orange", "yellow", "green", "blue", "purple"};

// The callout borders without the null entry. Each name is also a fill in CALLOUT_FILLS once
// "light-" is put before it, which is how a callout theme builds its fill.
const std::array<const char*, 7> RANDOM_HUES = {"gray", "red", "orange", "yellow", "green", "blue", "purple"};

const char* random_hue(const std::array<uint8_t, 16>& bytes) {
  // The 128-bit big-endian value modulo 7, one byte at a time.
  unsigned rem = 0;
  // Taking the remainder at each byte gives the same result as dividing the whole number, and the
  // intermediate value stays at or below 6 * 256 + 255 = 1791. If only the last two bytes are
  // nonzero, 1 and 2, the value is 258 and the remainder 6, which picks purple.
  for (uint8_t b : bytes) rem = (rem * 256 + b) % 7;
  return RANDOM_HUES[rem];
}

gui::Hsla icon_colour() { return theme::dark() ? colors::menu_glyph_dark() : theme::Theme::icon(); }
gui::Hsla glyph_colour() { return icon_colour(); }
gui::Hsla hover_fill() { return colors::menu_hover_fill(); }
gui::Hsla hover_tint() { return colors::menu_hover_tint(); }
// Follows the theme despite its name: in the dark theme this is the dark surface. The empty swatch
// and the switch's knob are filled with it.
gui::Hsla light_surface() {
  return theme::dark() ? colors::surface_dark() : colors::surface_white();
}

// The common menu row: icon, label, then an optional hint. The caller adds the press handlers to
// the returned element.
gui::Div row_tinted(gui::ElementId id, std::string_view icon, std::string_view label,
                    std::optional<std::string_view> hint, bool selected, gui::Hsla text, gui::Hsla icon_col) {
  // There is no disabled flag: passing the disabled text colour is what makes a row disabled. That
  // only drops the pointer and hover fill, so a caller must itself leave out or guard the action.
  const bool disabled = text == colors::menu_disabled();
  gui::Div d = gui::div()
                   .id(std::move(id))
                   .flex_none()
                   .h(gui::px(32))
                   .mx(5)
                   .px_(8)
                   .flex_row()
                   .items_center()
                   .rounded(6)
                   .text_size(13)
                   .line_height(20)
                   .text_color(text);
  if (selected) d = std::move(d).bg(hover_fill());
  if (!disabled)
    d = std::move(d).cursor_pointer().hover([](gui::StyleRefinement& s) { s.bg(hover_fill()); });
  d = std::move(d).child(gui::AnyElement(editor_ui::icon(icon, icon_col, 16)));
  // The label takes the free width, which pushes the hint to the right edge.
  d = std::move(d).child(gui::AnyElement(gui::div().ml(8).flex_1().whitespace_nowrap().child(
      gui::AnyElement(settings::label(label)))));
  if (hint) {
    // This one character is a signal for a submenu and is drawn as a chevron icon; any other hint
    // appears as small secondary text.
    if (*hint == "›")
      d = std::move(d).child(gui::AnyElement(editor_ui::menu_glyph("chevron-right", 14)));
    else
      d = std::move(d).child(gui::AnyElement(
          gui::div().text_size(12).text_color(colors::menu_secondary()).child(gui::AnyElement(std::string(*hint)))));
  }
  return d;
}

// A row in the normal colours. One that must look disabled goes through row_tinted instead.
gui::Div row(gui::ElementId id, std::string_view icon, std::string_view label, std::optional<std::string_view> hint,
             bool selected) {
  return row_tinted(std::move(id), icon, label, hint, selected, colors::menu_text(), glyph_colour());
}

// The side padding of 13 equals a row's margin of 5 plus its padding of 8, so titles line up with
// the row icons.
gui::Div group_title(std::string_view title) {
  return gui::div()
      .flex_none()
      .h(gui::px(32))
      .px_(13)
      .flex_row()
      .items_center()
      .text_size(12)
      .text_color(colors::menu_secondary())
      .child(gui::AnyElement(settings::label(title)));
}

gui::Div color_title(std::string_view title) {
  return gui::div()
      .mt(7)
      .mb(4)
      .text_size(12)
      .line_height(20)
      .text_color(colors::menu_text())
      .child(gui::AnyElement(settings::label(title)));
}

// The sizes depend on each other: 26 less a 2 wide border on both sides leaves 22 for the body. An
// unselected swatch keeps a transparent border of the same width, so selecting it shifts nothing.
gui::Div swatch(gui::ElementId id, bool selected, bool outlined, gui::Div body) {
  body = std::move(body).size(gui::px(22)).rounded(2);
  // The thin outline is for unselected swatches only; a selected one is framed by the outer
  // border.
  if (!selected && outlined) body = std::move(body).border(1).border_color(colors::menu_outline());
  return gui::div()
      .id(std::move(id))
      .flex_none()
      .size(gui::px(26))
      .rounded(4)
      .border(2)
      .border_color(selected ? colors::menu_selected() : gui::transparent_black())
      .cursor_pointer()
      .child(gui::AnyElement(std::move(body)));
}

// A body for swatch(), which gives it its size and corners.
gui::Div font_swatch(gui::Hsla colour) {
  return gui::div()
      .flex()
      .items_center()
      .justify_center()
      .text_size(14)
      .text_color(colour)
      .child(gui::AnyElement("A"));
}

gui::Div none_swatch() {
  return gui::div()
      .flex()
      .items_center()
      .justify_center()
      .bg(light_surface())
      .child(gui::AnyElement(editor_ui::icon("swatch-none", colors::menu_disabled(), 20)));
}

// The margin of 13 matches the inset of row content and group titles.
gui::Div separator_h() { return gui::div().flex_none().mx(13).my(4).h(gui::px(1)).bg(colors::menu_divider()); }

// Pointing at the row is enough to open its submenu; no press is needed. The handler captures a
// weak handle, so the row does not keep the editor alive.
gui::Div add_below_row(bool selected, gui::WeakEntity<Editor> editor) {
  return row_tinted("bm-add", "square-plus", "在下方添加", "›", selected, colors::menu_text(), glyph_colour())
      .on_mouse_move([editor](const gui::MouseMoveEvent&, gui::Window&, gui::App& app) {
        with(editor, app, [](Editor& e, Editor::Cx& cx) {
          // Mouse moves keep arriving while the pointer is on the row. Without the check for an
          // already open submenu, each one would reset the highlight and scroll position again.
          if (!e.menus().menu() || !e.menus().menu()->is(view::Menu::Kind::Block) || e.menus().menu()->sub == view::Menu::ADD_BELOW) return;
          e.menus().open_submenu(view::Menu::ADD_BELOW);
          // The submenu starts afresh: no highlighted row, no hovered table size, scrolled to the
          // top.
          e.menus().highlight_menu_row(view::Menu::NO_ROW);
          overlays::ui(e).size_hover = {0, 0};
          e.menus().scroll_menu_to_top();
          cx.notify();
        });
      })
      .on_mouse_down(gui::MouseButton::Left,
                     [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); });
}

// Only draws the state; the caller attaches the handler. The knob of 12 plus padding of 2 on both
// sides fills the height of 16, and leaves 28 - 4 - 12 = 12 of travel between off and on.
gui::Div toggle_switch(bool on) {
  gui::Div track = gui::div()
                       .flex_none()
                       .w(gui::px(28))
                       .h(gui::px(16))
                       .rounded_full()
                       .p(2)
                       .flex_row()
                       .bg(on ? colors::menu_selected() : colors::menu_disabled());
  track = on ? std::move(track).justify_end() : std::move(track).justify_start();
  return std::move(track).child(gui::AnyElement(gui::div().size(gui::px(12)).rounded_full().bg(light_surface())));
}

// The level matters for headings alone. Outside 1 to 6 it gives the general heading icon, which
// also keeps the table index in range.
const char* kind_icon(model::BlockKind::Tag tag, uint8_t level) {
  using T = model::BlockKind::Tag;
  static const char* const HEADINGS[] = {"heading-1", "heading-2", "heading-3", "heading-4", "heading-5", "heading-6"};
  switch (tag) {
    case T::Paragraph: return "type";
    case T::Heading: return level >= 1 && level <= 6 ? HEADINGS[level - 1] : "heading";
    case T::Bulleted: return "list";
    case T::Numbered: return "list-ordered";
    case T::Checkbox: return "todo";
    case T::Code: return "braces";
    case T::Quote: return "quote";
    case T::Callout: return "callout";
    case T::Divider: return "divider";
    case T::Image: return "image";
    case T::Table: return "table";
    case T::Grid:
    case T::Column: return "columns-2";
    case T::SubPageList: return "list-tree";
    case T::Countdown: return "timer";
    case T::File: return "paperclip";
    case T::Raw: return "file-text";
  }
  return "type";
}

// Paragraphs, headings, quotes and sub-page lists take the default text colour. The result is a
// reference to the shared token, not a copy.
const colors::Token& kind_colour(model::BlockKind::Tag tag) {
  using T = model::BlockKind::Tag;
  switch (tag) {
    case T::Bulleted:
    case T::Numbered:
    case T::Checkbox:
    case T::Grid:
    case T::Column: return colors::block_icon_list;
    case T::Code: return colors::block_icon_code;
    case T::Callout:
    case T::Divider:
    case T::Countdown: return colors::block_icon_callout;
    case T::Image: return colors::block_icon_image;
    case T::Table: return colors::block_icon_table;
    case T::File: return colors::block_icon_file;
    case T::Raw: return colors::block_icon_raw;
    default: return colors::block_icon_text;
  }
}

namespace {

// The absolute wrapper at 0, 0 gives the anchored child a fixed corner to measure its local
// position from, so the points passed in must be relative to the layer, as local() returns them.
gui::AnyElement layer(gui::Anchored a) {
  return gui::AnyElement(gui::div().absolute().top(gui::px(0)).left(gui::px(0)).child(
      gui::AnyElement(gui::deferred(gui::AnyElement(std::move(a))).priority(1))));
}

// The corner names which corner of the child sits on the point; the child is then fitted to the
// window with a margin of 8.
gui::Anchored anchored_at(gui::Corner corner, gui::Point point, gui::AnyElement child) {
  return gui::anchored()
      .position(point)
      .position_mode(gui::AnchoredPositionMode::Local)
      .anchor(corner)
      .fit(gui::AnchoredFit::SnapToWindow)
      .snap_margin(8)
      .child(std::move(child));
}

}  // namespace

gui::AnyElement at(gui::Corner corner, gui::Point point, gui::AnyElement child) {
  return layer(anchored_at(corner, point, std::move(child)));
}

// Unlike at(), this occludes what lies beneath it, as a menu that takes the mouse needs.
gui::AnyElement menu_at(gui::Corner corner, gui::Point point, gui::AnyElement child) {
  return layer(anchored_at(corner, point, std::move(child)).occlude());
}

// Placed like at(), without occluding, but hands the anchored element a second vertical position
// to flip to.
gui::AnyElement at_flipping(gui::Corner corner, gui::Point point, float flip_y, gui::AnyElement child) {
  return layer(anchored_at(corner, point, std::move(child)).flip_y(flip_y));
}

// Overlay state lives in a slot of the editor, so each editor has its own.
Ui& ui(view::Editor& e) { return e.slot<Ui>(); }
const Ui& ui(const view::Editor& e) { return e.slot<Ui>(); }

// Turns a window point into a layer point; the editor's origin must be set. With the origin at
// 200, 50 the point 260, 90 becomes 60, 40.
gui::Point local(const Editor& e, gui::Point p) { return gui::Point{p.x - e.geometry().origin->x, p.y - e.geometry().origin->y}; }

}  // namespace editor::overlays
