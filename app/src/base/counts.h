#pragma once
// Word and character counts of text and of blocks: the editor's selection badge and the
// document information both count with these.
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace counts {

// Characters that are neither Unicode White_Space nor U+FFFC (the inline-object mark).
// Invalid UTF-8 counts one U+FFFD per bad sequence.
uint64_t char_count(std::string_view text);

// Words: a run of letters and digits outside the CJK ranges is one word (kept going by
// ' - . _ and U+2019 inside it); every other character above U+007F that is not blank
// and not U+FFFC counts one word by itself (ideographs, kana, Hangul, symbols, emoji).
uint64_t word_count(std::string_view text);

// Words of the blocks' own texts, their children and their table cells.
uint64_t blocks_word_count(const std::vector<model::Block>& blocks);

}  // namespace counts
