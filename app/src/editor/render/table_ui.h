#pragma once
// The table interface state held by the editor. Filled in by the table code.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "geometry.h"
#include "model/model.h"

namespace editor::table {

// (table, axis: 0 row / 1 column, index) -> rectangle of that row or column slot,
// recorded by the table renderer each frame.
using SlotKey = std::tuple<model::BlockId, uint8_t, size_t>;
using SlotMap = std::map<SlotKey, gui::Bounds>;
using SharedSlots = std::shared_ptr<SlotMap>;

// Filled in by the table code.
struct TableUi {};

}  // namespace editor::table
