// Painting a formula into a window, and the colours of the markup.
#include <QImage>

#include "gui.h"
#include "math_test_util.h"
#include "testing/test_platform.h"

using namespace math_test;
using gui::testing::TestApp;

namespace {

// The embedded assets plus the generated formula images, as the program serves them.
class Assets final : public gui::AssetSource {
 public:
  // Only paths under SVG_PREFIX are answered, by the same lookup the layout tests use. For any
  // other path the caller gets nullopt.
  std::optional<std::string> load(const std::string& path) override {
    if (path.starts_with(SVG_PREFIX)) return svg_asset(path);
    return std::nullopt;
  }
  std::vector<std::string> list(const std::string&) override { return {}; }
};

// Fills the window with a canvas that hands its paint step to the test's callback. The callback is
// copied on each render, so the view can be rendered again and the canvas does not depend on the
// view's own copy.
struct View {
  std::function<void(gui::Window&, gui::App&)> paint;
  gui::AnyElement render(gui::Window&, gui::EntityCx<View>&) {
    auto p = paint;
    return gui::AnyElement(gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                                       [p](gui::Bounds, gui::Window& w, gui::App& a) { p(w, a); })
                               .size_full());
  }
};

// Starts a new app for each picture. Images and fonts are registered before the window opens,
// since its first frame already needs them. The fonts go into this app's text system, not the one
// shared by the layout tests.
QImage painted(std::function<void(gui::Window&, gui::App&)> paint) {
  TestApp t;
  t.app().set_asset_source(std::make_shared<Assets>());
  EXPECT_TRUE(gui::text_system(t.app()).add_fonts(load_fonts()).ok());
  auto w = t.open_window<View>({120, 80}, [paint](gui::Window&, gui::App& app) { return app.insert_entity(View{paint}); });
  return w.image();
}

// White has red 255 and does not count, nor does a fully transparent pixel. The limit of 250 lets
// faint antialiased traces count. Red alone is enough because these tests paint black on white.
bool inked(const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)) > 0 && qRed(img.pixel(x, y)) < 250; }

TEST(MathPaint, BodyOnlyAtItsOriginThinQuadsToo) {
  auto tag = std::make_shared<Math>();
  tag->items.push_back(Item{Item::Quad{gui::black(), 0, -10, 10, 10}});
  Math m;
  // Positions are relative to the origin on the baseline, with y growing downwards. Painted at
  // (10, 20), this quad covers x 10 to 30 and y 10 to 20, so (15, 15) is inside and (5, 15) is
  // not. The thin quad below lands at x 40 to 60 on row 20.
  m.items.push_back(Item{Item::Quad{gui::black(), 0, -10, 20, 10}});
  m.items.push_back(Item{Item::Quad{gui::black(), 30, 0, 20, 0.04f}});
  m.items.push_back(Item{Item::Svg{"math-svg/none.svg", gui::black(), 60, -10, 10, 10}});  // not loadable
  m.tag = tag;
  QImage img = painted([&](gui::Window& w, gui::App& a) {
    w.fill(gui::Bounds{0, 0, 120, 80}, gui::white());
    m.paint(w, a, 10, 20);
  });
  EXPECT_TRUE(inked(img, 15, 15));    // the first quad, moved by the origin
  EXPECT_FALSE(inked(img, 5, 15));
  EXPECT_TRUE(inked(img, 45, 20));    // 0.04 px tall still leaves a trace
  EXPECT_FALSE(inked(img, 15, 35));   // the tag is the caller's to paint
}

TEST(MathPaint, AFormulaWithTextRulesAndImages) {
  // Set inside the paint callback and kept out here, because the app is gone once the picture is
  // returned. It stays null if the window never painted.
  std::shared_ptr<const Math> m;
  QImage img = painted([&](gui::Window& w, gui::App& a) {
    w.fill(gui::Bounds{0, 0, 120, 80}, gui::white());
    // Laid out with the window's own text system, whose faces the glyph runs name.
    m = layout("\\frac{a}{b}\\xrightarrow{x}", false, gui::black(), 18.5f, 0, gui::text_system(a));
    if (m) m->paint(w, a, 5, 40);
  });
  ASSERT_TRUE(m);
  ASSERT_FALSE(items_of<Item::Svg>(m->items).empty());
  ASSERT_FALSE(items_of<Item::Quad>(m->items).empty());
  auto svg = items_of<Item::Svg>(m->items)[0];
  auto bar = items_of<Item::Quad>(m->items)[0];
  int inked_svg = 0;
  // The arrow is thin and the pixels it hits are not known beforehand, so inked pixels are counted
  // over its whole box, with the bottom row included for a fractional edge. The fraction bar is
  // solid, so its middle pixel will do.
  for (int x = int(5 + svg.x); x < int(5 + svg.x + svg.w); ++x)
    for (int y = int(40 + svg.y); y <= int(40 + svg.y + svg.h); ++y) inked_svg += inked(img, x, y);
  EXPECT_GT(inked_svg, 3);
  EXPECT_TRUE(inked(img, int(5 + bar.x + bar.w / 2), int(40 + bar.y + bar.h / 2)));
}

TEST(MathColours, Table) {
  struct Case {
    const char* text;
    std::optional<uint32_t> rgb;
  };
  // Three digits are doubled one by one, so #f08 becomes FF 00 88; five digits are refused. Names
  // ignore case and surrounding spaces. Functions such as rgb() and the word transparent give no
  // colour.
  const Case cases[] = {
      {"#f08", 0xFF0088}, {"#F08", 0xFF0088},    {"#12345", {}},       {"#", {}},        {"RED", 0xFF0000},
      {"  teal ", 0x008080}, {"rgb(1,2,3)", {}}, {"transparent", {}},  {"#1a2B3c", 0x1A2B3C}, {"", {}},
      {"#ggg", {}},       {"Fuchsia", 0xFF00FF}, {"grey", 0x808080},   {"#+f0", 0x00FF00},
  };
  for (const Case& c : cases) {
    auto got = css_color(c.text);
    ASSERT_EQ(got.has_value(), c.rgb.has_value()) << c.text;
    if (got) {
      // The packed value is red, green, blue, alpha, so FF0088 is compared as FF0088FF: each
      // colour read is fully opaque.
      EXPECT_EQ(got->to_rgba().to_u32(), (*c.rgb << 8) | 0xFF) << c.text;
    }
  }
  auto grey = css_color("grey");
  // A grey has no spread between its channels, and a hue divided by that zero would not be a
  // number. It has to be plain 0.
  EXPECT_FLOAT_EQ(grey->h, 0);
  EXPECT_FLOAT_EQ(grey->s, 0);
}

}  // namespace
