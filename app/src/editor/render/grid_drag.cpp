// Column ratios on screen: which ratios a grid draws (live drag, animation or the model),
// the drag of a boundary between two columns with its snapping, adding a column with the
// slide of the columns to their new ratios.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "editor/render/grid.h"
#include "editor/render/grid_ui.h"
#include "editor/render/reading.h"
#include "editor/view/editor.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"

namespace editor::grid {

namespace {
// The narrowest a column of a dragged pair gets, and the narrowest pair that can be dragged.
constexpr float MIN_SHARE = 1.f / 24.f;
// Twice MIN_SHARE, so a pair that passes this test has room for both minimums and the two clamps
// in dragged cannot contradict each other.
constexpr float MIN_PAIR = 1.f / 12.f;
}  // namespace

std::vector<float> shares(const std::vector<float>& ratios) {
  std::vector<float> out;
  out.reserve(ratios.size());
  float sum = 0;
  for (float r : ratios) sum += r > 0 ? r : 0;
  // The floor avoids 0 / 0: when no ratio is positive, each share is 0 rather than NaN.
  sum = std::max(sum, 0.000001f);
  for (float r : ratios) out.push_back((r > 0 ? r : 0) / sum);
  return out;
}

std::vector<float> column_widths(const std::vector<float>& ratios, float width, bool top_level) {
  const float n = float(ratios.size());
  // Two equal top-level columns at width 600 have 604 - 20 = 584 px to share: 292 each, or 288 of
  // content after the 4 px of padding. In a very narrow grid the result can be negative.
  const float avail = width + (top_level ? 4.f : 0.f) - 20.f * std::max(n - 1, 0.f);
  std::vector<float> out;
  for (float s : shares(ratios)) out.push_back(avail * s - 4);
  return out;
}

std::string percent(const std::vector<float>& ratios, size_t index) {
  const float r = index < ratios.size() ? ratios[index] : 0.f;
  const double v = std::round(double(r) * 100.0);
  long long p = 0;
  // The value is clamped before the cast because converting an out-of-range double to an integer
  // is undefined; NaN prints as 0%.
  if (!std::isnan(v)) p = v >= double(INT32_MAX) ? INT32_MAX : v <= double(INT32_MIN) ? INT32_MIN : (long long)v;
  return std::to_string(p) + "%";
}

// Moves width between the two columns beside the boundary and leaves the others alone, so the sum
// of all ratios stays the same up to rounding.
std::optional<std::vector<float>> dragged(const std::vector<float>& orig, size_t index, float dx, float width) {
  if (index + 1 >= orig.size() || !(width > 0)) return std::nullopt;
  const float a = orig[index], b = orig[index + 1];
  // Written as a negation so that a NaN ratio is refused too.
  if (!(a + b >= MIN_PAIR)) return std::nullopt;
  float d = dx / width;
  // Both snap targets are expressed as offsets from a, like d, and equal halves win over a round
  // tenth. From 0.25 and 0.5, d = 0.12 is near 0.125 and snaps to 0.375 each; d = 0.145 would give
  // 0.395 and snaps to 0.4 and 0.35.
  const float equal = (a + b) / 2 - a;
  const float tenth = std::round((a + d) * 10) / 10 - a;
  if (std::abs(equal - d) < 0.01f) d = equal;
  else if (std::abs(tenth - d) < 0.01f) d = tenth;
  // Clamped after snapping, so a snap target cannot push either column below the minimum.
  d = std::max(d, MIN_SHARE - a);
  d = std::min(d, b - MIN_SHARE);
  std::vector<float> live = orig;
  live[index] = a + d;
  live[index + 1] = b - d;
  return live;
}

std::vector<float> between(const std::vector<float>& from, const std::vector<float>& to, float p) {
  std::vector<float> out = to;
  // Lists of different lengths have no column-by-column match, so the target is returned at once
  // without a slide.
  if (from.size() != to.size()) return out;
  for (size_t i = 0; i < to.size(); ++i) out[i] = from[i] + (to[i] - from[i]) * p;
  return out;
}

}  // namespace editor::grid

namespace editor::grid {

using view::Editor;
using Cx = view::EditorCx;

namespace {

float seconds_since(gui::Instant start, gui::Instant now) {
  return std::chrono::duration<float>(now - start).count();
}

}  // namespace

// The first source that applies wins: a live drag of this grid, then a running animation towards
// the model's ratios, then the model itself. The animation stores only its start, so a change to
// the model midway simply changes where it is heading.
std::vector<float> grid_ratios(const Editor& e, const model::Block& g, gui::Instant now) {
  if (grid::ui(e).col_drag && grid::ui(e).col_drag->grid == g.id) return grid::ui(e).col_drag->live;
  std::vector<float> target;
  target.reserve(g.children.size());
  for (const model::Block& c : g.children) {
    const auto* col = c.kind.get_if<model::BlockKind::Column>();
    target.push_back(col ? col->ratio : 0.f);
  }
  auto it = grid::ui(e).animations.find(g.id);
  // An animation whose column count no longer fits, for example after a column was removed, is
  // ignored instead of mixing up columns.
  if (it != grid::ui(e).animations.end() && it->second.first.size() == target.size()) {
    // The factor 4 is 1 / ANIMATION_SECONDS, so 0.1 s gives 0.4; changing one means changing the
    // other.
    const float p = std::min(seconds_since(it->second.second, now) * 4, 1.f);
    return grid::between(it->second.first, target, p);
  }
  return target;
}

void start_col_drag(Editor& e, model::BlockId g, size_t index, float x) {
  if (e.reading()) return;
  auto it = e.geometry().block_bounds->find(g);
  // The drag turns pixels into ratios using the grid's recorded width, so a grid without recorded
  // bounds cannot start one.
  if (it == e.geometry().block_bounds->end()) return;
  const float w = it->second.size.w;
  std::vector<float> r = e.engine().column_ratios(g);
  if (!(w > 0) || index + 1 >= r.size()) return;
  // A slide left in place could resume once the drag ends and move the columns away from where
  // they were dropped.
  grid::ui(e).animations.erase(g);
  // The live list starts equal to the original, so a press without a move commits unchanged
  // ratios.
  grid::ui(e).col_drag = grid::ColDrag{r, r, g, index, x, w};
}

void col_drag_to(Editor& e, float x, Cx& cx) {
  if (!grid::ui(e).col_drag) return;
  // The distance is the total since the press, not since the last move, so clamping and snapping
  // do not accumulate and returning to the start restores the original ratios.
  auto live = grid::dragged(grid::ui(e).col_drag->orig, grid::ui(e).col_drag->index, x - grid::ui(e).col_drag->start_x, grid::ui(e).col_drag->width);
  if (!live) return;
  grid::ui(e).col_drag->live = std::move(*live);
  cx.notify();
}

void end_col_drag(Editor& e, gui::Window& window, Cx& cx) {
  if (!grid::ui(e).col_drag) return;
  // The drag is moved out and cleared before the commit, so whatever the commit triggers already
  // sees the model's ratios. The final notify redraws even when nothing changed, which removes the
  // badges.
  grid::ColDrag d = std::move(*grid::ui(e).col_drag);
  grid::ui(e).col_drag.reset();
  e.edit().set_column_ratios(d.grid, d.live);
  if (e.engine().changed()) e.changed(window, cx);
  cx.notify();
}

void add_column(Editor& e, model::BlockId g, size_t at, gui::Window& window, Cx& cx) {
  // Reading mode starts nothing here: no checkpoint, so the redo list survives.
  if (e.reading()) {
    reading::refuse_read_only(e, cx);
    return;
  }
  // Read before the edit, since afterwards the engine reports the new column too. The zero
  // inserted below gives the start list the new length: halves with a column added at 1 start from
  // 0.5, 0, 0.5, and the new one grows from nothing.
  std::vector<float> r = e.engine().column_ratios(g);
  if (!e.edit().add_column(g, at).first) return;
  r.insert(r.begin() + std::ptrdiff_t(std::min(at, r.size())), 0.f);
  grid::ui(e).animations[g] = {std::move(r), cx.app().now()};
  // The gap indexes have shifted, so the remembered gap may now lie after a different column.
  grid::ui(e).hot_gap.reset();
  window.focus(e.focus_handle());
  e.changed(window, cx);
}

void tick_grid_animations(Editor& e, gui::Window& window, gui::Instant now) {
  std::erase_if(grid::ui(e).animations, [&](const auto& kv) { return seconds_since(kv.second.second, now) >= grid::ANIMATION_SECONDS; });
  // Finished entries are erased first, so the request for frames stops with the last animation.
  if (!grid::ui(e).animations.empty()) window.request_animation_frame();
}

}  // namespace editor::grid

namespace editor::grid {

GridUi& ui(view::Editor& e) { return e.slot<GridUi>(); }
const GridUi& ui(const view::Editor& e) { return e.slot<GridUi>(); }

}  // namespace editor::grid
