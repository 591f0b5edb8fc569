/*
 * Exercises the colour layer beneath the themes: the token table, the mapping into dark mode, the
 * light override for one thread, named block colours and shadows. ThemeState puts every case in
 * light mode first, and the dark cases set theme::DARK before they read, so the same accessor can
 * answer differently on either side of that store. Exact values are compared as packed 0xRRGGBBAA
 * integers. Where a colour has gone through floating-point conversion, the check uses Oklab
 * lightness or a small tolerance per channel instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "theme_test_util.h"
#include "themes/tovik_theme.h"

namespace {

class Palette : public ThemeState {};

float lab_l(gui::Hsla c) {
  auto x = c.to_rgba();
  return theme::oklab(x.r, x.g, x.b).l;
}

// Channels of two colours within one step of each other.
void expect_near(uint32_t a, uint32_t b, int tolerance = 1) {
  for (int shift : {24, 16, 8, 0}) {
    // The channels become int before the subtraction, since an unsigned difference would wrap when
    // y is the larger.
    int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
    EXPECT_LE(std::abs(x - y), tolerance) << std::hex << a << " vs " << b;
  }
}

TEST_F(Palette, LightTokensAreTheTableValues) {
  struct Row {
    uint32_t vr;
    float va;
    uint32_t tr;
    float ta;
  };
  // Row i must describe TOKENS[i], so the macro order matters, and the sizes are asserted before
  // the loop uses one index for both.
  const Row rows[] = {
#define VELTO_ROW(name, vr, va, tr, ta) {vr, va, tr, ta},
      VELTO_TOKENS(VELTO_ROW)
#undef VELTO_ROW
  };
  ASSERT_EQ(std::size(rows), themes::TOKENS.size());
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(u32(themes::TOKENS[i].varnel()), rgba8(rows[i].vr, rows[i].va)) << themes::TOKENS[i].name;
    EXPECT_EQ(u32(themes::TOKENS[i].tovik()), rgba8(rows[i].tr, rows[i].ta)) << themes::TOKENS[i].name;
  }
  EXPECT_EQ(themes::TOKENS[43].name, "window");
  EXPECT_EQ(u32(theme::Theme::window()), rgba8(0xEFF0F1, 0.84f));
  EXPECT_EQ(u32(theme::Theme::icon()), 0x191919FFu);
  EXPECT_EQ(u32(theme::Theme::sidebar_drop_slot()), u32(theme::Theme::line_border()));
  EXPECT_EQ(themes::token_index("code_text"), 61);
  // Names match by exact case and a miss gives -1, which must not be used as an index.
  EXPECT_EQ(themes::token_index("Text"), -1);
}

TEST_F(Palette, LightModeLeavesColoursAlone) {
  gui::Hsla c = gui::rgba(0x3A85F780);
  EXPECT_EQ(theme::adapt(c), c);
  EXPECT_EQ(theme::mark(c), c);
  EXPECT_EQ(theme::on_mark(c), c);
}

TEST_F(Palette, DarkMapping) {
  theme::DARK.store(true);
  // Lightness is turned round but not fully: white, at 1, lands at 0.23, while black goes all the
  // way to white.
  EXPECT_NEAR(lab_l(theme::adapt(gui::white())), 0.23f, 2e-3);
  EXPECT_EQ(u32(theme::adapt(gui::black())), 0xFFFFFFFFu);
  expect_near(u32(theme::adapt(gui::rgb(0x3A85F7))), 0x3A85F7FF);
  expect_near(u32(theme::adapt(gui::rgb(0x1F2225))), 0xDEE2E6FF, 2);
  EXPECT_NEAR(lab_l(theme::adapt(gui::rgb(0xE7000B))), 0.62f, 2e-3);
  EXPECT_FLOAT_EQ(theme::adapt(gui::rgba(0xFFFFFF40)).a, gui::rgba(0xFFFFFF40).a);
  gui::Hsla once = theme::adapt(gui::rgb(0x123456));
  EXPECT_EQ(theme::adapt(gui::rgb(0x123456)), once);
  // The dark icon does not come from its light value 0x191919; it is adapted from a different,
  // partly transparent colour.
  EXPECT_EQ(u32(theme::Theme::icon()), u32(theme::adapt(gui::rgba(0x1F222599))));
}

TEST_F(Palette, ForceLightIsPerThread) {
  theme::DARK.store(true);
  {
    theme::ForceLight light;
    EXPECT_EQ(u32(theme::Theme::text()), 0x1F2225FFu);
    EXPECT_EQ(theme::shadow_card()[0].color.a, 0.04f);
    bool other_dark = false;
    // The guard is still alive here, yet a new thread sees dark mode. The join comes before
    // other_dark is read, so there is no race.
    std::thread([&] { other_dark = theme::dark(); }).join();
    EXPECT_TRUE(other_dark);
  }
  EXPECT_TRUE(theme::dark());
  EXPECT_NE(u32(theme::Theme::text()), 0x1F2225FFu);
}

TEST_F(Palette, DarkCacheIsBounded) {
  theme::DARK.store(true);
  // An odd multiplier keeps the low 24 bits distinct for successive i, so this asks for more
  // different colours than the cap allows.
  for (uint32_t i = 0; i < theme::ADAPTED_CAP + 500; ++i) theme::adapt(gui::rgb(i * 2654435761u & 0xFFFFFF));
  EXPECT_LE(theme::adapted_size(), theme::ADAPTED_CAP);
  EXPECT_GT(theme::adapted_size(), 0u);
}

TEST_F(Palette, OnMark) {
  theme::DARK.store(true);
  EXPECT_NEAR(lab_l(theme::on_mark(gui::white())), 0.151f, 2e-3);
  gui::Hsla grey = theme::on_mark(gui::black());
  EXPECT_NEAR(lab_l(grey), 0.55f, 2e-3);
  EXPECT_NEAR(grey.s, 0, 1e-3);
  expect_near(u32(theme::on_mark(gui::rgb(0x3A85F7))), 0x1F6CDBFF, 2);
  // A vivid colour whose chroma does not fit at the new lightness is desaturated, still in gamut.
  auto x = theme::on_mark(gui::rgb(0x00FF00)).to_rgba();
  for (float ch : {x.r, x.g, x.b}) EXPECT_TRUE(ch >= -1e-3f && ch <= 1 + 1e-3f);
}

TEST_F(Palette, ColourNames) {
  EXPECT_EQ(u32(theme::block_bg("light-red")), 0xFEECEFFFu);
  EXPECT_EQ(u32(theme::block_bg("red")), 0xFDDADFFFu);
  EXPECT_EQ(theme::block_bg("medium-red"), theme::block_bg("red"));
  EXPECT_FALSE(theme::block_bg("pink"));
  EXPECT_EQ(u32(theme::callout_border("light-neutral")), 0xE0E0E0FFu);
  // Each lookup has its own set of names: callout_border knows light-neutral, but bg_color has no
  // neutral.
  EXPECT_FALSE(theme::bg_color("neutral"));
  EXPECT_FALSE(theme::bg_color("Red"));
  EXPECT_EQ(u32(theme::bg_color("light-blue")), rgba8(0x72C2FF, 0.35f));
  EXPECT_EQ(u32(theme::bg_color("blue")), rgba8(0x72C2FF, 0.65f));
  theme::DARK.store(true);
  auto dark = theme::bg_color("light-blue");
  ASSERT_TRUE(dark);
  EXPECT_FLOAT_EQ(dark->a, 1);
  // Red shows the blend: 0.35 × 0x72 (114) + 0.65 × 255 = 205.65, which rounds to 206, or 0xCE.
  expect_near(u32(*dark), 0xCEEAFFFF);  // 35 % over white
  EXPECT_EQ(u32(theme::mix(0x000000, 0xFFFFFF, 0.5f)), u32(theme::c(0x808080)));
}

TEST_F(Palette, Shadows) {
  auto light = theme::shadow_dialog();
  ASSERT_EQ(light.size(), 2u);
  EXPECT_FLOAT_EQ(light[1].color.a, 0.16f);
  EXPECT_EQ(light[1].offset, gui::Point(0, 24));
  EXPECT_FLOAT_EQ(light[1].blur, 64);
  theme::DARK.store(true);
  auto dark = theme::shadow_dialog();
  // Dark mode triples the opacity from 0.16 and keeps the shadow black, where theme::adapt would
  // have made it white.
  EXPECT_FLOAT_EQ(dark[1].color.a, 0.48f);
  EXPECT_FLOAT_EQ(dark[1].color.l, 0);  // not adapted
  auto tovik = tovik_theme::shadow_s4_down();
  ASSERT_EQ(tovik.size(), 3u);
  EXPECT_FLOAT_EQ(tovik[2].spread, -8);
  EXPECT_FLOAT_EQ(tovik[2].color.a, 0.18f);
  EXPECT_EQ(u32(tovik[0].color.alpha(1)), 0x1F2329FFu);
}

TEST_F(Palette, TovikIcon) {
  EXPECT_EQ(u32(tovik_theme::Theme::icon()), 0x191919FFu);
  theme::DARK.store(true);
  EXPECT_EQ(u32(tovik_theme::Theme::icon()), u32(theme::adapt(gui::rgb(0x2B2F36))));
}

}  // namespace
