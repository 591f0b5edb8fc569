// A save that keeps the old source of a Markdown file checks that the file reads back as the
// document. Edited in one place, a file is read back around that place only; these files put
// next to every block the constructs that look further than their own lines (formulas, fences
// in list items, items that continue past blank lines, numbered runs), and every edit at every
// place must still give a file that reads back as the document.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "markdown/writer.h"

namespace keep_window_test {

using model::Block;
using K = model::BlockKind;

std::string fresh(const model::Document& doc) { return markdown::write_file(doc, ""); }

const char* const kFiles[][2] = {
    {"lists, fences in items, quotes, tables",
     "* one\n* two\n\n  continued under two\n\nPara __bold__\n\n- item\n  ```\n  code in item\n\n  more code\n  ```\n\n"
     "After the item\n\n1) first\n2) second\n\nMiddle words\n\n3. three\n4. four\n\n> quote __a__\n> still\n\n"
     "| a | b |\n|---|---|\n| 1 | 2 |\n\n    indented line\n\nLast __words__\n"},
    {"formulas, one of them never closed",
     "Intro\n\n$$\nx^2\n$$\n\n$$\n\nLone opener above\n\nText between\n\n$$\ny\n$$\n\n- item\n\n  $$\n  z\n  $$\n\n"
     "End _here_\n"},
    {"a fence that is never closed", "Start\n\nAlpha\n\n```\nnever closed\n\nBeta\n\nGamma\n"},
    {"numbered runs across blank lines", "1. a\n2. b\n\n3. c\n\nPara\n\n7. seven\n\n- bullet\n\nPara2\n\n1. again\n"},
    {"items that continue past one blank line",
     "- a\n\n  child of a\n\n\nTop\n\n- b\n  ~~~\n  x\n\n\n  y\n  ~~~\n\nAfter\n"},
    {"pictures, tabs and wide spaces",
     "Text ![p](a.png) more\n\n<u></u>\n\n\tTabbed line\n\n\u3000Wide start\n\n![alone](b.png)\n\nPlain\n"},
    {"headings and dividers", "# One\n\nText\n\n---\n\n## Two\n\n***\n\nSetext\n===\n\nTail\n"},
};

using Edit = std::function<bool(model::Document&, std::size_t)>;

const std::vector<std::pair<const char*, Edit>>& edits() {
  auto insert = [](Block b) {
    return [b](model::Document& d, std::size_t k) {
      d.blocks.insert(d.blocks.begin() + static_cast<std::ptrdiff_t>(k), b);
      return true;
    };
  };
  K::Code code;
  code.lang = "Python";
  static const std::vector<std::pair<const char*, Edit>> all = {
      {"type into the block",
       [](model::Document& d, std::size_t k) {
         if (k >= d.blocks.size()) return false;
         Block& b = d.blocks[k];
         if (!b.kind.is_text() || b.kind.is<K::Code>()) return false;
         b.text = model::RichText::plain(b.text.text + " more");
         return true;
       }},
      {"delete the block",
       [](model::Document& d, std::size_t k) {
         if (k >= d.blocks.size() || d.blocks.size() < 2) return false;
         d.blocks.erase(d.blocks.begin() + static_cast<std::ptrdiff_t>(k));
         return true;
       }},
      {"insert a paragraph", insert(Block::paragraph("New *words*"))},
      {"insert a paragraph of two dollar signs", insert(Block::paragraph("$$"))},
      {"insert a bulleted item", insert(Block(K::Bulleted{}, model::RichText::plain("Point")))},
      {"insert a numbered item", insert(Block(K::Numbered{}, model::RichText::plain("Step")))},
      {"insert code holding a fence", insert(Block(K(code), model::RichText::plain("a\n\n```\nb")))},
      {"insert a divider", insert(Block(K::Divider{}))},
  };
  return all;
}

TEST(KeepWindow, EveryEditAtEveryPlaceReadsBackAsTheDocument) {
  for (const auto& [name, file] : kFiles) {
    SCOPED_TRACE(name);
    const model::Document base = markdown::parse_file(file, "t");
    for (const auto& [what, edit] : edits()) {
      for (std::size_t k = 0; k <= base.blocks.size(); ++k) {
        model::Document doc = base;
        if (!edit(doc, k)) continue;
        markdown::Setup setup;
        setup.previous = file;
        const std::string out = markdown::write_file_with(doc, "", setup).text;
        ASSERT_EQ(fresh(markdown::parse_file(out, "t")), fresh(doc)) << what << " at block " << k << "\n" << out;
      }
    }
  }
}

// Saved again and again with what the last save learnt, the file keeps reading back as the
// document: what a save leaves for the next one describes the file it wrote.
TEST(KeepWindow, SavesOneAfterAnotherKeepReadingBack) {
  for (const auto& [name, file] : kFiles) {
    SCOPED_TRACE(name);
    model::Document doc = markdown::parse_file(file, "t");
    std::vector<std::shared_ptr<const void>> tokens;
    int made = 0;
    for (std::size_t k = 0; k < doc.blocks.size(); ++k) tokens.push_back(std::make_shared<int>(++made));
    auto cache = markdown::make_keep_cache();
    std::string previous = file;
    std::mt19937 rng(11);
    for (int round = 0; round < 120; ++round) {
      const auto& [what, edit] = edits()[std::uniform_int_distribution<std::size_t>(0, edits().size() - 1)(rng)];
      const std::size_t k = std::uniform_int_distribution<std::size_t>(0, doc.blocks.size())(rng);
      const std::size_t before = doc.blocks.size();
      if (!edit(doc, k)) continue;
      if (doc.blocks.size() > before)
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(k), std::make_shared<int>(++made));
      else if (doc.blocks.size() < before)
        tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(k));
      else
        tokens[k] = std::make_shared<int>(++made);
      markdown::Setup setup;
      setup.previous = previous;
      const std::string out = markdown::write_file_with(doc, "", setup, *cache, &tokens).text;
      ASSERT_EQ(fresh(markdown::parse_file(out, "t")), fresh(doc)) << "round " << round << ": " << what << "\n" << out;
      ASSERT_EQ(out, markdown::write_file_with(doc, "", setup).text) << "round " << round << ": " << what;
      previous = out;
    }
  }
}

// A typed character in the middle of a long file keeps every other line as it was written.
TEST(KeepWindow, TypingInALongFileKeepsTheRestByteForByte) {
  std::string file;
  for (int n = 0; n < 200; ++n)
    file += "## Chapter " + std::to_string(n) + "\n\n__Bold__ words _here_.\n\n* one\n* two\n\n---\n\n";
  model::Document doc = markdown::parse_file(file, "t");
  const std::size_t k = doc.blocks.size() / 2 + 1;
  ASSERT_TRUE(doc.blocks[k].kind.is<K::Paragraph>());
  doc.blocks[k].text = model::RichText::plain(doc.blocks[k].text.text + "x");
  markdown::Setup setup;
  setup.previous = file;
  const std::string out = markdown::write_file_with(doc, "", setup).text;
  const std::size_t at = file.find("__Bold__ words _here_.", file.find("## Chapter 100\n"));
  ASSERT_NE(at, std::string::npos);
  const std::string line_end = "\n\n* one\n* two\n\n---\n\n## Chapter 101";
  EXPECT_EQ(out.substr(0, at), file.substr(0, at));
  model::Document typed;
  typed.blocks.push_back(doc.blocks[k]);
  const std::string line = fresh(typed);
  EXPECT_EQ(out.substr(at, line.size() - 1), line.substr(0, line.size() - 1));
  EXPECT_EQ(out.substr(at + line.size() - 1), file.substr(file.find(line_end, at)));
}

}  // namespace keep_window_test
