// Fuzzes the Markdown readers and writer: any bytes read without crashing,
// and the writer's output is a fixed point after one round.
//   first byte: reader flags; the rest: "previous file" \0 "Markdown text"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "markdown/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t flags = data[0];
  std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view previous, text = all;
  if (auto z = all.find('\0'); z != std::string_view::npos) {
    previous = all.substr(0, z);
    text = all.substr(z + 1);
  }

  paste::MdOptions o;
  o.in_bullet = flags & 1;
  o.in_numbered = flags & 2;
  o.in_checkbox = flags & 4;
  o.in_quote = flags & 8;
  o.in_callout = flags & 16;
  o.file_mode = flags & 32;
  o.image_captions = flags & 64;
  auto [blocks, spans] = paste::markdown_to_blocks_with_lines(text, o);
  if (blocks.size() != spans.size()) std::abort();
  (void)paste::markdown_inline_lines(text);

  model::Document doc = markdown::parse_file(text, "t");
  std::string once = markdown::write_file(doc, "");
  std::string twice = markdown::write_file(markdown::parse_file(once, "t"), "");
  if (once != twice) std::abort();

  markdown::Setup keep;
  keep.previous = std::string(previous);
  std::string kept = markdown::write_file_with(doc, "", keep).text;
  if (markdown::write_file(markdown::parse_file(kept, "t"), "") != once) std::abort();
  return 0;
}
