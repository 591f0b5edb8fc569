// Pixel probes: the rasteriser against known shapes, and gallery page 1.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <cmath>
#include <thread>

#include "gallery.h"
#include "raster.h"
#include "render_image.h"
#include "support/test_util.h"

using namespace gui_test;

namespace {

// Pixels are 0xRRGGBBAA, so a shift of 24 picks red and 0 picks alpha: for 0x3A85F7FF and 24 the
// result is 0x3A, or 58.
int channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
int red(uint32_t p) { return channel(p, 24); }
int green(uint32_t p) { return channel(p, 16); }
int blue(uint32_t p) { return channel(p, 8); }
// The tolerance holds for each channel by itself, alpha included, not for their sum.
bool near(uint32_t a, uint32_t b, int tol = 3) {
  for (int s : {24, 16, 8, 0})
    if (std::abs(channel(a, s) - channel(b, s)) > tol) return false;
  return true;
}

// Draws one frame whose only content is the given paint function, on a white ground, so pixels
// nobody painted read 0xFFFFFFFF. The app and its window end with the call; only the image is
// handed on.
QImage render(Size size, std::function<void(Window&)> paint, float scale = 1) {
  TestApp t;
  auto w = open_fn(t, size, [paint](Window&, App&) {
    return AnyElement(canvas([](Bounds, Window&, App&) {}, [paint](Bounds, Window& win, App&) { paint(win); }).size_full());
  });
  return w.image(scale);
}

TEST(Raster, GaussianShadowMatchesCss) {
  // A 100 px box with blur 20: sigma 10, so the shadow at a distance d outside the edge is
  // 1 - Phi(d / 10) of full strength.
  QImage img = render({300, 300}, [](Window& w) {
    // The values are colour, offset, blur and spread.
    BoxShadow s{rgb(0x000000), {0, 0}, 20, 0};
    w.paint_shadows(Bounds(100, 100, 100, 100), {}, std::span(&s, 1));
  });
  // Row 150 is the middle of the box, 50 px or five sigma from its top and bottom edges, so only
  // the distance from the left edge matters here.
  auto darkness = [&](int x) { return 255 - red(pixel(img, x, 150)); };
  // Pixel centres sit half a pixel out: x = 99 is 0.05 sigma from the edge.
  EXPECT_NEAR(darkness(99), 122, 6);   // 255 * (1 - Phi(0.05))
  EXPECT_NEAR(darkness(90), 44, 6);    // 255 * (1 - Phi(0.95))
  EXPECT_NEAR(darkness(80), 6, 4);     // 255 * (1 - Phi(1.95))
  // The pixel centre is 39.5 px out, almost four sigma; what is left of the shadow there rounds to
  // nothing.
  EXPECT_EQ(darkness(60), 0);
  EXPECT_EQ(pixel(img, 150, 150), 0xFFFFFFFFu);  // never under the box itself
}

TEST(Raster, ShadowSpreadAndOffsetMoveTheShape) {
  QImage img = render({200, 200}, [](Window& w) {
    // The box spans 50 to 100 both ways. The spread makes that 45 to 105 and the offset moves it
    // to x = 55 to 115 and y = 65 to 125. With no blur the edges are sharp, so the probes can ask
    // for exact colours.
    BoxShadow s{rgb(0x000000), {10, 20}, 0, 5};
    w.paint_shadows(Bounds(50, 50, 50, 50), {}, std::span(&s, 1));
  });
  EXPECT_EQ(pixel(img, 110, 120), 0x000000FFu);  // inside offset + spread
  EXPECT_EQ(pixel(img, 116, 120), 0xFFFFFFFFu);  // beyond right edge 50+50+10+5
  EXPECT_EQ(pixel(img, 56, 110), 0x000000FFu);    // grown by the spread from x = 60
  EXPECT_EQ(pixel(img, 75, 75), 0xFFFFFFFFu);     // never under the box
}

TEST(Raster, ShadowsOfOneShapeKeepTheirOwnColours) {
  // Ten equal boxes in one frame, each shadow in another colour (more colours than a shape keeps
  // tinted): every shadow looks as it does drawn alone.
  const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFAA00,
                              0x00AAFF, 0xAA00FF, 0x808080, 0x00FFAA, 0xFF00AA};
  // The boxes stand 20 px apart, and a blur of 8 means a sigma of 4. The probe 2 px left of a box
  // is thus more than four sigma from its neighbour, whose shadow cannot tint it.
  auto box = [](size_t i) { return Bounds(20 + float(i) * 40, 20, 20, 20); };
  QImage all = render({420, 60}, [&](Window& w) {
    for (size_t i = 0; i < std::size(colours); ++i) {
      BoxShadow s{rgb(colours[i]), {0, 0}, 8, 0};
      w.paint_shadows(box(i), {}, std::span(&s, 1));
    }
  });
  for (size_t i = 0; i < std::size(colours); ++i) {
    QImage alone = render({420, 60}, [&](Window& w) {
      BoxShadow s{rgb(colours[i]), {0, 0}, 8, 0};
      w.paint_shadows(box(i), {}, std::span(&s, 1));
    });
    const int x = int(box(i).left()) - 2, y = 30;
    EXPECT_TRUE(near(pixel(all, x, y), pixel(alone, x, y), 1)) << std::hex << colours[i];
    // Without this check two blank images would pass as equal.
    EXPECT_NE(pixel(alone, x, y), 0xFFFFFFFFu) << std::hex << colours[i];
  }
}

TEST(Raster, GradientFollowsTheCssLine) {
  struct Row {
    float angle;
    Point probe_start, probe_end;
  };
  // By the CSS rule 90 degrees runs left to right, 180 top to bottom and 270 right to left. The
  // probes sit a pixel inside the ends of that line, where the first colour is already mixed with
  // about one percent of the other, hence a limit of 240 and not 255.
  const Row rows[] = {{90, {1, 50}, {198, 50}}, {180, {50, 1}, {50, 98}}, {270, {198, 50}, {1, 50}}};
  for (const auto& r : rows) {
    QImage img = render({200, 100}, [&](Window& w) {
      w.fill(Bounds(0, 0, 200, 100), linear_gradient(r.angle, stop(rgb(0xFF0000), 0), stop(rgb(0x0000FF), 1)));
    });
    uint32_t a = pixel(img, int(r.probe_start.x), int(r.probe_start.y));
    uint32_t b = pixel(img, int(r.probe_end.x), int(r.probe_end.y));
    EXPECT_GT(red(a), 240) << r.angle;
    EXPECT_GT(blue(b), 240) << r.angle;
  }
  QImage img = render({200, 100}, [](Window& w) {
    w.fill(Bounds(0, 0, 200, 100), linear_gradient(90, stop(rgb(0xFF0000), 0), stop(rgb(0x0000FF), 1)));
  });
  // The pixel's centre is at 100.5 of 200, so both colours stand at about half.
  uint32_t mid = pixel(img, 100, 50);
  EXPECT_NEAR(red(mid), 127, 4);
  EXPECT_NEAR(blue(mid), 127, 4);
}

TEST(Raster, PathWithNonFiniteCoordinateIsNotPainted) {
  QImage img = render({50, 50}, [](Window& w) {
    // One bad coordinate drops the whole path. The probe lies just below the top edge, whose two
    // points are finite, so a path painted as far as it goes could show there.
    Path p;
    p.move_to({0, 0}).line_to({50, 0}).line_to({std::nanf(""), 50}).close();
    w.paint_path(std::move(p), Background{rgb(0xFF0000)});
  });
  EXPECT_EQ(pixel(img, 25, 5), 0xFFFFFFFFu);
}

TEST(Raster, ScaleTwoDoublesThePixels) {
  QImage img = render({50, 50}, [](Window& w) { w.fill(Bounds(10, 10, 10, 10), rgb(0x00FF00)); }, 2);
  // The square from 10 to 20 becomes 20 to 40 in image pixels: 39 is the last one filled and 40
  // the first one outside.
  EXPECT_EQ(img.width(), 100);
  EXPECT_EQ(pixel(img, 21, 21), 0x00FF00FFu);
  EXPECT_EQ(pixel(img, 39, 39), 0x00FF00FFu);
  EXPECT_EQ(pixel(img, 40, 40), 0xFFFFFFFFu);
}

TEST(Raster, AnImageStillHeldIsNeverPaintedOverByTheNextFrame) {
  // The window reuses its last image only once the reader has let it go.
  TestApp t;
  // Shared with the paint function, which reads it at each paint; a new value shows once the
  // window is refreshed and drawn.
  auto colour = std::make_shared<uint32_t>(0xFF0000);
  auto w = open_fn(t, {40, 40}, [colour](Window&, App&) {
    return AnyElement(canvas([](Bounds, Window&, App&) {}, [colour](Bounds, Window& win, App&) {
                        win.fill(Bounds(0, 0, 40, 40), rgb(*colour));
                      }).size_full());
  });
  auto next = [&](uint32_t c) {
    *colour = c;
    w.window().refresh();
    w.draw();
    return w.image();
  };
  // This image is still held while the green frame is made, so the window may not paint into its
  // pixels.
  QImage red = w.image();
  QImage green = next(0x00FF00);
  EXPECT_EQ(pixel(red, 20, 20), 0xFF0000FFu);
  EXPECT_EQ(pixel(green, 20, 20), 0x00FF00FFu);
  // With both images let go the window is free to reuse its own, and the next frame must still
  // come out right.
  red = QImage();
  green = QImage();
  EXPECT_EQ(pixel(next(0x0000FF), 20, 20), 0x0000FFFFu);
  // A larger scale gets an image of its own size.
  *colour = 0xFFFF00;
  w.window().refresh();
  w.draw();
  // Twice 40 px gives 80, and the probe at 70 lies beyond the size of the earlier images.
  QImage twice = w.image(2);
  EXPECT_EQ(twice.width(), 80);
  EXPECT_EQ(pixel(twice, 70, 70), 0xFFFF00FFu);
}

TEST(Raster, RepaintingChangedRowsGivesTheWholeRepaintsPixels) {
  // Two frames each: the second is painted over the first where its rows changed, and must
  // equal the same scene painted whole.
  using Paint = std::function<void(Window&)>;
  // This helper and the ones below return paint functions that own their values, so the table can
  // keep them after the calls that built them.
  auto quad = [](Bounds b, uint32_t c) { return [b, c](Window& w) { w.fill(b, rgb(c)); }; };
  auto both = [](Paint a, Paint b) { return [a, b](Window& w) { a(w); b(w); }; };
  // Only the blur differs between two of these; the box stays put. The rows to repaint therefore
  // have to follow the reach of the shadow, old and new, and not the box alone.
  auto shadow = [](float blur) {
    return [blur](Window& w) {
      BoxShadow s{rgb(0x000000), {0, 4}, blur, 0};
      w.paint_shadows(Bounds(40, 60, 80, 40), Corners<float>::all(6), std::span(&s, 1));
    };
  };
  // The fill is the same for both radii, so the change can be noticed only by comparing the clip.
  auto rounded = [](float radius, uint32_t c) {
    return [radius, c](Window& w) {
      w.with_content_mask(ContentMask{Bounds(20, 20, 100, 100), Corners<float>::all(radius)},
                          [&] { w.fill(Bounds(0, 0, 200, 200), rgb(c)); });
    };
  };
  auto path = [](float y) {
    return [y](Window& w) {
      Path p;
      p.move_to({10, y}).line_to({150, y + 30}).line_to({40, y + 70}).close();
      w.stroke_path(std::move(p), 3, rgb(0x0000FF));
    };
  };
  auto faded = [](float op) { return [op](Window& w) { w.with_opacity(op, [&] { w.fill(Bounds(0, 90, 200, 30), rgb(0x008800)); }); }; };
  auto painter = [](Window& w) {
    w.paint_with_painter(Bounds(0, 150, 200, 20), [](QPainter& p) { p.fillRect(QRectF(0, 150, 200, 20), Qt::red); });
  };
  struct Case {
    const char* name;
    Paint before, after;
    float scale;
    // True where the second paint must leave at least one row alone, false where it must paint
    // them all.
    bool some_rows_kept;
  };
  const Case cases[] = {
      {"a quad moves down", quad(Bounds(10, 10, 50, 20), 0xFF0000), quad(Bounds(10, 120, 50, 20), 0xFF0000), 1, true},
      {"a colour changes", quad(Bounds(10, 10, 50, 20), 0xFF0000), quad(Bounds(10, 10, 50, 20), 0x00FF00), 1, true},
      {"overlapping quads swap order", both(quad(Bounds(10, 10, 80, 30), 0xFF0000), quad(Bounds(30, 20, 80, 30), 0x0000FF)),
       both(quad(Bounds(30, 20, 80, 30), 0x0000FF), quad(Bounds(10, 10, 80, 30), 0xFF0000)), 1, true},
      {"a shadow's blur grows", shadow(4), shadow(24), 1, true},
      {"a rounded clip's corners change", rounded(4, 0x884400), rounded(30, 0x884400), 1, true},
      {"a stroked path moves", path(20), path(27.5f), 1, true},
      {"an opacity changes", faded(1), faded(0.3f), 1, true},
      {"an item goes", both(quad(Bounds(0, 0, 10, 10), 0x123456), quad(Bounds(0, 180, 10, 10), 0x654321)),
       quad(Bounds(0, 0, 10, 10), 0x123456), 1, true},
      {"scale two", quad(Bounds(10, 10, 50, 20), 0xFF0000), quad(Bounds(10, 130, 50, 21), 0xFF0000), 2, true},
      {"an odd scale paints everything", quad(Bounds(10, 10, 50, 20), 0xFF0000), quad(Bounds(10, 130, 50, 20), 0x00FF00), 1.5f, false},
      // A painter function may paint anywhere its mask lets it: without one, every row.
      {"an unchanged painter function", both(painter, quad(Bounds(0, 0, 20, 20), 0x00FFFF)),
       both(painter, quad(Bounds(0, 0, 20, 20), 0x00FFFF)), 1, false},
  };
  for (const Case& c : cases) {
    TestApp t;
    // The window lives through both frames and only the function behind this pointer is swapped,
    // so its rasteriser has an earlier frame to compare with.
    auto current = std::make_shared<Paint>(c.before);
    auto w = open_fn(t, {200, 200}, [current](Window&, App&) {
      return AnyElement(canvas([](Bounds, Window&, App&) {}, [current](Bounds, Window& win, App&) { (*current)(win); }).size_full());
    });
    (void)w.image(c.scale);
    *current = c.after;
    w.window().refresh();
    w.draw();
    QImage got = w.image(c.scale);
    const size_t rows = w.window().rasterizer().painted_rows();
    // A new rasteriser has no earlier frame and paints the scene whole, which makes its image the
    // reference.
    Rasterizer fresh;
    QImage want = fresh.render(w.window().scene(), {200, 200}, c.scale);
    EXPECT_TRUE(got == want) << c.name;
    // Rows are counted in image pixels: at a scale of 1.5 the 200 px window has 300.
    const size_t all = size_t(std::ceil(200 * c.scale));
    // A second paint that did nothing would also keep rows, so at least one must have been
    // painted.
    EXPECT_GT(rows, 0u) << c.name;
    if (c.some_rows_kept) EXPECT_LT(rows, all) << c.name;
    else EXPECT_EQ(rows, all) << c.name;
  }
}

TEST(Raster, AFrameWithoutChangesPaintsNoRowsAndASizeChangePaintsAll) {
  TestApp t;
  auto w = open_fn(t, {100, 100}, [](Window&, App&) {
    return AnyElement(canvas([](Bounds, Window&, App&) {}, [](Bounds, Window& win, App&) {
                        win.fill(Bounds(10, 10, 30, 30), rgb(0xFF0000));
                      }).size_full());
  });
  (void)w.image();
  // The first frame has nothing to build on and paints every row.
  EXPECT_EQ(w.window().rasterizer().painted_rows(), 100u);
  w.window().refresh();
  w.draw();
  QImage same = w.image();
  // The refresh builds the scene again, but its items equal the last ones, so no row is painted
  // and the picture has to come from the frame before.
  EXPECT_EQ(w.window().rasterizer().painted_rows(), 0u);
  EXPECT_EQ(pixel(same, 20, 20), 0xFF0000FFu);
  same = QImage();
  w.resize({100, 120});
  t.run_until_parked();
  (void)w.image();
  // All 120 rows are painted after the resize, not just the 20 that were added.
  EXPECT_EQ(w.window().rasterizer().painted_rows(), 120u);
}

TEST(Raster, AChangeRepaintsOnlyTheColumnsOfTheItemsThatDiffer) {
  // A 200x200 window; what changes lies left of x = 60. The repaint equals the whole repaint
  // and covers no more than the columns of what differs, old and new (an item's box grows by
  // one pixel each side).
  using Paint = std::function<void(Window&)>;
  auto quad = [](Bounds b, uint32_t c) { return [b, c](Window& w) { w.fill(b, rgb(c)); }; };
  auto all = [](std::vector<Paint> ps) { return [ps](Window& w) { for (const auto& p : ps) p(w); }; };
  // This bar crosses every row and never changes in the cases below, so a repaint over the full
  // width of the changed rows would exceed the limit.
  const Paint right = quad(Bounds(120, 0, 60, 200), 0x0000FF);
  // Lies on top of the quad that changes. It stays the same itself, but has to be painted again
  // over the new colour beneath it.
  const Paint over = quad(Bounds(30, 30, 20, 20), 0x00FF00);
  struct Case {
    const char* name;
    Paint before, after;
    // A quad 40 px wide with one pixel more on each side gives 42. For the sideways move the old
    // place, 0 to 20, and the new one, 30 to 50, together span 50, which gives 52.
    int columns;  // at most this many columns painted in each painted row
  };
  const Case cases[] = {
      {"a colour changes beside an unchanged item", all({quad(Bounds(10, 10, 40, 40), 0xFF0000), right}),
       all({quad(Bounds(10, 10, 40, 40), 0xFFFF00), right}), 42},
      {"a quad moves sideways", all({quad(Bounds(0, 10, 20, 20), 0xFF0000), right}),
       all({quad(Bounds(30, 10, 20, 20), 0xFF0000), right}), 52},
      {"under an unchanged item", all({quad(Bounds(10, 10, 40, 40), 0xFF0000), over, right}),
       all({quad(Bounds(10, 10, 40, 40), 0x880000), over, right}), 42},
      {"an item goes", all({quad(Bounds(10, 10, 40, 40), 0xFF0000), right}), right, 42},
  };
  for (const Case& c : cases) {
    TestApp t;
    auto current = std::make_shared<Paint>(c.before);
    auto w = open_fn(t, {200, 200}, [current](Window&, App&) {
      return AnyElement(canvas([](Bounds, Window&, App&) {}, [current](Bounds, Window& win, App&) { (*current)(win); }).size_full());
    });
    (void)w.image();
    *current = c.after;
    w.window().refresh();
    w.draw();
    QImage got = w.image();
    Rasterizer fresh;
    EXPECT_TRUE(got == fresh.render(w.window().scene(), {200, 200}, 1)) << c.name;
    const Rasterizer& r = w.window().rasterizer();
    EXPECT_GT(r.painted_rows(), 0u) << c.name;
    // Compares the total with rows times columns, so it limits the average width of a painted row.
    EXPECT_LE(r.painted_pixels(), r.painted_rows() * size_t(c.columns)) << c.name;
  }
}

TEST(Raster, ImagesDecodeFromBytesAndClipToRoundedCorners) {
  QImage src(20, 20, QImage::Format_ARGB32);
  src.fill(QColor(0, 0, 255));
  QByteArray png;
  {
    // The buffer writes into the byte array; the inner scope closes it before the bytes are read.
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    src.save(&buf, "PNG");
  }
  // The length is passed along because PNG data contains zero bytes, at which a string made from
  // the pointer alone would end.
  auto decoded = decode_image(std::string(png.constData(), size_t(png.size())));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), Size(20, 20));
  EXPECT_FALSE(decode_image("not an image"));
  // The small image is stretched to 100 px. With a radius of 40 the pixel at (2, 2) is about 53 px
  // from the corner's centre at (40, 40), so the rounding cuts it off.
  QImage img = render({100, 100}, [&](Window& w) { w.paint_image(Bounds(0, 0, 100, 100), Corners<float>::all(40), decoded); });
  EXPECT_EQ(pixel(img, 50, 50), 0x0000FFFFu);
  EXPECT_EQ(pixel(img, 2, 2), 0xFFFFFFFFu);  // outside the rounded corner
}

// A window's frame may be painted on another thread. An icon's renderer is a QObject of the
// thread that makes it: kept past the paint, it must be one of the rasteriser's own thread, which
// destroys it; a paint elsewhere keeps none it made there.
TEST(Raster, IconRenderersKeptAreMadeOnTheRasterisersThread) {
  // The SVG's rectangle names no fill and would be black; the red that the test looks for comes
  // from the tint.
  auto icon = [](const char* path) {
    return PaintItem{SvgPrim{Bounds(0, 0, 20, 20), path,
                             std::make_shared<const std::string>(
                                 R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>)"),
                             rgb(0xFF0000), {}},
                     std::nullopt, 1};
  };
  Rasterizer r;
  QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
  // Joins the thread before returning, so the rasteriser and the image are never used by two
  // threads at once. The changed areas are worked out first, then painted, both on the new thread.
  auto paint_elsewhere = [&](const Scene& scene) {
    std::thread([&] {
      img.fill(Qt::white);
      (void)r.changed_rects(scene, {40, 40}, 1, QColor(Qt::white));
      QPainter p(&img);
      r.paint_changed(p, scene, 1);
    }).join();
  };
  Scene first;
  first.items.push_back(icon("a.svg"));
  paint_elsewhere(first);
  EXPECT_EQ(pixel(img, 10, 10), 0xFF0000FFu) << "the icon is painted";
  EXPECT_EQ(r.svg_renderers(), 0u) << "a renderer made on the painting thread outlived its paint";

  // Another path than in the first scene, so no renderer from that paint can serve it.
  Scene second;
  second.items.push_back(icon("b.svg"));
  // Runs on the test's thread, where the rasteriser was made, and before the painting thread
  // starts. The renderer made here is the one that may be kept, which is why the count below is 1.
  r.prepare_elsewhere(second);
  r.forget_frame();
  paint_elsewhere(second);
  EXPECT_EQ(pixel(img, 10, 10), 0xFF0000FFu);
  EXPECT_EQ(r.svg_renderers(), 1u);
  EXPECT_TRUE(r.svg_renderers_on_own_thread());
}

// ---- gallery page 1 ----

class Page1 : public ::testing::Test {
 protected:
  void SetUp() override {
    const gallery::Page* p = gallery::find_page(1);
    // A fatal failure here keeps the test's body from running, so the tests can rely on the window
    // being open.
    ASSERT_NE(p, nullptr);
    p->setup(t.app());
    w.emplace(t.open_window<gallery::PageView>(p->size, [](Window&, App& app) { return app.insert_entity(gallery::PageView{1}); }));
  }
  // A missing element is reported as a failure and gives empty bounds, so the test goes on and
  // later probes may fail because of it.
  Bounds b(const ElementId& id) {
    auto r = w->bounds(id);
    EXPECT_TRUE(r.has_value()) << id.to_string();
    return r.value_or(Bounds{});
  }
  uint32_t at(QImage& img, float x, float y) { return pixel(img, int(x), int(y)); }
  // Declared before the window and so destroyed after it. The window is optional because it is
  // opened only in SetUp, once the page is set up.
  TestApp t;
  std::optional<TestWindow> w;
};

TEST_F(Page1, CornersBordersGradientShadow) {
  QImage img = w->image();
  const uint32_t page = 0xF3F4F6FF, white = 0xFFFFFFFF;
  Bounds radii = b("radii");
  // Per-corner radii: top-left square, bottom-left round (48), top-right round (28).
  EXPECT_TRUE(near(at(img, radii.left() + 1, radii.top() + 1), white));
  // At 3 px from both sides the probe is about 64 px from the centre of the 48 px corner, so the
  // page shows through.
  EXPECT_TRUE(near(at(img, radii.left() + 3, radii.bottom() - 3), page, 8));
  EXPECT_TRUE(near(at(img, radii.right() - 2, radii.top() + 2), page, 8));
  EXPECT_TRUE(near(at(img, radii.right() - 4, radii.bottom() - 4), white));  // radius 8 leaves this inside

  Bounds borders = b("borders");
  const uint32_t kBlue = 0x3A85F7FF;
  EXPECT_TRUE(near(at(img, borders.center().x, borders.top() + 3), kBlue));      // 6 px top
  EXPECT_TRUE(near(at(img, borders.right() - 7, borders.center().y), kBlue));    // 14 px right
  EXPECT_TRUE(near(at(img, borders.center().x, borders.bottom() - 2), white));  // no bottom border
  EXPECT_TRUE(near(at(img, borders.left() + 4, borders.center().y), white));    // 2 px left only

  Bounds g = b("gradient");
  // The ends are probed 2 px inside, and the middle must hold half of each colour and almost no
  // green, as a plain mix of red and blue does.
  uint32_t left = at(img, g.left() + 2, g.center().y), right = at(img, g.right() - 2, g.center().y);
  uint32_t mid = at(img, g.center().x, g.center().y);
  EXPECT_GT(red(left), 240);
  EXPECT_GT(blue(right), 240);
  EXPECT_NEAR(red(mid), 128, 6);
  EXPECT_NEAR(blue(mid), 128, 6);
  EXPECT_LT(green(mid), 5);

  // The strong shadow falls off below the card (offset 12, blur 24).
  Bounds s = b("shadow");
  // The page's red is 0xF3, so the difference is the shadow's darkness. The offset moves the
  // card's lower edge down by 12: the probes lie 10 px before that line, on it and 18 px past it,
  // so the values have to fall.
  int d1 = 0xF3 - red(at(img, s.center().x, s.bottom() + 2));
  int d2 = 0xF3 - red(at(img, s.center().x, s.bottom() + 12));
  int d3 = 0xF3 - red(at(img, s.center().x, s.bottom() + 30));
  EXPECT_GT(d1, d2);
  EXPECT_GT(d2, d3);
  EXPECT_GT(d1, 40);
  EXPECT_LT(d3, 12);
}

TEST_F(Page1, TintedAndRotatedIconsCanvasAndClip) {
  QImage img = w->image();
  Bounds star = b("star");
  EXPECT_TRUE(near(at(img, star.center().x, star.center().y), 0xE7000BFF, 4));  // tinted red
  // The arrow occupies the right half of its box; rotated a quarter turn it lies in the bottom half.
  Bounds arrow = b("arrow");
  const uint32_t kBlue = 0x3A85F7FF;
  // Three quarters of the way down is the middle of the lower half, where the turned arrow lies.
  EXPECT_TRUE(near(at(img, arrow.center().x, arrow.top() + arrow.size.h * 0.75f), kBlue, 4));
  // This point is right of the centre and a little above it, in the half that the arrow leaves
  // when turned; blue here would mean that it was not rotated.
  EXPECT_TRUE(near(at(img, arrow.left() + arrow.size.w * 0.8f, arrow.center().y - 4), 0xFFFFFFFF));
  Bounds cv = b("canvas");
  EXPECT_TRUE(near(at(img, cv.center().x, cv.bottom() - 12), 0x10A893FF, 4));  // the filled triangle
  Bounds clip = b("clip");
  EXPECT_TRUE(near(at(img, clip.left() + 2, clip.top() + 2), 0xF3F4F6FF, 8));     // rounded mask corner
  EXPECT_TRUE(near(at(img, clip.right() - 3, clip.bottom() - 3), 0xF3F4F6FF, 8));  // the corner child is clipped
  EXPECT_TRUE(near(at(img, clip.right() - 20, clip.bottom() - 20), 0x7C3AEDFF, 4));
  EXPECT_TRUE(near(at(img, clip.center().x, clip.top() + 30), 0xF59E0BFF, 4));
}

TEST_F(Page1, HoverAndGroupHoverRows) {
  // Looks for an element whose path passes through the row and ends in the chevron. The result of
  // -1 is no opacity, so a missing chevron fails the comparisons with 0 and 1.
  auto chevron_opacity = [&](int row) {
    for (const auto& r : w->window().elements())
      if (r.id.contains(ElementId("row", row)) && r.id.path.back() == ElementId("chevron")) return r.opacity;
    return -1.f;
  };
  Bounds row1 = b({"row", 1});
  QImage before = w->image();
  EXPECT_EQ(chevron_opacity(1), 0.f);
  // The pointer goes to a place in the row itself, and the chevron inside must follow the hover of
  // its row; row 2 must stay hidden.
  w->move_mouse_to(Point{row1.right() - 20, row1.center().y});
  QImage after = w->image();
  EXPECT_TRUE(w->is_hovered({"row", 1}));
  EXPECT_EQ(chevron_opacity(1), 1.f);
  EXPECT_EQ(chevron_opacity(2), 0.f);
  // This image was taken before the move and is still held, so painting the hovered frame must not
  // have changed it.
  EXPECT_TRUE(near(at(before, row1.right() - 20, row1.center().y), 0xFFFFFFFF));
  // 255 * 0.94 is about 240, or 0xF0, in each colour channel.
  EXPECT_TRUE(near(at(after, row1.right() - 20, row1.center().y), 0xF0F0F0FF, 2));  // 6 % black over white
  EXPECT_EQ(w->cursor(), CursorStyle::PointingHand);
}

}  // namespace
