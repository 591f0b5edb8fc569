#pragma once
// Word and character counts, byte sizes and dates of the document-information popover.
// The editor's selection badge counts with word_count and blocks_word_count too.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace docinfo {

// Characters that are neither Unicode White_Space nor U+FFFC (the inline-object mark).
// Invalid UTF-8 counts one U+FFFD per bad sequence.
uint64_t char_count(std::string_view text);

// Words: a run of letters and digits outside the CJK ranges is one word (kept going by
// ' - . _ and U+2019 inside it); every other character above U+007F that is not blank
// and not U+FFFC counts one word by itself (ideographs, kana, Hangul, symbols, emoji).
uint64_t word_count(std::string_view text);

// Words of the blocks' own texts, their children and their table cells.
uint64_t blocks_word_count(const std::vector<model::Block>& blocks);

// "512 B", "1.50 KB", "1024.00 KB", "1.00 MB", "2.00 GB" (powers of 1,024).
std::string format_size(uint64_t bytes);

// The local calendar date of Unix seconds: "2026年3月5日", or "2026-03-05" in English.
std::string date_text(int64_t unix_secs, bool english);

// The counted text of a document: its title, a line break, its plain text.
std::string counted_text(const model::Document& doc);

// The five figures of the popover, taken once when it opens.
struct Info {
  int64_t created = 0;   // Unix seconds
  int64_t modified = 0;  // Unix seconds
  int64_t words = 0;
  int64_t chars = 0;
  int64_t size = 0;  // bytes
  friend bool operator==(const Info&, const Info&) = default;
};

}  // namespace docinfo
