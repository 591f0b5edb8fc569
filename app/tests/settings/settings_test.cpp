/*
 * Checks how a Preferences value and the system's language list turn into what the interface uses:
 * its language, the theme id, document titles, flags and dark mode. The first two tests look at
 * returned values and fields, while the last three run on the ThemeState fixture and go through
 * process-wide flags such as settings::ENGLISH.
 */
#include <gtest/gtest.h>

#include "base/localize.h"
#include "prefs/prefs.h"
#include "themes/look.h"
#include "themes/theme_test_util.h"
#include "themes/themes.h"

namespace {

TEST(Settings, InterfaceLanguageFromTheSystem) {
  // Languages other than English and Chinese are passed over: fr-FR followed by zh-Hant-TW gives
  // Chinese. The tag must be zh itself, so zho falls back to English.
  struct Case {
    std::vector<std::string> langs;
    bool english;
  } cases[] = {{{"zh-Hans-CN"}, false}, {{"fr-FR", "zh-Hant-TW"}, false},
               {{"de-DE"}, true},       {{"fr-FR", "EN-gb"}, true},
               {{"zho"}, true},         {{}, true},
               {{"", "zh_CN"}, false}};
  for (const auto& c : cases) EXPECT_EQ(settings::english_from_languages(c.langs), c.english);
  EXPECT_FALSE(settings::Preferences::defaults({"zh-Hans-CN"}).english);
}

TEST(Settings, ThemeId) {
  settings::Preferences p;
  EXPECT_EQ(p.theme_id(), "tovik");
  p.tovik = false;
  EXPECT_EQ(p.theme_id(), "varnel");
  p.theme = "mine";
  EXPECT_EQ(p.theme_id(), "mine");
}

class SettingsState : public ThemeState {};

TEST_F(SettingsState, LocalizeAndTitles) {
  EXPECT_EQ(settings::localize("未命名文档"), "Untitled");
  EXPECT_EQ(settings::localize("不在表里"), "不在表里");
  EXPECT_EQ(settings::display_title("  \t"), "Untitled");
  EXPECT_EQ(settings::display_title("  A b "), "A b");
  settings::ENGLISH.store(false);
  EXPECT_EQ(settings::localize("未命名文档"), "未命名文档");
  EXPECT_EQ(settings::display_title(""), "未命名文档");
}

TEST_F(SettingsState, ApplyFlags) {
  settings::Preferences p;
  p.english = false;
  p.motion = "high";
  settings::apply_flags(p);
  EXPECT_TRUE(themes::TOVIK.load());
  EXPECT_FALSE(settings::ENGLISH.load());
  EXPECT_TRUE(settings::MOTION_HIGH.load());
  p.motion = "High";
  settings::apply_flags(p);
  EXPECT_FALSE(settings::MOTION_HIGH.load());
}

TEST_F(SettingsState, SyncDark) {
  // Two of the four calls change DARK, to true for "dark" and back to false for "Dark", hence g +
  // 2 at the end.
  uint64_t g = themes::GENERATION.load();
  EXPECT_FALSE(themes::sync_dark("light", true));
  EXPECT_TRUE(themes::sync_dark("dark", false));
  EXPECT_TRUE(theme::DARK.load());
  EXPECT_FALSE(themes::sync_dark("", true));
  EXPECT_TRUE(themes::sync_dark("Dark", false));  // not exactly "dark": follows the system
  EXPECT_FALSE(theme::DARK.load());
  EXPECT_EQ(themes::GENERATION.load(), g + 2);
}

}  // namespace
