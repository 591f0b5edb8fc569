/*
 * Checks the lookups that turn a colour name into an optional colour. Names are a base such as
 * "red", alone or with a "light-" or "medium-" prefix, and each lookup accepts its own subset of
 * them. An unknown name gives an empty result rather than a default colour.
 */
#include "model/palette.h"

#include <gtest/gtest.h>

#include <array>

using palette::Rgba;

namespace {
// Unpacks 0xRRGGBB. The casts keep the low eight bits of each shift, so 0xFBBFBC gives 0xFB, 0xBF
// and 0xBC.
Rgba hex(uint32_t v, float a = 1.0f) {
  return Rgba{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
              a};
}
const std::array<const char*, 7> BASE = {"gray",  "red",  "orange", "yellow",
                                         "green", "blue", "purple"};
}  // namespace

TEST(Palette, NameSetsPerLookup) {
  for (const char* base : BASE) {
    std::string b = base;
    for (const std::string& name : {b, "light-" + b, "medium-" + b}) {
      // text_color and callout_border_swatch know base names only; the other five lookups take all
      // three forms.
      bool is_base = name == b;
      EXPECT_EQ(palette::text_color(name).has_value(), is_base) << name;
      EXPECT_EQ(palette::callout_border_swatch(name).has_value(), is_base) << name;
      EXPECT_TRUE(palette::bg_color(name)) << name;
      EXPECT_TRUE(palette::block_bg(name)) << name;
      EXPECT_TRUE(palette::callout_bg(name)) << name;
      EXPECT_TRUE(palette::callout_border(name)) << name;
      EXPECT_TRUE(palette::bg_swatch(name)) << name;
    }
  }
  // Names match exactly, without trimming or case folding, and a prefix with no base is unknown.
  for (const char* bad : {"Red", " red", "red ", "", "pink", "light-"}) {
    EXPECT_FALSE(palette::text_color(bad)) << bad;
    EXPECT_FALSE(palette::bg_color(bad)) << bad;
    EXPECT_FALSE(palette::callout_border(bad)) << bad;
  }
}

TEST(Palette, Values) {
  EXPECT_FALSE(palette::text_color("light-red"));
  EXPECT_EQ(palette::bg_color("light-red"), hex(0xFBBFBC));
  EXPECT_EQ(palette::text_color("purple"), hex(0x6425D0));
  EXPECT_EQ(palette::bg_color("blue"), hex(0x4E83FD, 0.55f));
  // The same colour can differ in opacity by use: "light-gray" is 0.9 for a block and opaque for a
  // callout.
  EXPECT_EQ(palette::block_bg("light-gray"), hex(0xF5F6F7, 0.9f));
  EXPECT_EQ(palette::callout_bg("light-gray"), hex(0xF5F6F7));
  EXPECT_EQ(palette::callout_bg("light-yellow"), hex(0xFEFFF0));
  EXPECT_EQ(palette::callout_border("medium-green"), hex(0xB7EDB1));
  EXPECT_EQ(palette::callout_border_swatch("yellow"), hex(0xFFF67A));
  EXPECT_EQ(palette::bg_swatch("gray"), hex(0xBBBFC4, 0.5f));
  EXPECT_EQ(palette::bg_swatch("medium-gray"), hex(0xDEE0E3, 0.7f));
}

// Of these lookups, only callout_border knows "neutral".
TEST(Palette, Neutral) {
  EXPECT_EQ(palette::callout_border("neutral"), hex(0xEFF0F1));
  EXPECT_FALSE(palette::text_color("neutral"));
  EXPECT_FALSE(palette::bg_color("neutral"));
  EXPECT_FALSE(palette::block_bg("neutral"));
  EXPECT_FALSE(palette::callout_bg("neutral"));
  EXPECT_FALSE(palette::callout_border_swatch("neutral"));
  EXPECT_FALSE(palette::bg_swatch("neutral"));
}

TEST(Palette, BgCanon) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The "medium-" prefix is cut off without checking what follows, so "medium-" becomes "".
  // "medium-gray" is the exception and stays, and "medium" has no hyphen and so no prefix.
  for (const Case& c : {Case{"medium-blue", "blue"}, Case{"medium-gray", "medium-gray"},
                        Case{"medium-anything", "anything"}, Case{"medium-", ""},
                        Case{"light-blue", "light-blue"}, Case{"medium", "medium"}})
    EXPECT_EQ(palette::bg_canon(c.in), c.out) << c.in;
}
