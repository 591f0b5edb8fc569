// The document the keystroke benchmarks type into (scripts/key-latency.sh makes the same):
// paragraphs that wrap once on a narrow page, every 50th a heading.
#pragma once

#include <string>

#include "model/model.h"

namespace bench {

inline model::Document paragraphs(const std::string& title, size_t blocks) {
  model::Document d;
  d.title = model::RichText::plain(title);
  d.blocks.reserve(blocks);
  for (size_t i = 0; i < blocks; ++i) {
    std::string text = "Paragraph " + std::to_string(i) +
                       " with enough words to wrap once the page is narrow, and some more of them.";
    if (i % 50 == 0) d.blocks.push_back(model::Block(model::BlockKind::Heading{2, false}, model::RichText::plain(text)));
    else d.blocks.push_back(model::Block::paragraph(text));
  }
  return d;
}

}  // namespace bench
