// The box engine: lengths, sides, borders, inline-block extents, laps, equation numbers,
// class rules, vertical lists and generated images.
#include <QByteArray>
#include <QSvgRenderer>
#include <cmath>

#include "math_test_util.h"

using namespace math_test;

namespace {

// A length is a number with px, em or no unit, where no unit means pixels. Outer spaces and a
// single sign are allowed, but not a space between number and unit: " 3 " is 3, while "1.5 em"
// gives nothing.
TEST(MathLengths, Table) {
  struct Case {
    const char* text;
    float em;
    // Percentages are read only when this is set and a base is given; with either missing, "50%"
    // gives nothing.
    bool pct;
    // What a percentage is taken of: 50% of 200 is 100.
    std::optional<float> base;
    // Empty when the text must be refused, which is different from a length of 0.
    std::optional<float> want;
  };
  const Case cases[] = {
      {"12px", 16, false, {}, 12},   {"1.5em", 16, false, {}, 24}, {" 3 ", 16, false, {}, 3},
      {"50%", 16, true, 200, 100},   {"50%", 16, false, 200, {}},  {"50%", 16, true, {}, {}},
      {"3ex", 16, false, {}, {}},    {"", 16, false, {}, {}},      {"%", 16, true, 200, {}},
      {"+2em", 10, false, {}, 20},   {"-0.5em", 10, false, {}, -5}, {"+-1", 10, false, {}, {}},
      {"1e1px", 10, false, {}, 10},  {".5em", 10, false, {}, 5},   {"1.5 em", 10, false, {}, {}},
  };
  for (const Case& c : cases) {
    auto got = len(c.text, c.em, c.pct, c.base);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_FLOAT_EQ(*got, *c.want) << c.text;
    }
  }
  // A number too large for a float becomes infinity and is not refused, and "nan" is read as a
  // number too. Having a value therefore does not mean that the length is finite.
  EXPECT_TRUE(std::isinf(*len("1e60px", 1)));
  EXPECT_TRUE(std::isnan(*len("nan", 1)));
}

// The order is that of CSS: top, right, bottom, left. A missing left copies the right and a
// missing bottom copies the top. An empty list or one with more than four values gives "0" on each
// side.
TEST(MathLengths, FourSides) {
  using A = std::array<std::string_view, 4>;
  EXPECT_EQ(sides("1px"), (A{"1px", "1px", "1px", "1px"}));
  EXPECT_EQ(sides("a b"), (A{"a", "b", "a", "b"}));
  EXPECT_EQ(sides(" a  b c "), (A{"a", "b", "c", "b"}));
  EXPECT_EQ(sides("a b c d"), (A{"a", "b", "c", "d"}));
  EXPECT_EQ(sides("a b c d e"), (A{"0", "0", "0", "0"}));
  EXPECT_EQ(sides(""), (A{"0", "0", "0", "0"}));
}

// The rectangle is given by its edges (left, top, right, bottom). The two arrays hold widths and
// styles in the order top, right, bottom, left, where style 0 draws nothing, 1 is solid and 2 is
// dashed.
TEST(MathBorders, DashedSideAndSkippedSides) {
  std::vector<Item> items;
  Engine::borders(items, Rect{0, -10, 20, 0}, {0, 0, 1, 0}, {0, 0, 2, 0}, gui::black());
  auto quads = items_of<Item::Quad>(items);
  ASSERT_EQ(quads.size(), 4u);
  // A 1 px side has dashes of 3 px starting every 6 px. The last starts at 18 and is cut to 2 px,
  // so that it ends at the box's edge at 20.
  const float xs[] = {0, 6, 12, 18}, ls[] = {3, 3, 3, 2};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(quads[i].x, xs[i]);
    EXPECT_FLOAT_EQ(quads[i].w, ls[i]);
    // Borders are drawn inside the box: the bottom edge is at 0, so a 1 px line starts at -1.
    EXPECT_FLOAT_EQ(quads[i].y, -1);
    EXPECT_FLOAT_EQ(quads[i].h, 1);
  }
  // A vertical dashed side steps along y; a zero-width or flat side draws nothing.
  items.clear();
  Engine::borders(items, Rect{0, 0, 10, 8}, {0, 0.5f, 0, 1}, {0, 2, 0, 1}, gui::black());
  quads = items_of<Item::Quad>(items);
  // Two dashes for the right side, then one solid quad for the left. At half a pixel wide the
  // dashes are 2 px long and start every 4 px, at 0 and 4 in a height of 8.
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_FLOAT_EQ(quads[0].x, 9.5f);
  EXPECT_FLOAT_EQ(quads[0].y, 0);
  EXPECT_FLOAT_EQ(quads[0].h, 2);
  EXPECT_FLOAT_EQ(quads[1].y, 4);
  EXPECT_FLOAT_EQ(quads[2].x, 0);
  EXPECT_FLOAT_EQ(quads[2].h, 8);
  items.clear();
  Engine::borders(items, Rect{0, 0, 0, 8}, {1, 1, 1, 1}, {1, 1, 1, 1}, gui::black());
  EXPECT_EQ(items_of<Item::Quad>(items).size(), 2u);  // the vertical sides of a box without width
}

// One element with the box expected for it, in pixels: w is the width, h the part above the
// baseline and d the part below it.
struct BoxCase {
  const char* markup;
  // The font size, which is what an em stands for.
  float size;
  // The container's width for percentages; empty while it is not yet known.
  std::optional<float> pct;
  float w, h, d;
  // line says that the element takes part in the line even if it has no size. stretch says that
  // its width depends on a container that was not given, so the caller has to lay it out again
  // once the width is known.
  bool line, stretch;
  // Lays the element out as an inline-block whatever its class says; declared sizes and borders
  // then count.
  bool inline_block = false;
};

TEST(MathElements, Extents) {
  // At 20 px a strut of 0.5em is 10 px tall. With a vertical-align of -0.25em it sinks by 5 px,
  // which leaves 5 above the baseline and 5 below. A bar of 0.04em is 0.8 px and snaps to 0.5, and
  // with its own minimum of 1 px that makes 1.5.
  const BoxCase cases[] = {
      // An inline-block without content: its declared height, its bottom on the baseline.
      {"<span class=\"strut\" style=\"height:0.5em\"></span>", 20, {}, 0, 10, 0, true, false},
      {"<span class=\"strut\" style=\"height:0.5em;vertical-align:-0.25em\"></span>", 20, {}, 0, 5, 5, true, false},
      // A fraction bar: snapped to half a pixel, at least 1 px tall, the container's width.
      {"<span class=\"frac-line\" style=\"border-bottom-width:0.04em\"></span>", 20, 100, 100, 1.5f, 0, true, false},
      {"<span class=\"frac-line\" style=\"border-bottom-width:0.04em\"></span>", 20, {}, 0, 1.5f, 0, true, true},
      // Margins count in the width; a plain span without them is not in-flow.
      {"<span class=\"mspace\" style=\"margin-right:0.5em\"></span>", 10, {}, 5, 0, 0, true, false},
      {"<span class=\"mord\"></span>", 10, {}, 0, 0, 0, false, false},
      {"<span class=\"mord\" style=\"margin:0 1em 0 2em\"></span>", 10, {}, 30, 0, 0, true, false},
      // A percentage width without a container asks for one.
      {"<span class=\"hbox\" style=\"width:50%\"></span>", 10, {}, 0, 0, 0, true, true},
      {"<span class=\"hbox\" style=\"width:50%\"></span>", 10, 80, 40, 0, 0, true, false},
      {"<span class=\"nulldelimiter\"></span>", 10, {}, 1.2f, 0, 0, true, false},
      {"<span class=\"thinbox\"><span class=\"mspace\" style=\"margin-right:1em\"></span></span>", 10, {}, 0, 0, 0,
       true, false},
      {"<span class=\"vertical-separator\"></span>", 10, {}, 1, 0, 0, true, false},
      // A boxed element sizes its border box; its height covers its borders.
      {"<span class=\"fbox\" style=\"width:3em\"></span>", 10, {}, 30, 1, 0, true, false, true},
      {"<span class=\"fbox\" style=\"width:3em\"></span>", 10, {}, 1, 0, 0, false, false},
      // "vlist-s" and "mathml" subtrees give nothing at all.
      {"<span class=\"mathml\"><span class=\"mspace\" style=\"margin-right:1em\"></span></span>", 10, {}, 0, 0, 0,
       false, false},
  };
  for (const BoxCase& c : cases) {
    // A new engine for each case, so no state such as the equation count is carried over.
    Engine e(text_system(), 0);
    Bx b = e.el(el(c.markup), style(c.size, c.pct), {}, c.inline_block);
    EXPECT_FLOAT_EQ(b.w, c.w) << c.markup;
    EXPECT_FLOAT_EQ(b.h, c.h) << c.markup;
    EXPECT_FLOAT_EQ(b.d, c.d) << c.markup;
    EXPECT_EQ(b.line, c.line) << c.markup;
    EXPECT_EQ(b.stretch, c.stretch) << c.markup;
  }
}

TEST(MathElements, BorderSnapping) {
  struct Case {
    const char* style;
    float want;
  };
  const Case cases[] = {
      {"border-bottom-style:solid;border-bottom-width:0.3px", 0.5f},
      {"border-bottom-style:solid;border-bottom-width:1.3px", 1},
      {"border-bottom-style:solid;border-bottom-width:1.75px", 1.5f},
      {"border-bottom-width:2px", 0},           // no style: no border
      {"border-bottom-style:none;border-bottom-width:2px", 0},
      {"border:2px solid", 0},                  // the shorthand is not read
      {"border-style:solid;border-width:0 0 2px", 2},
  };
  for (const Case& c : cases) {
    Engine e(text_system(), 0);
    // The fixed width gives the bottom border a length to run along, since a side without length
    // draws nothing.
    std::string m = std::string("<span class=\"mord\" style=\"width:10px;") + c.style + "\"></span>";
    Bx b = e.el(el(m), style(10), {}, true);
    auto quads = items_of<Item::Quad>(b.items);
    // No quad at all reads as height 0. Otherwise the only quad is the bottom border, and its
    // height is the snapped width.
    float got = quads.empty() ? 0 : quads.back().h;
    EXPECT_FLOAT_EQ(got, c.want) << c.style;
  }
}

// The left and top offsets work like relative positioning: what is drawn moves, while the box
// keeps the size and place that its neighbours see.
TEST(MathElements, BackgroundBordersAndOffsetsMoveDrawablesNotTheBox) {
  Engine e(text_system(), 0);
  Bx b = e.el(el("<span class=\"mord\" style=\"background-color:#ff0000;height:1em;padding-left:2px;"
                 "border-left-style:solid;border-left-width:1px;border-color:blue;left:3px;top:1px\"></span>"),
              style(10), {}, true);
  EXPECT_FLOAT_EQ(b.w, 3);  // border 1 + padding 2
  EXPECT_FLOAT_EQ(b.h, 10);
  auto quads = items_of<Item::Quad>(b.items);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].color, *css_color("red"));  // background first
  EXPECT_FLOAT_EQ(quads[0].x, 3);
  // The box reaches from -10 to the baseline at 0, and the top offset of 1 px moves the drawing
  // down to -9.
  EXPECT_FLOAT_EQ(quads[0].y, -9);
  // The background covers the border as well as the padding, so it must be drawn first or it would
  // hide the border.
  EXPECT_FLOAT_EQ(quads[0].w, 3);
  EXPECT_EQ(quads[1].color, *css_color("blue"));
  EXPECT_FLOAT_EQ(quads[1].w, 1);
}

// Laps take no width in the line; only their content is shifted.
TEST(MathElements, LapsAndOverlays) {
  Engine e(text_system(), 0);
  Bx b = e.el(el("<span class=\"llap\"><span class=\"inner\"><span class=\"mord\" style=\"margin-right:12px;"
                 "background-color:red;height:1em\"></span></span></span>"),
              style(10), {}, false);
  // The content is 12 px wide but counts as 0. A left lap draws it wholly to the left, from -12,
  // and a centred one half to each side, from -6.
  EXPECT_FLOAT_EQ(b.w, 0);
  auto quads = items_of<Item::Quad>(b.items);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].x, -12);
  Bx c = e.el(el("<span class=\"clap\"><span class=\"inner\"><span class=\"mord\" style=\"margin-right:12px;"
                 "background-color:red;height:1em\"></span></span></span>"),
              style(10), {}, false);
  EXPECT_FLOAT_EQ(items_of<Item::Quad>(c.items).at(0).x, -6);
  // Text inside an overlay child does not make its parent in-flow.
  Bx o = e.el(el("<span class=\"mord\"><span class=\"overlay\">x</span></span>"), style(10), {}, false);
  // line is passed up from ordinary children only. The second element differs just in its child's
  // class, and there the text does count.
  EXPECT_FALSE(o.line);
  Bx t = e.el(el("<span class=\"mord\"><span class=\"mord\">x</span></span>"), style(10), {}, false);
  EXPECT_TRUE(t.line);
}

// A text run takes 1.2 times the font size in height, whatever its glyphs: 20 px gives 24, shared
// between the parts above and below the baseline.
TEST(MathElements, TextRunIsOneAndAHalfTwelfthsTall) {
  Engine e(text_system(), 0);
  Bx b = e.el(el("<span class=\"mord mathnormal\">x</span>"), style(20), {}, false);
  auto lines = items_of<Item::Line>(b.items);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(b.h + b.d, 24, 1e-4);
  EXPECT_GT(b.w, 0);
  EXPECT_FLOAT_EQ(lines[0].line.layout.font_size, 20);
  // The class mathnormal picks the family, so a wrong one here means that the class rule or the
  // loading of the font has failed.
  EXPECT_EQ(text_system().family_of(lines[0].line.layout.runs.at(0).font), "KaTeX_Math");
}

// The engine's second argument is how many equations have been numbered so far. Each number
// element adds one before it is shown, so starting from 1 gives (2) and (3), and eqn is left at
// the last number used.
TEST(MathElements, EquationNumbersCountFromTheStart) {
  Engine e(text_system(), 1);
  Bx b = e.el(el("<span class=\"tag\"><span class=\"eqn-num\"></span><span class=\"eqn-num\"></span></span>"),
              style(10), {}, false);
  auto lines = items_of<Item::Line>(b.items);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line.text, "(2)");
  EXPECT_EQ(lines[1].line.text, "(3)");
  EXPECT_EQ(e.eqn, 3u);
}

// apply changes a style in place from the element's own classes and those of its parent. Each case
// starts from a plain 20 px style, so fields that no rule touches must keep their starting values.
TEST(MathClasses, Apply) {
  struct Case {
    const char* markup;
    // The parent's classes; some rules, such as the column alignments, look only at these.
    std::vector<std::string> parent;
    float size;
    std::string_view family;
    bool bold, italic;
    // The share of the spare width that goes to the left of a row: 0 is left, 0.5 centred and 1
    // right.
    float align;
  };
  using namespace editor::math::family;
  // Going from size6 to size3 multiplies by 0.7, so 20 becomes 14; size12 is not a known step and
  // changes nothing. Where classes compete, the choice depends on the rule: size4 wins over size1
  // on the element itself, but delim-size1 wins over delim-size4 on the parent, and small-op over
  // large-op.
  const Case cases[] = {
      {"<span class=\"sizing reset-size6 size3\"></span>", {}, 14, MAIN, false, false, 0},
      {"<span class=\"sizing reset-size6 size12\"></span>", {}, 20, MAIN, false, false, 0},
      {"<span class=\"reset-size6 size3\"></span>", {}, 20, MAIN, false, false, 0},
      {"<span class=\"fontsize-ensurer reset-size+6 size3\"></span>", {}, 14, MAIN, false, false, 0},
      {"<span class=\"mathbf\"></span>", {}, 20, MAIN, true, false, 0},
      {"<span class=\"boldsymbol\"></span>", {}, 20, MATH, true, true, 0},
      {"<span class=\"mathnormal mathrm\"></span>", {}, 20, MATH, false, false, 0},
      {"<span class=\"delimsizing size1 size4\"></span>", {}, 20, SIZE4, false, false, 0},
      {"<span></span>", {"delim-size1", "delim-size4"}, 20, SIZE1, false, false, 0},
      {"<span class=\"op-symbol large-op\"></span>", {}, 20, SIZE2, false, false, 0},
      {"<span class=\"op-symbol small-op large-op\"></span>", {}, 20, SIZE1, false, false, 0},
      {"<span class=\"vlist-t\"></span>", {"mfrac"}, 20, MAIN, false, false, 0.5f},
      {"<span class=\"vlist-t msupsub\"></span>", {"mfrac"}, 20, MAIN, false, false, 0.5f},
      {"<span class=\"vlist-t\"></span>", {}, 20, MAIN, false, false, 0},
      {"<span class=\"x-arrow\"></span>", {}, 20, MAIN, false, false, 0.5f},
      {"<span class=\"vlist-t\"></span>", {"col-align-r"}, 20, MAIN, false, false, 1},
  };
  for (const Case& c : cases) {
    Sty s = style(20);
    Engine::apply(el(c.markup), c.parent, s);
    EXPECT_FLOAT_EQ(s.size, c.size) << c.markup;
    EXPECT_EQ(s.family, c.family) << c.markup;
    EXPECT_EQ(s.bold, c.bold) << c.markup;
    EXPECT_EQ(s.italic, c.italic) << c.markup;
    EXPECT_FLOAT_EQ(s.align, c.align) << c.markup;
  }
  Sty italic = style(20);
  // An italic inherited from outside must be switched off by mathrm, which the table can't show
  // because its styles start upright.
  italic.italic = true;
  Engine::apply(el("<span class=\"mathrm\"></span>"), {}, italic);
  EXPECT_FALSE(italic.italic);
  Sty coloured = style(20);
  Engine::apply(el("<span style=\"color:rgb(1,2,3)\"></span>"), {}, coloured);
  // The rgb() form is not read, and a colour that can't be read leaves the inherited one in place.
  // The short form #f08 doubles each digit to #ff0088.
  EXPECT_EQ(coloured.color, style(20).color);
  Engine::apply(el("<span style=\"color:#f08\"></span>"), {}, coloured);
  EXPECT_EQ(coloured.color, *css_color("#ff0088"));
}

// The degree of a root has a margin of 0.2777778em on the left and -0.5555556em on the right. At
// 18 px that is 5 - 10 = -5, so the width is negative and pulls the root sign back over the
// degree.
TEST(MathClasses, RootMarginsOnlyInsideASquareRoot) {
  Engine e(text_system(), 0);
  const char* m = "<span class=\"root\"></span>";
  EXPECT_FLOAT_EQ(e.el(el(m), style(18), {"sqrt"}, false).w, 0.2777778f * 18 - 0.5555556f * 18);
  Bx outside = e.el(el(m), style(18), {"mord"}, false);
  EXPECT_FLOAT_EQ(outside.w, 0);
  EXPECT_FALSE(outside.line);
}

// A vertical list takes its height from the declared height of the first row group's cell, and its
// depth from that of the second group if there is one. The rows give the width.
TEST(MathVlists, HeightDepthAndRows) {
  Engine e(text_system(), 0);
  // Fraction-like: the cells give height and depth whatever the rows hold.
  Bx f = e.el(el("<span class=\"vlist-t vlist-t2\"><span class=\"vlist-r\"><span class=\"vlist\" style=\"height:1.2em\">"
                 "<span style=\"top:-3.2em\"><span class=\"pstrut\" style=\"height:3em\"></span>"
                 "<span class=\"mord\" style=\"background-color:red;height:1em\"></span></span></span>"
                 "<span class=\"vlist-s\">\xE2\x80\x8B</span></span>"
                 "<span class=\"vlist-r\"><span class=\"vlist\" style=\"height:0.5em\"><span></span></span></span></span>"),
              style(10), {}, false);
  // The first cell's 1.2em at 10 px gives 12 above the baseline, and the second cell's 0.5em gives
  // 5 below it.
  EXPECT_FLOAT_EQ(f.h, 12);
  EXPECT_FLOAT_EQ(f.d, 5);
  EXPECT_TRUE(f.line);
  auto q = items_of<Item::Quad>(f.items);
  ASSERT_EQ(q.size(), 1u);
  // The strut of 3em and the top of -3.2em add up to -0.2em, which is 2 px upwards.
  EXPECT_FLOAT_EQ(q[0].y + q[0].h, -2);  // the row's baseline 2 px above the list's

  // One row group: depth 0. Centred rows: the narrow one moves by half the difference.
  Bx c = e.el(el("<span class=\"mfrac\"><span class=\"vlist-t\"><span class=\"vlist-r\"><span class=\"vlist\">"
                 "<span><span class=\"mspace\" style=\"margin-right:30px\"></span></span>"
                 "<span><span class=\"mspace\" style=\"margin-right:50px\"></span></span>"
                 "<span><span class=\"mord\" style=\"margin-right:30px;background-color:red;height:1px\"></span>"
                 "</span></span></span></span></span>"),
              style(10), {}, false);
  EXPECT_FLOAT_EQ(c.w, 50);
  EXPECT_FLOAT_EQ(c.d, 0);
  // The list is as wide as its widest row, 50. The row of 30 has 20 to spare, and the centring
  // from the mfrac parent puts half of that on its left.
  EXPECT_FLOAT_EQ(items_of<Item::Quad>(c.items).at(0).x, 10);

  // A cell holding only text: width 0, nothing drawn.
  Bx t = e.el(el("<span class=\"vlist-t\"><span class=\"vlist-r\"><span class=\"vlist\">text</span></span></span>"),
              style(10), {}, false);
  EXPECT_FLOAT_EQ(t.w, 0);
  EXPECT_TRUE(t.items.empty());
  // The text is ignored, yet the list still counts as part of the line.
  EXPECT_TRUE(t.line);
}

// A fraction bar has no width of its own, so the list is measured from its other rows first and
// the bar is laid out afterwards at the width found.
TEST(MathVlists, FullWidthRowsTakeTheListWidth) {
  Engine e(text_system(), 0);
  Bx b = e.el(el("<span class=\"mfrac\"><span class=\"vlist-t\"><span class=\"vlist-r\"><span class=\"vlist\">"
                 "<span style=\"margin-left:2px\"><span class=\"frac-line\" style=\"border-bottom-width:1px\"></span></span>"
                 "<span><span class=\"mspace\" style=\"margin-right:40px\"></span></span>"
                 "</span></span></span></span>"),
              style(10), {}, false);
  EXPECT_FLOAT_EQ(b.w, 40);
  auto q = items_of<Item::Quad>(b.items);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0].x, 2);
  // The row's left margin comes out of the list's width: 40 - 2 = 38.
  EXPECT_FLOAT_EQ(q[0].w, 38);
  // The list has settled the width itself, so the request must not be passed on to its container.
  EXPECT_FALSE(b.stretch);
}

// The four numbers of the image's view box.
std::array<float, 4> view_box(const std::string& text) {
  size_t at = text.find("viewBox=\"");
  EXPECT_NE(at, std::string::npos) << text;
  std::array<float, 4> out{};
  // EXPECT does not stop the function, so it returns zeros here and does not read from a position
  // that was not found.
  if (at == std::string::npos) return out;
  // Skips the nine characters of viewBox=" to reach the first number.
  std::string_view rest = std::string_view(text).substr(at + 9);
  rest = rest.substr(0, rest.find('"'));
  auto parts = split_unicode(rest);
  // A number that can't be read becomes -1 and a missing one stays 0.
  for (size_t i = 0; i < 4 && i < parts.size(); ++i) out[i] = parse_float(parts[i]).value_or(-1);
  return out;
}

void expect_view_box(const std::string& text, std::array<float, 4> want) {
  // The tolerance grows with the value, because a float near 400000 can only be exact to about
  // 0.03. The fixed part is needed where 0 is expected.
  auto got = view_box(text);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], want[i] * 1e-6 + 1e-3) << text;
}

// The image text stored for an svg element laid out in a slot.
std::string image_of(const El& g, Rect slot, std::optional<float> hv, std::optional<Rect> clip, float em,
                     Item::Svg* out = nullptr) {
  // A fresh engine for each call; the stored text is then looked up by path alone, without the
  // engine.
  Engine e(text_system(), 0);
  std::vector<Item> items;
  e.svg(g, style(em), slot, hv, clip, items);
  auto svgs = items_of<Item::Svg>(items);
  // An empty result means that nothing was drawn. This differs from "missing", which means that an
  // item was drawn but no text is stored under its path.
  if (svgs.empty()) return {};
  if (out) *out = svgs[0];
  return svg_asset(svgs[0].path).value_or("missing");
}

// Only the part of the picture seen through the slot is written out, by narrowing the view box,
// since the arrows are drawn far longer than they are shown.
TEST(MathImages, CroppedToTheVisiblePart) {
  const std::string arrow =
      "<svg width=\"400em\" height=\"0.522em\" viewBox=\"0 0 400000 522\" preserveAspectRatio=\"xMinYMin slice\">"
      "<path d=\"M0 241v40h399891\"/></svg>";
  Item::Svg item;
  std::string text = image_of(el(arrow), Rect{0, 0, 50, 8}, 8.f, Rect{0, 0, 50, 8}, 16, &item);
  EXPECT_TRUE(text.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"8\" viewBox=\""))
      << text;
  EXPECT_TRUE(text.ends_with("\" preserveAspectRatio=\"none\"><path d=\"M0 241v40h399891\"/></svg>")) << text;
  // The 522 units of height fill 8 px, which is 65.25 units to a pixel, so 50 px show 3262.5
  // units. The slot sets the scale here, not the svg's own width of 400em.
  expect_view_box(text, {0, 0, 3262.5f, 522});
  EXPECT_FLOAT_EQ(item.w, 50);
  EXPECT_FLOAT_EQ(item.h, 8);
  EXPECT_TRUE(item.path.starts_with("math-svg/") && item.path.ends_with(".svg"));

  std::string right = arrow;
  // With xMax the right end stays in view, which keeps an arrow's head: the crop starts at 400000
  // - 3262.5 = 396737.5.
  right.replace(right.find("xMin"), 4, "xMax");
  text = image_of(el(right), Rect{0, 0, 50, 8}, 8.f, Rect{0, 0, 50, 8}, 16);
  expect_view_box(text, {396737.5f, 0, 3262.5f, 522});

  // No view box: the slot's size, not clipped.
  text = image_of(el("<svg><line x1=\"0\" y1=\"0.5em\"/><path d=\"M0 0\"/></svg>"), Rect{0, 0, 20, 10}, {},
                  Rect{0, 0, 5, 5}, 16, &item);
  // Lengths in em become pixels, so 0.5em at 16 px is 8, and the line gets a stroke, because an
  // svg line without one can't be seen.
  EXPECT_EQ(text,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 20 10\" "
            "preserveAspectRatio=\"none\"><line x1=\"0\" y1=\"8\" stroke=\"black\"/><path d=\"M0 0\"/></svg>");
  EXPECT_FLOAT_EQ(item.w, 20);

  // The height attribute in em when no slot height is given.
  image_of(el("<svg height=\"0.522em\"><path d=\"M0 0\"/></svg>"), Rect{0, 0, 10, 30}, {}, {}, 16, &item);
  // The attribute's 0.522em at 16 px wins over the slot's own height of 30.
  EXPECT_FLOAT_EQ(item.h, 0.522f * 16);
}

// No image is made for a slot without width, a given height of 0, a clip only 0.01 px tall, or a
// clip that starts at 20 when the slot ends at 10.
TEST(MathImages, NothingForEmptySlotsOrClips) {
  const El g = el("<svg viewBox=\"0 0 10 10\"><path d=\"M0 0\"/></svg>");
  EXPECT_EQ(image_of(g, Rect{0, 0, 0, 10}, {}, {}, 16), "");
  EXPECT_EQ(image_of(g, Rect{0, 0, 10, 10}, 0.f, {}, 16), "");
  EXPECT_EQ(image_of(g, Rect{0, 0, 10, 10}, {}, Rect{0, 0, 10, 0.01f}, 16), "");
  EXPECT_EQ(image_of(g, Rect{0, 0, 10, 10}, {}, Rect{20, 0, 30, 10}, 16), "");
}

TEST(MathImages, ValuesAreEscapedAndEveryImageLoads) {
  Item::Svg item;
  // The attribute must be written with its special characters escaped again; a bare quote or < in
  // the value would end it early and break the image.
  std::string text = image_of(el("<svg viewBox=\"0 0 10 10\"><path d=\"M0 0\" data-x=\"a&amp;b&lt;c&quot;d\"/></svg>"),
                              Rect{0, 0, 10, 10}, {}, {}, 16, &item);
  EXPECT_NE(text.find("data-x=\"a&amp;b&lt;c&quot;d\""), std::string::npos) << text;
  // Qt's own reader is the judge here: text that merely looks right could still fail to load.
  QSvgRenderer r(QByteArray::fromStdString(text));
  EXPECT_TRUE(r.isValid());
  // The same image again: the same path, and the stored text is unchanged.
  Item::Svg again;
  EXPECT_EQ(image_of(el("<svg viewBox=\"0 0 10 10\"><path d=\"M0 0\" data-x=\"a&amp;b&lt;c&quot;d\"/></svg>"),
                     Rect{0, 0, 10, 10}, {}, {}, 16, &again),
            text);
  // Each call makes its own engine, so equal paths mean that the path follows from the image and
  // not from the engine that drew it.
  EXPECT_EQ(again.path, item.path);
  EXPECT_EQ(svg_asset(item.path), svg_asset(item.path));
  // A path that was not stored gives no text.
  EXPECT_FALSE(svg_asset("math-svg/0.svg"));
}

// A stretchy brace is three images side by side in a container 100 px wide, each cropped to its
// own share of the width.
TEST(MathImages, StretchyPiecesTakeTheirSliceOfThePaddingBox) {
  Engine e(text_system(), 0);
  Bx b = e.el(el("<span class=\"stretchy\" style=\"height:0.5em\">"
                 "<span class=\"brace-left\" style=\"height:0.5em\"><svg viewBox=\"0 0 10 10\" "
                 "preserveAspectRatio=\"none\"><path d=\"M0 0\"/></svg></span>"
                 "<span class=\"brace-center\" style=\"height:0.5em\"><svg viewBox=\"0 0 10 10\" "
                 "preserveAspectRatio=\"none\"><path d=\"M1 0\"/></svg></span>"
                 "<span class=\"brace-right\" style=\"height:0.5em\"><svg viewBox=\"0 0 10 10\" "
                 "preserveAspectRatio=\"none\"><path d=\"M2 0\"/></svg></span></span>"),
              style(16, 100.f), {}, false);
  auto svgs = items_of<Item::Svg>(b.items);
  ASSERT_EQ(svgs.size(), 3u);
  EXPECT_FLOAT_EQ(svgs[0].x, 0);
  // The left piece ends at 25.1 while the middle one starts at 25, and the middle one ends at 75
  // while the right one starts at 74.9. The small overlaps leave no gap at the joins.
  EXPECT_FLOAT_EQ(svgs[0].w, 25.1f);
  EXPECT_FLOAT_EQ(svgs[1].x, 25);
  EXPECT_FLOAT_EQ(svgs[1].w, 50);
  EXPECT_FLOAT_EQ(svgs[2].x, 100 - 25.1f);
  for (const auto& s : svgs) {
    // A height of 0.5em at 16 px is 8, standing on the baseline, so each piece starts at -8.
    EXPECT_FLOAT_EQ(s.y, -8);
    EXPECT_FLOAT_EQ(s.h, 8);
  }
}

}  // namespace
