// A Markdown file saved again and again while it is edited: a write that reuses what the
// last write of the file learnt (the rendered blocks by their tokens, the file as read back)
// writes the same bytes as a write that starts from nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "markdown/writer.h"

namespace keep_cache_test {

using model::Block;
using K = model::BlockKind;

// Reads in binary mode so that CR LF line ends survive on every platform. A file that cannot be
// opened gives an empty string, which the test's ASSERT_FALSE on the file catches.
std::string data_file(const char* name) {
  std::ifstream in(std::filesystem::path(VELTO_TEST_DATA) / "markdown" / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A document being edited, with one token per top-level block that changes whenever the
// block does (as the editor's shared blocks do).
struct Edited {
  model::Document doc;
  // Runs parallel to doc.blocks: the same length, with tokens[k] belonging to blocks[k]. Code that
  // adds, removes or moves a block must do the same here.
  markdown::BlockTokens tokens;
  int made = 0;

  // Allocates a new object each time, so a new token never equals one that is still held.
  std::shared_ptr<const void> token() { return std::make_shared<int>(++made); }
  // Must follow a change made to a block in place; otherwise the block would keep the token that
  // stood for its former content.
  void renew(std::size_t k) { tokens[k] = token(); }
  // A position equal to the number of blocks appends.
  void insert(std::size_t at, Block b) {
    doc.blocks.insert(doc.blocks.begin() + static_cast<std::ptrdiff_t>(at), std::move(b));
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), token());
  }
  void erase(std::size_t at) {
    doc.blocks.erase(doc.blocks.begin() + static_cast<std::ptrdiff_t>(at));
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at));
  }
};

Block numbered(std::string text, std::optional<std::uint32_t> seq = std::nullopt) {
  return Block(K::Numbered{seq}, model::RichText::plain(std::move(text)));
}

// The edits people make, each on a block picked by the generator.
using Edit = std::function<void(Edited&, std::mt19937&)>;

// The distribution includes both ends: with 4 blocks it gives 0 to 3, and with extra = 1 also 4,
// the place after the last block for an insertion. Without extra the document must not be empty,
// as size() - 1 would wrap around to a huge value.
std::size_t pick(const Edited& e, std::mt19937& rng, std::size_t extra = 0) {
  return std::uniform_int_distribution<std::size_t>(0, e.doc.blocks.size() - 1 + extra)(rng);
}

const std::vector<std::pair<const char*, Edit>>& edits() {
  // Built once and kept for the whole run, so the references the test takes to an entry stay
  // valid.
  static const std::vector<std::pair<const char*, Edit>> all = {
      {"type into a text block",
       [](Edited& e, std::mt19937& rng) {
         const std::size_t k = pick(e, rng);
         Block& b = e.doc.blocks[k];
         // Leaves the token alone too, since the block has not changed.
         if (!b.kind.is_text() || b.kind.is<K::Code>()) return;
         // Rebuilding the text as plain drops the marks it had, so this edit can change formatting
         // as well as words.
         b.text = model::RichText::plain(b.text.text + " more");
         e.renew(k);
       }},
      {"replace a block by a paragraph",
       [](Edited& e, std::mt19937& rng) {
         const std::size_t k = pick(e, rng);
         e.doc.blocks[k] = Block::paragraph("Rewritten *text* 1. with marks_");
         e.renew(k);
       }},
      {"insert a paragraph",
       [](Edited& e, std::mt19937& rng) { e.insert(pick(e, rng, 1), Block::paragraph("New words")); }},
      {"insert a numbered item", [](Edited& e, std::mt19937& rng) { e.insert(pick(e, rng, 1), numbered("Step")); }},
      {"insert an item that restarts its numbers",
       [](Edited& e, std::mt19937& rng) { e.insert(pick(e, rng, 1), numbered("From five", 5)); }},
      {"insert a bulleted item",
       [](Edited& e, std::mt19937& rng) {
         e.insert(pick(e, rng, 1), Block(K::Bulleted{}, model::RichText::plain("Point")));
       }},
      {"insert a code block",
       [](Edited& e, std::mt19937& rng) {
         K::Code code;
         code.lang = "Python";
         // The blank line belongs to the code, although it looks like the gap between two blocks.
         e.insert(pick(e, rng, 1), Block(K(code), model::RichText::plain("x = 1\n\ny = 2")));
       }},
      {"insert a divider", [](Edited& e, std::mt19937& rng) { e.insert(pick(e, rng, 1), Block(K::Divider{})); }},
      {"insert an empty paragraph", [](Edited& e, std::mt19937& rng) { e.insert(pick(e, rng, 1), Block()); }},
      {"delete a block",
       [](Edited& e, std::mt19937& rng) {
         // The last block is never deleted, which keeps pick valid for the next edit.
         if (e.doc.blocks.size() > 1) e.erase(pick(e, rng));
       }},
      {"move a block",
       [](Edited& e, std::mt19937& rng) {
         const std::size_t from = pick(e, rng);
         Block b = e.doc.blocks[from];
         // The block keeps its token because only its place changes. This is the edit that shows
         // the cache a known token among new neighbours.
         auto token = e.tokens[from];
         e.doc.blocks.erase(e.doc.blocks.begin() + static_cast<std::ptrdiff_t>(from));
         e.tokens.erase(e.tokens.begin() + static_cast<std::ptrdiff_t>(from));
         // Drawn after the removal, so size() means the end: of 5 blocks 4 remain, and the target
         // is 0 to 4. Drawing the old place again leaves the document as it was.
         const std::size_t to = std::uniform_int_distribution<std::size_t>(0, e.doc.blocks.size())(rng);
         e.doc.blocks.insert(e.doc.blocks.begin() + static_cast<std::ptrdiff_t>(to), std::move(b));
         e.tokens.insert(e.tokens.begin() + static_cast<std::ptrdiff_t>(to), std::move(token));
       }},
      {"turn a block into a numbered item",
       [](Edited& e, std::mt19937& rng) {
         const std::size_t k = pick(e, rng);
         if (!e.doc.blocks[k].kind.is_text()) return;
         e.doc.blocks[k].kind = K::Numbered{};
         // Only the kind changed, not the text, but that also counts as a change of the block.
         e.renew(k);
       }},
      {"change nothing", [](Edited&, std::mt19937&) {}},
  };
  return all;
}

TEST(KeepCache, EditsSavedOneAfterAnotherWriteWhatAWriteFromNothingWrites) {
  struct Case {
    const char* name;
    std::string file;
    std::string front;
  } cases[] = {
      {"a file another tool wrote",
       "<!-- made elsewhere -->\n\n* one\n* two\n\n\n__bold__ and _it_\n\n1) first\n2) second\n\n```JS\nx = 1\n```\n\n"
       "Closing words.\n\n\n",
       ""},
      {"notes with front matter", data_file("notes.md"), ""},
      {"a file with CR LF line ends", data_file("windows.md"), ""},
      {"numbered lists and code",
       "1. a\n2. b\n3. c\n\nText\n\n5. five\n6. six\n\n- x\n  1. nested\n- y\n\n~~~\ncode\n\nmore\n~~~\n\n# End\n", ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    // The table leaves this field empty; it is taken from the file here, and both writes get the
    // same front matter.
    c.front = std::string(markdown::front_matter(c.file).first);
    Edited e;
    e.doc = markdown::parse_file(c.file, "t");
    for (std::size_t k = 0; k < e.doc.blocks.size(); ++k) e.tokens.push_back(e.token());
    // One cache serves all rounds of a file, so each write meets what the earlier ones left in it;
    // the next file starts with a new one.
    auto cache = markdown::make_keep_cache();
    std::string previous = c.file;
    // The fixed seed repeats the same edits on each run with the same standard library, so a
    // reported round can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 150; ++round) {
      const auto& [what, edit] = edits()[std::uniform_int_distribution<std::size_t>(0, edits().size() - 1)(rng)];
      edit(e, rng);
      if (e.doc.blocks.empty()) e.insert(0, Block::paragraph("again"));
      markdown::Setup setup;
      setup.previous = previous;
      // This write also gets the previous text; what it lacks is the cache and the tokens. The two
      // calls differ in nothing else, so a difference in the output comes from reuse.
      const std::string full = markdown::write_file_with(e.doc, c.front, setup).text;
      const std::string reused = markdown::write_file_with(e.doc, c.front, setup, *cache, &e.tokens).text;
      // Stops at the first difference, because later rounds build on this text.
      ASSERT_EQ(reused, full) << "round " << round << ": " << what;
      // The next save must start from the file the cache last saw written. Either string would do,
      // as they have just been found equal.
      previous = full;
    }
  }
}

}  // namespace keep_cache_test
