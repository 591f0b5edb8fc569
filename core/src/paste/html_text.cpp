/*
 * Reads numbers, white space and ASCII case from UTF-8 text without using the locale. The trimming
 * and splitting functions return views into their input, which must outlive them, and share one
 * test for white space characters of one to three bytes. The number readers accept a string as a
 * whole or return none, and do not skip white space, so callers trim first.
 */
#include "paste/html_text.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <limits>

namespace paste::text {

namespace {

// Length of the Unicode white-space character starting at s[i], or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  if (b < 0x80) return 0;
  // Reads past the end as 0, so a sequence cut short matches nothing.
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  if (b == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (b == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;  // U+1680
  if (b == 0xE2 && at(1) == 0x80) {
    // The third byte selects U+2000 to U+200A, U+2028, U+2029 or U+202F.
    const unsigned c = at(2);
    if ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF) return 3;
  }
  if (b == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
  if (b == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Start of the character that ends just before `end`.
std::size_t char_before(std::string_view s, std::size_t end) {
  // Needs end > 0. Steps back over continuation bytes, at most four bytes in all: for "a" followed
  // by U+3000, end = 4 gives 1.
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
  return i;
}

// Folds `a` alone, so `b` must be given in lower case.
bool equals_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

template <class T>
std::optional<T> parse_unsigned(std::string_view s) {
  // from_chars does not accept a plus sign. A lone "+" leaves nothing and gives none.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string_view trim(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    const std::size_t n = space_at(s, start);
    if (n == 0) break;
    start += n;
  }
  std::size_t end = s.size();
  while (end > start) {
    const std::size_t c = char_before(s, end);
    // The white space must fill the whole character found, so stray continuation bytes after it
    // stop the trimming.
    if (c < start || space_at(s, c) != end - c) break;
    end = c;
  }
  return s.substr(start, end - start);
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string_view> split_ws(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = 0;
  while (i < s.size()) {
    const std::size_t n = space_at(s, i);
    if (n == 0) {
      // Stepping by one byte is enough, as a continuation byte cannot start a white space
      // character.
      ++i;
      continue;
    }
    if (i > start) out.push_back(s.substr(start, i - start));
    i += n;
    start = i;
  }
  if (s.size() > start) out.push_back(s.substr(start));
  return out;
}

bool is_html_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::optional<std::uint32_t> parse_u32(std::string_view s) { return parse_unsigned<std::uint32_t>(s); }
std::optional<std::uint64_t> parse_u64(std::string_view s) { return parse_unsigned<std::uint64_t>(s); }

// Takes off one sign and checks the grammar itself, because from_chars would accept a valid
// prefix. "+-1", "." and "1e" all give none.
std::optional<float> parse_f32(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (equals_ci(s, "inf") || equals_ci(s, "infinity")) {
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  if (equals_ci(s, "nan")) return std::numeric_limits<float>::quiet_NaN();
  // digits [. digits] [e [sign] digits], at least one mantissa digit
  std::size_t i = 0, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    if (exp == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  // from_chars leaves `d` unchanged here, so the text decides: "1e-999" becomes 0 and "1e999"
  // infinity.
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double: a negative exponent or an all-zero integer part is
    // tiny, anything else huge.
    const std::size_t e = s.find_first_of("eE");
    const bool neg_exp = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
    const std::string_view whole = s.substr(0, std::min(e, s.find('.')));
    const bool zero_int = whole.find_first_not_of('0') == std::string_view::npos;
    d = (neg_exp || zero_int) ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc() || p != s.data() + s.size()) {
    return std::nullopt;
  }
  float v;
  // Converting a double beyond the float range is undefined, so "1e39" is set to infinity
  // explicitly.
  if (d > static_cast<double>(std::numeric_limits<float>::max())) {
    v = std::numeric_limits<float>::infinity();
  } else {
    v = static_cast<float>(d);
  }
  return negative ? -v : v;
}

}  // namespace paste::text
