// Write -> read -> write over documents with every block kind and mark that
// Markdown can carry: the second write equals the first and the document read
// back equals the one written (block identities aside).

#include <gtest/gtest.h>

#include <random>

#include "docxml/docxml.h"
#include "markdown/dump.h"
#include "markdown/writer.h"

namespace {

using model::Block;
using model::BlockKind;
using model::Marks;
using model::RichText;

// Gives `to` the identities of `from` where the trees have the same shape, so
// that == compares everything else.
void copy_ids(const std::vector<Block>& from, std::vector<Block>& to) {
  // Walks both lists only as far as the shorter one, so a block that is extra on either side keeps
  // its own id and the later == still reports the difference.
  for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
    to[i].id = from[i].id;
    copy_ids(from[i].children, to[i].children);
    // A table's content hangs in its cells, not in children, so it needs a walk of its own. When
    // only one side is a table the other pointer is null and the pair is skipped, which leaves the
    // mismatch for == to find.
    const auto* ft = from[i].kind.get_if<model::Table>();
    auto* tt = to[i].kind.get_if<model::Table>();
    if (ft && tt)
      for (std::size_t r = 0; r < ft->rows.size() && r < tt->rows.size(); ++r)
        for (std::size_t c = 0; c < ft->rows[r].size() && c < tt->rows[r].size(); ++c)
          copy_ids(ft->rows[r][c].blocks, tt->rows[r][c].blocks);
  }
}

// Checks two separate things: the text is stable (md1 equals md2) and the model survives (back
// equals doc). Either can fail alone, for instance when a mark is lost on the first write and then
// stays lost. The document has to be in the form the reader produces, since fields such as widths
// or alignment are compared too.
void expect_round_trip(const model::Document& doc) {
  std::string md1 = markdown::write_file(doc, "");
  model::Document back = markdown::parse_file(md1, "");
  std::string md2 = markdown::write_file(back, "");
  EXPECT_EQ(md1, md2);
  copy_ids(doc.blocks, back.blocks);
  EXPECT_TRUE(back.blocks == doc.blocks) << "written:\n"
                                         << md1 << "\nwant: " << mdtest::dump(doc.blocks)
                                         << "\ngot:  " << mdtest::dump(back.blocks);
}

// Each letter switches on one mark, so "bi" is bold and italic and "" is plain text. Letters
// outside b, i, u, s and c are ignored without an error.
Marks flags(const std::string& f) {
  Marks m;
  for (char c : f) {
    if (c == 'b') m.bold = true;
    if (c == 'i') m.italic = true;
    if (c == 'u') m.underline = true;
    if (c == 's') m.strike = true;
    if (c == 'c') m.code = true;
  }
  return m;
}

Marks link(std::string url, const std::string& f = "") {
  Marks m = flags(f);
  m.set_link(std::move(url));
  return m;
}

// The LaTeX source travels in the marks as an inline object, not in the text, so the run carrying
// these marks has to be OBJ.
Marks formula(const std::string& latex) {
  Marks m;
  m.set_object(docxml::to_inline(model::InlineKind{model::InlineKind::Math{latex}}));
  return m;
}

// Runs are pushed in the order given, including empty ones, which the Formulas test uses to put a
// formula first in its paragraph.
RichText rt(std::initializer_list<std::pair<std::string, Marks>> runs) {
  RichText t;
  for (const auto& [s, m] : runs) t.push(s, m);
  return t;
}

// The text of a formula's run: a single placeholder character that holds the place of the object
// stored in the marks.
const std::string OBJ = "\xEF\xBF\xBC";

Block text_block(BlockKind k, RichText t) { return Block(std::move(k), std::move(t)); }
Block para(RichText t) { return text_block(BlockKind::Paragraph{}, std::move(t)); }
Block para(const std::string& s) { return Block::paragraph(s); }
Block kids(Block b, std::vector<Block> c) { return Block::with_children(std::move(b), std::move(c)); }

// One long document instead of many small ones, so that each block is also tested against its
// neighbours. Inserting or moving a block changes which kinds meet and which list items follow
// each other.
model::Document corpus() {
  model::Document d;
  auto& b = d.blocks;
  // The heading text ends in "#", which Markdown would take for a closing sequence and drop if the
  // writer did not escape it.
  for (uint8_t level = 1; level <= 6; ++level) {
    BlockKind::Heading h;
    h.level = level;
    b.push_back(text_block(h, rt({{"Heading ", {}}, {"level", flags("i")}, {" C#", {}}})));
  }
  // Marked runs are kept apart by plain spaces, so no mark begins or ends on white space. The
  // backquote inside "co`de" forces a longer code delimiter than a single backquote.
  b.push_back(para(rt({{"plain ", {}},
                       {"bold", flags("b")},
                       {" ", {}},
                       {"italic", flags("i")},
                       {" ", {}},
                       {"both", flags("bi")},
                       {" ", {}},
                       {"under", flags("u")},
                       {" ", {}},
                       {"all three", flags("biu")},
                       {" ", {}},
                       {"struck", flags("s")},
                       {" ", {}},
                       {"co`de", flags("c")},
                       {" ", {}},
                       {"bold code", flags("bc")},
                       {" end", {}}})));
  // The first formula has spaces around it, while the second touches text on both sides and starts
  // with a digit, so this paragraph needs both written forms of a formula.
  b.push_back(para(rt({{"a link", link("https://example.com/a_b?q=1#c")},
                       {" and ", {}},
                       {"bold link", link("mailto:x@y.z", "b")},
                       {" and a formula ", {}},
                       {OBJ, formula("x^2+1")},
                       {" and glued", {}},
                       {OBJ, formula("2x")},
                       {"text", {}}})));
  // Everything here is literal text: the tag, the dollar pairs and the brackets must come back as
  // characters and not as formatting, a formula or a line break.
  b.push_back(para("Specials: * _ ` ~ [ ] < > \\ | # $ $5 $x$ <u>x</u> <br> & 100%"));
  // A newline inside a paragraph is written as <br> and has to return as a newline in the same
  // block, not as a second paragraph.
  b.push_back(para("line one\nline two"));
  b.push_back(para("http://not.a.link and www.not.a.link"));
  b.push_back(para("\xE4\xB8\xAD\xE6\x96\x87\xE6\xAE\xB5\xE8\x90\xBD\xE3\x80\x82"));
  // Each string starts like another block or looks like an image or table row, yet has to come
  // back as a paragraph with the same text.
  for (const char* s : {"# not heading", "- not item", "+ not item", "* not item", "1. not item", "2) nor",
                        "3\xE3\x80\x82 nor", "---", "***", "> not quote", "\xE3\x80\x8B not quote",
                        "[ ] not todo", "\xE3\x80\x90\xE3\x80\x91 not todo", "```not fence", "~~~ not fence",
                        "![not](image.png)", "a | b"})
    b.push_back(para(s));
  b.push_back(Block(BlockKind::Divider{}));
  // Three levels with a different list kind at each, so the indentation must be right for every
  // marker width on the way down.
  b.push_back(kids(text_block(BlockKind::Bulleted{}, RichText::plain("item")),
                   {text_block(BlockKind::Bulleted{}, RichText::plain("child")),
                    kids(text_block(BlockKind::Numbered{}, RichText::plain("grandchild")),
                         {text_block(BlockKind::Checkbox{true}, RichText::plain("deep"))})}));
  // Without an escape the item's own text would be read as a second marker and turn into a nested
  // list.
  b.push_back(text_block(BlockKind::Bulleted{}, RichText::plain("- dash")));
  b.push_back(text_block(BlockKind::Bulleted{}, rt({{"styled", flags("b")}})));
  // The explicit 7 must survive, and the next item, which has no number set, is written as 8 and
  // must come back with none set.
  BlockKind::Numbered seven;
  seven.seq = 7;
  b.push_back(text_block(seven, RichText::plain("seven")));
  b.push_back(text_block(BlockKind::Numbered{}, RichText::plain("eight")));
  b.push_back(text_block(BlockKind::Checkbox{false}, RichText::plain("open")));
  b.push_back(text_block(BlockKind::Checkbox{true}, RichText::plain("done")));
  // The code contains a line of three backquotes, so the fence has to be longer than that. The
  // indented line and the blank line check that the content is not trimmed or split.
  for (const char* lang : {"Plain Text", "JavaScript", "Python", "C++", "Go", "Rust", "Bash"}) {
    BlockKind::Code c;
    c.lang = lang;
    b.push_back(text_block(c, RichText::plain("let x = `a`;\n```\n  indented\n\nafter blank")));
  }
  b.push_back(kids(Block(BlockKind::Quote{}),
                   {para("quoted"), text_block(BlockKind::Bulleted{}, RichText::plain("in quote"))}));
  // Key and alignment take part in the comparison, so they hold the values the reader gives an
  // image. The path has a space and parentheses, which would end or break a plain link
  // destination.
  BlockKind::Image img;
  img.src_key = "src";
  img.src = "pics/a b(1).png";
  img.caption = "A *caption*";
  Block image(img);
  image.align = model::Align::Center;
  b.push_back(image);
  model::Table t;
  auto cell = [](RichText r) {
    model::TableCell c;
    c.blocks.push_back(Block(BlockKind::Paragraph{}, std::move(r)));
    return c;
  };
  // The "|" in these cells would start a new column unless escaped, and that applies inside code
  // as well as in formatted text.
  t.rows.push_back({cell(RichText::plain("h1")), cell(rt({{"h|2", flags("b")}}))});
  t.rows.push_back({cell(RichText::plain("a")), cell(rt({{"x|y", flags("c")}}))});
  // An empty cell still holds one paragraph with no text, which is the shape the reader must
  // rebuild.
  t.rows.push_back({cell(RichText::plain("")), cell(RichText::plain("z"))});
  // One header row and a width of 200 per column are what a table has after reading. Other values
  // would make the comparison fail even though the Markdown is right.
  t.header_rows = 1;
  t.widths = {200.0f, 200.0f};
  b.push_back(Block(BlockKind(t)));
  b.push_back(para("last"));
  // Placed last on purpose: the file then ends in a bare list marker with no text after it.
  b.push_back(text_block(BlockKind::Bulleted{}, RichText{}));
  return d;
}

TEST(RoundTrip, Corpus) { expect_round_trip(corpus()); }

// Link targets come back in their written, percent-encoded form.
TEST(RoundTrip, LinkTargetsAreEncoded) {
  // The target changes on the way (the space becomes %20 and ")" becomes %29), so the document
  // read back cannot equal the one written and its dump is compared instead.
  model::Document d;
  d.blocks = {para(rt({{"x", link("https://e.com/a b(c)")}}))};
  auto back = markdown::parse_file(markdown::write_file(d, ""), "");
  EXPECT_EQ(mdtest::dump(back.blocks), "P([L=https://e.com/a%20b(c%29]x)");
}

// A link over runs of different formatting is one link, and characters of
// its destination that mean something in Markdown read back as they were.
TEST(RoundTrip, LinkDestinationsAndSplitLinkText) {
  // The dump in read is expected twice: after reading md, and again after reading what the writer
  // made of it.
  struct Case {
    const char* md;
    const char* read;
  };
  for (const Case& c : {Case{"[`n`d](http://`)", "P([c,L=http://`]n|[L=http://`]d)"},
                        Case{"[**n**d](http://x`y)", "P([b,L=http://x`y]n|[L=http://x`y]d)"}}) {
    model::Document doc = markdown::parse_file(c.md, "");
    // Stops the test here if the first read is already different, since the later checks would
    // then say nothing about the writer.
    ASSERT_EQ(mdtest::dump(doc.blocks), c.read);
    std::string once = markdown::write_file(doc, "");
    EXPECT_EQ(mdtest::dump(markdown::parse_file(once, "").blocks), c.read) << once;
    EXPECT_EQ(markdown::write_file(markdown::parse_file(once, ""), ""), once);
  }
  // The same destination is used by two adjacent runs with different marks and again by a later
  // one. The `code` between them supplies backquotes that a stray backquote in a destination could
  // pair up with.
  for (const char* dest : {"http://x`y", "http://a`b`c", "http://x\\y", "http://x\\`y", "http://x>",
                           "http://x*y_z~w", "http://[x]"}) {
    model::Document d;
    d.blocks = {para(rt({{"a", link(dest, "b")}, {"b", link(dest)}, {" then `code` and ", {}},
                         {"c", link(dest, "i")}}))};
    expect_round_trip(d);
  }
  // White space other than a space is encoded, so it cannot end the link.
  model::Document tab;
  // The tab comes back as %09, so the target differs from the one set here and only the dump can
  // be compared.
  tab.blocks = {para(rt({{"t", link("http://x\ty")}, {" after", {}}}))};
  auto back = markdown::parse_file(markdown::write_file(tab, ""), "");
  EXPECT_EQ(mdtest::dump(back.blocks), "P([L=http://x%09y]t| after)");
}

// A caption ending in backslashes is written with them escaped; the
// image's closing bracket after them must still close it.
TEST(RoundTrip, ImageCaptionsEndingInBackslashes) {
  for (const char* caption : {"a\\", "a\\\\", "\\", "a\\]", "a\\`"}) {
    BlockKind::Image img;
    img.src_key = "src";
    img.src = "pics/a.png";
    img.caption = caption;
    Block image(img);
    image.align = model::Align::Center;
    model::Document d;
    d.blocks = {para("before"), image};
    expect_round_trip(d);
  }
}

// Each item kind is tried in two places: as the last block of the file after a paragraph, and as
// the only child of a quote, where the marker follows the "> " prefix.
TEST(RoundTrip, EmptyTrailingItems) {
  for (BlockKind k : {BlockKind(BlockKind::Bulleted{}), BlockKind(BlockKind::Numbered{}),
                      BlockKind(BlockKind::Checkbox{false})}) {
    model::Document d;
    d.blocks = {para("x"), Block(k)};
    expect_round_trip(d);
    model::Document q;
    q.blocks = {kids(Block(BlockKind::Quote{}), {Block(k)})};
    expect_round_trip(q);
  }
}

// Text that a file's start or a list item would otherwise swallow.
TEST(RoundTrip, EdgesOfFilesAndLists) {
  // The mark belongs to the paragraph's text here. If the reader dropped it as the start of the
  // file, the line would begin with ">" and become a quote.
  model::Document bom;
  bom.blocks = {para("\xEF\xBB\xBF> not a quote")};
  expect_round_trip(bom);
  // Unescaped, "- x" would become a second item of the list above it.
  model::Document after_item;
  after_item.blocks = {text_block(BlockKind::Bulleted{}, RichText::plain("item")), para("- x")};
  expect_round_trip(after_item);
  // A heading without text must stay a heading, and the paragraph after it must not be taken as
  // its text.
  model::Document empty_heading;
  BlockKind::Heading h;
  h.level = 3;
  empty_heading.blocks = {text_block(h, RichText{}), para("after")};
  expect_round_trip(empty_heading);
}

// Formulas in every context: spaced, glued to text, with backquotes or
// dollars in their source.
TEST(RoundTrip, Formulas) {
  // Every source is tried at the start of a paragraph, after a space and glued to a word, always
  // followed by "!", which gives 21 documents.
  for (const char* latex : {"x", "2x", "a`", "`a", " a ", "a$b", "x^{2}"}) {
    for (const char* before : {"", "see ", "glued"}) {
      model::Document d;
      d.blocks = {para(rt({{before, {}}, {OBJ, formula(latex)}, {"!", {}}}))};
      expect_round_trip(d);
    }
  }
}

// Random paragraphs built from characters the formats treat specially.
TEST(RoundTrip, RandomInlineText) {
  // A fixed seed, with plain modulo in place of the library's distributions, makes each run go
  // through the same paragraphs, so a failure can be repeated.
  std::mt19937 rng(777);
  const std::vector<std::string> atoms = {"a", "b", "word", " ", "*", "_", "`", "~", "[", "]", "(", ")", "<",
                                          ">", "\\", "$", "#", "|", "!", "-", "+", "1.", "h", "http://x.io",
                                          "www.y.io", "\xE4\xB8\xAD", "<u>", "</u>", "<br>", "9"};
  // Three of the ten entries are empty, so about a third of the runs are plain.
  const std::vector<std::string> fl = {"", "", "", "b", "i", "bi", "u", "s", "c", "bu"};
  int failures = 0;
  // Stops after five failures, because one broken rule can fail thousands of paragraphs and bury
  // the log.
  for (int n = 0; n < 20000 && failures < 5; ++n) {
    RichText t;
    int runs = 1 + static_cast<int>(rng() % 4);
    for (int r = 0; r < runs; ++r) {
      std::string s;
      int len = 1 + static_cast<int>(rng() % 5);
      for (int k = 0; k < len; ++k) s += atoms[rng() % atoms.size()];
      Marks m = flags(fl[rng() % fl.size()]);
      // About one run in eight becomes a formula, and the text and marks already drawn for it are
      // discarded. The modulus must stay equal to the number of entries in latex.
      if (rng() % 8 == 0) {
        static const char* latex[] = {"x0", "x1", "a*b", "`q", "[z]", "a_b", "1$", "x`y", "~s~"};
        t.push(OBJ, formula(latex[rng() % 9]));
        continue;
      }
      // The run index is part of the address, so two neighbouring links never share a target and
      // cannot merge into one.
      if (rng() % 10 == 0) m.set_link("https://l.io/" + std::to_string(r));
      // Formatting on white space at the edges of a run cannot be carried.
      if (m != Marks{}) {
        // A bold " a " is pushed as a plain space, a bold "a" and a plain space. A marked run of
        // spaces alone is dropped. Looking for ' ' is enough because no atom contains other white
        // space.
        std::size_t a = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
        if (a == std::string::npos) continue;
        t.push(s.substr(0, a), {});
        t.push(s.substr(a, e - a + 1), m);
        t.push(s.substr(e + 1), {});
      } else {
        t.push(s, m);
      }
    }
    // Trailing white space of a paragraph is not kept by the reader.
    if (t.empty() || t.text.back() == ' ') continue;
    model::Document d;
    d.blocks = {para(t)};
    // Compares here instead of calling expect_round_trip, so that failures can be counted for the
    // loop's limit.
    std::string md1 = markdown::write_file(d, "");
    model::Document back = markdown::parse_file(md1, "");
    copy_ids(d.blocks, back.blocks);
    if (!(back.blocks == d.blocks)) {
      ++failures;
      ADD_FAILURE() << "written: " << md1 << "want: " << mdtest::dump(d.blocks)
                    << "\ngot:  " << mdtest::dump(back.blocks);
    }
  }
}


// Random documents of nested lists, quotes, headings, code and tables.
class RandomDoc {
 public:
  explicit RandomDoc(unsigned seed) : rng_(seed) {}

  // One to eight top-level blocks, drawn at depth 0 and outside any quote, the only place where
  // block() may choose quotes and tables.
  model::Document make() {
    model::Document d;
    int n = 1 + pick(8);
    for (int i = 0; i < n; ++i) d.blocks.push_back(block(0, false));
    return d;
  }

 private:
  std::mt19937 rng_;
  // Returns 0 to n - 1. n must be positive, since a modulo by zero is undefined.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  // Draws up to two runs when empty text is allowed, otherwise one to three. Runs made only of
  // spaces are skipped, so even the second case can end up empty and then falls back to "x".
  RichText text(bool allow_empty) {
    static const std::vector<std::string> atoms = {"a", "word", " ", "*", "_", "`", "~", "[", "]", "#", "-",
                                                   "1.", ">", "$", "|", "\\", "\xE4\xB8\xAD", "<br>", "!"};
    static const std::vector<std::string> fl = {"", "", "b", "i", "u", "s", "c"};
    RichText t;
    int runs = allow_empty ? pick(3) : 1 + pick(3);
    for (int r = 0; r < runs; ++r) {
      std::string s;
      for (int k = 0, len = 1 + pick(4); k < len; ++k) s += atoms[static_cast<std::size_t>(pick(static_cast<int>(atoms.size())))];
      std::size_t a = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
      if (a == std::string::npos) continue;
      // Trimming each run and joining runs with a plain space keeps marks off edge white space and
      // keeps the text from ending in a space, neither of which survives a round trip.
      s = s.substr(a, e - a + 1);
      if (!t.empty()) t.push(" ", {});
      t.push(s, flags(fl[static_cast<std::size_t>(pick(static_cast<int>(fl.size())))]));
    }
    // Empty paragraphs are not written and empty headings read back as text.
    if (t.empty() && !allow_empty) t.push("x", {});
    return t;
  }

  // Two times out of three there are no children. The depth limit is what guarantees that the
  // recursion through block() ends: a block at depth 3 gets none.
  std::vector<Block> children(int depth, bool in_quote) {
    std::vector<Block> out;
    if (depth >= 3 || pick(3) != 0) return out;
    for (int i = 0, n = 1 + pick(3); i < n; ++i) out.push_back(block(depth + 1, in_quote));
    return out;
  }

  Block block(int depth, bool in_quote) {
    // Cases 8 and 9, quotes and tables, are only in range at the top level, so they are never
    // nested in lists or in another quote. Paragraphs hold two cases and are drawn twice as often
    // as the others.
    switch (pick(in_quote || depth > 0 ? 8 : 10)) {
      case 0:
      case 1: return para(text(false));
      case 2: {
        BlockKind::Heading h;
        h.level = static_cast<uint8_t>(1 + pick(6));
        return text_block(h, text(true));
      }
      case 3: return kids(text_block(BlockKind::Bulleted{}, text(true)), children(depth, in_quote));
      case 4: {
        BlockKind::Numbered num;
        // Explicit numbers run from 2 to 51. An explicit 1 is left out because a first item
        // without a number is also written as "1.", so the two could not be told apart.
        if (pick(3) == 0) num.seq = static_cast<uint32_t>(2 + pick(50));
        return kids(text_block(num, text(true)), children(depth, in_quote));
      }
      case 5: return kids(text_block(BlockKind::Checkbox{pick(2) == 0}, text(true)), children(depth, in_quote));
      case 6: {
        BlockKind::Code c;
        static const char* langs[] = {"Plain Text", "Python", "JavaScript", "C"};
        c.lang = langs[pick(4)];
        // The fence-like lines make the writer pick a fence that none of them can close, and the
        // last two must stay code instead of becoming a list or heading. The pick(8) below relies
        // on there being eight entries.
        static const std::vector<std::string> lines = {"x = 1", "  indented", "", "```", "~~~", "````", "- a", "# h"};
        std::string code;
        // Zero lines is a valid draw and gives an empty code block.
        for (int i = 0, n = pick(4); i < n; ++i) code += (i ? "\n" : "") + lines[static_cast<std::size_t>(pick(8))];
        return text_block(c, RichText::plain(code));
      }
      case 7: return Block(BlockKind::Divider{});
      case 8: {
        std::vector<Block> inner;
        for (int i = 0, n = 1 + pick(3); i < n; ++i) inner.push_back(block(depth + 1, true));
        return kids(Block(BlockKind::Quote{}), std::move(inner));
      }
      default: {
        model::Table t;
        // Every row gets the same number of cells, because the writer pads short rows and a ragged
        // table would come back with more cells than it had.
        int cols = 1 + pick(3), rows = 1 + pick(3);
        for (int r = 0; r < rows; ++r) {
          std::vector<model::TableCell> row;
          for (int c = 0; c < cols; ++c) {
            model::TableCell cell;
            cell.blocks.push_back(para(text(true)));
            row.push_back(std::move(cell));
          }
          t.rows.push_back(std::move(row));
        }
        t.header_rows = 1;
        t.widths.assign(static_cast<std::size_t>(cols), 200.0f);
        return Block(BlockKind(t));
      }
    }
  }
};

TEST(RoundTrip, RandomDocuments) {
  int failures = 0;
  // The message names the seed, and RandomDoc(seed).make() rebuilds the failing document. The loop
  // ends after three failures to keep the output readable.
  for (unsigned seed = 1; seed <= 1500 && failures < 3; ++seed) {
    model::Document d = RandomDoc(seed).make();
    std::string md1 = markdown::write_file(d, "");
    model::Document back = markdown::parse_file(md1, "");
    copy_ids(d.blocks, back.blocks);
    std::string md2 = markdown::write_file(back, "");
    if (!(back.blocks == d.blocks) || md1 != md2) {
      ++failures;
      ADD_FAILURE() << "seed " << seed << " written:\n"
                    << md1 << "\nwant: " << mdtest::dump(d.blocks) << "\ngot:  " << mdtest::dump(back.blocks);
    }
  }
}

}  // namespace
