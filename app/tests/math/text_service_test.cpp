// The rich-text element's formula objects typeset by this module: a formula is measured from
// its layout, a rejected one shows the invalid-formula label, numbers run on.
#include "base/localize.h"
#include "math/text_service.h"
#include "math_test_util.h"

using namespace math_test;

namespace {

TEST(MathTextService, FormulaObjectsOfTheRichTextElement) {
  editor::text::ScopedServices services({text_service(), editor::text::object_services().files,
                                         editor::text::object_services().buttons,
                                         editor::text::object_services().titles});
  gui::TextSystem& ts = text_system();

  auto ok = editor::text::eq_geom(1, "\\frac{a}{b}", gui::black(), 0, 600, ts);
  EXPECT_FALSE(ok.placeholder);
  const auto* g = std::get_if<editor::text::GeomMath>(&ok.kind);
  ASSERT_TRUE(g && g->math);
  auto direct = layout("\\frac{a}{b}", false, gui::black(), 18, 0, ts);
  EXPECT_FLOAT_EQ(g->math->width(), direct->w);
  EXPECT_FLOAT_EQ(g->math->height(), direct->h);
  EXPECT_FLOAT_EQ(g->math->depth(), direct->d);

  const bool english = settings::ENGLISH.exchange(false);
  for (const char* bad : {"\\frac{1}", "\\notacommand"}) {
    auto e = editor::text::eq_geom(2, bad, gui::black(), 0, 600, ts);
    EXPECT_TRUE(e.placeholder) << bad;
    const auto* label = std::get_if<editor::text::GeomLabel>(&e.kind);
    ASSERT_TRUE(label) << bad;
    EXPECT_EQ(label->label.text, "无效公式");
  }
  settings::ENGLISH.store(english);

  // A numbered display formula carries its tag, numbered from the start it was given.
  auto numbered = editor::text::eq_geom(3, "\\begin{equation}x\\end{equation}", gui::black(), 4, 600, ts);
  EXPECT_TRUE(numbered.block);
  const auto* n = std::get_if<editor::text::GeomMath>(&numbered.kind);
  ASSERT_TRUE(n && n->tag);
  auto tag = n->math->tag();
  ASSERT_TRUE(tag);
  auto direct_tag = layout("\\begin{equation}x\\end{equation}", true, gui::black(), 18, 4, ts)->tag;
  EXPECT_EQ(items_of<Item::Line>(direct_tag->items).at(0).line.text, "(5)");
  EXPECT_FLOAT_EQ(tag->width(), direct_tag->w);
}

}  // namespace
