/*
 * Finds grapheme and word boundaries in UTF-8 text with ICU break iterators, working in byte
 * offsets throughout. An operation that needs an iterator takes the thread's cached one and points
 * it at the text through a short-lived Bound; if that fails, it falls back to code point steps or
 * to runs of white space and other text. Word movement is built on word_segments, which scans the
 * whole text on each call. That scan calls next_grapheme while its own iterator is in use, which
 * works because the word and character iterators are separate objects.
 */
#include "engine/segment.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace editor::core {
namespace {

// Backs up over UTF-8 continuation bytes (10xxxxxx) to the byte that starts the character: in the
// two-byte "é", offset 1 becomes 0. Offsets past the end become the text size.
std::size_t floor_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  while (offset > 0 && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
  return offset;
}

// The offset must be below the text size, since U8_NEXT reads a byte before checking anything.
// Ill-formed bytes give a negative value.
UChar32 code_point_at(std::string_view text, std::size_t offset) {
  int32_t i = static_cast<int32_t>(offset);
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  return c;
}

std::size_t next_code_point(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  int32_t i = static_cast<int32_t>(offset);
  UChar32 c = 0;
  // U8_NEXT moves at least one byte even on ill-formed input, so loops built on this function end.
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  (void)c;
  return static_cast<std::size_t>(i);
}

// Break iterators are costly to build; keep one of each kind per thread.
icu::BreakIterator* iterator(bool words) {
  thread_local std::unique_ptr<icu::BreakIterator> chars, word;
  thread_local bool tried_chars = false, tried_word = false;
  auto& it = words ? word : chars;
  bool& tried = words ? tried_word : tried_chars;
  if (!tried) {
    // Set before the attempt, so a failed creation is not repeated on this thread; later calls
    // return null and callers take their fallback.
    tried = true;
    UErrorCode status = U_ZERO_ERROR;
    icu::BreakIterator* made =
        words ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
              : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status);
    if (U_SUCCESS(status)) it.reset(made);
    else delete made;
  }
  return it.get();
}

// Points an iterator at a text for the lifetime of this object.
class Bound {
 public:
  Bound(icu::BreakIterator* it, std::string_view text) : it_(it) {
    if (!it_) return;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&ut_, text.data(), static_cast<int64_t>(text.size()), &status);
    // The cached iterator outlives the text it is given here, so each use needs a fresh Bound. Two
    // live Bounds on one iterator would disturb each other, as the second repoints it.
    if (U_SUCCESS(status)) it_->setText(&ut_, status);
    // A failure to open or to attach the text looks to callers just like a missing iterator.
    if (U_FAILURE(status)) it_ = nullptr;
  }
  ~Bound() {
    utext_close(&ut_);
  }
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;
  icu::BreakIterator* get() const { return it_; }

 private:
  icu::BreakIterator* it_;
  UText ut_ = UTEXT_INITIALIZER;
};

// An empty range counts as blank; an ill-formed byte does not.
bool is_blank(std::string_view text, std::size_t start, std::size_t end) {
  for (std::size_t i = start; i < end;) {
    if (!u_isUWhiteSpace(code_point_at(text, i))) return false;
    std::size_t n = next_code_point(text, i);
    i = n > i ? n : i + 1;
  }
  return true;
}

bool is_katakana(std::string_view text, std::size_t offset) {
  return u_getIntPropertyValue(code_point_at(text, offset), UCHAR_WORD_BREAK) == U_WB_KATAKANA;
}

// Without segmentation data: runs of white space and runs of other text.
std::vector<std::pair<std::size_t, std::size_t>> fallback_segments(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t start = 0;
  bool prev_space = false;
  for (std::size_t i = 0; i < text.size();) {
    bool space = u_isUWhiteSpace(code_point_at(text, i));
    // The test i > start keeps the first character from being compared with the unset prev_space.
    // "ab  c" gives (0,2), (2,4), (4,5).
    if (i > start && space != prev_space) {
      out.emplace_back(start, i);
      start = i;
    }
    prev_space = space;
    std::size_t n = next_code_point(text, i);
    i = n > i ? n : i + 1;
  }
  if (start < text.size()) out.emplace_back(start, text.size());
  return out;
}

}  // namespace

std::size_t next_grapheme(std::string_view text, std::size_t offset) {
  offset = floor_boundary(text, offset);
  if (offset >= text.size()) return text.size();
  Bound b(iterator(false), text);
  if (!b.get()) return next_code_point(text, offset);
  // following() gives the first boundary strictly after the offset, so an offset inside a cluster
  // leads to that cluster's end.
  int32_t r = b.get()->following(static_cast<int32_t>(offset));
  if (r == icu::BreakIterator::DONE || static_cast<std::size_t>(r) > text.size()) return text.size();
  return static_cast<std::size_t>(r);
}

std::size_t prev_grapheme(std::string_view text, std::size_t offset) {
  offset = floor_boundary(text, offset);
  if (offset == 0) return 0;
  Bound b(iterator(false), text);
  // Stepping back one byte and then flooring lands on the start of the previous code point.
  if (!b.get()) return floor_boundary(text, offset - 1);
  int32_t r = b.get()->preceding(static_cast<int32_t>(offset));
  if (r == icu::BreakIterator::DONE || r < 0) return 0;
  return static_cast<std::size_t>(r);
}

std::vector<std::size_t> grapheme_boundaries(std::string_view text) {
  std::vector<std::size_t> out;
  Bound b(iterator(false), text);
  if (!b.get()) {
    for (std::size_t i = 0; i < text.size(); i = next_code_point(text, i)) out.push_back(i);
    out.push_back(text.size());
    return out;
  }
  for (int32_t r = b.get()->first(); r != icu::BreakIterator::DONE; r = b.get()->next())
    out.push_back(static_cast<std::size_t>(r));
  // Keeps the promise that the text length comes last, without adding it twice. Empty text gives
  // the single entry 0.
  if (out.empty() || out.back() != text.size()) out.push_back(text.size());
  return out;
}

std::vector<std::pair<std::size_t, std::size_t>> word_segments(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (text.empty()) return out;
  Bound words(iterator(true), text);
  if (!words.get()) return fallback_segments(text);
  icu::BreakIterator* w = words.get();
  int32_t a = w->first();
  for (int32_t b = w->next(); b != icu::BreakIterator::DONE; a = b, b = w->next()) {
    auto start = static_cast<std::size_t>(a), end = static_cast<std::size_t>(b);
    // The rule status describes the boundary just returned, so it classifies the segment from a to
    // b and must be read before the next w->next().
    int32_t status = w->getRuleStatus();
    if (status < UBRK_WORD_KANA || status >= UBRK_WORD_IDEO_LIMIT) {
      out.emplace_back(start, end);
      continue;
    }
    // Dictionary-grouped kana and ideographs: one segment per character,
    // except that katakana characters stay together.
    std::size_t seg = start;
    std::size_t pos = start;
    while (pos < end) {
      std::size_t next = next_grapheme(text, pos);
      // Keeps pieces inside the segment and forces progress, so the loop ends.
      if (next <= pos || next > end) next = end;
      // Cuts between two characters unless both are katakana. Two three-byte ideographs grouped as
      // (0,6) become (0,3) here and (3,6) after the loop.
      if (next < end && !(is_katakana(text, pos) && is_katakana(text, next))) {
        out.emplace_back(seg, next);
        seg = next;
      }
      pos = next;
    }
    out.emplace_back(seg, end);
  }
  return out;
}

std::size_t next_word(std::string_view text, std::size_t offset) {
  for (auto [s, e] : word_segments(text)) {
    // In "ab cd" with offset 2, (0,2) is passed over, the blank (2,3) is ignored and the result is
    // 5.
    if (e <= offset) continue;
    if (!is_blank(text, s, e)) return e;
  }
  return text.size();
}

std::size_t prev_word(std::string_view text, std::size_t offset) {
  std::size_t found = 0;
  for (auto [s, e] : word_segments(text)) {
    if (s >= offset) break;
    if (!is_blank(text, s, e)) found = s;
  }
  return found;
}

std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t offset) {
  for (auto [s, e] : word_segments(text))
    if (s <= offset && offset < e) return {s, e};
  // Reached at or past the end of the text, since segments exclude their end offset.
  std::size_t at = floor_boundary(text, offset);
  return {at, at};
}

}  // namespace editor::core
