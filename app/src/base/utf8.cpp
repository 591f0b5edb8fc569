/*
 * Walks UTF-8 text one scalar value at a time, with decode as the shared step. It consumes at
 * least one byte even on malformed input, so the loops built on it end. The trimming functions
 * return views into their argument and ask ICU what counts as white space.
 */
#include "base/utf8.h"

#include <unicode/uchar.h>

namespace ui::utf8 {

// The caller must pass i below s.size(), as the first byte is read unchecked.
Decoded decode(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return {c, 1};
  // Stray continuation bytes and C0 and C1, which could only start overlong forms, get length 0.
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (len == 0 || c > 0xF4 || i + len > s.size()) return {0xFFFD, 1};
  // Keeps the lead byte's payload bits. For E4 BD A0 that is 4, then 0x13D, then 0x4F60.
  char32_t cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char t = byte(i + k);
    if ((t & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (t & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are malformed.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return {0xFFFD, 1};
  return {cp, len};
}

std::string sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    // Length 1 tells a malformed byte from a real U+FFFD, which takes three bytes.
    if (d.cp == 0xFFFD && d.len == 1) out += "\xEF\xBF\xBD";
    else out.append(s.substr(i, d.len));
    i += d.len;
  }
  return out;
}

size_t count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += decode(s, i).len) ++n;
  return n;
}

size_t advance(std::string_view s, size_t n) {
  size_t i = 0;
  for (; i < s.size() && n > 0; --n) i += decode(s, i).len;
  return i;
}

size_t units16(std::string_view s, size_t bytes) {
  if (bytes > s.size()) bytes = s.size();
  size_t units = 0;
  // An offset inside a character counts that character whole.
  for (size_t i = 0; i < bytes;) {
    Decoded d = decode(s, i);
    units += d.cp >= 0x10000 ? 2 : 1;
    i += d.len;
  }
  return units;
}

size_t bytes_for_units16(std::string_view s, size_t units) {
  size_t count16 = 0, i = 0;
  while (i < s.size() && count16 < units) {
    Decoded d = decode(s, i);
    count16 += d.cp >= 0x10000 ? 2 : 1;
    i += d.len;
  }
  return i;
}

std::string_view trim_white_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const Decoded d = decode(s, i);
    if (!u_isUWhiteSpace(UChar32(d.cp))) break;
    i += d.len;
  }
  return s.substr(i);
}

// Steps back over at most three continuation bytes to find a lead byte, then decodes forward.
std::string_view trim_white_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const Decoded d = decode(s, start);
    // A character that does not end exactly at end means stray or malformed bytes, which stay.
    if (start + d.len != end || !u_isUWhiteSpace(UChar32(d.cp))) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim_white(std::string_view s) { return trim_white_end(trim_white_start(s)); }

}  // namespace ui::utf8
