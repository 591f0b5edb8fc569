#pragma once
// Small UTF-8 steps over byte offsets; a malformed byte reads as U+FFFD of length 1.
#include <cstddef>
#include <string_view>

namespace editor::text::utf8 {

// The code point starting at byte i; *next gets the offset after it.
inline char32_t decode(std::string_view s, size_t i, size_t* next) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) {
    *next = i + 1;
    return c;
  }
  if ((c & 0xE0) == 0xC0 && c >= 0xC2 && cont(i + 1)) {
    *next = i + 2;
    return char32_t(c & 0x1F) << 6 | (b(i + 1) & 0x3F);
  }
  if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
    char32_t cp = char32_t(c & 0x0F) << 12 | char32_t(b(i + 1) & 0x3F) << 6 | (b(i + 2) & 0x3F);
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
      *next = i + 3;
      return cp;
    }
  }
  if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    char32_t cp = char32_t(c & 0x07) << 18 | char32_t(b(i + 1) & 0x3F) << 12 | char32_t(b(i + 2) & 0x3F) << 6 |
                  (b(i + 3) & 0x3F);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      *next = i + 4;
      return cp;
    }
  }
  *next = i + 1;
  return 0xFFFD;
}

// The start of the character that ends at byte i (i itself at 0).
inline size_t prev(std::string_view s, size_t i) {
  if (i == 0) return 0;
  if (i > s.size()) return s.size();
  size_t k = i - 1;
  size_t steps = 0;
  while (k > 0 && steps < 3 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) {
    --k;
    ++steps;
  }
  size_t next = 0;
  decode(s, k, &next);
  return next == i ? k : i - 1;
}

// The offset clamped to s and moved back onto a character start.
inline size_t floor(std::string_view s, size_t i) {
  if (i >= s.size()) return s.size();
  size_t k = i;
  size_t steps = 0;
  while (k > 0 && steps < 3 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) {
    --k;
    ++steps;
  }
  if (k == i) return i;
  size_t next = 0;
  decode(s, k, &next);
  return next > i ? k : i;
}

}  // namespace editor::text::utf8
