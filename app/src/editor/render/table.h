#pragma once
// Pieces of the table renderer callable on their own: the pinned-header wrapper and its
// arithmetic, the margin bleed, the move label and the cell tint; and the drags on the bars.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "editor/blocks/table_ui.h"
#include "editor/view/editor_fwd.h"
#include "editor/view/types.h"
#include "element.h"
#include "fwd.h"

namespace editor::table {

// The identifiers of a table's elements: a name with t × 2^24 + an offset per kind, 2^21
// apart, so that the rows and columns of tables up to two million long stay distinct.
inline constexpr int64_t ID_KIND = int64_t(1) << 21;
inline int64_t table_id_base(model::BlockId t) { return int64_t(t) << 24; }
inline int64_t col_bar_id(model::BlockId t, size_t c) { return table_id_base(t) + int64_t(c); }
inline int64_t col_ins_id(model::BlockId t, size_t k) { return table_id_base(t) + ID_KIND + int64_t(k); }
inline int64_t row_bar_id(model::BlockId t, size_t r) { return table_id_base(t) + 2 * ID_KIND + int64_t(r); }
inline int64_t row_ins_id(model::BlockId t, size_t k) { return table_id_base(t) + 3 * ID_KIND + int64_t(k); }
inline int64_t row_line_id(model::BlockId t, size_t k) { return table_id_base(t) + 4 * ID_KIND + int64_t(k); }
inline int64_t resize_id(model::BlockId t, size_t c) { return table_id_base(t) + 5 * ID_KIND + int64_t(c); }

// The grid's bounds and the offset of the pinned elements, shared by one table's wrappers
// in one frame.
struct StickyState {
  gui::Bounds bounds;
  float offset = 0;
};
using SharedSticky = std::shared_ptr<StickyState>;

// What a long table's renderer keeps between frames to lay out only the rows near the
// viewport: row heights measured at the current column widths, keyed by the row's first
// block so that inserted or moved rows keep theirs, and the part of the grid the viewport
// showed in the last frame.
struct RowCache {
  std::vector<float> widths;
  std::unordered_map<model::BlockId, float> heights;
  double measured_sum = 0;
  // Grid coordinates; none before the table was first seen.
  std::optional<std::pair<float, float>> seen;
  float viewport = 800;
  // Window coordinates of the laid-out band around the viewport, this frame.
  std::optional<std::pair<float, float>> band;
  // Frames drawn in a row because the band did not cover the viewport.
  int chasing = 0;

  // The mean measured height, or `fallback` while none is known.
  float estimate(float fallback) const {
    return heights.empty() ? fallback : float(measured_sum / double(heights.size()));
  }
  void measured(model::BlockId key, float h) {
    auto [it, fresh] = heights.try_emplace(key, h);
    measured_sum += fresh ? h : h - it->second;
    it->second = h;
  }
};
using SharedRowCaches = std::shared_ptr<std::unordered_map<model::BlockId, RowCache>>;
// The row caches of one editor's tables; `slots` (one per editor) stands for the editor,
// and the caches go when it does.
SharedRowCaches row_caches(const SharedSlots& slots);

// How far the header row at `header` moves down to stay 26 px below the visible top
// `mask_top`, without leaving the grid at `grid`.
float pin_offset(gui::Bounds grid, gui::Bounds header, float mask_top);

// Wraps a header cell or a column bar; paints it shifted by the table's pin offset. The
// leader (the one with `pinned`) computes the offset, records the pinned header and paints
// the band that hides the body behind it.
class Sticky final : public gui::Element {
 public:
  Sticky(gui::AnyElement child, SharedSticky state, model::BlockId table, std::optional<SharedPinned> pinned)
      : child_(std::move(child)), state_(std::move(state)), table_(table), pinned_(std::move(pinned)) {}
  gui::LayoutId request_layout(gui::Window& w, gui::App& app) override { return child_.request_layout(w, app); }
  void prepaint(gui::Bounds bounds, gui::Window& w, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::Window& w, gui::App& app) override;

 private:
  gui::AnyElement child_;
  SharedSticky state_;
  model::BlockId table_;
  std::optional<SharedPinned> pinned_;
  std::optional<gui::Bounds> band_;
};

// How far a table reaches into the page margins.
struct Bleed {
  float left = 26;
  float right = 0;
  float room = 12;  // the viewport's reach on the right, at least 12
};
Bleed bleed(const render::PageLayout& layout, bool top_level);

// "共 3 行" / "3 rows": the label under the pointer while lines are moved.
std::string move_label(bool column, size_t count);
gui::AnyElement move_snapshot(bool column, size_t count);

// Which fill a cell takes, strongest first: the danger tint, its own colour, the header tint.
enum class CellFill : uint8_t { None, Header, Own, Danger };
CellFill cell_fill(bool danger_here, bool has_own, bool header);

// ---- bars, drags and cell ranges (table_drag.cpp); the drag lives in the table's slot ----

// A press on a row or column bar: selects the line (Shift: up to it) or starts a move.
void bar_down(view::Editor& e, model::BlockId table, bool column, size_t index, bool extend, gui::Point pointer,
              gui::Window& window, view::EditorCx& cx);
void table_drag_move(view::Editor& e, bool held, gui::Point pointer, gui::Window& window, view::EditorCx& cx);
void update_table_drop(view::Editor& e);
// Scrolls the page while a started row or column move holds the pointer near its top or bottom.
void table_drag_scroll(view::Editor& e, gui::Window& window, gui::Instant now);
void end_table_drag(view::Editor& e, gui::Window& window, view::EditorCx& cx);
// A pointer drag-selection over table cells; false when the move is not taken.
bool cell_drag_to(view::Editor& e, gui::Point pointer, view::EditorCx& cx);
// Spans (start, end) of the recorded bars of one axis from `from` on, up to the first gap.
std::vector<std::pair<float, float>> slot_at(const view::Editor& e, model::BlockId table, bool column, size_t from);
// A press on a column's resize handle.
void start_table_resize(view::Editor& e, model::BlockId table, size_t column, float x, float width,
                        view::EditorCx& cx);
// A press on an insert button: a row or column before `index`.
void insert_table_line(view::Editor& e, model::BlockId table, bool column, size_t index, gui::Window& window,
                       view::EditorCx& cx);

// The editor's hooks into the tables: bars, drags and cell ranges (table_drag.cpp).
view::Feature& feature();

}  // namespace editor::table
