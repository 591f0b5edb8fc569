#pragma once
// Small text readers shared by the HTML paste conversion.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace paste::text {

// Trims Unicode white space at both ends.
std::string_view trim(std::string_view s);
std::string lower_ascii(std::string_view s);
// Splits at runs of Unicode white space; no empty pieces.
std::vector<std::string_view> split_ws(std::string_view s);
bool is_html_space(char c);  // tab, line feed, form feed, carriage return, space
// Unsigned decimal with an optional leading "+"; none on overflow or junk.
std::optional<std::uint32_t> parse_u32(std::string_view s);
std::optional<std::uint64_t> parse_u64(std::string_view s);
// A decimal float ("+1.5", ".5", "1e3", "inf", "NaN"); none for anything else.
std::optional<float> parse_f32(std::string_view s);

}  // namespace paste::text
