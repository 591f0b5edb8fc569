#pragma once
// UTF-8 offsets of the editor against the UTF-16 offsets of the input method.
#include <cstddef>
#include <string_view>

namespace editor::view {

// The offset lies on a character boundary (the end of the text counts).
bool is_boundary(std::string_view s, size_t offset);
// Characters (code points) of a text.
size_t char_count(std::string_view s);
// The byte offset of the first boundary whose UTF-16 count reaches `u16`; the text
// length past the end. An offset inside a surrogate pair rounds up to that character.
size_t byte_of_utf16(std::string_view s, size_t u16);
// UTF-16 units of the text before a byte offset (clamped to the text).
size_t utf16_of_byte(std::string_view s, size_t byte);

}  // namespace editor::view
