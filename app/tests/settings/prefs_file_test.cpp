/*
 * Checks how preferences.json is read, refused and written, and how the record in PREFS and flags
 * such as ENGLISH follow it. The PrefsFile tests begin with an empty library root, no loaded
 * record and a Chinese system; they put bytes on disk, call load(), and read the result through
 * prefs() or send a changed record through save(). The final test needs no library root, since it
 * hands the environment and the desktop's languages in as functions.
 */
#include <gtest/gtest.h>

#include <map>

#include "base/localize.h"
#include "prefs/prefs.h"
#include "settings/library_root.h"

namespace {

using settings::Preferences;

class PrefsFile : public LibraryRoot {};

TEST_F(PrefsFile, FirstStartOnAChineseSystemWritesNineKeysInOrder) {
  settings::load();
  Preferences p = settings::prefs();
  EXPECT_FALSE(p.english);
  // reset() left ENGLISH true, so false here shows that load() set the flag from the system
  // language.
  EXPECT_FALSE(settings::ENGLISH.load());
  EXPECT_EQ(p.theme_id(), "tovik");
  EXPECT_FALSE(std::filesystem::exists(root_ / "preferences.json"));  // loading writes nothing
  p.seen_version = "0.1.8";
  ASSERT_TRUE(settings::save(p).ok());
  // Compared byte for byte: key order, indentation and the missing newline after the closing brace
  // all count.
  EXPECT_EQ(get("preferences.json"),
            "{\n"
            "  \"theme\": \"\",\n"
            "  \"tovik\": true,\n"
            "  \"english\": false,\n"
            "  \"remote_images\": true,\n"
            "  \"quick_hotkey\": true,\n"
            "  \"auto_update\": true,\n"
            "  \"appearance\": \"\",\n"
            "  \"seen_version\": \"0.1.8\",\n"
            "  \"motion\": \"\"\n"
            "}");
  // The stored language wins over the system's from now on.
  languages({"en-US"});
  settings::load();
  EXPECT_FALSE(settings::prefs().english);
}

// One bad piece discards the whole file. Most rows carry a valid "english": true, which differs
// from the Chinese default, so a partly applied file would show up.
TEST_F(PrefsFile, RejectedFilesGiveEveryDefault) {
  const char* files[] = {
      R"({"english": "yes"})",                             // a flag as a string
      R"({"theme": "a", "theme": "b", "english": true})",  // a key twice
      R"({"english": true} x)",                            // text after the object
      "\xEF\xBB\xBF{\"english\": true}",                   // byte-order mark
      R"({"english": true, "theme": null})",               // null for a text
      R"({"english": true, "motion": 1})",                 // a number for a text
      R"([{"english": true}])",                            // no object
      R"("english")",
      R"({"english": true)",  // cut short
      "",
  };
  for (const char* f : files) {
    put("preferences.json", f);
    settings::load();
    EXPECT_EQ(settings::prefs(), Preferences::defaults({"zh-Hans-CN"})) << f;
    EXPECT_EQ(get("preferences.json"), f) << "a rejected file stays untouched";
  }
}

TEST_F(PrefsFile, AcceptedFilesFillMissingKeysAndDropUnknownOnes) {
  put("preferences.json", R"({"english": false})");
  // An English system makes sure the false comes from the file; the other keys are absent and take
  // their defaults.
  languages({"en-GB"});
  settings::load();
  EXPECT_EQ(settings::prefs(), Preferences::defaults({"zh"}));

  put("preferences.json",
      "\n {\"extra\": {\"a\": [1, null, {\"b\": \"c\"}]}, \"n\": 2.5, \"english\": true,\n"
      "  \"appearance\": \"Dark\", \"motion\": \"high\", \"theme\": \"mine\\u00e9\"} \n");
  settings::load();
  Preferences p = settings::prefs();
  EXPECT_TRUE(p.english);
  EXPECT_EQ(p.appearance, "Dark");
  EXPECT_EQ(p.theme, "mine\xC3\xA9");
  EXPECT_TRUE(settings::MOTION_HIGH.load());
  ASSERT_TRUE(settings::save(p).ok());
  std::string saved = get("preferences.json");
  EXPECT_EQ(saved.find("extra"), std::string::npos);
  EXPECT_NE(saved.find("\"theme\": \"mine\xC3\xA9\",\n"), std::string::npos);
  // The saved text holds all the keys, so the fallback record passed here does not show in the
  // result.
  EXPECT_EQ(settings::parse(saved, Preferences::defaults({})), p);
}

TEST_F(PrefsFile, StringsRoundTripWithEscapes) {
  Preferences p;
  p.theme = "a\"b\\c\nd\x01";
  p.seen_version = "版本";
  EXPECT_EQ(settings::parse(settings::serialize(p), Preferences::defaults({"zh"})), p);
  EXPECT_NE(settings::serialize(p).find(R"("a\"b\\c\nd\u0001")"), std::string::npos);
}

// The record must be loaded before the root moves, so that there is a published one to keep. A
// save that fails to write changes neither PREFS nor the flags.
TEST_F(PrefsFile, FailedSaveKeepsThePublishedRecordAndFlags) {
  settings::load();
  Preferences before = settings::prefs();
  unwritable_root();
  Preferences changed = before;
  changed.english = true;
  changed.motion = "high";
  auto r = settings::save(changed);
  ASSERT_FALSE(r.ok());
  // Why, and the folder it could not make.
  EXPECT_NE(r.error().find(std::make_error_code(std::errc::not_a_directory).message()), std::string::npos) << r.error();
  EXPECT_NE(r.error().find((tmp_ / "occupied" / "lib").string()), std::string::npos) << r.error();
  // Read straight from PREFS, because prefs() could load a record itself and hide a lost one.
  EXPECT_EQ(settings::PREFS.read([](const auto& v) { return *v; }), before);
  EXPECT_FALSE(settings::ENGLISH.load());
  EXPECT_FALSE(settings::MOTION_HIGH.load());
}

TEST_F(PrefsFile, PrefsLoadsOnFirstUse) {
  put("preferences.json", R"({"english": true, "tovik": false})");
  // No load() came before: reset() emptied PREFS, so this call reads the file. With "tovik" false
  // and no theme named, the id is "varnel".
  EXPECT_EQ(settings::prefs().theme_id(), "varnel");
  EXPECT_TRUE(settings::ENGLISH.load());
}

// LC_ALL beats LC_MESSAGES, which beats LANG; LANGUAGE's entries go in front, and encoding and
// modifier are cut off. So "fr:zh_TW::en" with LANG de_DE gives fr, zh_TW, en, de_DE, the empty
// entry dropped. Empty variables count as unset, and the desktop is used when nothing is left.
TEST(PreferredLanguages, EnvironmentThenDesktop) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> want;
  } cases[] = {
      {{}, {"desktop"}},
      {{{"LANG", "zh_CN.UTF-8"}}, {"zh_CN"}},
      {{{"LANG", "de_DE.UTF-8@euro"}, {"LC_MESSAGES", "fr_FR"}}, {"fr_FR"}},
      {{{"LANG", "de_DE"}, {"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "fr_FR"}}, {"en_US"}},
      {{{"LANGUAGE", "fr:zh_TW::en"}, {"LANG", "de_DE"}}, {"fr", "zh_TW", "en", "de_DE"}},
      {{{"LANGUAGE", ""}, {"LANG", ""}}, {"desktop"}},
  };
  for (const auto& c : cases) {
    auto got = settings::preferred_languages(
        [&](const char* n) -> const char* {
          auto it = c.env.find(n);
          return it == c.env.end() ? nullptr : it->second.c_str();
        },
        [] { return std::vector<std::string>{"desktop"}; });
    EXPECT_EQ(got, c.want);
  }
  // English is in the list, but behind zh_TW, so it does not win.
  EXPECT_FALSE(settings::english_from_languages({"fr", "zh_TW", "en", "de_DE"}));
}

}  // namespace
