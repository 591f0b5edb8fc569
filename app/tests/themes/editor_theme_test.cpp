/*
 * Checks which source answers when the editor asks for a colour, a font or heading metrics: the
 * active style, the palette of the current look, or a built-in default. The tests steer this
 * through shared globals, namely the active style, the TOVIK flag and the DARK flag, and change
 * them step by step, so the order of the stores inside a test matters. `activate` replaces the
 * style only; the look has to be switched separately.
 */
#include <gtest/gtest.h>

#include "themes/editor_theme.h"
#include "model/palette.h"
#include "theme_test_util.h"
#include "themes/look.h"
#include "themes/tovik_theme.h"

namespace {

class EditorTheme : public ThemeState {
 protected:
  // Makes a parsed theme text the active style.
  static void activate(std::string_view css) {
    auto r = themes::parse(css, {});
    // A failed parse returns from this helper alone, so the earlier style stays active and the
    // test carries on with it.
    ASSERT_TRUE(r.ok());
    themes::ACTIVE.store(std::make_shared<const themes::Style>(std::move(r->style)));
  }
};

TEST_F(EditorTheme, TokenOverrideFirstThenPaletteOfTheLook) {
  EXPECT_EQ(u32(editor_theme::Theme::text()), 0x1F2225FFu);
  themes::TOVIK.store(true);
  EXPECT_EQ(u32(editor_theme::Theme::text()), 0x1F2329FFu);
  EXPECT_EQ(u32(editor_theme::Theme::bg_body()), 0xFFFFFFFFu);
  EXPECT_EQ(u32(editor_theme::Theme::danger()), 0xF54A45FFu);
  activate(":root { --token-text: #102030 }");
  EXPECT_EQ(u32(editor_theme::Theme::text()), 0x102030FFu);
  // Leaving the tovik look does not bring the standard text colour back, because the override in
  // the style outranks the palettes of both looks.
  themes::TOVIK.store(false);
  EXPECT_EQ(u32(editor_theme::Theme::text()), 0x102030FFu);
  theme::DARK.store(true);
  // Dark mode is applied last, to the overridden colour as well.
  EXPECT_EQ(u32(editor_theme::Theme::text()), u32(theme::adapt(gui::rgb(0x102030))));
}

TEST_F(EditorTheme, Icon) {
  EXPECT_EQ(u32(editor_theme::Theme::icon()), 0x191919FFu);
  theme::DARK.store(true);
  // The dark icon starts from another colour than the light one: 0x303335 is mapped, not 0x191919.
  EXPECT_EQ(u32(editor_theme::Theme::icon()), u32(theme::c(0x303335)));
  themes::TOVIK.store(true);
  EXPECT_EQ(u32(editor_theme::Theme::icon()), u32(theme::c(0x2B2F36)));
  activate(":root { --token-text-code: #000000 }");
  // The icon follows the text-code token once a style sets it, and dark mode turns that black into
  // white.
  EXPECT_EQ(u32(editor_theme::Theme::icon()), 0xFFFFFFFFu);
}

TEST_F(EditorTheme, HeadingsAndTitle) {
  // Levels are clamped to 1 through 9, so 0 reads as 1 and 12 as 9. For the same reason level 200
  // picks up the h9 rule further down.
  EXPECT_EQ(editor_theme::heading_metrics(0), editor_theme::heading_metrics(1));
  EXPECT_EQ(editor_theme::heading_metrics(12), editor_theme::heading_metrics(9));
  EXPECT_EQ(editor_theme::heading_metrics(2), (editor_theme::Metrics{19, 25, 36, 16}));
  EXPECT_EQ(editor_theme::title(), (editor_theme::Metrics{34, 55.25f, 0, 0}));
  EXPECT_FLOAT_EQ(editor_theme::heading_weight(3), 600);
  EXPECT_EQ(editor_theme::heading_font(1), ".SystemUIFont");
  EXPECT_FALSE(editor_theme::heading_color(1));
  activate("h9 { font-size: 40px; color: #010203; font-family: 'X' } .title { margin-top: 5px }");
  EXPECT_FLOAT_EQ(editor_theme::heading_metrics(200).size, 40);
  EXPECT_EQ(u32(editor_theme::heading_color(9)), 0x010203FFu);
  EXPECT_EQ(editor_theme::heading_font(9), "X");
  // The margin-top given for the title in the style is not taken over.
  EXPECT_EQ(editor_theme::title().mt, 0);
}

TEST_F(EditorTheme, ColourNamesVarnel) {
  EXPECT_EQ(u32(editor_theme::callout_border("light-red")), 0xFFC9C9FFu);
  EXPECT_FALSE(editor_theme::text_color("light-red"));
  EXPECT_EQ(u32(editor_theme::text_color("red")), 0xCB0424FFu);
  EXPECT_EQ(editor_theme::callout_bg("light-red"), theme::block_bg("light-red"));
  activate(":root { --border-red: #010203; --callout-light-red: #040506; --color-red: #070809 }");
  // A border drops the "light-" prefix before the lookup, so "light-red" finds --border-red, while
  // the callout background keeps the full name. Text colours know no "light-red" at all.
  EXPECT_EQ(u32(editor_theme::callout_border("light-red")), 0x010203FFu);
  EXPECT_EQ(u32(editor_theme::callout_bg("light-red")), 0x040506FFu);
  EXPECT_EQ(u32(editor_theme::text_color("red")), 0x070809FFu);
  // The callout override stays with callouts; the background of ordinary blocks keeps its built-in
  // colour.
  EXPECT_EQ(editor_theme::block_bg("light-red"), theme::block_bg("light-red"));
}

TEST_F(EditorTheme, ColourNamesTovik) {
  themes::TOVIK.store(true);
  for (std::string_view name : {"red", "light-blue", "medium-gray", "neutral", "pink"}) {
    auto core = palette::callout_bg(name);
    auto got = editor_theme::callout_bg(name);
    // Both sides must agree on whether the name is known before either value is read.
    ASSERT_EQ(core.has_value(), got.has_value()) << name;
    if (core) {
      // Packs the channels as 0xRRGGBB, so 0x12, 0x34 and 0x56 give 0x123456; the shifts bind
      // tighter than the ors.
      EXPECT_EQ(u32(*got), rgba8(uint32_t(core->r) << 16 | core->g << 8 | core->b, core->a)) << name;
    }
  }
  EXPECT_EQ(editor_theme::text_color("light-red").has_value(), palette::text_color("light-red").has_value());
  EXPECT_EQ(editor_theme::callout_border("light-neutral").has_value(),
            palette::callout_border("light-neutral").has_value());
  theme::DARK.store(true);
  if (auto c = tovik_theme::bg_color("light-blue")) {
    EXPECT_FLOAT_EQ(c->a, 1);  // drawn opaque over white
  }
}

}  // namespace
