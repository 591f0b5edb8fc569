// Text elements: rows under wrap, no-wrap, truncation and clamp; inherited style, alignment,
// decorations and colour glyphs through a headless window.
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QImage>
#include <cmath>
#include <iterator>

#include "div.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "text/text_system.h"
#include "window.h"

namespace gui {
namespace {

// Checks text layout along two routes: some tests call the layout functions directly, others
// render a small page in a headless window and read back the scene's primitives or the painted
// pixels. Expected widths are measured by shaping the same strings rather than written as numbers,
// so they follow the fonts in use. Window tests open a page whose closure builds the elements,
// which draws one frame; after changing the state behind that closure they must refresh and draw
// again. The direct tests and the measurements share one TextSystem, created on first use and
// never destroyed, while cache tests use the app's own.
TextSystem& shared_ts() {
  static TextSystem* t = new TextSystem();
  return *t;
}

// Measures the string as one unwrapped line in the default style, so a test can state a wrap width
// as the text that should just fit. The size goes into both the style behind the runs and the
// shaping call, and the two must agree.
float width_of(const std::string& s, float size = 16) {
  TextStyle st;
  st.font_size = size;
  auto runs = runs_for_style(st, s.size(), {});
  return shared_ts().shape_line(s, size, runs).layout.width;
}

TEST(TextLayoutRules, RowsUnderWrapTruncationAndClamp) {
  const std::string ell = "\xE2\x80\xA6";  // …
  // A row keeps the space it was broken at, yet that space does not count against the width: "aaa
  // bbb " is expected in a box exactly as wide as "aaa bbb".
  struct Case {
    const char* name;
    std::string text;
    std::function<void(TextStyle&)> style;
    std::optional<float> width;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"wraps at the width", "aaa bbb ccc", [](TextStyle&) {}, width_of("aaa bbb"), {"aaa bbb ", "ccc"}},
      {"no width: one row per hard line", "aaa bbb\nccc", [](TextStyle&) {}, std::nullopt, {"aaa bbb", "ccc"}},
      {"nowrap ignores the width", "aaa bbb ccc", [](TextStyle& s) { s.white_space = WhiteSpace::Nowrap; },
       width_of("aaa"), {"aaa bbb ccc"}},
      {"ellipsis row", "aaa bbb ccc",
       [&](TextStyle& s) {
         s.white_space = WhiteSpace::Nowrap;
         s.truncate = ell;
       },
       width_of("aaa bb" + ell), {"aaa bb" + ell}},
      {"ellipsis drops spaces before it", "aaa bbb ccc",
       [&](TextStyle& s) {
         // The width has room for "aaa", a space and the ellipsis, so a cut made purely by width
         // would keep the space. The expected row shows that it is removed.
         s.white_space = WhiteSpace::Nowrap;
         s.truncate = ell;
       },
       width_of("aaa " + ell) + 0.3f, {"aaa" + ell}},
      {"fitting row keeps its text", "aaa",
       [&](TextStyle& s) {
         // The width equals the text exactly, so this is the boundary case: truncation must not
         // start until the text is wider than the box.
         s.white_space = WhiteSpace::Nowrap;
         s.truncate = ell;
       },
       width_of("aaa"), {"aaa"}},
      {"two-line clamp with ellipsis", "aaa aaa aaa",
       [&](TextStyle& s) {
         // Each row has room for one word. The clamp drops the third word, and the ellipsis goes
         // on the second row, the last one kept, to show that text is missing.
         s.line_clamp = 2;
         s.truncate = ell;
       },
       width_of("aaa" + ell) + 0.2f, {"aaa ", "aaa" + ell}},
      {"clamp without a truncation string cuts", "aaa bbb ccc ddd", [](TextStyle& s) { s.line_clamp = 2; },
       width_of("aaa bbb"), {"aaa bbb ", "ccc ddd"}},
      {"clamp over hard lines", "a\nb\nc", [](TextStyle& s) { s.line_clamp = 2; }, std::nullopt, {"a", "b"}},
      {"CJK wraps between ideographs", "你好世界你好", [](TextStyle&) {}, width_of("你好世"), {"你好世", "界你好"}},
  };
  for (const auto& c : cases) {
    TextStyle st;
    // The case's changes must be in the style before the runs are made from it, since both are
    // passed to the layout.
    c.style(st);
    auto runs = runs_for_style(st, c.text.size(), {});
    TextLayout l = layout_text(shared_ts(), c.text, runs, st, c.width);
    EXPECT_EQ(l.row_texts(), c.rows) << c.name;
    // The default style gives 16 px text with a line height of 1.3, so two rows are 2 * 16 * 1.3 =
    // 41.6 px high.
    EXPECT_FLOAT_EQ(l.height(), float(c.rows.size()) * 16 * 1.3f) << c.name;
    // Only truncated cases are held to the width; the plain no-wrap case is meant to run past it.
    // The half pixel leaves room for rounding.
    if (c.width && st.truncate) {
      for (const auto& r : l.rows) EXPECT_LE(r.width, *c.width + 0.5f) << c.name;
    }
  }
}

TEST(TextLayoutRules, LetterSpacingWidensEveryCharacter) {
  TextStyle st;
  st.letter_spacing = 1.5f;
  // Five bytes but three characters: spacing is added per character, the last one included, so the
  // line grows by 3 * 1.5 = 4.5 px and not by 7.5.
  std::string text = "ab你";
  TextLayout l = layout_text(shared_ts(), text, runs_for_style(st, text.size(), {}), st, std::nullopt);
  EXPECT_FLOAT_EQ(l.width(), width_of(text) + 3 * 1.5f);
}

TEST(TextLayoutRules, HighlightsSplitAndRestyleRuns) {
  TextStyle st;
  st.color = black();
  HighlightStyle red;
  red.color = rgb(0xFF0000);
  HighlightStyle bold;
  bold.font_weight = 700;
  // The ranges are half-open byte offsets and overlap in 4 to 6. Cutting the 10 bytes at 2, 4, 6
  // and 8 gives five runs of two bytes, and the middle one takes its colour from the first
  // highlight and its weight from the second.
  auto runs = runs_for_style(st, 10, {{{2, 6}, red}, {{4, 8}, bold}});
  // Fatal on failure, because the checks below index all five runs.
  ASSERT_EQ(runs.size(), 5u);
  const size_t lens[] = {2, 2, 2, 2, 2};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(runs[i].len, lens[i]);
  EXPECT_EQ(runs[0].color, black());
  EXPECT_EQ(runs[1].color, rgb(0xFF0000));
  EXPECT_EQ(runs[2].color, rgb(0xFF0000));
  EXPECT_EQ(runs[2].font.weight, 700);
  EXPECT_EQ(runs[3].font.weight, 700);
  EXPECT_EQ(runs[3].color, black());
  EXPECT_EQ(runs[4].font.weight, 400);
}

// Random bytes, odd widths and styles: rows always tile the text in order and nothing crashes.
TEST(TextLayoutRules, ArbitraryInputKeepsRowsConsistent) {
  // Several pieces are not complete characters on their own, so the joined text can hold malformed
  // UTF-8 as well as marks with nothing before them to attach to.
  const char* parts_of_text[] = {"a", " ", "\n", "\r\n", "你", "\xF0\x9F\x91\x8D", "\xCC\x81", "\xE2\x80\x8D",
                          "\xFF", "\xF0\x9F", "\t", "\xE3\x80\x80", "word", "\xF0\x9F\x87\xA8"};
  // The fixed seed makes each run produce the same 300 inputs, so a failure can be repeated.
  // Unsigned arithmetic wraps around by definition, which the generator relies on.
  uint32_t x = 7;
  auto next = [&] { return x = x * 1664525u + 1013904223u; };
  for (int iter = 0; iter < 300; ++iter) {
    std::string text;
    // From 0 to 39 pieces, so empty text is among the possible inputs.
    int n = int(next() % 40);
    for (int k = 0; k < n; ++k) text += parts_of_text[next() % std::size(parts_of_text)];
    TextStyle st;
    st.letter_spacing = float(next() % 3);
    if (next() % 3 == 0) st.white_space = WhiteSpace::Nowrap;
    if (next() % 3 == 0) st.truncate = "\xE2\x80\xA6";
    // The clamp can be 0, 1 or 2. With 0 the check at the end of the loop demands a layout without
    // rows.
    if (next() % 4 == 0) st.line_clamp = size_t(next() % 3);
    std::optional<float> width;
    // Widths run from 0 to 119 px, so a box can be narrower than a single character; otherwise the
    // width stays unset and only hard lines break.
    if (next() % 4) width = float(next() % 120);
    TextLayout l = layout_text(shared_ts(), text, runs_for_style(st, text.size(), {}), st, width);
    for (const auto& r : l.rows) {
      // This has to come first, since the row's line index is used to look up the line two checks
      // below.
      ASSERT_LT(r.line, l.lines.size());
      ASSERT_LE(r.from, r.to);
      // Row offsets count bytes within the row's own hard line, not within the whole text.
      ASSERT_LE(r.to, l.lines[r.line].text.size());
      ASSERT_TRUE(std::isfinite(r.width));
    }
    if (st.line_clamp) {
      ASSERT_LE(l.rows.size(), *st.line_clamp);
    }
  }
}

// ---- through a window ----

struct Page {
  // Holds a function instead of finished elements, so each render builds them anew from whatever
  // state the function captured. Tests change a page by changing that state.
  std::function<AnyElement()> build;
  AnyElement render(Window&, EntityCx<Page>&) { return build(); }
};

// Members are destroyed in reverse order, so the window goes before the app it was opened on. The
// window is optional because each test opens it with its own page.
struct WindowFixture : ::testing::Test {
  testing::TestApp t;
  std::optional<testing::TestWindow> w;
  // Replaces an earlier window if there is one, so a test may call this in a loop. The first frame
  // is drawn before it returns, and the scene can be read at once.
  void open(std::function<AnyElement()> build, Size size = {400, 200}) {
    w.emplace(t.open_window<Page>(size, [build](Window&, App& app) { return app.insert_entity(Page{build}); }));
    w->draw();
  }
  // Returns the runs in scene order. The pointers lead into the current scene, so whatever is
  // needed after another draw must be copied first.
  std::vector<const GlyphRunPrim*> glyph_runs() {
    std::vector<const GlyphRunPrim*> out;
    for (const auto& item : w->window().scene().items)
      if (auto* g = std::get_if<GlyphRunPrim>(&item.prim)) out.push_back(g);
    return out;
  }
};

TEST_F(WindowFixture, InheritedStyleSizesTheLeafAndTextsAreReported) {
  open([] {
    return div().text_size(20).line_height(30.f).child(div().id("t").child("Hello")).child(
        div().id("u").text_size(10).child("small"));
  });
  auto b = w->bounds("t");
  ASSERT_TRUE(b);
  EXPECT_FLOAT_EQ(b->size.h, 30);
  EXPECT_FLOAT_EQ(w->bounds("u")->size.h, 30);  // line height in px is inherited as is
  EXPECT_EQ(w->texts(), (std::vector<std::string>{"Hello", "small"}));
  auto runs = glyph_runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]->text, "Hello");
  // Reads the size from the font the glyphs were made with, which shows that the inherited size
  // reached shaping and not just the box.
  EXPECT_FLOAT_EQ(float(runs[0]->run->rawFont().pixelSize()), 20);
  EXPECT_FLOAT_EQ(float(runs[1]->run->rawFont().pixelSize()), 10);
}

TEST_F(WindowFixture, WrapsInsideADefiniteWidthAndAligns) {
  float wide = width_of("aaa bbb");
  open([wide] {
    return div()
        .child(div().id("p").w(px(wide)).child("aaa bbb ccc"))
        .child(div().id("r").w(px(200)).text_right().child("ab"))
        .child(div().id("c").w(px(200)).text_center().child("ab"));
  });
  EXPECT_FLOAT_EQ(w->bounds("p")->size.h, 2 * 16 * 1.3f);
  auto runs = glyph_runs();
  // One run per painted row: two from the wrapped paragraph and one from each aligned text.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0]->text, "aaa bbb ");
  EXPECT_EQ(runs[1]->text, "ccc");
  // The second row starts again at the left edge instead of keeping the offset its glyphs had in
  // the unwrapped line.
  EXPECT_FLOAT_EQ(float(runs[1]->run->positions()[0].x()), 0);
  EXPECT_GT(runs[1]->run->positions()[0].y(), runs[0]->run->positions()[0].y());
  float ab = width_of("ab");
  EXPECT_NEAR(float(runs[2]->run->positions()[0].x()), 200 - ab, 1e-3);
  EXPECT_NEAR(float(runs[3]->run->positions()[0].x()), (200 - ab) / 2, 1e-3);
}

TEST_F(WindowFixture, TruncateShowsAnEllipsisButReportsTheWholeText) {
  open([] { return div().w(px(60)).truncate().child("A rather long caption"); });
  auto runs = glyph_runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0]->text.ends_with("\xE2\x80\xA6")) << runs[0]->text;
  // The window reports the source string, so a text lookup in a test does not depend on how much
  // of it fits.
  EXPECT_EQ(w->texts(), std::vector<std::string>{"A rather long caption"});
}

TEST_F(WindowFixture, DecorationsAndBackgroundsArePainted) {
  open([] {
    return div().child(div().id("x").text_bg(rgb(0xFFFF00)).underline({2, rgb(0x0000FF), false}).strikethrough({1, {}}).child("deco"));
  });
  int decorations = 0, yellow = 0;
  float underline_y = 0;
  for (const auto& item : w->window().scene().items) {
    if (auto* d = std::get_if<DecorationPrim>(&item.prim)) {
      ++decorations;
      // The underline is 2 px thick and the strikethrough 1 px, so thickness tells the two
      // primitives apart.
      if (d->thickness == 2) {
        underline_y = d->origin.y;
        EXPECT_EQ(d->color, rgb(0x0000FF));
        EXPECT_NEAR(d->width, width_of("deco"), 1e-3);
      }
    }
    if (auto* q = std::get_if<Quad>(&item.prim))
      if (q->background && std::get<Hsla>(*q->background) == rgb(0xFFFF00)) ++yellow;
  }
  EXPECT_EQ(decorations, 2);
  EXPECT_EQ(yellow, 1);
  auto runs = glyph_runs();
  ASSERT_EQ(runs.size(), 1u);
  // y grows downwards, so a larger value is lower on the page.
  EXPECT_GT(underline_y, runs[0]->run->positions()[0].y());  // below the baseline
}

TEST_F(WindowFixture, ColourEmojiAndCjkFallbackPaintRealPixels) {
  // "你" then a thumbs-up emoji, black text on white, 48 px.
  open([] { return div().text_size(48).child(div().id("e").child("\xE4\xBD\xA0\xF0\x9F\x91\x8D")); });
  QImage img = w->image(1).convertToFormat(QImage::Format_ARGB32);
  // The advance of the first character is the border between the two glyphs: dark pixels are
  // counted to its left, coloured ones from it onwards.
  float cjk = width_of("\xE4\xBD\xA0", 48);
  int dark = 0, coloured = 0;
  // One row of 48 px text at line height 1.3 is 62.4 px high, so 64 pixel rows cover it.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < img.width(); ++x) {
      QColor c = img.pixelColor(x, y);
      if (float(x) < cjk && c.red() < 80 && c.green() < 80 && c.blue() < 80) ++dark;
      // The gap between the strongest and weakest channel measures colour: a grey of (40, 40, 40)
      // gives 0, while (250, 200, 50) gives 200. Black text thus cannot pass for the emoji.
      int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
      if (float(x) >= cjk && spread > 80) ++coloured;
    }
  EXPECT_GT(dark, 100) << "the CJK glyph should be drawn in black";
  EXPECT_GT(coloured, 200) << "the emoji should be drawn in colour";
}

TEST_F(WindowFixture, RunsKeepTheirWeightLightOnDarkAsDarkOnLight) {
  // The ink of a run drawn black on white and white on black: the same glyphs must cover the
  // same amount of the page in both looks. CJK faces are CFF outlines, Latin ones TrueType.
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"CJK", "\xE8\xBF\x99\xE6\x98\xAF\xE6\x99\xAE\xE9\x80\x9A\xE6\x96\x87\xE5\xAD\x97\xEF\xBC\x8C"
              "\xE4\xB8\x8D\xE6\x98\xAF\xE7\xB2\x97\xE4\xBD\x93\xE3\x80\x82"},  // 这是普通文字，不是粗体。
      {"Latin", "This is regular text, not bold."},
      {"mixed", "Regular \xE6\x99\xAE\xE9\x80\x9A text"},
  };
  for (const Case& c : cases) {
    double ink[2] = {0, 0};
    for (int dark = 0; dark < 2; ++dark) {
      const Hsla fg = dark ? rgb(0xFFFFFF) : rgb(0x000000), bg = dark ? rgb(0x000000) : rgb(0xFFFFFF);
      // The closure refers to locals of this pass, so the window may be drawn only within it; the
      // next pass opens a new one.
      open([&] { return div().size_full().bg(bg).text_color(fg).text_size(16).child(div().child(c.text)); });
      QImage img = w->image(1).convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          const int g = qGray(img.pixel(x, y));
          // Adds up how far each pixel is from the background, as a share of full contrast. A grey
          // of 64 counts as 191 / 255, about 0.75, on white and as about 0.25 on black.
          ink[dark] += (dark ? g : 255 - g) / 255.0;
        }
    }
    SCOPED_TRACE(c.what);
    // Stops on a blank page, which would otherwise make the ratio below divide by zero.
    ASSERT_GT(ink[0], 50);
    EXPECT_NEAR(ink[1] / ink[0], 1.0, 0.08) << "light " << ink[0] << ", dark " << ink[1];
  }
}

TEST_F(WindowFixture, ShapedLinesLiveWhileFramesUseThem) {
  auto show = std::make_shared<bool>(true);
  open([show] { return div().child(*show ? "only while shown" : "x"); });
  // The app's own system, since its cache is the one the window's frames fill.
  TextSystem& ts = text_system(t.app());
  auto entry_count = [&] { return ts.cache_size(); };
  size_t with_text = entry_count();
  auto hits = ts.cache_hits();
  // Asks for a new frame although nothing changed, so the line is needed again and has to be found
  // in the cache.
  w->window().refresh();
  w->draw();
  EXPECT_GT(ts.cache_hits(), hits);  // the unchanged line came from the cache
  EXPECT_EQ(entry_count(), with_text);
  *show = false;
  w->window().refresh();
  w->draw();  // "only while shown" unused in this frame: kept one more frame
  // Taken while the old line is still held. The next two frames do not use it either, so the count
  // must then fall below this value; a cache that never let go would stay level.
  size_t after_one = entry_count();
  w->window().refresh();
  w->draw();
  w->window().refresh();
  w->draw();
  EXPECT_LT(entry_count(), after_one);
}

TEST_F(WindowFixture, LaidOutTextsAreReusedOnlyWhileTextStyleAndWidthStay) {
  // Each change must lay the text out again: the frame after it has exactly the pixels of a
  // frame drawn with every cache emptied.
  struct Look {
    std::string text = "Cached words wrap here and there";
    float width = 180, size = 16, weight = 400, spacing = 0;
    Hsla fg = rgb(0x000000), bg = rgb(0xFFFFFF);
    bool truncate = false;
  };
  auto look = std::make_shared<Look>();
  open([look] {
    // Truncation has no off switch here, so the leaf starts from a different element depending on
    // the flag.
    Div leaf = look->truncate ? div().truncate() : div();
    return div().size_full().bg(look->bg).text_color(look->fg).child(
        std::move(leaf).w(px(look->width)).text_size(look->size).font_weight(look->weight)
            .letter_spacing(look->spacing).child(look->text));
  });
  TextSystem& ts = text_system(t.app());
  auto redraw = [&] {
    w->window().refresh();
    w->draw();
  };
  // Settles the caches before the misses are counted, so the second redraw can be held to adding
  // none.
  redraw();
  const auto misses = ts.cache_misses();
  redraw();
  EXPECT_EQ(ts.cache_misses(), misses) << "an unchanged text is laid out again";

  struct Change {
    const char* what;
    std::function<void(Look&)> apply;
  };
  // The changes pile up on one look: the size step still has the longer text and the 120 px width.
  // The last step undoes them all at once, so results kept from the first look could wrongly mix
  // with later ones.
  const Change changes[] = {
      {"text", [](Look& l) { l.text = "Cached words wrap here and thereabouts"; }},
      {"width", [](Look& l) { l.width = 120; }},
      {"size", [](Look& l) { l.size = 19; }},
      {"weight", [](Look& l) { l.weight = 700; }},
      {"letter spacing", [](Look& l) { l.spacing = 1.5f; }},
      {"truncation", [](Look& l) { l.truncate = true; }},
      {"theme", [](Look& l) { std::swap(l.fg, l.bg); }},
      {"back to the first look", [](Look& l) { l = Look{}; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply(*look);
    redraw();
    const QImage cached = w->image(1);
    std::vector<GlyphRunPrim> runs;
    // Copied by value, because the redraw below replaces the scene these pointers lead into.
    for (const GlyphRunPrim* g : glyph_runs()) runs.push_back(*g);
    ASSERT_FALSE(runs.empty());
    // Forces the next frame to shape and lay out from nothing, which makes it the reference for
    // the frame that could use the caches.
    ts.clear_caches();
    redraw();
    EXPECT_TRUE(cached == w->image(1));
    const auto fresh = glyph_runs();
    ASSERT_EQ(runs.size(), fresh.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, fresh[i]->text);
      EXPECT_EQ(runs[i].color, fresh[i]->color);
      EXPECT_EQ(runs[i].run->positions(), fresh[i]->run->positions());
    }
  }
}

TEST_F(WindowFixture, ClippedGlyphRunsAreCulledOnlyWhenNoInkCanReachTheClip) {
  // A 48 px line cut by a 30 px clip keeps its run and paints its upper half; a line far below
  // the clip is left out of the scene.
  open([] {
    return div()
        .h(px(30))
        .overflow_hidden()
        .text_size(48)
        .line_height(60.f)
        .child(div().child("Hg"))
        .child(div().h(px(300)))
        .child(div().child("far"));
  });
  auto runs = glyph_runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]->text, "Hg");
  QImage img = w->image(1).convertToFormat(QImage::Format_ARGB32);
  // Counts dark pixels on either side of the clip edge at y = 30. Keeping the run in the scene
  // must not let its lower half show.
  int dark_in = 0, dark_out = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y).red() < 100) (y < 30 ? dark_in : dark_out) += 1;
  EXPECT_GT(dark_in, 50);
  EXPECT_EQ(dark_out, 0);
}

TEST_F(WindowFixture, WrappedLinePaintsRowsAtGivenTopsAligned) {
  float wide = width_of("aaa bbb");
  // Shared with the paint callback, which fills it during the draw, so the rows can still be
  // measured afterwards.
  auto wl = std::make_shared<WrappedLine>();
  open([wl, wide] {
    return div().child(canvas(
        [](Bounds, Window&, App&) {},
        [wl, wide](Bounds, Window& w, App& app) {
          TextRun r;
          // The run has to span the whole string, which is 11 bytes long.
          r.len = 11;
          *wl = text_system(app).shape_text("aaa bbb ccc", 16, std::span<const TextRun>(&r, 1), wide)[0];
          // Tops are offsets from the origin, so the rows start at y = 100 and 140. The 40 px step
          // is twice the line height, which shows that rows go where they are told and are not
          // stacked.
          const float tops[] = {0, 40};
          wl->paint(Point{10, 100}, tops, 20, TextAlign::Right, 200, w);
        }).size(px(10)));
  });
  ASSERT_EQ(wl->row_count(), 2u);
  auto runs = glyph_runs();
  ASSERT_EQ(runs.size(), 2u);
  // The box starts at x = 10 and is 200 wide, so each row must end at 210 whatever its own width.
  EXPECT_NEAR(float(runs[0]->run->positions()[0].x()), 10 + 200 - wl->row_width(0), 1e-3);
  EXPECT_NEAR(float(runs[1]->run->positions()[0].x()), 10 + 200 - wl->row_width(1), 1e-3);
  // Baselines sit at top + (line height - ascent - descent) / 2 + ascent, on whole pixels here.
  const LineLayout& L = wl->line.layout;
  // With an ascent of 15 and a descent of 4, for example, this is 100 + 0.5 + 15 = 115.5, rounded
  // to 116.
  float b0 = std::round(100 + (20 - L.ascent - L.descent) / 2 + L.ascent);
  EXPECT_FLOAT_EQ(float(runs[0]->run->positions()[0].y()), b0);
  EXPECT_FLOAT_EQ(float(runs[1]->run->positions()[0].y()), b0 + 40);
}

}  // namespace
}  // namespace gui
