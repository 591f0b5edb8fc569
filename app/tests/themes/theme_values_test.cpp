/*
 * Runs parse_color and parse_len over tables of texts, each with its expected result or none where
 * the text must be refused. The shared test bodies return early on a refusal, so an empty result
 * is never dereferenced. Colours are compared after rounding to eight bits per channel, so what
 * rounding could hide, such as the exact hue, has separate tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "theme_test_util.h"
#include "themes/themes.h"

using themes::parse_color;
using themes::parse_len;

namespace {

struct ColorCase {
  const char* text;
  std::optional<uint32_t> rgba;  // 0xRRGGBBAA after rounding; none: not a colour
};

class ParseColor : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ParseColor, ReadsOrRefuses) {
  auto c = parse_color(GetParam().text);
  if (!GetParam().rgba) {
    EXPECT_FALSE(c) << GetParam().text;
    return;
  }
  ASSERT_TRUE(c) << GetParam().text;
  EXPECT_EQ(u32(*c), *GetParam().rgba) << GetParam().text;
}

// Names ignore case and outer spaces, and short hex forms double each digit. The entry with
// \xC3\xA9 has four bytes after the #, the length of a valid short form, so length alone cannot
// decide. An alpha of 50% is 127.5 and rounds to 0x80.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseColor,
    ::testing::Values(ColorCase{"#abc", 0xAABBCCFF}, ColorCase{"#AbC", 0xAABBCCFF}, ColorCase{"#abcd", 0xAABBCCDD},
                      ColorCase{"#1F2225", 0x1F2225FF}, ColorCase{"#1f222580", 0x1F222580},
                      ColorCase{"  WHITE ", 0xFFFFFFFF}, ColorCase{"black", 0x000000FF},
                      ColorCase{"transparent", 0x00000000}, ColorCase{"#ggg", std::nullopt},
                      ColorCase{"#abcde", std::nullopt}, ColorCase{"#abcdeff", std::nullopt},
                      ColorCase{"#ab\xC3\xA9", std::nullopt}, ColorCase{"red", std::nullopt},
                      ColorCase{"none", std::nullopt}, ColorCase{"", std::nullopt},
                      ColorCase{"rgb(100%, 0%, 0%)", 0xFF0000FF}, ColorCase{"rgb(255 0 0 / 50%)", 0xFF000080},
                      ColorCase{"rgba(255, 0, 0, 0.5)", 0xFF000080}, ColorCase{"RGBA(0,0,255)", 0x0000FFFF},
                      ColorCase{"rgb(1,2)", std::nullopt}, ColorCase{"rgb(0, 0, 255, 1, 7)", 0x0000FFFF},
                      ColorCase{"rgb(a, 0, 0)", std::nullopt}, ColorCase{"rgb(0, 0, 0", std::nullopt},
                      ColorCase{"cmyk(0, 0, 0, 0)", std::nullopt}, ColorCase{"rgb(nan, 0, 0)", std::nullopt},
                      ColorCase{"hsl(120, 100%, 50%)", 0x00FF00FF}, ColorCase{"hsl(0deg, 100%, 50%)", 0xFF0000FF}));

TEST(ParseColorTest, RgbIsNotClamped) {
  auto c = parse_color("rgb(300, 0, 0)");
  ASSERT_TRUE(c);
  // 300 / 255 is about 1.18, which gives a lightness near 0.59; a clamped red would give exactly
  // 0.5.
  EXPECT_GT(c->l, 0.5f);  // red channel above 1 carries through the conversion
}

TEST(ParseColorTest, HslForms) {
  auto neg = parse_color("hsl(-30deg, 50%, 50%)");
  ASSERT_TRUE(neg);
  // Hue wraps into one turn and is stored as a fraction of it: -30 becomes 330, and 720 becomes 0.
  EXPECT_FLOAT_EQ(neg->h, 330.f / 360.f);
  EXPECT_EQ(parse_color("hsl(120, 100, 50)"), parse_color("hsl(120, 100%, 50%)"));
  auto a = parse_color("hsla(120, 100%, 50%, 40%)");
  ASSERT_TRUE(a);
  EXPECT_FLOAT_EQ(a->a, 0.4f);
  EXPECT_FLOAT_EQ(a->h, 1.f / 3);
  EXPECT_FLOAT_EQ(parse_color("hsl(720deg, 10%, 20%)")->h, 0.f);
}

// em scales em units and ordinary percentages, while basis scales percentages and bare numbers of
// a line height. So 150% gives 1.5 × 20 = 30 in the first case and 1.5 × 30 = 45 in the second.
struct LenCase {
  const char* text;
  bool line_height;
  float em, basis;
  std::optional<float> px;
};

class ParseLen : public ::testing::TestWithParam<LenCase> {};

TEST_P(ParseLen, ReadsOrRefuses) {
  const auto& p = GetParam();
  auto v = parse_len(p.text, p.line_height, p.em, p.basis);
  if (!p.px) {
    EXPECT_FALSE(v) << p.text;
    return;
  }
  ASSERT_TRUE(v) << p.text;
  EXPECT_FLOAT_EQ(*v, *p.px) << p.text;
}

// rem ignores both sizes and counts 16 px, and pt is read as px. A lone 0 needs no unit, but 00
// does. Negative lengths pass, while infinity and numbers too large for a float are refused.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseLen,
    ::testing::Values(LenCase{"2rem", false, 10, 10, 32}, LenCase{"2rem", true, 99, 99, 32},
                      LenCase{"1.5pt", false, 15, 15, 1.5f}, LenCase{"1e1px", false, 15, 15, 10},
                      LenCase{"12 PX", false, 15, 15, 12}, LenCase{"150%", false, 20, 30, 30},
                      LenCase{"150%", true, 20, 30, 45}, LenCase{"0", false, 15, 15, 0},
                      LenCase{"00", false, 15, 15, std::nullopt}, LenCase{"5", false, 15, 15, std::nullopt},
                      LenCase{"5", true, 15, 16, 80}, LenCase{"2em", false, 15, 40, 30},
                      LenCase{".5em", false, 16, 0, 8}, LenCase{"-2px", false, 0, 0, -2},
                      LenCase{"px", false, 15, 15, std::nullopt}, LenCase{"1.2.3px", false, 15, 15, std::nullopt},
                      LenCase{"infpx", false, 15, 15, std::nullopt}, LenCase{"1e99px", false, 15, 15, std::nullopt},
                      LenCase{"", true, 15, 15, std::nullopt}));

}  // namespace
