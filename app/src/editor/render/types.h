#pragma once
// Page records of the block renderer that the editor holds between frames.
// Filled in by the block renderer; the editor only creates them.
#include <cstdint>
#include <optional>
#include <vector>

#include "geometry.h"
#include "model/model.h"

namespace editor::render {

// One row of the page list (header, a block, or the footer).
// Filled in by the block renderer.
struct Item {};

// Derived data of the document shared by the renderer's rows.
// Filled in by the block renderer.
struct Frame {};

// Where the outline panel goes beside the page.
enum class OutlineMode : uint32_t { None = 0, Docked = 1, Collapsed = 2, Floating = 3 };

// The page's horizontal layout of the last frame.
struct PageLayout {
  OutlineMode outline = OutlineMode::None;
  float outline_width = 0;
  float left = 0;
  float right = 0;
  float width = 0;
};

// A pending scroll of the page: to the caret, to a find hit, or to a block.
// Filled in by the block renderer (it carries the request out and clears it).
struct Reveal {
  enum class Kind : uint8_t { Caret = 0, FindHit = 1, Block = 2 };
  Kind kind = Kind::Caret;
  bool flag = false;
  model::BlockId block = 0;
};

// The renderer's own state kept in the editor between frames (drawn blocks,
// pinned headers, hover and press looks of its elements, and the like).
// Filled in by the block renderer.
struct PageState {};

}  // namespace editor::render
