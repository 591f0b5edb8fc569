#pragma once
// The per-frame update of the animated library tree: the frame clock, the target place of every
// visible row, rows that appear, leave or ride in folder drawers, the stepping of every spring
// and fade, the marks of a drag, the selection pill, the ghost and scrolling near the edges.
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/tree.h"
#include "sidebar/host.h"

namespace sidebar {

struct Place {
  float x = 0, y = 0, w = 0;
};

// A row drawn from a closing drawer.
struct ClosingRow {
  sidebar_drag::Row row;
  Place at;
  float band_top = 0, band_bottom = 0;
  float alpha = 1;
};

struct Frame {
  float dt = 0;
  float width = 0;  // W: the row width
  float inset = 0;
  std::span<const tree::Row> rows;  // the tree cache's rows, valid until it is rebuilt
  // Per row while drawers run; empty otherwise (no offset, fully opaque, unclipped).
  std::vector<float> offset;
  std::vector<float> alpha;
  std::vector<std::optional<std::pair<float, float>>> clip;
  const std::unordered_map<std::string, sidebar_drag::Spring>* springs = nullptr;
  std::vector<ClosingRow> closing;
  float extra = 0;
  bool dragging = false;
  size_t shift = 0;                 // rows from here on sit one pitch lower (the open slot)
  std::optional<size_t> receiving;  // index of the folder that will receive the drop
  size_t block_end = 0;             // the receiving block runs [receiving, block_end)
  std::optional<float> dwell;       // progress of a dwell on a folder not yet open
  std::optional<std::string> selected;
  float height = 0;  // of the list element
  bool moving = false;

  // Where row i is drawn: its spring moved by the drawers above it.
  Place display(size_t i) const;
  float alpha_of(size_t i) const { return alpha.empty() ? 1.f : alpha[i]; }
  std::optional<std::pair<float, float>> clip_of(size_t i) const {
    return clip.empty() ? std::nullopt : clip[i];
  }
  // The rows that may be drawn between list heights top and bottom, in list order: those
  // whose resting place is there, and every row still moving.
  std::vector<size_t> rows_near(const sidebar_drag::SidebarDrag& m, float top, float bottom) const;
};

// Runs one frame of the tree's model; the only place that steps the row springs and fades.
Frame update_frame(Host& host);

}  // namespace sidebar
