#pragma once
// Line tests of the block reader, shared with the writer, which uses them to
// escape paragraph text that would otherwise read back as another block.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "markdown/paste_markdown.h"

namespace paste {

// "》 ": a quote marker used with Chinese input methods.
inline constexpr std::string_view QUOTE_MARK = "\xE3\x80\x8B ";

struct Fence {
  char c;
  std::size_t len;
};
// An opening fence at the start of a trimmed-start line.
std::optional<Fence> code_fence(std::string_view trimmed_start);
bool closes_fence(std::string_view trimmed_start, const Fence& f);

struct Box {
  std::size_t len;  // bytes, trailing space included
  bool done;
};
std::optional<Box> todo_box(std::string_view s);

struct ListItem {
  std::size_t marker_len = 0;  // bytes
  bool numbered = false;
  uint32_t number = 0;
  std::string_view text;  // after the marker and one space or tab
  std::optional<Box> box;
};
// A list item line that the options allow.
std::optional<ListItem> list_item_at(std::string_view line, const MdOptions& o);

struct HeadingLine {
  std::size_t level;
  std::string_view text;
};
std::optional<HeadingLine> heading_at(std::string_view trimmed);

bool quote_line(std::string_view trimmed);

struct ImageLine {
  std::string_view alt;
  std::string_view target;
};
std::optional<ImageLine> image_line(std::string_view trimmed);

}  // namespace paste
