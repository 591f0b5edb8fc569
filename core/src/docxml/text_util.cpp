/*
 * Converts between raw strings and the text of the markup: escaping, trimming, parsing numbers and
 * printing floats. The trimming functions return views into the caller's buffer, so a result is
 * valid only as long as that buffer. The parse functions report bad input as an empty optional,
 * while the functions ending in _into append to the caller's string without clearing it. Unicode
 * trimming rests on a small UTF-8 decoder, and fractional numbers are rounded before they are
 * printed in shortest form.
 */
#include "docxml/text_util.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace docxml {

void esc_into(std::string_view s, std::string& out, bool compact, bool attr) {
  // `from` marks the start of text not copied yet. An ordinary character hits `continue`, which
  // advances the for loop, so a whole run is appended at once when the next escape or the end
  // comes.
  std::size_t i = 0, from = 0, n = s.size();
  for (; i < n; ++i) {
    const char* rep;
    switch (s[i]) {
      case '&':
        rep = "&amp;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '\n':
        if (!compact) continue;
        rep = "&#10;";
        break;
      case '"':
        if (!attr) continue;
        rep = "&quot;";
        break;
      default:
        continue;
    }
    out.append(s.data() + from, i - from);
    out += rep;
    from = i + 1;
  }
  out.append(s.data() + from, n - from);
}

namespace {

// Code point at s[i] and its length; invalid bytes give (0xFFFFFFFF, 1).
uint32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  auto b = [&](std::size_t k) -> uint32_t { return static_cast<unsigned char>(s[k]); };
  uint32_t c = b(i);
  len = 1;
  if (c < 0x80) return c;
  std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (need == 0 || i + need > s.size()) return 0xFFFFFFFF;
  // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. The
  // bytes E3 80 80 give 3, then 0xC0, then 0x3000.
  uint32_t cp = c & (0x7F >> need);
  for (std::size_t k = 1; k < need; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  len = need;
  return cp;
}

bool is_unicode_space(uint32_t c) {
  // The decoder's 0xFFFFFFFF for invalid bytes lies in none of these ranges, so trimming stops at
  // a broken sequence.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_line_breaks(std::string_view t) {
  if (!has_line_break(t)) return t;
  auto ascii_ws = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
  std::size_t e = t.size();
  while (e > 0 && ascii_ws(t[e - 1])) --e;
  // The cut is at the first line feed after the last visible character, so spaces before it stay:
  // "a  \n  " becomes "a  ".
  std::size_t g = t.find('\n', e);
  if (g == std::string_view::npos) g = t.size();
  t = t.substr(0, g);
  std::size_t w = 0;
  while (w < t.size() && ascii_ws(t[w])) ++w;
  // Leading line breaks go with the indentation after them.
  if (t.substr(0, w).find('\n') != std::string_view::npos) t.remove_prefix(w);
  return t;
}

std::string_view trim_unicode(std::string_view s) {
  std::size_t len;
  while (!s.empty() && is_unicode_space(decode(s, 0, len))) s.remove_prefix(len);
  while (!s.empty()) {
    // Steps back over at most three continuation bytes to find where the last character begins.
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4)
      --start;
    uint32_t c = decode(s, start, len);
    // The decoded character must end exactly at the end of the view. A space followed by a stray
    // 0x80 decodes with length 1 and stops the loop.
    if (start + len != s.size() || !is_unicode_space(c)) break;
    s.remove_suffix(len);
  }
  return s;
}

bool is_blank(std::string_view s) { return trim_unicode(s).empty(); }

std::optional<uint64_t> parse_u64(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so v * 10 + d cannot wrap. With v = 1844674407370955161 a next
    // digit 5 still fits and 6 is refused.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<uint32_t> parse_u32(std::string_view s) {
  auto v = parse_u64(s);
  if (!v || *v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

std::optional<int64_t> parse_i64(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  // The negative range reaches one further than the positive, so 2^63 is accepted only after a
  // minus sign.
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (limit - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  // 2^63 does not fit in int64_t, so the minimum is returned directly instead of by negation.
  if (neg) return v == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
  return static_cast<int64_t>(v);
}

namespace {

template <class T>
std::optional<T> parse_float(std::string_view s) {
  // from_chars takes no leading plus, so one is removed here. It stays before a second sign, which
  // makes "+-1" fail.
  if (s.size() >= 2 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  if (s.empty() || s.find('(') != std::string_view::npos) return std::nullopt;
  T v{};
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ptr != s.data() + s.size()) return std::nullopt;
  if (r.ec == std::errc()) return v;
  if (r.ec != std::errc::result_out_of_range) return std::nullopt;
  // Too large gives infinity and too small zero, with the sign kept.
  std::string copy(s);
  double d = std::strtod(copy.c_str(), nullptr);
  return static_cast<T>(d);
}

}  // namespace

std::optional<float> parse_f32(std::string_view s) { return parse_float<float>(s); }
std::optional<double> parse_f64(std::string_view s) { return parse_float<double>(s); }

void shortest_into(float v, std::string& out) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  // Covers negative zero too, which would otherwise print with a sign.
  if (v == 0) {
    out += '0';
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

float round_to(float v, float factor) {
  float t = v * factor;
  t = std::round(t);
  return t / factor;
}

void number_into(float v, std::string& out) {
  // Negative zero ends up as integer 0. Infinity and NaN fail this test and reach shortest_into
  // through round_to.
  if (std::isfinite(v) && v - std::trunc(v) == 0) {
    int64_t i;
    // As a float this constant rounds up to 2^63, so the cast below sees only values that int64_t
    // can hold.
    if (v >= 9223372036854775807.0f)
      i = std::numeric_limits<int64_t>::max();
    else if (v <= -9223372036854775808.0f)
      i = std::numeric_limits<int64_t>::min();
    else
      i = static_cast<int64_t>(v);
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, r.ptr);
    return;
  }
  // 0.33333 scales to 333.33, rounds to 333 and prints as 0.333.
  shortest_into(round_to(v, 1000.0f), out);
}

}  // namespace docxml
