#pragma once
// Escaping, trimming and number text shared by the writer and the readers.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace docxml {

// Appends `s` escaped: "&", "<", ">" always; a line feed as "&#10;" when
// `compact`; a double quotation mark as "&quot;" when `attr`.
void esc_into(std::string_view s, std::string& out, bool compact, bool attr);

inline bool has_line_break(std::string_view t) {
  return std::memchr(t.data(), '\n', t.size()) || std::memchr(t.data(), '\r', t.size());
}
// A text node's text as inline content, before the line breaks inside it go:
// leading line breaks with the indentation after them and trailing line
// breaks with what follows them removed. Text without a line break stays.
std::string_view trim_line_breaks(std::string_view t);

// Unicode white space removed at both ends.
std::string_view trim_unicode(std::string_view s);
// True when `s` holds only Unicode white space (or nothing).
bool is_blank(std::string_view s);

// Optional sign, decimal digits, in range; nothing else.
std::optional<int64_t> parse_i64(std::string_view s);
// Optional "+", decimal digits, in range; nothing else.
std::optional<uint64_t> parse_u64(std::string_view s);
std::optional<uint32_t> parse_u32(std::string_view s);
// A decimal floating-point number ("1", "-0.5", "1e3", "inf", "NaN"),
// optional leading "+"; nothing else, no white space.
std::optional<float> parse_f32(std::string_view s);
std::optional<double> parse_f64(std::string_view s);

// Shortest decimal that reads back as the same float, never in exponent
// form; "inf", "-inf", "NaN".
void shortest_into(float v, std::string& out);
// Whole values as integers (saturated to 64 bits); others rounded to
// 1/`factor` and written in the shortest form.
void number_into(float v, std::string& out);
// Rounded half away from zero to 1/factor, all in 32-bit floats.
float round_to(float v, float factor);

}  // namespace docxml
