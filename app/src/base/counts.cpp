/*
 * Counts characters and words by decoding UTF-8 one scalar value at a time and classing each with
 * ICU's character properties. The word count walks the text with one flag, inside a word or not.
 * The block count sums that over a tree, going down through table cells and child blocks.
 */
#include "base/counts.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace counts {
namespace {

constexpr UChar32 OBJECT = 0xFFFC;

// Calls f(c) for each scalar value; an invalid sequence is one U+FFFD.
template <class F>
void each_char(std::string_view text, F&& f) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c;
    // Moves i past the whole sequence and makes c negative when it is ill-formed.
    U8_NEXT(s, i, n, c);
    f(c < 0 ? UChar32{0xFFFD} : c);
  }
}

bool is_white(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// Scripts counted one character per word: kana, ideographs, Hangul syllables.
bool is_cjk(UChar32 c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x2FA1F) || (c >= 0xAC00 && c <= 0xD7AF);
}

bool is_word_char(UChar32 c) {
  // Tested first: ideographs, kana and Hangul are alphabetic to Unicode too, and a run of them
  // would otherwise count as one word.
  if (is_cjk(c)) return false;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t t = u_charType(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool keeps_word(UChar32 c) {
  return c == '\'' || c == '-' || c == '.' || c == '_' || c == 0x2019;
}

}  // namespace

uint64_t char_count(std::string_view text) {
  uint64_t n = 0;
  each_char(text, [&](UChar32 c) {
    if (c != OBJECT && !is_white(c)) ++n;
  });
  return n;
}

uint64_t word_count(std::string_view text) {
  uint64_t n = 0;
  bool in_word = false;
  each_char(text, [&](UChar32 c) {
    if (is_word_char(c)) {
      if (!in_word) ++n;
      in_word = true;
    } else if ((c >= 0x09 && c <= 0x0D) || c == ' ') {
      in_word = false;
    } else if (in_word && keeps_word(c)) {
      // "U.S.", "don't", "a-b", "3.14" stay one word.
    } else {
      // Such a character ends the run and may count itself: "ab中文c" gives 4, while the comma in
      // "a,b" only separates, giving 2.
      in_word = false;
      if (c > 0x7F && c != OBJECT && !is_white(c)) ++n;
    }
  });
  return n;
}

uint64_t blocks_word_count(const std::vector<model::Block>& blocks) {
  uint64_t n = 0;
  for (const model::Block& b : blocks) {
    // Each text is counted by its own call, so a word never runs on from one block or cell into
    // the next.
    n += word_count(b.text.text);
    if (const auto* t = b.kind.get_if<model::Table>())
      for (const auto& row : t->rows)
        for (const model::TableCell& cell : row) n += blocks_word_count(cell.blocks);
    n += blocks_word_count(b.children);
  }
  return n;
}

}  // namespace counts
