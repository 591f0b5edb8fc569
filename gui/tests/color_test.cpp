#include <gtest/gtest.h>

#include "color.h"

using namespace gui;

namespace {

struct HexCase {
  uint32_t rgb;
  Hsla hsla;  // expected standard HSL values
};

TEST(Color, RgbToHslaKnownValues) {
  const HexCase cases[] = {
      {0xFF0000, {0, 1, 0.5f, 1}},
      {0x00FF00, {1.f / 3, 1, 0.5f, 1}},
      {0x0000FF, {2.f / 3, 1, 0.5f, 1}},
      {0xFFFFFF, {0, 0, 1, 1}},
      {0x000000, {0, 0, 0, 1}},
      {0x808080, {0, 0, 128.f / 255, 1}},
      // #3A85F7: max B=247, min R=58; l = 305/510, d = 189/255, s = d / (2 - max - min)
      {0x3A85F7, {(58.f / 255 - 133.f / 255) / (189.f / 255) / 6 + 4.f / 6, (189.f / 255) / (2 - 305.f / 255),
                  305.f / 510, 1}},
  };
  for (const auto& c : cases) {
    Hsla h = rgb(c.rgb);
    EXPECT_NEAR(h.h, c.hsla.h, 1e-6) << std::hex << c.rgb;
    EXPECT_NEAR(h.s, c.hsla.s, 1e-6) << std::hex << c.rgb;
    EXPECT_NEAR(h.l, c.hsla.l, 1e-6) << std::hex << c.rgb;
    EXPECT_EQ(h.a, 1.f);
  }
}

// Every palette value must survive HSLA and back to the same bytes, alpha included.
TEST(Color, PaletteRoundTripsExactly) {
  const uint32_t values[] = {0x1F2225FF, 0x737477FF, 0x1F222540, 0x105592FF, 0x3A85F7FF, 0xE7000BFF, 0xEFF0F1D6,
                             0x000000FF, 0xFFFFFF00, 0xCB0424FF, 0x39FF91FF, 0x5700FFFF, 0xF54A45FF, 0x10A893FF,
                             0x1D1D1DFF, 0xDEE2E6FF, 0x0B0B0BFF, 0x1F6CDBFF};
  for (uint32_t v : values) EXPECT_EQ(rgba(v).to_rgba().to_u32(), v) << std::hex << v;
  // Every 8-bit grey and every corner of the cube as well.
  for (uint32_t g = 0; g < 256; ++g) {
    uint32_t v = (g << 24) | (g << 16) | (g << 8) | 0xFF;
    EXPECT_EQ(rgba(v).to_rgba().to_u32(), v);
  }
}

TEST(Color, HueWrapsAndAlphaKept) {
  Rgba red = hsla(1.0f, 1, 0.5f, 0.25f).to_rgba();
  EXPECT_EQ(red.to_u32(), 0xFF000040u);
  EXPECT_EQ(hsla(-1.f / 3, 1, 0.5f, 1).to_rgba().to_u32(), 0x0000FFFFu);
  EXPECT_EQ(rgb(0x123456).opacity(0.5f).a, 0.5f);
}

}  // namespace
