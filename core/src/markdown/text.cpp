/*
 * Decodes UTF-8 one character at a time, forwards or backwards, and builds the trimming, space
 * tests, validation and repair on that. A malformed sequence decodes as U+FFFD with length 1, so
 * scanning loops still advance. The decoders check only the sequence length and continuation
 * bytes, while valid_utf8 also rejects overlong forms, surrogates and values above U+10FFFF. The
 * trims return views into their argument, whose buffer must outlive them.
 */
#include "markdown/text.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <cstring>

namespace markdown::text {

char32_t decode_wide(std::string_view s, std::size_t i, std::size_t* len) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = seq_len(b);
  if (n == 1 || i + n > s.size()) {
    *len = 1;
    return b < 0x80 ? b : 0xFFFD;
  }
  // Keeps the payload bits of the lead byte: for C3 A9, n is 2, the mask is 0x1F and c starts at
  // 3; adding 0x29 gives U+00E9.
  char32_t c = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    auto t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) {
      *len = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (t & 0x3F);
  }
  *len = n;
  return c;
}

char32_t decode_before(std::string_view s, std::size_t i, std::size_t* len) {
  std::size_t start = i - 1;
  std::size_t back = 0;
  // Steps back over at most three continuation bytes, since a sequence has at most four bytes. An
  // i of 0 would wrap start around.
  while (start > 0 && back < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
    ++back;
  }
  std::size_t n = 0;
  char32_t c = decode(s, start, &n);
  if (start + n != i) {  // not a proper sequence ending at i: treat the last byte alone
    if (len) *len = 1;
    auto b = static_cast<unsigned char>(s[i - 1]);
    return b < 0x80 ? b : 0xFFFD;
  }
  if (len) *len = n;
  return c;
}

bool is_space_wide(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_alnum(char32_t c) {
  // Setting bit 0x20 folds upper case onto lower case; '@' and '[' become 0x60 and 0x7B, just
  // outside the letters.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  auto t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

namespace {
bool ascii_space(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }
}  // namespace

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (!ascii_space(b)) break;
      ++i;
      continue;
    }
    std::size_t n = 0;
    if (!is_space(decode(s, i, &n))) break;
    i += n;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  while (e > 0) {
    auto b = static_cast<unsigned char>(s[e - 1]);
    if (b < 0x80) {
      if (!ascii_space(b)) break;
      --e;
      continue;
    }
    std::size_t n = 0;
    if (!is_space(decode_before(s, e, &n))) break;
    e -= n;
  }
  return s.substr(0, e);
}

bool starts_with_space(std::string_view s) {
  if (s.empty()) return false;
  std::size_t n = 0;
  return is_space(decode(s, 0, &n));
}

bool ends_with_space(std::string_view s) {
  if (s.empty()) return false;
  return is_space(decode_before(s, s.size()));
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    // Eight ASCII bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      // A set high bit in any of the eight bytes means non-ASCII, whatever the byte order; the
      // code below then steps byte by byte.
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = seq_len(b);
    // C0 and C1 can only start overlong two-byte forms, so the range test below needs no case for
    // length 2.
    if (len == 1 || b == 0xC0 || b == 0xC1 || b > 0xF4 || i + len > n) return false;
    char32_t c = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    std::size_t len = seq_len(b);
    // A failure replaces one byte and retries at the next: E2 82 41 becomes two U+FFFD and then
    // 'A'. The output can therefore outgrow the reserved size.
    if (len > 1 && i + len <= s.size() && valid_utf8(s.substr(i, len))) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

}  // namespace markdown::text
