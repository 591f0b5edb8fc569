#pragma once
// Pieces of the column grid callable on their own: shares, column widths, the badge text
// and the ratio arithmetic of a column drag.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "editor/render/grid_ui.h"
#include "editor/view/editor_fwd.h"

namespace editor::grid {

// Each ratio's share of their sum; a negative or NaN ratio counts as 0.
std::vector<float> shares(const std::vector<float>& ratios);
// The content width of each column of a wide grid `width` px wide.
std::vector<float> column_widths(const std::vector<float>& ratios, float width, bool top_level);
// "53%": the ratio rounded to a whole percent; an index beyond the list reads as 0.
std::string percent(const std::vector<float>& ratios, size_t index);
// The ratios after dragging boundary `index` of `orig` by `dx` px of a grid `width` px wide;
// none when the pair is too narrow to resize.
std::optional<std::vector<float>> dragged(const std::vector<float>& orig, size_t index, float dx, float width);
// Ratios `progress` (0..1) of the way from `from` to `to`.
std::vector<float> between(const std::vector<float>& from, const std::vector<float>& to, float progress);

// The ratios a grid draws at `now`: the live drag's, its column animation's, or the model's.
std::vector<float> grid_ratios(const view::Editor& e, const model::Block& grid, gui::Instant now);
// A press on the boundary after column `index`; the moves that follow drag it.
void start_col_drag(view::Editor& e, model::BlockId grid, size_t index, float x);
void col_drag_to(view::Editor& e, float x, view::EditorCx& cx);
void end_col_drag(view::Editor& e, gui::Window& window, view::EditorCx& cx);
// Adds a column at `at`; the columns slide to their new ratios.
void add_column(view::Editor& e, model::BlockId grid, size_t at, gui::Window& window, view::EditorCx& cx);
// Ends the column animations that ran out; asks for another frame while any runs.
void tick_grid_animations(view::Editor& e, gui::Window& window, gui::Instant now);

}  // namespace editor::grid
