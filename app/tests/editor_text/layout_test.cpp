// Line breaking, row heights, the layout record's queries and measuring. Most cases use
// lines with fixed glyph advances, so the numbers are exact; a few shape real text.
#include <cmath>
#include <limits>

#include "fixture.h"

namespace rt_test {
namespace {

// A shaped line with one glyph per character, `advance` px each (or per character).
gui::ShapedLine synth(const std::string& text, std::vector<float> advances = {}, float ascent = 15,
                      float descent = 4) {
  // Glyph indexes are byte offsets while `advances` counts characters, so a three-byte character
  // still takes one advance. Characters beyond the end of `advances` get 10 px, which is why the
  // tests below can read a width as ten times the number of characters.
  gui::ShapedLine l;
  l.text = text;
  l.layout.font_size = 16;
  l.layout.ascent = ascent;
  l.layout.descent = descent;
  l.layout.len = text.size();
  std::vector<gui::ShapedGlyph> glyphs;
  float x = 0;
  size_t k = 0;
  // `next` skips UTF-8 continuation bytes (10xxxxxx), so "我" yields one glyph and i goes from 0 to
  // 3. Stepping byte by byte would give that character three glyphs and 30 px.
  for (size_t i = 0; i < text.size();) {
    size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    glyphs.push_back(gui::ShapedGlyph{1, x, 0, i, false});
    x += k < advances.size() ? advances[k] : 10.f;
    ++k;
    i = next;
  }
  l.layout.width = x;
  // One run is pushed even for empty text, so glyphs_of and prepared can read runs[0]
  // unconditionally.
  l.layout.runs.push_back(gui::ShapedRun{gui::FontId{}, std::move(glyphs)});
  gui::TextRun tr;
  tr.len = text.size();
  l.runs = gui::RunList{tr};
  return l;
}

// Flattens run 0 into the records wrap_spaced takes: run, glyph, byte offset and x. The run number
// is fixed at 0, so this fits only lines with a single run, such as those from synth.
std::vector<GlyphPos> glyphs_of(const gui::ShapedLine& l) {
  std::vector<GlyphPos> out;
  for (size_t g = 0; g < l.layout.runs[0].glyphs.size(); ++g)
    out.push_back({0, g, l.layout.runs[0].glyphs[g].index, l.layout.runs[0].glyphs[g].x});
  return out;
}

// A boundary names the glyph that starts the next row, so a row ends just before that glyph's
// byte. What follows the last boundary is pushed after the loop: n boundaries give n + 1 rows, and
// none gives the whole text back.
std::vector<std::string> row_texts(const gui::ShapedLine& l, const std::vector<gui::WrapBoundary>& wraps) {
  std::vector<std::string> out;
  size_t start = 0;
  for (const auto& w : wraps) {
    size_t b = l.layout.runs[w.run_ix].glyphs[w.glyph_ix].index;
    out.push_back(l.text.substr(start, b - start));
    start = b;
  }
  out.push_back(l.text.substr(start));
  return out;
}

TEST(WrapSpaced, BreaksRows) {
  const std::string O = OBJ;
  struct Case {
    const char* name;
    std::string text;
    std::vector<LineObject> objects;
    float width;
    std::vector<std::string> rows;
  };
  // At 10 px a character, "ab cd " is 60 px but fits in 55, because only the trailing space
  // overhangs and "d" ends at 50. In 65 px six of the Chinese characters fit and the comma would
  // end at 70; it may not start a row, so 人 moves down with it. Objects are given as a byte offset
  // and a flag for display formulas.
  std::vector<Case> cases = {
      {"a space hangs at the end of the first row", "a b", {}, 25, {"a ", "b"}},
      {"whole words move", "ab cd ef", {}, 55, {"ab cd ", "ef"}},
      {"never before a full-width comma: the character in front goes along", "我们是中国人，好", {}, 65,
       {"我们是中国", "人，好"}},
      {"never after an opening bracket", "我们（你", {}, 35, {"我们", "（你"}},
      {"a word longer than the row is cut where it overflows", "abcdefgh", {}, 35, {"abc", "def", "gh"}},
      {"white space never breaks", "ab      ", {}, 25, {"ab      "}},
      {"a display formula stands on a row of its own", "a" + O + "b", {{1, true}}, 500, {"a", O, "b"}},
      {"after an inline object", "ab" + O + "cd", {{2, false}}, 35, {"ab" + O, "cd"}},
  };
  for (const auto& c : cases) {
    gui::ShapedLine l = synth(c.text);
    auto g = glyphs_of(l);
    auto wraps = wrap_spaced(l.text, g, c.objects, c.width, l.layout.width);
    // Comparing the texts of the rows instead of glyph numbers keeps the expectations readable and
    // also shows that no byte is lost or doubled at a break.
    EXPECT_EQ(row_texts(l, wraps), c.rows) << c.name;
  }
}

TEST(WrapSpaced, BreakSets) {
  // Going through char32_t tests whole code points; bytes of a UTF-8 string would split the
  // full-width marks.
  for (char32_t c : std::u32string_view(U"，。、；：！？）」』】》〉’”…·,.;:!?)]}%"))
    EXPECT_TRUE(no_break_before(c)) << uint32_t(c);
  for (char32_t c : std::u32string_view(U"（「『【《〈‘“([{")) EXPECT_TRUE(no_break_after(c)) << uint32_t(c);
  EXPECT_FALSE(no_break_before(U'a'));
  // The two sets are separate: the full-width comma may not start a row, yet a break after it is
  // allowed.
  EXPECT_FALSE(no_break_after(U'，'));
}

TEST(RowMetrics, ObjectsGrowTheRow) {
  EqGeom chip;
  // An extent is a top and a bottom measured from the top of the line box. From -4 to 30 around a
  // 22 px line means 4 px more above and 8 more below: 22 + 4 + 8 = 34, with the text shifted down
  // by 4.
  chip.extent = std::pair{-4.f, 30.f};
  EqGeom formula;
  // No extent is set here, so the height is centred on the axis: 10.5 - 20 = -9.5 to 10.5 + 20 =
  // 30.5. That gives height 40 and shift 9.5. Together with the chip the result is the same, since
  // -4 to 30 lies inside that span.
  formula.height = 40;
  EqGeom small;
  small.extent = std::pair{0.f, 22.f};
  struct Case {
    const char* name;
    std::vector<const EqGeom*> objects;
    float height, shift;
  };
  std::vector<Case> cases = {
      {"no objects", {}, 22, 0},
      {"a chip reaching above and below", {&chip}, 34, 4},
      {"a formula centred on the axis at 10.5", {&formula}, 40, 9.5f},
      {"a chip inside the line box", {&small}, 22, 0},
      {"both", {&chip, &formula}, 40, 9.5f},
  };
  for (const auto& c : cases) {
    auto [h, s] = row_metrics(22, 15, 4, 16, c.objects);
    EXPECT_FLOAT_EQ(h, c.height) << c.name;
    EXPECT_FLOAT_EQ(s, c.shift) << c.name;
  }
}

// A prepared layout from synthetic hard lines (each with its wrap boundaries as byte offsets).
Prepared prepared(std::vector<std::pair<std::string, std::vector<size_t>>> lines, float lh = 22) {
  // Breaks come as byte offsets but a wrap boundary needs a glyph number, so each offset is looked
  // up among the glyphs. An offset that is not the start of a glyph adds no wrap, and the line
  // silently keeps fewer rows.
  Prepared p;
  p.line_height = lh;
  size_t start = 0;
  for (auto& [text, breaks] : lines) {
    gui::WrappedLine wl{synth(text), {}, 1000.f};
    for (size_t b : breaks) {
      const auto& gs = wl.line.layout.runs[0].glyphs;
      for (size_t g = 0; g < gs.size(); ++g)
        if (gs[g].index == b) wl.wraps.push_back({0, g});
    }
    // The rows must be counted after the wraps are filled in and before `wl` is moved into the
    // line. Each row gets the plain line height and no shift.
    for (size_t r = 0; r < wl.row_count(); ++r) p.rows.push_back({lh, 0});
    p.lines.push_back(Line{start, std::move(wl)});
    // The extra 1 is the newline between hard lines, which belongs to neither line's text.
    start += text.size() + 1;
  }
  return p;
}

// With the default bounds the text starts at x 10, y 100, so expected positions are 10 plus ten
// per character, and 100 plus 22 per row.
TextLayout placed(Prepared p, gui::Bounds bounds = {10, 100, 300, 0}, uint8_t align = 0) {
  return place(std::move(p), bounds, align, plain_spec(), nullptr, nullptr, false);
}

TEST(TextLayoutQueries, RowsAndAlignment) {
  TextLayout code = placed(prepared({{"aaaa bbbb cccc", {5, 10}}, {"dd", {}}}));
  EXPECT_EQ(code.rows_per_line(), (std::vector<size_t>{3, 1}));
  ASSERT_EQ(code.rows.size(), 4u);
  // The first line has 14 bytes and its newline is byte 14, so "dd" starts at 15. Its y is 3 × 22
  // = 66, measured from the layout's own top: the 100 of the bounds is not in it.
  EXPECT_EQ(code.rows[3].start, 15u);
  EXPECT_EQ(code.rows[3].line, 1u);
  EXPECT_EQ(code.rows[3].y, 66);

  struct Case {
    uint8_t align;
    float row_width, dx;
  };
  // Align 1 halves the free space, (300 - 100) / 2 = 100, and align 2 takes it whole, 200. A 400
  // px row has no free space, and dx stays 0 instead of going negative, so its start remains in
  // view.
  for (auto c : std::vector<Case>{{1, 100, 100}, {2, 100, 200}, {0, 100, 0}, {1, 400, 0}, {2, 400, 0}}) {
    TextLayout l = placed(prepared({{std::string(size_t(c.row_width / 10), 'x'), {}}}), {0, 0, 300, 0}, c.align);
    EXPECT_EQ(l.rows[0].dx, c.dx) << int(c.align) << " " << c.row_width;
  }
}

TEST(TextLayoutQueries, CaretAtASoftWrapAndClicksInARow) {
  // "aaaa " | "bbbb": the break index belongs to the start of the second row.
  TextLayout l = placed(prepared({{"aaaa bbbb", {5}}}));
  // Index 5 is the first "b", at the left edge of row 1: x 10, y 100 + 22. Index 9 is the end of
  // the text, four characters further at 10 + 40.
  EXPECT_EQ(l.position_for(5), (gui::Point{10, 122}));
  EXPECT_EQ(l.position_for(9), (gui::Point{50, 122}));
  EXPECT_EQ(l.position_for(2), (gui::Point{30, 100}));
  // Far right of the first row stays on it, one character before the wrap.
  EXPECT_EQ(l.index_in_row(0, 1000), 4u);
  // The last row has no wrap after it, so its end, 9, can be returned; on row 0 the index 5 would
  // put the caret on the next row.
  EXPECT_EQ(l.index_in_row(1, 1000), 9u);
  // Left of the text: the row's start.
  EXPECT_EQ(l.index_in_row(1, -50), 5u);
  // 24 px into the row is nearer to the boundary at 20 than to the one at 30, so the index is 2.
  EXPECT_EQ(l.index_in_row(0, 10 + 24), 2u);
}

TEST(TextLayoutQueries, RectanglesOfRanges) {
  TextLayout l = placed(prepared({{"ab", {}}, {"cd", {}}}));
  auto rects = l.rects_for(0, 5);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (gui::Bounds{10, 100, 25, 22}));  // 5 px more: the line break is selected too
  EXPECT_EQ(rects[1], (gui::Bounds{10, 122, 20, 22}));
  // An empty line inside a range still shows.
  TextLayout e = placed(prepared({{"ab", {}}, {"", {}}, {"cd", {}}}));
  // Bytes 1 to 5 of "ab\n\ncd" cover "b", the empty line at 3 and "c", hence one rectangle for
  // each of three rows. The empty row has only the 5 px that stand for its line break.
  auto three = e.rects_for(1, 5);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[1], (gui::Bounds{10, 122, 5, 22}));
  // An empty range is a caret, not a selection, and gives no rectangles, not even one of zero
  // width.
  EXPECT_TRUE(e.rects_for(1, 1).empty());
}

TEST(TextLayoutQueries, HitTestPicksTheNearestBlock) {
  LayoutMap map;
  map[1] = placed(prepared({{"first line", {}}}), {0, 0, 300, 22});
  map[2] = placed(prepared({{"second one", {}}}), {0, 100, 300, 22});
  // Block 7 has no layout in the map; it comes first to show that such an id is passed over and
  // does not end the search.
  const std::vector<model::BlockId> ids = {7, 1, 2};
  struct Case {
    const char* name;
    gui::Point at;
    model::BlockId block;
    size_t index;
  };
  // The blocks cover y 0 to 22 and 100 to 122. At y 70 the distances are 48 and 30, so block 2
  // wins; at y 40 they are 18 and 60, so block 1 does. The x of 97 is nearer to 100 than to 90 and
  // gives index 10, the end of the line.
  std::vector<Case> cases = {
      {"above the first block: row 0", {32, -40}, 1, 3},
      {"left of the text: the row's start", {-30, 110}, 2, 0},
      {"between, nearer the second", {97, 70}, 2, 10},
      {"between, nearer the first", {97, 40}, 1, 10},
      {"below everything: the last row", {11, 900}, 2, 1},
  };
  for (const auto& c : cases) {
    auto hit = hit_test(map, ids, c.at);
    ASSERT_TRUE(hit) << c.name;
    EXPECT_EQ(hit->first, c.block) << c.name;
    EXPECT_EQ(hit->second, c.index) << c.name;
  }
  // With no laid-out block among the ids there is nothing to hit, and the result is empty.
  EXPECT_FALSE(hit_test(map, std::vector<model::BlockId>{5}, {0, 0}));
}

TEST(TextLayoutQueries, ObjectPastEveryRowGoesToTheLastRow) {
  Prepared p = prepared({{"ab", {}}, {"cd", {}}});
  auto chip = std::make_shared<EqGeom>();
  // The text ends at byte 5, so key 40 falls in no row. The chip goes to the end of the last row:
  // x 10 + 20 = 30, y 100 + 22 = 122.
  chip->key = 40;
  chip->extent = std::pair{0.f, 22.f};
  chip->box = {0, 0, 12, 22};
  p.objects.push_back(chip);
  TextLayout l = placed(std::move(p));
  ASSERT_EQ(l.chips.size(), 1u);
  EXPECT_EQ(l.chips[0].rect, (gui::Bounds{30, 122, 12, 22}));
  // Without rows it is not placed.
  Prepared none;
  none.line_height = 22;
  none.objects.push_back(chip);
  EXPECT_TRUE(placed(std::move(none)).chips.empty());
}

// ---- measuring real text ----

using Measuring = RichTextTest;

// `args` holds pointers to the text and to this function's own copy of the spec, so both have to
// be alive while shaping_input reads them.
MeasureInput input_of(const model::RichText& t, TextSpec spec) {
  MeasureInput in;
  ShapingArgs args;
  args.text = &t;
  args.spec = &spec;
  in.shaping = shaping_input(args);
  in.spec = spec;
  return in;
}

MeasureInput input_of(const std::string& text, TextSpec spec) { return input_of(model::RichText::plain(text), spec); }

std::vector<std::string> rows_of(const TextLayout& l, const std::string& text) {
  std::vector<std::string> out;
  for (const auto& r : l.rows) out.push_back(text.substr(r.start, r.end - r.start));
  return out;
}

TEST_F(Measuring, SpacePairWrapsOnBothPaths) {
  use_style(false);
  gui::TextSystem ts;
  for (float spacing : {0.f, 0.25f}) {
    TextSpec spec = plain_spec();
    spec.spacing = spacing;
    MeasureInput in = input_of("a b", spec);
    Prepared whole = measure(in, ts, std::nullopt, std::nullopt);
    const auto& L = whole.lines[0].line.line.layout;
    // An unbounded measure first finds where "b" starts in the font in use, so the test needs no
    // fixed glyph widths. One pixel beyond that holds "a " but not the "b".
    const float b_x = L.x_for_index(2);
    // Wide enough for "a " but not for "a b".
    Prepared p = measure(in, ts, b_x + 1, b_x + 1);
    TextLayout l = place(std::move(p), {0, 0, b_x + 1, 0}, 0, spec, nullptr, nullptr, false);
    EXPECT_EQ(rows_of(l, "a b"), (std::vector<std::string>{"a ", "b"})) << "spacing " << spacing;
  }
}

TEST_F(Measuring, LetterSpacingNarrowsEveryCharacter) {
  use_style(false);
  gui::TextSystem ts;
  TextSpec spec = plain_spec();
  const std::string text = "spacing";
  const float plain = measure(input_of(text, spec), ts, std::nullopt, std::nullopt).lines[0].line.line.width();
  spec.spacing = -0.32f;
  Prepared p = measure(input_of(text, spec), ts, 1000.f, std::nullopt);
  // The spacing counts once per character, the last one included: 7 × -0.32 = -2.24 px for
  // "spacing".
  EXPECT_NEAR(p.lines[0].line.line.width(), plain - 0.32f * float(text.size()), 1e-3);
  EXPECT_TRUE(p.wrapped);
  // Given a width to wrap in, measure reports that width and not the narrower width of the text.
  EXPECT_EQ(p.width, 1000.f);
}

TEST_F(Measuring, ShapingFailureLeavesOneEmptyLineHeight) {
  use_style(false);
  gui::TextSystem ts;
  // None of these sizes can be shaped. The block still takes one line height, so the caret has a
  // place at the bounds' corner and a click resolves to index 0.
  for (float size : {std::nanf(""), 0.f, -3.f, std::numeric_limits<float>::infinity()}) {
    TextSpec spec = plain_spec();
    spec.size = size;
    Prepared p = measure(input_of("hello", spec), ts, 200.f, 200.f);
    EXPECT_TRUE(p.lines.empty());
    EXPECT_EQ(p.height, 22);
    LayoutMap map;
    map[3] = place(std::move(p), {5, 6, 200, 22}, 0, spec, nullptr, nullptr, false);
    EXPECT_EQ(map[3].position_for(4), (gui::Point{5, 6}));
    auto hit = hit_test(map, std::vector<model::BlockId>{3}, {50, 10});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->second, 0u);
  }
}

TEST_F(Measuring, ObjectRowsAndEquationNumbers) {
  use_style(false);
  gui::TextSystem ts;
  math->known["a"] = {30, 20, 8, 0, false, 2};
  math->known["b"] = {30, 12, 4, 0, false, 1};
  model::RichText t;
  t.push("x", {});
  t.push(OBJ, math_marks("a"));
  t.push("\n", {});
  t.push(OBJ, math_marks("b"));
  MeasureInput in = input_of(t, plain_spec());
  // Numbering starts at 4 and formula "a" takes two numbers (the last value of its entry), so "b"
  // has to be typeset from 6.
  in.first_equation = 4;
  Prepared p = measure(in, ts, 300.f, 300.f);
  ASSERT_EQ(math->calls.size(), 2u);
  EXPECT_EQ(math->calls[0].start, 4u);
  EXPECT_EQ(math->calls[1].start, 6u);
  ASSERT_EQ(p.lines.size(), 2u);
  EXPECT_EQ(p.lines[1].start, t.text.find('\n') + 1);
  // The formula's advance replaces its dash: 30 + 4 + 2.
  const auto& L0 = p.lines[0].line.line.layout;
  EXPECT_NEAR(L0.width - L0.x_for_index(1), 36, 1e-3);
  ASSERT_EQ(p.rows.size(), 2u);
  // Formula "a" has height 20 and depth 8, both above the minimums 16.48 and 6.59, so H = 8 + 20 +
  // 3 = 31 and the row grows from 22 to 31.
  float H = std::max(8.f, 6.59f) + std::max(20.f, 16.48f) + 3;
  EXPECT_NEAR(p.rows[0].first, std::max(22.f, H), 1e-3);
  EXPECT_NEAR(p.height, p.rows[0].first + p.rows[1].first, 1e-3);
}

// Formulas in a hard line that wraps into several rows: each row grows by the formulas that
// start in it, and by no other, whichever rows hold them.
TEST_F(Measuring, EachWrappedRowGrowsByItsOwnFormulas) {
  use_style(false);
  math->known["a"] = {30, 20, 8, 0, false, 2};
  math->known["b"] = {30, 12, 4, 0, false, 1};
  struct Case {
    const char* name;
    std::vector<int> words;  // per word: 0 plain, 1 formula a after it, 2 formula b after it
  };
  const Case cases[] = {
      {"none", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"in the first row", {1, 0, 0, 0, 0, 0, 0, 0}},
      {"in a middle row", {0, 0, 0, 2, 0, 0, 0, 0}},
      {"in the last row", {0, 0, 0, 0, 0, 0, 0, 1}},
      {"two in one row", {0, 0, 0, 1, 2, 0, 0, 0}},
      {"in every row", {1, 2, 1, 2, 1, 2, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui::TextSystem ts;
    model::RichText t;
    for (int w : c.words) {
      t.push("word ", {});
      if (w) t.push(OBJ, math_marks(w == 1 ? "a" : "b"));
      if (w) t.push(" ", {});
    }
    const TextSpec spec = plain_spec();
    Prepared p = measure(input_of(t, spec), ts, 90.f, 90.f);
    ASSERT_EQ(p.lines.size(), 1u);
    // The objects, row sizes and font metrics are copied here because `p` is moved into place()
    // below.
    const std::vector<std::shared_ptr<const EqGeom>> objects = p.objects;
    const std::vector<std::pair<float, float>> got = p.rows;
    const float ascent = p.lines[0].line.line.layout.ascent, descent = p.lines[0].line.line.layout.descent;
    TextLayout l = place(std::move(p), {0, 0, 90, 0}, 0, spec, nullptr, nullptr, false);
    // With fewer than three rows there would be no middle row, and the cases would not test what
    // their names say.
    ASSERT_GE(l.rows.size(), 3u);
    ASSERT_EQ(got.size(), l.rows.size());
    for (size_t r = 0; r < l.rows.size(); ++r) {
      const bool last = r + 1 == l.rows.size();
      std::vector<const EqGeom*> own;
      for (const auto& o : objects)
        if (o->key >= l.rows[r].start && (last || o->key < l.rows[r].end)) own.push_back(o.get());
      // The expected size comes from row_metrics with only the row's own objects, so this checks
      // which formulas are counted in which row; RowMetrics checks the arithmetic. Equal inputs
      // give equal floats, so exact comparison works.
      const auto want = row_metrics(spec.line_height, ascent, descent, spec.size, own);
      EXPECT_EQ(got[r], want) << "row " << r;
    }
  }
}

}  // namespace
}  // namespace rt_test
