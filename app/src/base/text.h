#pragma once
// Small text helpers shared by the theme code: ASCII trimming and case, numbers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

bool is_space(char c);
std::string_view trim(std::string_view s);
std::string lower(std::string_view s);
// Splits at runs of ASCII white space, dropping empty pieces.
std::vector<std::string_view> words(std::string_view s);
// A decimal number: optional sign, digits, optional fraction and exponent ("1.5", ".5",
// "-2", "1e1"); nothing else around it. Values beyond the float range are refused;
// ones too small for it read as 0.
std::optional<float> number(std::string_view s);

}  // namespace text
