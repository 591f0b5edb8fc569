// Fuzzes the whole clipboard HTML -> blocks conversion.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "paste/html.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const std::vector<model::Block> blocks = paste::html_to_blocks(html);
  // Walk the result the way the editor will: every text must be valid and
  // every run inside it.
  std::vector<const model::Block*> stack;
  for (const auto& b : blocks) stack.push_back(&b);
  while (!stack.empty()) {
    const model::Block* b = stack.back();
    stack.pop_back();
    std::size_t total = 0;
    for (const model::Run& r : b->text.runs) {
      if (r.len == 0) __builtin_trap();
      total += r.len;
    }
    if (total != b->text.text.size()) __builtin_trap();
    if (paste::utf8_lossy(b->text.text) != b->text.text) __builtin_trap();
    for (const auto& c : b->children) stack.push_back(&c);
    if (const auto* t = b->kind.get_if<model::Table>()) {
      if (t->rows.size() * t->widths.size() > paste::MAX_PASTED_CELLS) __builtin_trap();
      for (const auto& row : t->rows) {
        if (row.size() != t->widths.size()) __builtin_trap();
        for (const auto& cell : row)
          for (const auto& cb : cell.blocks) stack.push_back(&cb);
      }
    }
  }
  return 0;
}
