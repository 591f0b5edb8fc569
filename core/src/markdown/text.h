#pragma once
// Small UTF-8 and white-space helpers shared by the Markdown readers and writer.
// Inputs are expected to be valid UTF-8 (the entry points make them so); a
// stray byte is still stepped over one byte at a time, never past the end.

#include <cstddef>
#include <string>
#include <string_view>

namespace markdown::text {

// The UTF-8 byte order mark; some editors write it, some more than once.
inline constexpr std::string_view BOM = "\xEF\xBB\xBF";

inline std::string_view skip_boms(std::string_view s) {
  while (s.starts_with(BOM)) s.remove_prefix(BOM.size());
  return s;
}

// Length of the UTF-8 sequence starting with lead byte b (1 for stray bytes).
inline std::size_t seq_len(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

// Decodes the character at i; *len receives its byte length (at least 1).
char32_t decode_wide(std::string_view s, std::size_t i, std::size_t* len);
inline char32_t decode(std::string_view s, std::size_t i, std::size_t* len) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    *len = 1;
    return b;
  }
  return decode_wide(s, i, len);
}
// Decodes the character ending just before i (i > 0).
char32_t decode_before(std::string_view s, std::size_t i, std::size_t* len = nullptr);

// Unicode White_Space.
bool is_space_wide(char32_t c);
inline bool is_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return is_space_wide(c);
}
// Unicode alphabetic or numeric.
bool is_alnum(char32_t c);
inline bool is_ascii_punct(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
inline std::string_view trim(std::string_view s) { return trim_start(trim_end(s)); }
bool starts_with_space(std::string_view s);
bool ends_with_space(std::string_view s);

bool valid_utf8(std::string_view s);
// Invalid sequences replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);

}  // namespace markdown::text
