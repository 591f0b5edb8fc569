// Pasted lists nested far deeper than a document can hold, as Markdown and as
// HTML: both stop nesting within what the native reader accepts and keep the
// text of every level.

#include <gtest/gtest.h>

#include "docxml/docxml.h"
#include "markdown/paste_markdown.h"
#include "paste/html.h"

namespace nesting_test {

constexpr int kDepth = 6000;

std::string all_text(const std::vector<model::Block>& blocks) {
  model::Document d;
  d.blocks = blocks;
  return d.plain_text();
}

TEST(PastedNesting, MarkdownAndHtmlShareTheLimit) {
  std::string md, html;
  for (int i = 0; i < kDepth; ++i) {
    md += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- item" + std::to_string(i) + "\n";
    html += "<ul><li>item" + std::to_string(i);
  }
  for (const auto& [what, blocks] : {std::pair{"markdown", paste::markdown_to_blocks(md)},
                                     std::pair{"html", paste::html_to_blocks(html)}}) {
    ASSERT_FALSE(blocks.empty()) << what;
    EXPECT_LE(docxml::written_depth(blocks, docxml::kInlineRoom), docxml::kMaxDepth) << what;
    const std::string text = all_text(blocks);
    for (int i = 0; i < kDepth; i += 599) EXPECT_NE(text.find("item" + std::to_string(i)), std::string::npos) << what << i;
    EXPECT_NE(text.find("item" + std::to_string(kDepth - 1)), std::string::npos) << what;
  }
}

}  // namespace nesting_test
