#pragma once
// Texts too long to edit. A key and the first frame of a text block cost time that grows with
// its text; past LONG_TEXT_LIMIT bytes a key takes longer than a person waits for (100 ms) and
// the block longer than a second to show. A document holding such a text is shown read-only,
// each such text in parts of at most LONG_TEXT_PART bytes, and never written back: the file
// keeps its one long line.
#include <cstddef>

#include "model/model.h"

namespace editor::text {

inline constexpr size_t LONG_TEXT_LIMIT = 4'000'000;
inline constexpr size_t LONG_TEXT_PART = 64 * 1024;

// Splits every text block of more than `limit` bytes (at any depth, table cells included) into
// blocks of its kind, alignment and background, of at most `part` bytes each: after a line
// break or a space near the end of a part where there is one, else between two grapheme
// clusters. The block's children go with its last part; its marks stay with their characters.
// Returns the length of the longest text split, 0 when none was.
size_t split_long_texts(model::Document& doc, size_t limit = LONG_TEXT_LIMIT, size_t part = LONG_TEXT_PART);

}  // namespace editor::text
