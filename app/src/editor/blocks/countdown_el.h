#pragma once
// The countdown card the block renderer draws for a countdown block.
#include "editor/render/render.h"

namespace editor::countdown {

gui::AnyElement card(render::R& r, model::BlockId block, const model::Countdown& c);

}  // namespace editor::countdown
