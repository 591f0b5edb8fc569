#pragma once
// Tooltips: a dark bubble with one line per line break of its text and an arrow pointing at
// the element, placed below, above or beside it and kept inside the window as far as the
// placement rules allow. Any element with an id takes one through tip, tip_above or tip_label.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "div.h"
#include "path.h"
#include "tooltip.h"  // the gui layer's

namespace ui {

enum class TipPlacement : uint8_t { Below, Above, Beside };

// "label (shortcut)" with ASCII parentheses, then "\nMarkdown: " and the syntax; the label and
// the syntax are localised, the shortcut is not.
std::string doc_tip(std::string_view label, std::optional<std::string_view> shortcut = std::nullopt,
                    std::optional<std::string_view> markdown = std::nullopt);
// "label（shortcut）": full-width parentheses, no blank; the label is localised.
std::string tip_text(std::string_view label, std::optional<std::string_view> shortcut = std::nullopt);

// The lines a tooltip shows: one per line break; an empty text is one empty line.
std::vector<std::string> tip_lines(std::string_view text);

inline constexpr float TIP_LINE_HEIGHT = 18, TIP_FONT_SIZE = 12;

// Where the bubble goes for an anchor, a bubble size and a window size.
struct TipPlace {
  gui::Point top_left;
  std::array<gui::Point, 4> arrow;  // the filled arrow, in window coordinates
};
TipPlace place_tip(gui::Bounds anchor, gui::Size bubble, TipPlacement placement, gui::Size window);
gui::Path arrow_path(const std::array<gui::Point, 4>& points);

// The bubble's colour (light or dark by the dark-colour test of the calling thread).
gui::Hsla tip_color();

// The view the framework shows as a tooltip.
struct Tooltip {
  std::string text;
  gui::Point origin;                  // pointer at build time + (1, 1)
  std::optional<gui::Bounds> anchor;  // the element's bounds in the latest frame
  TipPlacement placement = TipPlacement::Below;
  gui::AnyElement render(gui::Window& w, gui::EntityCx<Tooltip>& cx);
};

namespace detail {
using AnchorCell = std::shared_ptr<std::optional<gui::Bounds>>;
gui::AnyElement anchor_canvas(const AnchorCell& cell);
gui::TooltipBuilder tip_builder(std::string text, AnchorCell cell, TipPlacement placement);
}  // namespace detail

// Attaches a tooltip with a text used as given. D is an element with an id (div, svg).
template <class D>
D tip_label(D el, std::string text, TipPlacement placement) {
  auto cell = std::make_shared<std::optional<gui::Bounds>>();
  // The recording canvas covers the element itself, so the element must be its containing block.
  el.style_edits().push_back([](gui::Style& s) {
    if (s.layout.position == gui::Position::Static) s.layout.position = gui::Position::Relative;
  });
  return std::move(el).child(detail::anchor_canvas(cell)).tooltip(detail::tip_builder(std::move(text), cell, placement));
}

template <class D>
D tip(D el, std::string_view label, std::optional<std::string_view> shortcut = std::nullopt) {
  return tip_label(std::move(el), tip_text(label, shortcut), TipPlacement::Below);
}

template <class D>
D tip_above(D el, std::string_view label, std::optional<std::string_view> shortcut = std::nullopt) {
  return tip_label(std::move(el), doc_tip(label, shortcut, std::nullopt), TipPlacement::Above);
}

}  // namespace ui
