// What a moving block drag shows over the page (the receiving container's tint, the drop
// line, its level marks and a shrunken ghost under the pointer) and the flash of dropped blocks.
#include <algorithm>
#include <cmath>

#include "editor/view/editor.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "editor/view/block_drag.h"

namespace editor::drag {

// Shrinks the longer side to 365 unless that would take the shorter one below 78, and never
// enlarges. 730 by 200 gives 0.5, so 365 by 100; 730 by 100 gives 0.78, so about 569 by 78. A
// block with a side of 78 or less keeps its size.
float ghost_scale(float w, float h) {
  if (w <= 78 || h <= 78) return 1;
  return std::min(1.f, std::max(365.f / std::max(w, h), 78.f / std::min(w, h)));
}

// Fades in over 0.4 seconds, stays full until 1.6 and is gone at 2: 0.2 seconds gives 0.5, and so
// does 1.8. Later times stay at 0.
float flash_opacity(double seconds) {
  const double k = seconds * 0.5;
  if (k < 0.2) return float(k / 0.2);
  if (k < 0.8) return 1;
  return float(std::max((1 - k) / 0.2, 0.0));
}

}  // namespace editor::drag

namespace editor::view {

namespace {

// Read once at start-up, while page_bg() asks for the theme on each call.
const gui::Hsla ACCENT = colors::drag_accent();

gui::Hsla page_bg() { return theme::dark() ? colors::surface_dark() : colors::surface_white(); }

gui::Div box_at(gui::Bounds b) {
  return gui::div()
      .absolute()
      .left(gui::px(b.left()))
      .top(gui::px(b.top()))
      .w(gui::px(b.size.w))
      .h(gui::px(b.size.h));
}

}  // namespace

// Returns nothing until the drag really moves. Later children paint over earlier ones, so the
// order is tint, drop line, level marks, ghost. origin_ must be set by then, as it is read without
// a test.
std::optional<gui::Div> Editor::block_drag_overlay(std::vector<gui::AnyElement> ghost_blocks) const {
  if (!drag::ui(*this) || !drag::ui(*this)->moving) return std::nullopt;
  const drag::BlockDrag& d = *drag::ui(*this);
  const gui::Point o = *origin_;
  // Drag bounds share the coordinates of origin_; subtracting it makes them relative to the layer.
  auto page = [&](gui::Bounds b) { return gui::Bounds{gui::Point{b.left() - o.x, b.top() - o.y}, b.size}; };
  gui::Div layer = gui::div().id("block-drag-overlay").absolute().inset(gui::px(0));
  if (const auto& t = d.target) {
    if (t->container)
      layer = std::move(layer).child(box_at(page(*t->container)).rounded(3).bg(ACCENT.alpha(25.f / 255.f)));
    const gui::Bounds line = page(t->line);
    layer = std::move(layer).child(
        box_at(gui::Bounds{line.origin, gui::Size{line.size.w, drag::LINE_HEIGHT}}).id("drop-line").rounded(1).bg(ACCENT));
    if (t->levels >= 1) {
      // More levels make the marks more opaque, all of them alike: one level gives 170/255, two
      // give 192/255.
      const float alpha = std::floor((1.f - 1.f / float(t->levels + 2)) * 256.f) / 255.f;
      for (uint32_t k = 0; k < t->levels; ++k) {
        // Marks run right from the line's start when dropping inside, else left from it. With the
        // line at 100 they begin at 100 and 125, or at 75 and 50. Each is 25 wide with 23
        // coloured; the rest shows the page colour, which covers the drop line and separates the
        // marks.
        const float x = t->inside ? line.left() + float(k) * 25 : line.left() - float(k + 1) * 25;
        layer = std::move(layer).child(box_at(gui::Bounds{gui::Point{x, line.top()}, gui::Size{25, 2}})
                                           .id({"drop-level", int(k)})
                                           .bg(page_bg())
                                           .child(gui::div().w(gui::px(23)).h_full().bg(ACCENT.alpha(alpha))));
      }
    }
  }
  // Without a measured width there is nothing to scale, so no ghost is drawn.
  if (d.size.w > 0) {
    const float s = drag::ghost_scale(d.size.w, d.size.h);
    // Starts 28 below the pointer, leaving the spot under it visible. If the ghost is too wide for
    // the viewport, the left edge wins over the right one.
    gui::Point at{d.pointer.x - o.x, d.pointer.y - o.y + 28};
    // Kept inside the page's right edge, so the ghost never runs out of the window.
    if (const std::optional<gui::Bounds> vp = list_.viewport_bounds())
      at.x = std::max(std::min(at.x, vp->right() - o.x - d.size.w * s - 8), vp->left() - o.x);
    gui::BoxShadow shadow{colors::drag_shadow().alpha(theme::dark() ? 0.3f : 0.1f), {0, 6}, 24, 0};
    // The scale sets the box only: its blocks are laid out in the reduced width, and what exceeds
    // the scaled height is cut off.
    layer = std::move(layer).child(gui::div()
                                       .id("block-drag-ghost")
                                       .absolute()
                                       .left(gui::px(at.x))
                                       .top(gui::px(at.y))
                                       .w(gui::px(d.size.w * s))
                                       .max_h(gui::px(d.size.h * s))
                                       .overflow_hidden()
                                       .rounded(5)
                                       .border(1)
                                       .border_color(colors::drag_border())
                                       .bg(page_bg())
                                       .shadow({shadow})
                                       .child(gui::div()
                                                  .id("block-drag-ghost-blocks")
                                                  .flex()
                                                  .flex_col()
                                                  .w(gui::px(std::max(d.size.w * s - 4, 0.f)))
                                                  .children(std::move(ghost_blocks))));
  }
  return layer;
}

// Only for blocks listed in the running flash. Once the time is over the element is still
// returned, fully transparent, for as long as drop_flash_ is set.
std::optional<gui::Div> Editor::drop_flash_el(BlockId id, gui::Instant now) const {
  if (!drop_flash_) return std::nullopt;
  const auto& ids = drop_flash_->first;
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) return std::nullopt;
  const double t = std::chrono::duration<double>(now - drop_flash_->second).count();
  const gui::Hsla c = theme::adapt(ACCENT.alpha(0.18f));
  // Multiplies by the alpha that theme::adapt returned, so the flash peaks at the adapted tint and
  // not at a solid colour.
  return gui::div().absolute().inset(gui::px(0)).rounded(3).bg(c.alpha(c.a * drag::flash_opacity(t)));
}

}  // namespace editor::view
