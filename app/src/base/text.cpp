/*
 * Text helpers that know only ASCII and ignore the locale, so bytes of other characters pass
 * through unchanged. trim and words return views into their argument, which must outlive them;
 * lower returns a copy. number checks the spelling by hand before std::from_chars converts it.
 */
#include "base/text.h"

#include <charconv>

namespace text {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// The hand check is needed because from_chars alone would also take "inf" and "nan" and stop
// quietly before trailing text.
std::optional<float> number(std::string_view s) {
  size_t i = 0;
  bool negative_exponent = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point count together, so ".5" and "5." pass and "." does not.
  // Empty text ends here too, which makes reading s[0] below valid.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative_exponent = s[i++] == '-';
    size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // from_chars takes no leading '+'; it parses independently of the C locale.
  size_t from = s[0] == '+' ? 1 : 0;
  float v = 0;
  auto [ptr, ec] = std::from_chars(s.data() + from, s.data() + s.size(), v);
  // from_chars reports too large and too small alike; the exponent's sign tells them apart:
  // "1e-60" gives 0, "1e60" gives none.
  if (ec == std::errc::result_out_of_range) {
    if (negative_exponent) return s[0] == '-' ? -0.f : 0.f;
    return std::nullopt;
  }
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace text
