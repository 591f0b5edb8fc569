/*
 * Checks that writing a document and reading it back loses nothing. A hand-built document and
 * files from disk go through serialize, parse and serialize again, and the two written texts must
 * match byte for byte. The hand-built document is also compared value by value after its block ids
 * are zeroed, because a parsed document gets ids of its own. Files only have to settle after their
 * first rewrite, except the one fixture that is already in written form. Reminder text depends on
 * the local time offset, so the test with reminders pins that offset first and clears it at the
 * end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "docxml/docxml.h"
#include "docxml/docxml_test_util.h"
#include "model/time.h"

namespace docxml {
namespace {

using namespace testutil;
using model::Block;

// An inline object lives in the marks of a run, not in its text. Callers push the placeholder
// character with these marks, and the remaining marks stay at their defaults.
model::Marks marks_with(model::Inline obj) {
  model::Marks m;
  m.set_object(std::move(obj));
  return m;
}

// A document holding every block kind and every inline object, with values
// the text carries exactly.
model::Document every_kind() {
  // Placeholder text for inline objects. One such character with object marks stands for one
  // object, so pushing it twice means the object appears twice.
  const std::string obj(model::OBJECT_CHAR);
  model::Document doc;
  doc.icon = "📄";
  // The writer rounds these numbers to three decimals, so values here must be exact within that. A
  // third would come back as 0.333 and fail the value comparison, while 0.25 and -0.5 survive.
  doc.cover = model::Cover{"covers/a b.png", 0.25f, -0.5f};
  model::Marks bold;
  bold.bold = true;
  doc.title.push("Title ", {});
  doc.title.push("bold", bold);
  doc.title.push(obj, marks_with(to_inline(model::InlineKind::Math{"x^2 < y"})));

  // Paragraph with every mark, a line break and every inline object.
  model::Marks all;
  all.bold = all.italic = all.underline = all.strike = all.code = true;
  all.set_link("http://x/?a=1&b=\"2\"");
  all.set_color("red");
  all.set_bg("light-yellow");
  model::Marks linked;
  linked.set_link("http://y");
  model::Marks colored;
  colored.set_color("blue");
  model::RichText rich;
  // Covers characters that need escaping, quotes that stay as they are in text, and a trailing tab
  // that must not be trimmed.
  rich.push("plain <&> 'q' \"d\"\t", {});
  rich.push("all", all);
  // The newline is written as a br element inside the link and has to come back as a newline in
  // the same run.
  rich.push(" link\nnext", linked);
  // A run of one space between two marked runs. A reader that dropped blank text between elements
  // would lose it.
  rich.push(" ", {});
  rich.push("blue", colored);
  model::InlineButton button = model::InlineButton::make(model::ButtonAction::OpenLink);
  // The source is set because the markup of an OpenLink button carries it. For an action whose
  // markup leaves it out, to_inline would already have discarded the value.
  button.src = "http://go";
  const model::InlineKind objects[] = {
      model::InlineKind::Math{"\\frac{1}{2}\nline"},
      model::FileBlock{"path", "files/r.pdf", "r.pdf", model::FileView::Card},
      button,
      model::InlineReminder{1704157500000, 1704157440000, true, false},
      model::InlineDocLink{"doc-1", "Other & more"},
      model::InlineKind::Raw{"mention"},
  };
  for (const auto& k : objects) {
    rich.push(obj, marks_with(to_inline(k)));
    rich.push(" ", {});
  }
  // Two placeholders under one set of marks are written as two latex elements, and reading must
  // give back an equal paragraph.
  rich.push(obj + obj, marks_with(to_inline(model::InlineKind::Math{"twice"})));
  Block p(model::kind::Paragraph{}, rich);
  p.align = model::Align::Center;
  p.set_bg("gray");
  p.folded = true;
  p.children.push_back(para("child"));
  doc.blocks.push_back(p);

  Block h(model::kind::Heading{2, true}, plain("Heading"));
  h.align = model::Align::Right;
  doc.blocks.push_back(h);

  Block b1(model::kind::Bulleted{}, plain("one"));
  Block b2(model::kind::Bulleted{});
  // The item has no text of its own and starts with a paragraph child. The writer puts an empty
  // paragraph first in such an item, so the child is not mistaken for the item's text.
  b2.children = {para("first child"), Block(model::kind::Numbered{3}, plain("nested"))};
  Block n1(model::kind::Numbered{}, plain("numbered"));
  n1.set_bg("red");
  // Order matters: the two bulleted items share one list element, and the numbered one then has to
  // open another.
  doc.blocks.insert(doc.blocks.end(), {b1, b2, n1});

  Block todo(model::kind::Checkbox{true}, plain("done"));
  todo.children.push_back(Block(model::kind::Checkbox{false}, plain("open")));
  doc.blocks.push_back(todo);

  model::kind::Code code;
  code.lang = "JavaScript";
  // An empty caption is written for code and is different from no caption, so it must come back as
  // present.
  code.caption = "";
  code.wrap = true;
  // The tab, the less-than sign and the final carriage return with newline all belong to the code
  // text and must survive unchanged.
  doc.blocks.push_back(Block(code, plain("let a = 1 < 2;\n\tconsole.log(a)\r\n")));

  Block quote(model::kind::Quote{});
  quote.set_bg("light-gray");
  // Content goes into children because the writer ignores a quote's own text, which would
  // therefore be lost on the way back.
  quote.children = {para("quoted"), Block(model::kind::Divider{})};
  doc.blocks.push_back(quote);

  model::kind::Callout callout{"💡", "light-blue", "blue", "red"};
  Block cb(callout);
  cb.children.push_back(para("note"));
  doc.blocks.push_back(cb);

  doc.blocks.push_back(Block(model::kind::Divider{}));

  model::kind::Image img{"path", "assets/i.png", 320.0f, 200.5f, "cap", std::array<float, 4>{0.1f, 0.2f, 0.9f, 1.0f}};
  Block ib(img);
  ib.align = model::Align::Right;
  doc.blocks.push_back(ib);
  // Same kind with every optional field absent, to show that absence survives as well. The first
  // string is the attribute name under which the source is written.
  model::kind::Image bare{"href", "http://img", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  Block ib2(bare);
  ib2.align = model::Align::Center;
  doc.blocks.push_back(ib2);

  model::Table inner = table_of({{"in"}});
  inner.repair();
  model::Table t = table_of({{"h1", "h2", "h3"}, {"a", "b", "c"}, {"d", "e", "f"}});
  t.widths = {100, 120.5f, 80};
  t.header_rows = 1;
  t.header_col = true;
  // The range is first row, first column, last row, last column. Cells b and e therefore become
  // one cell two rows high, and the indexes used below still address column 2.
  t.merge(model::CellRange{1, 1, 2, 1});
  t.rows[1][2].bg = "red";
  t.rows[1][2].valign = "middle";
  // Cells are written on a single line, so the newlines in this code and in the formula below must
  // be carried as character references. The nested table also goes through that compact form.
  t.rows[2][2].blocks = {Block(model::kind::Code{}, plain("x\ny")), Block(inner),
                         Block(model::kind::Paragraph{}, [&] {
                           model::RichText f;
                           f.push(obj, marks_with(to_inline(model::InlineKind::Math{"a\nb"})));
                           return f;
                         }())};
  t.repair();
  doc.blocks.push_back(Block(t));

  Block grid(model::kind::Grid{});
  for (float r : {0.5f, 0.25f}) {
    Block col(model::kind::Column{r});
    col.children.push_back(para("column"));
    grid.children.push_back(col);
  }
  doc.blocks.push_back(grid);
  doc.blocks.push_back(Block(model::kind::SubPageList{}));

  model::Countdown cd;
  cd.duration = 60.5;
  cd.start_time = 1700000000000;
  cd.notify = false;
  cd.color = "#4e83fd";
  cd.timing = model::CountdownTiming::Date;
  cd.hours = 1;
  cd.date = "2024-01-02";
  cd.time = "10:00";
  doc.blocks.push_back(Block(cd));
  // A countdown with only default values, next to one with date timing and its parts filled in.
  doc.blocks.push_back(Block(model::Countdown{}));

  Block f1(model::FileBlock{"token", "tok", "f.docx", model::FileView::Preview});
  f1.align = model::Align::Center;
  doc.blocks.push_back(f1);
  doc.blocks.push_back(Block(model::FileBlock{"path", "files/a.zip", "a.zip", model::FileView::Card}));
  // Raw markup is written verbatim only if it is well formed; otherwise it comes out as escaped
  // text. This one has an attribute, a nested element and a newline to keep.
  doc.blocks.push_back(Block(model::kind::Raw{"mystery", "<mystery a=\"1\">raw <b>block</b>\n</mystery>"}));
  return doc;
}

// Makes equality of blocks depend on content only. Call it on copies once the ids themselves have
// been checked, since it overwrites them.
void strip_ids(model::Document& doc) {
  doc.for_each_block_mut([](Block& b) { b.id = 0; });
}

TEST(RoundTrip, EveryKindIsByteIdenticalWithFreshIdentities) {
  // A reminder's markup includes its date and time as local text. Without a fixed offset that text
  // would depend on the machine's time zone.
  timeutil::set_fixed_offset(8 * 3600);
  model::Document doc = every_kind();
  std::string first = serialize(doc);
  auto back = parse(first);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(serialize(*back), first);

  std::set<model::BlockId> before, after;
  doc.for_each_block([&](const Block& b) { before.insert(b.id); });
  back->for_each_block([&](const Block& b) { after.insert(b.id); });
  EXPECT_EQ(before.size(), after.size());
  // Equal set sizes show that as many distinct ids came back, and this loop shows that none of
  // them is reused from the source document while both are alive.
  for (model::BlockId id : after) EXPECT_EQ(before.count(id), 0u);

  // The values come back too.
  model::Document a = doc, b = *back;
  strip_ids(a);
  strip_ids(b);
  // Must stop the test on a mismatch, because the loop below indexes both lists with one counter.
  ASSERT_EQ(a.blocks.size(), b.blocks.size());
  for (std::size_t i = 0; i < a.blocks.size(); ++i) EXPECT_TRUE(a.blocks[i] == b.blocks[i]) << "block " << i;
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.icon, b.icon);
  EXPECT_EQ(a.cover, b.cover);
  timeutil::set_offset({});
}

std::string read_file(const std::filesystem::path& p) {
  // Binary mode keeps line endings as stored, which a byte comparison needs. A file that cannot be
  // opened gives an empty string.
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Whatever reads writes a text that reads again and writes back the same.
void expect_stable(const std::string& text, const std::string& what) {
  auto doc = parse(text);
  // Text the parser rejects counts as passed, since some inputs are malformed. For the rest, the
  // first output may differ from the input, and only the second pass must repeat the first.
  if (!doc) return;
  std::string first = serialize(*doc);
  auto again = parse(first);
  ASSERT_TRUE(again.ok()) << what << ": " << again.error() << "\n" << first;
  EXPECT_EQ(serialize(*again), first) << what;
}

TEST(RoundTrip, FixturesAndFuzzFindings) {
  namespace fs = std::filesystem;
  std::vector<fs::path> dirs = {fs::path(VELTO_TEST_DATA) / "docxml",
                                fs::path(VELTO_SOURCE_DIR) / "fuzz/findings/docxml_document",
                                fs::path(VELTO_SOURCE_DIR) / "fuzz/findings/docxml_markup",
                                fs::path(VELTO_SOURCE_DIR) / "fuzz/seeds/docxml_document"};
  std::size_t count = 0;
  for (const fs::path& dir : dirs) {
    // A directory that is absent is skipped, so the test can run without every collection.
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::string text = read_file(entry.path());
      expect_stable(text, entry.path().string());
      // The markup reader and the summary take the same bytes.
      raw_summary(text);
      ++count;
    }
  }
  // Keeps the test from passing when the paths are wrong and nothing was read. At least four files
  // must have been found.
  EXPECT_GT(count, 3u);
}

TEST(RoundTrip, FixtureReadsAsExpected) {
  std::string text = read_file(std::filesystem::path(VELTO_TEST_DATA) / "docxml" / "all_kinds.xml");
  auto doc = parse(text);
  ASSERT_TRUE(doc.ok()) << doc.error();
  std::vector<model::BlockKind::Tag> tags;
  for (const Block& b : doc->blocks) tags.push_back(b.kind.tag());
  using T = model::BlockKind::Tag;
  // Only top-level blocks are listed. Bulleted appears twice because each list item is a block of
  // its own, though the items share one list element in the text.
  EXPECT_EQ(tags, (std::vector<T>{T::Paragraph, T::Heading, T::Bulleted, T::Bulleted, T::Checkbox, T::Code,
                                  T::Quote, T::Callout, T::Divider, T::Image, T::Table, T::Grid, T::SubPageList,
                                  T::Countdown, T::File, T::Raw}));
  // Written again it equals the text, which is already in written form.
  EXPECT_EQ(serialize(*doc), text);
}

}  // namespace
}  // namespace docxml
