// Equation numbers through a document, and the count of one formula.
#include "math/numbers.h"
#include "math_test_util.h"

using namespace math_test;

namespace {

const std::string kObject = "\xEF\xBF\xBC";
const char* kOne = "\\begin{equation}a=b\\end{equation}";
const char* kTwo = "\\begin{align}a&=b\\\\c&=d\\end{align}";

model::Marks formula(const std::string& latex) {
  model::Marks m;
  model::Inline obj;
  obj.kind = model::InlineKind::Math{latex};
  obj.xml = "<math>" + latex + "</math>";
  m.set_object(obj);
  return m;
}

model::Marks mention() {
  model::Marks m;
  model::Inline obj;
  obj.kind = model::InlineKind::DocLink{"d1", "Doc"};
  obj.xml = "<mention/>";
  m.set_object(obj);
  return m;
}

// A paragraph of text pieces and formulas (each formula one object character).
model::Block para(std::vector<std::pair<std::string, std::optional<model::Marks>>> pieces) {
  model::Block b(model::BlockKind::Paragraph{});
  for (auto& [text, marks] : pieces) b.text.push(marks ? kObject : text, marks.value_or(model::Marks{}));
  return b;
}

TEST(MathNumbers, CountPerFormula) {
  struct Case {
    const char* text;
    uint32_t want;
  };
  const Case cases[] = {
      {kOne, 1},
      {kTwo, 2},
      {"\\begin{gather}a\\\\b\\\\c\\end{gather}", 3},
      {"\\begin{align*}a&=b\\end{align*}", 0},
      {"x \\tag{1}", 0},
      {"\\begin{equation}\\frac{1}\\end{equation}", 0},
      {"\\begin{pmatrix}a\\end{pmatrix}", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers_in(c.text), c.want) << c.text;
}

TEST(MathNumbers, RunThroughTheDocument) {
  model::Document doc;
  doc.blocks.push_back(para({{"before ", {}}, {"", formula(kOne)}}));  // (1)
  doc.blocks.push_back(para({{"plain text", {}}}));
  doc.blocks.push_back(para({{"", mention()}}));                      // an object, no formula
  doc.blocks.push_back(para({{"", formula(kTwo)}, {"", formula(kOne)}}));  // (2) (3), then (4)
  doc.blocks.push_back(para({{"", formula("x\\tag{9}")}}));          // a tag only: no number
  // A table after them: its cells count after the blocks before it, before the ones after it.
  model::Table table;
  table.widths = {100, 100};
  table.rows.resize(1);
  model::TableCell left, right;
  left.blocks.push_back(para({{"", formula(kOne)}}));
  right.blocks.push_back(para({{"", formula(kOne)}, {"", formula(kOne)}}));  // one run of two objects
  table.rows[0] = {std::move(left), std::move(right)};
  doc.blocks.emplace_back(model::BlockKind(std::move(table)));
  doc.blocks.push_back(para({{"", formula(kOne)}}));

  auto map = editor::render::equation_numbers(doc);
  const auto& b = doc.blocks;
  const auto& rows = b[5].kind.get_if<model::Table>()->rows;
  EXPECT_EQ(map.at(b[0].id), 0u);
  EXPECT_FALSE(map.count(b[1].id));
  EXPECT_EQ(map.at(b[2].id), 1u);
  EXPECT_EQ(map.at(b[3].id), 1u);
  EXPECT_EQ(map.at(b[4].id), 4u);
  EXPECT_FALSE(map.count(b[5].id));
  EXPECT_EQ(map.at(rows[0][0].blocks[0].id), 4u);
  EXPECT_EQ(map.at(rows[0][1].blocks[0].id), 5u);
  EXPECT_EQ(map.at(b[6].id), 7u);
  EXPECT_EQ(map.size(), 7u);

  // Before any numbered formula a mention gets no entry.
  model::Document early;
  early.blocks.push_back(para({{"", mention()}}));
  early.blocks.push_back(para({{"", formula(kOne)}}));
  auto m2 = editor::render::equation_numbers(early);
  EXPECT_FALSE(m2.count(early.blocks[0].id));
  EXPECT_EQ(m2.at(early.blocks[1].id), 0u);
}

TEST(MathNumbers, ShownFromTheStart) {
  // The first paragraph starts at 0 and shows (1); the third starts at 1 and shows (2).
  for (uint32_t start : {0u, 1u}) {
    auto m = layout(kOne, true, gui::rgb(0), 18, start, text_system());
    ASSERT_TRUE(m && m->tag);
    auto lines = items_of<Item::Line>(m->tag->items);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line.text, "(" + std::to_string(start + 1) + ")");
  }
}

}  // namespace
