#pragma once
// Small UTF-8 helpers for interface text: decoding one scalar value, counting and
// converting offsets between UTF-8 bytes and UTF-16 code units.
#include <cstddef>
#include <string>
#include <string_view>

namespace ui::utf8 {

// The scalar value starting at byte i and its length in bytes. A malformed sequence
// decodes as U+FFFD of length 1, so a walk always moves forward.
struct Decoded {
  char32_t cp;
  size_t len;
};
Decoded decode(std::string_view s, size_t i);

// The text with every malformed sequence replaced by U+FFFD.
std::string sanitize(std::string_view s);

// Number of scalar values.
size_t count(std::string_view s);

// Byte offset after the first n scalar values (the length when there are fewer).
size_t advance(std::string_view s, size_t n);

// UTF-16 code units of s[0..bytes] (bytes limited to the length).
size_t units16(std::string_view s, size_t bytes);

// The byte offset of the first character boundary at which the UTF-16 count reaches or
// passes `units` (an offset inside a surrogate pair goes to the end of that character);
// the length when the count stays below.
size_t bytes_for_units16(std::string_view s, size_t units);

// Unicode white space removed at the start, the end or both; a malformed sequence is kept.
std::string_view trim_white_start(std::string_view s);
std::string_view trim_white_end(std::string_view s);
std::string_view trim_white(std::string_view s);

}  // namespace ui::utf8
