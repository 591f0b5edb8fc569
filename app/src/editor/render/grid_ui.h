#pragma once
// Column-grid interface state held by the editor. Filled in by the grid code.

namespace editor::grid {

// A column-ratio drag in progress. Filled in by the grid code.
struct ColDrag {};

// Column-ratio animations of grids. Filled in by the grid code.
struct Animations {};

}  // namespace editor::grid
