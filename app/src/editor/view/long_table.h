#pragma once
// Where a table counts as long: the page then builds only the rows near the
// viewport, the pinned header and the caret's, and what is built per cell
// (caption fields among it) is asked for by those rows alone.

#include <cstddef>

namespace editor::view {

inline constexpr size_t LONG_TABLE_ROWS = 150;

inline bool long_table_rows(size_t rows) { return rows > LONG_TABLE_ROWS; }

}  // namespace editor::view
