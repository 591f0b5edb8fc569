// Gallery page 2, rendered headless and probed: colour emoji, the CJK fallback, no missing
// glyphs anywhere on the page, and the KaTeX face registered from memory.
#include <gtest/gtest.h>

#include <QImage>
#include <QGlyphRun>
#include <QRawFont>

// The page and the registry are compiled into this program so the page can be probed.
#include "../../examples/gallery/page2.cpp"
#include "../../examples/gallery/registry.cpp"
#include "testing/test_platform.h"

namespace gui {
namespace {

struct Page2 : ::testing::Test {
  testing::TestApp t;
  std::optional<testing::TestWindow> w;
  QImage img;
  void SetUp() override {
    const gallery::Page* p = gallery::find_page(2);
    ASSERT_NE(p, nullptr);
    p->setup(t.app());
    w.emplace(t.open_window<gallery::PageView>(
        p->size, [](Window&, App& app) { return app.insert_entity(gallery::PageView{2}); }));
    w->draw();
    img = w->image(1).convertToFormat(QImage::Format_ARGB32);
  }
  // Pixels inside the element's bounds that satisfy pred.
  template <class F>
  int count(const char* id, F pred) {
    auto b = w->bounds(id);
    EXPECT_TRUE(b) << id;
    if (!b) return 0;
    int n = 0;
    for (int y = int(b->top()); y < int(b->bottom()); ++y)
      for (int x = int(b->left()); x < int(b->right()); ++x) n += pred(img.pixelColor(x, y)) ? 1 : 0;
    return n;
  }
};

bool coloured(const QColor& c) {
  return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80;
}
bool dark(const QColor& c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; }

TEST_F(Page2, ColourEmojiAndCjkFallbackShowRealGlyphs) {
  EXPECT_GT(count("emoji", coloured), 1000);
  EXPECT_GT(count("cjk", dark), 400);
  EXPECT_EQ(count("cjk", coloured), 0);
  // The emoji row is four clusters, each one colour bitmap.
  auto eb = *w->bounds("emoji");
  int images = 0;
  for (const auto& item : w->window().scene().items)
    if (auto* im = std::get_if<ImagePrim>(&item.prim))
      if (eb.intersects(im->bounds)) ++images;
  EXPECT_EQ(images, 4);
}

TEST_F(Page2, NoMissingGlyphBoxesAndKatexComesFromMemory) {
  int runs = 0;
  bool katex = false, katex_math = false;
  for (const auto& item : w->window().scene().items) {
    auto* g = std::get_if<GlyphRunPrim>(&item.prim);
    if (!g) continue;
    ++runs;
    for (quint32 id : g->run->glyphIndexes()) EXPECT_NE(id, 0u) << "missing glyph in \"" << g->text << "\"";
    QString fam = g->run->rawFont().familyName();
    if (g->text.starts_with("(a")) katex = fam == "KaTeX_Main";
    // KaTeX_Math holds only the italic letters: "(" and "=" fall back to the system face.
    if (g->text.starts_with("f") && fam == "KaTeX_Math") katex_math = true;
  }
  EXPECT_GT(runs, 40);
  EXPECT_TRUE(katex);
  EXPECT_TRUE(katex_math);
}

TEST_F(Page2, EllipsisAndClampRows) {
  std::vector<std::string> texts;
  for (const auto& item : w->window().scene().items)
    if (auto* g = std::get_if<GlyphRunPrim>(&item.prim)) texts.push_back(g->text);
  auto ends_with_ellipsis = [&](const std::string& prefix) {
    for (const auto& t : texts)
      if (t.starts_with(prefix)) return t.ends_with("\xE2\x80\xA6");
    return false;
  };
  EXPECT_TRUE(ends_with_ellipsis("A caption far"));
  auto clamp = *w->bounds("clamp");
  EXPECT_FLOAT_EQ(clamp.size.h, 2 * 15 * 1.3f + 16 + 2);  // two rows, padding and border
}

}  // namespace
}  // namespace gui
