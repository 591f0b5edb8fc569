#include "base/utf16.h"

#include <cstdint>
#include <cstring>

#include "base/utf8_steps.h"

namespace editor::view {

namespace {
bool continuation(std::string_view s, size_t i) { return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; }

// Whether the eight bytes at i are ASCII: one UTF-16 unit each. The input method asks for
// offsets in the caret's block on every key, so long texts are counted eight bytes a step.
bool ascii8(std::string_view s, size_t i) {
  uint64_t w;
  std::memcpy(&w, s.data() + i, 8);
  return (w & 0x8080808080808080ull) == 0;
}
// The length of the character at i as utf8::decode reads it (a malformed byte is one
// character), and its UTF-16 units: the same steps without building the code point, since the
// input method asks for offsets over the caret's whole block on every key.
inline size_t step(std::string_view s, size_t i, size_t* units) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  *units = 1;
  if (c < 0xC2) return 1;  // ASCII, or a byte that does not start a character
  const size_t left = s.size() - i;
  auto cont = [&](size_t k) { return (b(i + k) & 0xC0) == 0x80; };
  if (c < 0xE0) return left >= 2 && cont(1) ? 2 : 1;
  if (c < 0xF0) {
    if (left < 3 || !cont(1) || !cont(2)) return 1;
    const unsigned char c1 = b(i + 1);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return 1;  // too long a form, or a surrogate
    return 3;
  }
  if (c < 0xF5 && left >= 4 && cont(1) && cont(2) && cont(3)) {
    const unsigned char c1 = b(i + 1);
    if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return 1;
    *units = 2;
    return 4;
  }
  return 1;
}
}  // namespace

bool is_boundary(std::string_view s, size_t offset) {
  if (offset > s.size()) return false;
  return offset == s.size() || !continuation(s, offset);
}

size_t char_count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    text::utf8::decode(s, i, &i);
    ++n;
  }
  return n;
}

size_t byte_of_utf16(std::string_view s, size_t u16) {
  size_t count = 0;
  size_t i = 0;
  while (i < s.size() && count < u16) {
    if (u16 - count >= 8 && s.size() - i >= 8 && ascii8(s, i)) {
      i += 8;
      count += 8;
      continue;
    }
    size_t units = 0;
    i += step(s, i, &units);
    count += units;
  }
  return i;
}

size_t utf16_of_byte(std::string_view s, size_t byte) {
  if (byte > s.size()) byte = s.size();
  size_t count = 0;
  for (size_t i = 0; i < byte;) {
    if (byte - i >= 8 && ascii8(s, i)) {
      i += 8;
      count += 8;
      continue;
    }
    size_t units = 0;
    i += step(s, i, &units);
    if (i > byte) break;  // a byte offset inside a character counts up to its start
    count += units;
  }
  return count;
}

}  // namespace editor::view
