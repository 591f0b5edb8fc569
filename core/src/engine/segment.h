#pragma once
// Caret steps over user-perceived characters and words of one UTF-8 text.
// Offsets are byte offsets; results always lie on character boundaries.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace editor::core {

// End of the extended grapheme cluster that starts at `offset`.
std::size_t next_grapheme(std::string_view text, std::size_t offset);
// Start of the extended grapheme cluster that ends at `offset`.
std::size_t prev_grapheme(std::string_view text, std::size_t offset);
// End of the first non-blank word segment that ends after `offset`.
std::size_t next_word(std::string_view text, std::size_t offset);
// Start of the last non-blank word segment that starts before `offset`.
std::size_t prev_word(std::string_view text, std::size_t offset);
// The word segment holding `offset` (blank segments included); an empty
// range at `offset` when none does.
std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t offset);

// Word segments of the whole text in order. Ideographic and hiragana text is
// one segment per character (the default word rules), not grouped into
// dictionary words; katakana runs stay together.
std::vector<std::pair<std::size_t, std::size_t>> word_segments(std::string_view text);

// Start of every extended grapheme cluster, followed by the text length.
std::vector<std::size_t> grapheme_boundaries(std::string_view text);

}  // namespace editor::core
