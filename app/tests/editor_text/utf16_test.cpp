// Offsets between the model's UTF-8 bytes and the UTF-16 units input methods speak, over texts
// with long ASCII stretches (counted several bytes a step) next to other characters and bytes
// that are not UTF-8.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "base/utf16.h"
#include "base/utf8_steps.h"

namespace utf16_test {
namespace {

using editor::view::byte_of_utf16;
using editor::view::utf16_of_byte;

std::string ascii(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('a' + i % 26);
  return s;
}

struct Case {
  const char* name;
  std::string text;
};

std::vector<Case> valid_cases() {
  return {
      {"empty", ""},
      {"seven letters", ascii(7)},
      {"eight letters", ascii(8)},
      {"seventeen letters", ascii(17)},
      {"accent inside a stretch", ascii(9) + "é" + ascii(13)},
      {"ideograph at the start", "中" + ascii(16)},
      {"emoji (two units) at the end", ascii(16) + "😀"},
      {"emoji between stretches", ascii(5) + "😀" + ascii(11) + "😀" + ascii(3)},
      {"mixed throughout", "ab中cdefghijé😀klmnopqrstu中vwxyz0123456789"},
  };
}

// The character starts of a valid text, and its end.
std::vector<size_t> starts(const std::string& s) {
  std::vector<size_t> out;
  for (size_t i = 0; i < s.size();) {
    out.push_back(i);
    editor::text::utf8::decode(s, i, &i);
  }
  out.push_back(s.size());
  return out;
}

TEST(Utf16Offsets, ValidTextsCountAsQtDoes) {
  for (const Case& c : valid_cases()) {
    SCOPED_TRACE(c.name);
    for (size_t b : starts(c.text)) {
      const size_t units = size_t(QString::fromUtf8(c.text.data(), qsizetype(b)).size());
      EXPECT_EQ(utf16_of_byte(c.text, b), units) << "byte " << b;
      EXPECT_EQ(byte_of_utf16(c.text, units), b) << "units " << units;
    }
    const size_t all = size_t(QString::fromUtf8(c.text.data(), qsizetype(c.text.size())).size());
    EXPECT_EQ(utf16_of_byte(c.text, c.text.size() + 5), all);
    EXPECT_EQ(byte_of_utf16(c.text, all + 5), c.text.size());
  }
}

// Inside a character or among bytes that are not UTF-8: the counts of a walk one character at
// a time, whatever the ASCII around them.
TEST(Utf16Offsets, OffsetsInsideCharactersAndBadBytes) {
  const std::vector<Case> cases = {
      {"inside an ideograph", ascii(9) + "中" + ascii(9)},
      {"inside an emoji", ascii(12) + "😀" + ascii(12)},
      {"stray continuation byte", ascii(10) + "\x80" + ascii(10)},
      {"invalid lead byte", ascii(8) + "\xFF" + ascii(8)},
      {"truncated sequence at the end", ascii(16) + "\xE4\xB8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& s = c.text;
    for (size_t b = 0; b <= s.size(); ++b) {
      size_t units = 0;
      for (size_t i = 0; i < b;) {
        size_t next = 0;
        const char32_t ch = editor::text::utf8::decode(s, i, &next);
        if (next > b) break;
        units += ch >= 0x10000 ? 2 : 1;
        i = next;
      }
      EXPECT_EQ(utf16_of_byte(s, b), units) << "byte " << b;
    }
    for (size_t u = 0; u <= s.size() + 1; ++u) {
      size_t i = 0, units = 0;
      while (i < s.size() && units < u) {
        const char32_t ch = editor::text::utf8::decode(s, i, &i);
        units += ch >= 0x10000 ? 2 : 1;
      }
      EXPECT_EQ(byte_of_utf16(s, u), i) << "units " << u;
    }
  }
}

}  // namespace
}  // namespace utf16_test
