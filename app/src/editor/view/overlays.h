#pragma once
// The floating layer's kit: placement and the small building blocks of menus and panels that
// the features build their toolbars, menus and panels with; editor/overlay/ puts them together.
// Every builder reads the editor's state and the geometry the last frame recorded; none keeps
// state of its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "anchored.h"
#include "div.h"
#include "editor/view/editor.h"
#include "editor/view/probe.h"
#include "editor/view/slash.h"
#include "themes/colors.h"

namespace editor::overlays {

using model::BlockId;
using view::Editor;

// ---- placement ----

// Wraps a panel for the overlay layer: a deferred layer of priority 1 holding the panel with
// `corner` on `point` (overlay-container coordinates), kept 8 px inside the window.
gui::AnyElement at(gui::Corner corner, gui::Point point, gui::AnyElement child);
// The same, but a panel that does not fit on its side of the line y = `flip_y` (same
// coordinates) goes to the other side of it instead of being pushed over what it belongs to.
gui::AnyElement at_flipping(gui::Corner corner, gui::Point point, float flip_y, gui::AnyElement child);
// The same for a menu or panel: a press on it is its own and never also reaches what lies under it.
gui::AnyElement menu_at(gui::Corner corner, gui::Point point, gui::AnyElement child);
// A window point in overlay-container coordinates.
gui::Point local(const Editor& e, gui::Point window_point);

// ---- colours shared by the panels ----
gui::Hsla icon_colour();      // the interface icon colour
gui::Hsla glyph_colour();     // the menu glyph colour
gui::Hsla hover_fill();       // #1F2329 at 8 %
gui::Hsla hover_tint();       // #1F2329 at 10 %
gui::Hsla light_surface();

// ---- rows, swatches and switches ----
gui::Div row_tinted(gui::ElementId id, std::string_view icon, std::string_view label,
                    std::optional<std::string_view> hint, bool selected, gui::Hsla text, gui::Hsla icon_col);
gui::Div row(gui::ElementId id, std::string_view icon, std::string_view label, std::optional<std::string_view> hint,
             bool selected);
gui::Div group_title(std::string_view title);
gui::Div color_title(std::string_view title);
gui::Div swatch(gui::ElementId id, bool selected, bool outlined, gui::Div body);
gui::Div font_swatch(gui::Hsla colour);
gui::Div none_swatch();
gui::Div separator_h();
gui::Div add_below_row(bool selected, gui::WeakEntity<Editor> editor);
gui::Div toggle_switch(bool on);

// Consecutive rows of at most six items, in order.
template <class T>
std::vector<std::vector<T>> grid_rows(std::vector<T> items) {
  std::vector<std::vector<T>> out;
  for (auto& it : items) {
    if (out.empty() || out.back().size() >= 6) out.emplace_back();
    out.back().push_back(std::move(it));
  }
  return out;
}
inline size_t grid_row_count(size_t items) { return (items + 5) / 6; }

// The icon of a block kind (headings by level).
const char* kind_icon(model::BlockKind::Tag tag, uint8_t level);
// The handle's colour for the kind's icon.
const colors::Token& kind_colour(model::BlockKind::Tag tag);

// ---- colour tables ----
struct FontColor {
  const char* name;  // nullptr: the default text colour
  const colors::Token* colour;
};
extern const std::array<FontColor, 8> FONT_COLORS;
// nullptr is "no colour".
extern const std::array<const char*, 16> BG_COLORS;
extern const std::array<const char*, 16> CALLOUT_FILLS;
extern const std::array<const char*, 8> CALLOUT_BORDERS;
extern const std::array<const char*, 7> RANDOM_HUES;

// A hue for the callout's "random" choice from 16 random bytes (big-endian, modulo 7).
const char* random_hue(const std::array<uint8_t, 16>& bytes);

// Runs f on the editor behind a weak handle, as every listener of the layer does.
template <class F>
void with(const gui::WeakEntity<Editor>& weak, gui::App& app, F&& f) {
  weak.update(app, [&](Editor& ed, Editor::Cx& cx) { f(ed, cx); });
}

}  // namespace editor::overlays
