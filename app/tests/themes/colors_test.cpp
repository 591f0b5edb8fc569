/*
 * Checks colour tokens and sizes that hold one value for the standard look and one for the tovik
 * look. A colour can be read for a look passed in, or without an argument, when the global TOVIK
 * flag decides; dark mode then maps the colour unless the token is exempt. `or_style` lets the
 * caller offer the theme style's value, which wins in the standard look only.
 */
#include <gtest/gtest.h>

#include "theme_test_util.h"
#include "themes/colors.h"
#include "themes/metrics.h"

namespace colors_test {

class ColorTokens : public ThemeState {};

TEST_F(ColorTokens, EachLookReadsItsOwnColumn) {
  struct Case {
    const colors::Token& token;
    uint32_t standard, tovik;
  };
  const Case cases[] = {
      {colors::callout_bg, rgba8(0xFFF7ED, 1), rgba8(0xFFF5EB, 1)},
      {colors::callout_border, rgba8(0xFFD6A8, 1), rgba8(0xFED4A4, 1)},
      {colors::code_hover_border, rgba8(0xC9CACB, 1), rgba8(0x336DF4, 1)},
      {colors::mini_table_line, rgba8(0x000000, 0.08f), rgba8(0xDEE0E3, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(u32(c.token(false)), c.standard) << c.token.name;
    EXPECT_EQ(u32(c.token(true)), c.tovik) << c.token.name;
    // Both flag values are stored for each row, because the previous row leaves the flag set to
    // true.
    themes::TOVIK.store(false);
    EXPECT_EQ(u32(c.token()), c.standard) << c.token.name << " in the standard look";
    themes::TOVIK.store(true);
    EXPECT_EQ(u32(c.token()), c.tovik) << c.token.name << " in the tovik look";
  }
}

TEST_F(ColorTokens, DarkModeMapsAdaptedTokensOnly) {
  theme::DARK.store(true);
  // White glyphs on the lightbox's dark scrim stay white; the menu border is mapped like every
  // interface colour.
  EXPECT_EQ(u32(colors::text_on_fill()), 0xFFFFFFFFu);
  EXPECT_EQ(colors::surface_dark(), gui::hsla(240.f / 360.f, 0.022f, 0.176f, 1)) << "drawn as written";
  EXPECT_EQ(colors::menu_border(), theme::adapt(gui::rgb(0xDEE0E3)));
  // Shows that the mapping really changes this colour; otherwise the equality above would also
  // hold with no mapping at all.
  EXPECT_NE(u32(colors::menu_border()), rgba8(0xDEE0E3, 1));
  {
    // The guard works for this block only. DARK stays true meanwhile, so it is the guard that
    // yields the light value.
    theme::ForceLight light;
    EXPECT_EQ(u32(colors::menu_border()), rgba8(0xDEE0E3, 1)) << "printing draws light";
  }
}

TEST_F(ColorTokens, StyledColoursComeFromTheStyleInTheStandardLook) {
  const gui::Hsla style = gui::rgb(0x123456);
  EXPECT_EQ(colors::code_border.or_style(false, style), style);
  EXPECT_EQ(u32(colors::code_border.or_style(true, style)), rgba8(0xDEE0E3, 1));
  themes::TOVIK.store(true);
  EXPECT_EQ(u32(colors::code_border.or_style(style)), rgba8(0xDEE0E3, 1));
}

TEST_F(ColorTokens, SizesKnowWhichStandardValuesTheStyleGives) {
  struct Case {
    const metrics::Size& size;
    bool styled;
    float standard, tovik;
  };
  const Case cases[] = {
      {metrics::code_line, true, 0, 22},
      {metrics::code_tool_icon, false, 14, 16},
      {metrics::block_selected_inset_y, false, -9, 0},
      {metrics::table_radius, true, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.size.styled, c.styled) << c.size.name;
    // 99 stands for a value from the style. code_line answers 22 in the tovik look and 99 in the
    // standard one, and sizes that are not styled pass the 99 through as well.
    EXPECT_EQ(c.size.or_style(true, 99), c.tovik) << c.size.name;
    EXPECT_EQ(c.size.or_style(false, 99), 99) << c.size.name;
    // For styled sizes the standard column of the table is only a filler and is not compared.
    if (!c.styled) {
      EXPECT_EQ(c.size(false), c.standard) << c.size.name;
    }
  }
}

}  // namespace colors_test
