#pragma once
// Equation numbers run through a document in reading order.
#include <cstdint>
#include <unordered_map>

#include "model/model.h"

namespace editor::render {

// For the blocks holding inline objects: how many equation numbers come before the block.
// Blocks without an entry start at 0.
using EquationNumbers = std::unordered_map<model::BlockId, uint32_t>;
EquationNumbers equation_numbers(const model::Document& doc);

}  // namespace editor::render
