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
    char32_t c = text::utf8::decode(s, i, &i);
    count += c >= 0x10000 ? 2 : 1;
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
    char32_t c = text::utf8::decode(s, i, &i);
    if (i > byte) break;  // a byte offset inside a character counts up to its start
    count += c >= 0x10000 ? 2 : 1;
  }
  return count;
}

}  // namespace editor::view
