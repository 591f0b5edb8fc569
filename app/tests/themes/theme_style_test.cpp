/*
 * Tests how a Style answers lookups by key. A value set by the theme wins, then the default of the
 * chosen look applies, and an unknown key gives a neutral result instead of an error. Style::plain
 * makes a style with no values of its own, so the cases can read bare defaults and then add
 * values, tokens or named colours by hand. Dark mapping happens when a colour is read, so one
 * Style serves both modes.
 */
#include <gtest/gtest.h>

#include <set>

#include "theme_test_util.h"
#include "themes/themes.h"

namespace {

using themes::Def;
using themes::Style;
using themes::Val;

class StyleLookups : public ThemeState {};

TEST_F(StyleLookups, TableShape) {
  const auto& t = themes::PROPS();
  ASSERT_EQ(t.size(), 134u);
  std::set<std::string> keys;
  for (const auto& p : t) keys.insert(p.key);
  EXPECT_EQ(keys.size(), 134u);
  // Each heading takes seven rows from index 14 on, so the ninth ends at 14 + 9 × 7 - 1 = 76.
  // Adding a row shifts every index after it.
  EXPECT_EQ(t[14].key, "h1.font");
  EXPECT_EQ(t[21].key, "h2.font");
  EXPECT_EQ(t[76].key, "h9.mb");
  EXPECT_EQ(t[77].key, "strong.weight");
  EXPECT_EQ(t[133].key, "syntax.function");
  EXPECT_EQ(themes::BY_KEY().at("pre.font"), 88u);
  EXPECT_EQ(t[88].tovik, Def::font("Menlo"));
}

TEST_F(StyleLookups, EmptyStyleDefaultsPerLook) {
  Style v = Style::plain(false), t = Style::plain(true);
  EXPECT_FLOAT_EQ(v.num("page.size"), 15);
  EXPECT_FLOAT_EQ(t.num("page.size"), 16);
  EXPECT_EQ(v.font("pre.font"), ".AppleSystemUIFontMonospaced");
  EXPECT_EQ(t.font("pre.font"), "Menlo");
  EXPECT_FLOAT_EQ(t.num("h2.line"), 30.8f);
  EXPECT_FLOAT_EQ(v.num("title.weight"), 700);
  EXPECT_FLOAT_EQ(t.num("title.weight"), 500);
}

TEST_F(StyleLookups, UnknownKey) {
  for (bool tovik : {false, true}) {
    Style s = Style::plain(tovik);
    EXPECT_FLOAT_EQ(s.num("no.such"), 0);
    EXPECT_FALSE(s.flag("no.such"));
    EXPECT_EQ(s.font("no.such"), ".SystemUIFont");
    EXPECT_EQ(s.line("no.such"), 0);
    EXPECT_FALSE(s.color("no.such"));
    EXPECT_EQ(s.def("no.such").tag, Def::None);
  }
}

TEST_F(StyleLookups, TovikFallsBackToVarnelOnlyForNumbersAndFlags) {
  Style t = Style::plain(true);
  EXPECT_FLOAT_EQ(t.num("code.radius"), 3);
  EXPECT_FALSE(t.color("code.bg"));
  EXPECT_FLOAT_EQ(t.num("pre.size"), 13);
  EXPECT_TRUE(t.flag("pre.numbers"));
  EXPECT_EQ(t.font("h1.font"), ".SystemUIFont");
  EXPECT_EQ(t.line("hr.style"), 0);
  EXPECT_FALSE(t.color("h1.color"));
  // def does not fall back; num does so itself, which is how it returned 3 above for a row without
  // a tovik default.
  EXPECT_EQ(t.def("code.radius").tag, Def::None);
}

TEST_F(StyleLookups, ColourDefaults) {
  Style v = Style::plain(false), t = Style::plain(true);
  EXPECT_FALSE(v.color("title.color"));
  EXPECT_FALSE(t.color("title.color"));
  EXPECT_EQ(u32(v.color("task.check")), 0xFFFFFFFFu);
  EXPECT_FALSE(t.color("task.check"));
  EXPECT_EQ(u32(v.color("page.color")), 0x1F2225FFu);
  EXPECT_EQ(u32(t.color("page.color")), 0x1F2329FFu);
  EXPECT_EQ(u32(v.color("syntax.keyword")), 0xB2565CFFu);
}

TEST_F(StyleLookups, ThemeValuesComeFirst) {
  Style s = Style::plain(false);
  // A stored inherit is a value too: it hides the default and gives no colour, unlike a key that
  // was never set.
  s.values["page.color"] = Val::inherit();
  EXPECT_FALSE(s.color("page.color"));
  s.values["page.size"] = Val::number(18);
  EXPECT_FLOAT_EQ(s.num("page.size"), 18);
  s.values["a.underline"] = Val::on(true);
  EXPECT_TRUE(s.flag("a.underline"));
  s.values["hr.style"] = Val::line_style(2);
  EXPECT_EQ(s.line("hr.style"), 2);
  // A token override shows through every key whose default names that token.
  s.tokens[themes::token_index("link")] = gui::rgb(0x010203);
  EXPECT_EQ(u32(s.color("a.color")), 0x010203FFu);
}

TEST_F(StyleLookups, PaletteOfNamedColours) {
  Style s = Style::plain(false);
  s.colors["highlight.light-red"] = gui::rgba(0xFF000080);
  s.colors["color.red"] = gui::rgb(0xCC0000);
  EXPECT_EQ(u32(s.palette("highlight", "light-red")), 0xFF000080u);
  EXPECT_FALSE(s.palette("highlight", "pink"));
  EXPECT_FALSE(s.palette("color", "pink"));
  theme::DARK.store(true);
  // The two groups take different routes into dark mode: highlight goes through theme::mark and
  // color through theme::adapt.
  EXPECT_EQ(u32(s.palette("highlight", "light-red")), u32(theme::mark(gui::rgba(0xFF000080))));
  EXPECT_EQ(u32(s.palette("highlight", "light-red")) & 0xFF, 0xFFu);  // opaque tint
  EXPECT_EQ(u32(s.palette("color", "red")), u32(theme::adapt(gui::rgb(0xCC0000))));
}

TEST_F(StyleLookups, DarkModeNeedsNoNewStyle) {
  Style s = Style::plain(false);
  s.values["code.color"] = Val::of_color(gui::rgb(0x000000));
  uint32_t light_text = u32(s.color("page.color"));
  theme::DARK.store(true);
  EXPECT_NE(u32(s.color("page.color")), light_text);
  // The black stored before the switch reads back as white, with no change to the Style in
  // between.
  EXPECT_EQ(u32(s.color("code.color")), 0xFFFFFFFFu);
}

}  // namespace
