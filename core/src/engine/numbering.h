#pragma once
// Numbers of numbered items and automatically numbered headings. They are
// never stored: they follow from the blocks' places in the current tree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/model.h"

namespace editor::core {

// Roman markers above this number are written in decimal digits: a stored
// start number near 2^32 would otherwise make a marker of millions of letters.
inline constexpr uint32_t MAX_ROMAN_MARKER = 9'999;

// The number a numbered item at `index` of `list` shows: the run of numbered
// siblings before it counts up from 1, and an item with an explicit number
// restarts the count there. Saturates at 2^32 - 1.
uint32_t ordered_number(const std::vector<model::Block>& list, std::size_t index);

// The marker of item number `n` at list nesting depth `depth`: decimal,
// lower-case letters or lower-case roman numerals by depth mod 3, followed
// by a full stop.
std::string ordered_marker(uint32_t n, std::size_t depth);

// Outline numbers ("1.", "1.2", "1.2.1") of the headings with automatic
// numbering in `blocks`. Callouts, columns and table cells number their
// headings on their own.
std::unordered_map<model::BlockId, std::string> heading_orders(const std::vector<model::Block>& blocks);

}  // namespace editor::core
