#pragma once
// The block drag in progress. Filled in by the block-drag code.

namespace editor::drag {

struct BlockDrag {};

}  // namespace editor::drag
