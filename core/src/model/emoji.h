#pragma once
// The built-in emoji table, embedded as UTF-8 text: one line per emoji, seven
// tab-separated fields: category digit, id, emoji, Chinese name, English
// name, keywords (comma-separated), shortcuts (comma-separated, mostly empty).

#include <optional>
#include <string_view>

namespace emoji {

// The whole table text (static storage).
std::string_view table();

// The emoji of the line whose id equals `id` byte for byte.
std::optional<std::string_view> by_id(std::string_view id);

}  // namespace emoji
