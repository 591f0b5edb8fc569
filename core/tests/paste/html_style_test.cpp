// Inline formatting and the CSS values of pasted HTML.

#include <gtest/gtest.h>

#include <cmath>

#include "paste/dump.h"
#include "paste/html.h"

namespace {

using paste_test::Case;
using paste_test::case_name;
using paste_test::dump;

// Each row holds only a fragment; the test wraps it before conversion, while a failure message
// still prints the bare fragment.
class Inline : public paste_test::HtmlCase {};

// The own-document class keeps the Markdown re-read out of these cases.
TEST_P(Inline, GivesTheExpectedRuns) {
  expect_blocks(std::string("<div class=vozi-doc>") + GetParam().html + "</div>");
}

// A weight of 700 is bold and 600 is not, so 600 switches off an inherited bold, whereas the
// unreadable 600.5 leaves it alone. Decoration can only be added. Text colours must match a
// palette entry exactly: rgb(216, 57, 49) is red, with 50 as blue it is nothing. An unknown colour
// keeps the inherited one, but the default #1f2329 removes it; likewise rgba(0, 0, 0, 0) removes a
// background and the keyword transparent does not. Link schemes are compared without regard to
// case and kept as written. Neighbouring runs with equal marks are joined.
const Case kInlineCases[] = {
    {"BoldTags", "<b>a</b><strong>b</strong>", "P[«b|ab»]"},
    {"ItalicTags", "<i>a</i><em>b</em><cite>c</cite><dfn>d</dfn><var>e</var>", "P[«i|abcde»]"},
    {"UnderlineTags", "<u>a</u><ins>b</ins>", "P[«u|ab»]"},
    {"StrikeTags", "<s>a</s><strike>b</strike><del>c</del>", "P[«s|abc»]"},
    {"CodeTags", "<tt>a</tt><code>b</code><samp>c</samp><kbd>d</kbd>", "P[«code|abcd»]"},
    {"Weight600InsideBold", "<b><span style=\"font-weight:600\">x</span></b>", "P[x]"},
    {"Weight700", "<span style=\"font-weight: 700\">x</span>", "P[«b|x»]"},
    {"Weight900", "<span style=\"font-weight:+900\">x</span>", "P[«b|x»]"},
    {"WeightBolder", "<span style=\"font-weight:BOLDER\">x</span>", "P[«b|x»]"},
    {"WeightNotANumber", "<b><span style=\"font-weight:600.5\">x</span></b>", "P[«b|x»]"},
    {"DeclarationAfterTag", "<b style=\"font-weight:normal\">x</b>", "P[x]"},
    {"LaterDeclarationWins", "<span style=\"font-weight:bold;font-weight:lighter\">x</span>", "P[x]"},
    {"DecorationNeverSwitchesOff", "<u><span style=\"text-decoration:none\">x</span></u>", "P[«u|x»]"},
    {"DecorationBoth", "<span style=\"text-decoration-line:underline line-through\">x</span>", "P[«u,s|x»]"},
    {"FontStyle", "<span style=\"font-style:oblique 10deg\">a</span><i style=\"font-style:normal\">b</i>",
     "P[«i|a»b]"},
    {"TextColourExact", "<span style=\"color:rgb(216, 57, 49)\">x</span>", "P[«color=red|x»]"},
    {"TextColourHex", "<span style=\"color:#2EA121\">x</span>", "P[«color=green|x»]"},
    {"TextColourNotExact", "<span style=\"color:rgb(216, 57, 50)\">x</span>", "P[x]"},
    {"TextColourTranslucent", "<span style=\"color:rgba(216, 57, 49, 0.5)\">x</span>", "P[x]"},
    {"DefaultColourRemovesInherited", "<span style=\"color:#d83931\">a<span style=\"color:#1f2329\">b</span></span>",
     "P[«color=red|a»b]"},
    {"UnknownColourKeepsInherited", "<span style=\"color:#d83931\"><span style=\"color:#123456\">b</span></span>",
     "P[«color=red|b»]"},
    {"BackgroundExact", "<span style=\"background-color:#FBBFBC\">x</span>", "P[«bg=light-red|x»]"},
    {"BackgroundWithAlpha", "<span style=\"background:rgba(78,131,253,0.55)\">x</span>", "P[«bg=blue|x»]"},
    {"BackgroundAlphaMustMatch", "<span style=\"background:rgba(78,131,253,0.9)\">x</span>", "P[x]"},
    {"TransparentRemovesBackground",
     "<span style=\"background-color:#F76964\">a<span style=\"background-color:rgba(0, 0, 0, 0)\">b</span></span>",
     "P[«bg=red|a»b]"},
    {"TransparentKeywordChangesNothing",
     "<span style=\"background-color:#F76964\"><span style=\"background-color:transparent\">b</span></span>",
     "P[«bg=red|b»]"},
    {"LinkAccepted", "<a href=\"  https://e.x/p  \">x</a>", "P[«link=https://e.x/p|x»]"},
    {"LinkRelativeRefused", "<a href=\"/p\">x</a>", "P[x]"},
    {"LinkScriptRefused", "<a href=\"javascript:alert(1)\">x</a>", "P[x]"},
    {"LinkReachesInnerElements", "<a href=\"MAILTO:m@x\">x<b>y</b></a>", "P[«link=MAILTO:m@x|x»«b,link=MAILTO:m@x|y»]"},
    {"PresentationalAttributesIgnored", "<font color=\"#d83931\" face=\"Serif\">x</font>", "P[x]"},
    {"InlineAlignmentIgnored", "<span style=\"text-align:center\">x</span>", "P[x]"},
    {"FormattingReachesNestedBlocks", "<b><p>x</p></b>", "P[«b|x»]"},
};

INSTANTIATE_TEST_SUITE_P(Html, Inline, testing::ValuesIn(kInlineCases), case_name);

struct ColorCase {
  const char* value;
  // Empty when the text must be refused, which is not the same as a colour with zero alpha.
  std::optional<palette::Rgba> expected;
};

class Color : public testing::TestWithParam<ColorCase> {};

TEST_P(Color, Reads) {
  const ColorCase& c = GetParam();
  const std::optional<palette::Rgba> got = paste::parse_color(c.value);
  // Must be an ASSERT: going on with only one side filled would dereference an empty optional
  // below.
  ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.value;
  // Both sides are empty here, so the refusal was expected and there is nothing to compare.
  if (!got) return;
  EXPECT_EQ(got->r, c.expected->r) << c.value;
  EXPECT_EQ(got->g, c.expected->g) << c.value;
  EXPECT_EQ(got->b, c.expected->b) << c.value;
  EXPECT_FLOAT_EQ(got->a, c.expected->a) << c.value;
}

// Hex needs exactly three or six digits, and three are doubled: #abc is AA BB CC. In rgb() and
// rgba() alike, commas, spaces and a slash separate the parts and alpha is optional. Components
// are cut to whole numbers and clamped, so 300, -5 and 1.9 give 255, 0 and 1. Alpha is not
// clamped, as the 2.0 shows, and anything after it is ignored, even "junk". Percentages, colour
// names, other functions and a missing bracket are refused.
const ColorCase kColorCases[] = {
    {"#fff", palette::Rgba{255, 255, 255, 1.0f}},
    {"#1A2b3C", palette::Rgba{0x1A, 0x2B, 0x3C, 1.0f}},
    {" #abc !important", palette::Rgba{0xAA, 0xBB, 0xCC, 1.0f}},
    {"#abc!important!important", palette::Rgba{0xAA, 0xBB, 0xCC, 1.0f}},
    {"#ffff", std::nullopt},
    {"#fffffff", std::nullopt},
    {"#ggg", std::nullopt},
    {"#", std::nullopt},
    {"", std::nullopt},
    {"!important", std::nullopt},
    {"rgb(10 20 30 / 0.5)", palette::Rgba{10, 20, 30, 0.5f}},
    {"rgba(10,20,30)", palette::Rgba{10, 20, 30, 1.0f}},
    {"rgb(1, 2, 3, 0.25)", palette::Rgba{1, 2, 3, 0.25f}},
    {"rgb(300, -5, 1.9)", palette::Rgba{255, 0, 1, 1.0f}},
    {"rgb(1,2,3,2,junk)", palette::Rgba{1, 2, 3, 2.0f}},
    {"rgb(1e2, .5, +7)", palette::Rgba{100, 0, 7, 1.0f}},
    {"rgb(50%, 0, 0)", std::nullopt},
    {"rgb(1, 2)", std::nullopt},
    {"rgb(1, 2, 3, x)", std::nullopt},
    {"rgb(1, 2, 3", std::nullopt},
    {"rgb()", std::nullopt},
    {"red", std::nullopt},
    {"transparent", std::nullopt},
    {"hsl(0, 100%, 50%)", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Html, Color, testing::ValuesIn(kColorCases));

TEST(HtmlCss, ColourNaNComponentsReadAsZero) {
  // These words parse as floating-point numbers. NaN passes through ordinary comparisons as false
  // and converting it to an integer is undefined, so it needs its own rule; the infinities are
  // clamped like other large values.
  const auto c = paste::parse_color("rgb(nan, inf, -inf)");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->r, 0);
  EXPECT_EQ(c->g, 255);
  EXPECT_EQ(c->b, 0);
}

TEST(HtmlCss, StyleDeclarations) {
  auto dom = paste::Dom::parse("<p style=\" Color : RED ;noColon; :v; font-Size:12PX;;\">x</p>");
  const paste::Node* p = paste::find(dom->document(), "p");
  ASSERT_NE(p, nullptr);
  // Names and values are trimmed and put in lower case, and order is kept. A part without a colon
  // is dropped, as are empty parts, but ":v" stays as an entry with an empty name.
  const paste::Style expected = {{"color", "red"}, {"", "v"}, {"font-size", "12px"}};
  EXPECT_EQ(paste::style(*p), expected);
  const paste::Node* body = paste::find(dom->document(), "body");
  EXPECT_TRUE(paste::style(*body).empty());
}

TEST(HtmlCss, FontSize) {
  struct C {
    const char* value;
    std::optional<float> px;
  };
  // A point is 4/3 of a pixel: 12pt is 16, 15pt is 20 and 7.5pt is 10. Relative units, keywords
  // and a unit without a number give no size.
  const C cases[] = {{"12pt", 16.0f}, {"16px", 16.0f},    {" 15 pt", 20.0f}, {"1.5em", std::nullopt},
                     {"px", std::nullopt}, {"large", std::nullopt}, {"10.5px", 10.5f}, {"7.5pt", 10.0f}};
  for (const C& c : cases) {
    // The second entry is a trap: the first font-size decides, and when it cannot be read the
    // result is empty rather than 99. Font weight works the other way, where the later declaration
    // wins.
    const paste::Style st = {{"font-size", c.value}, {"font-size", "99px"}};
    EXPECT_EQ(paste::font_px(st), c.px) << c.value;
  }
  EXPECT_EQ(paste::font_px({}), std::nullopt);
}

TEST(HtmlCss, Alignment) {
  struct C {
    const char* html;
    paste::HtmlAlign align;
  };
  // None means that the element asks for left or default alignment; nullopt means that it says
  // nothing usable. A text-align in the style hides the align attribute even when its value is
  // unknown, so "middle" with align=center gives nullopt.
  const C cases[] = {
      {"<p style=\"text-align:CENTER\">", model::Align::Center},
      {"<p style=\"text-align:-webkit-right\">", model::Align::Right},
      {"<p style=\"text-align:end\">", model::Align::Right},
      {"<p style=\"text-align:justify\">", model::Align::None},
      {"<p style=\"text-align:start\">", model::Align::None},
      {"<p style=\"text-align:middle\" align=center>", std::nullopt},
      {"<p align=\" Center \">", model::Align::Center},
      {"<p align=left>", model::Align::None},
      {"<p>", std::nullopt},
  };
  for (const C& c : cases) {
    auto dom = paste::Dom::parse(c.html);
    const paste::Node* p = paste::find(dom->document(), "p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(paste::align_of(*p, paste::style(*p)), c.align) << c.html;
  }
}

TEST(HtmlCss, Width) {
  struct C {
    const char* html;
    std::optional<float> width;
  };
  // Only finite widths above zero count. 1e40 is beyond the range of float and is refused like
  // inf. As with alignment, a width in the style hides the attribute: "auto" with width=80 gives
  // no width, not 80.
  const C cases[] = {
      {"<col style=\"width:120px\">", 120.0f},   {"<col width=\"120\">", 120.0f},
      {"<col width=\" 120 px \">", 120.0f},     {"<col style=\"width:0px\">", std::nullopt},
      {"<col width=\"50%\">", std::nullopt},    {"<col width=auto>", std::nullopt},
      {"<col style=\"width:auto\" width=80>", std::nullopt},
      {"<col width=\"-5\">", std::nullopt},     {"<col width=\"1e40\">", std::nullopt},
      {"<col width=\"inf\">", std::nullopt},    {"<col width=\"NaN\">", std::nullopt},
  };
  for (const C& c : cases) {
    // The table is needed because an HTML parser ignores a col tag outside one, and find would
    // then return null.
    auto dom = paste::Dom::parse(std::string("<table>") + c.html + "</table>");
    const paste::Node* col = paste::find(dom->document(), "col");
    ASSERT_NE(col, nullptr) << c.html;
    EXPECT_EQ(paste::width_px(*col), c.width) << c.html;
  }
}

TEST(HtmlCss, NearestNameTakesTheEarliestOfEquals) {
  // White: light-gray is at 245, light-yellow at 226; nothing nearer.
  EXPECT_EQ(paste::nearest_name(paste::CALLOUT_BG_NAMES, palette::callout_bg, {255, 255, 255, 1.0f}),
            "light-yellow");
  // The first name is deliberately not in the palette, so the search must pass over it and still
  // find a match further on.
  const std::string_view names[] = {"nothing", "red", "light-red", "medium-red"};
  // red and medium-red share one colour: the earlier wins; an unknown name is
  // skipped.
  EXPECT_EQ(paste::nearest_name(names, palette::callout_bg, {0xFD, 0xE2, 0xE2, 1.0f}), "red");
  // The span covers just the unknown name, so no candidate is left and the answer is empty rather
  // than a default.
  EXPECT_EQ(paste::nearest_name(std::span<const std::string_view>(names, 1), palette::callout_bg, {0, 0, 0, 1.0f}),
            std::nullopt);
  // Alpha is ignored.
  EXPECT_EQ(paste::nearest_name(paste::CALLOUT_BORDER_NAMES, palette::callout_border, {0xBA, 0xCE, 0xFD, 0.0f}),
            "blue");
}

}  // namespace
