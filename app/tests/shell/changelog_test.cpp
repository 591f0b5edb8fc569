// The changelog card: when it is due, what it says, and closing it everywhere.
#include <gtest/gtest.h>

#include "base/localize.h"
#include "base/version.h"
#include "prefs/prefs.h"
#include "support/files.h"
#include "testing/test_platform.h"
#include "update/changelog.h"

namespace changelog_test {

namespace fs = std::filesystem;
using test_files::ScopedEnv;
using test_files::TempDir;

// A library root of its own and no published preferences.
class Changelog : public ::testing::Test {
 protected:
  // PREFS and PENDING are process-wide, so both are cleared before a test and again after it. The
  // folder has to be there before the preferences are saved into it.
  void SetUp() override {
    fs::create_directories(tmp / "lib");
    settings::PREFS.write([](auto& p) { p.reset(); });
    changelog::PENDING = false;
  }
  void TearDown() override {
    settings::PREFS.write([](auto& p) { p.reset(); });
    changelog::PENDING = false;
    settings::ENGLISH = english_before;
  }
  std::string stored() const { return test_files::read(tmp / "lib" / "preferences.json"); }

  // The order of these members matters: home uses the path of tmp, so tmp has to be built first,
  // and it is destroyed after the environment variable has been given back.
  TempDir tmp;
  ScopedEnv home{"VELTO_MD_HOME", (tmp / "lib").string()};
  bool english_before = settings::ENGLISH.load();
};

// A window root showing the card, or nothing.
struct Sidebar {
  std::function<void(gui::Window&, gui::App&)> on_close;
  gui::AnyElement render(gui::Window&, gui::EntityCx<Sidebar>&) {
    auto root = gui::div().size_full().p(10);
    // card() returns nothing when no changelog is due. The root is then drawn without a child,
    // which is how the bounds of "changelog" can be missing.
    if (auto c = changelog::card(on_close)) root = std::move(root).child(std::move(*c));
    return root;
  }
};

}  // namespace changelog_test

using namespace changelog_test;

TEST_F(Changelog, DueOnlyAfterAnUpdateOfAnExistingLibrary) {
  // The card is due only for an existing library whose seen version is missing, empty or older.
  // The rows named older and newer hold only while the built version lies above 0.1.7 and below
  // 0.2.0; a version outside that range needs other numbers here.
  struct Case {
    const char* name;
    bool existing;
    std::optional<std::string> seen;  // none: no preferences file
    bool pending;
    bool writes;
  } cases[] = {
      {"new library", false, std::nullopt, false, true},
      {"existing, no seen version", true, std::nullopt, true, true},
      {"existing, empty seen version", true, "", true, true},
      {"existing, older", true, "0.1.7", true, true},
      {"existing, same", true, std::string(base::version()), false, false},
      {"existing, newer", true, "0.2.0", false, true},
      {"existing, unreadable seen version", true, "abc", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left a file and published preferences behind, so every case starts again
    // from neither.
    fs::remove(tmp / "lib" / "preferences.json");
    settings::PREFS.write([](auto& p) { p.reset(); });
    changelog::PENDING = false;
    if (c.seen) {
      auto p = settings::Preferences::system_default();
      p.seen_version = *c.seen;
      ASSERT_TRUE(settings::save(p));
    }
    // Read after the save above, so the last check compares only what startup() itself did to the
    // file.
    std::string before = stored();
    changelog::startup(c.existing);
    EXPECT_EQ(changelog::PENDING.load(), c.pending);
    // The current version counts as seen in all cases, even when no card is due, so the next start
    // does not raise it again.
    EXPECT_EQ(settings::prefs().seen_version, base::version());
    if (c.writes)
      EXPECT_NE(stored().find("\"seen_version\": \"" + std::string(base::version()) + "\""), std::string::npos) << stored();
    else EXPECT_EQ(stored(), before);
  }
}

TEST_F(Changelog, CardInBothLanguagesAndClosingHidesItEverywhere) {
  gui::testing::TestApp t;
  int closed = 0;
  auto on_close = [&](gui::Window&, gui::App&) { ++closed; };
  changelog::PENDING = true;
  settings::ENGLISH = true;
  auto open = [&] {
    return t.open_window<Sidebar>({260, 400}, [&](gui::Window&, gui::App& app) { return app.insert_entity(Sidebar{on_close}); });
  };
  auto a = open();
  auto b = open();
  a.draw();
  auto texts = a.texts("changelog");
  // The title, then a bullet and a line per change of this platform: the Windows item is not one.
  ASSERT_EQ(texts.size(), 11u);
  // One title and five changes of two texts each make 11. Bullets sit at the odd positions and
  // changes at the even ones, so texts[10] is the last change.
  EXPECT_EQ(texts[0], "Updated to " + std::string(base::version()));
  EXPECT_EQ(texts[1], "·");
  EXPECT_EQ(texts[2], "Edit local Markdown files in place, keep imported files as .md, and import folders or drag files in");
  EXPECT_EQ(texts[10], "Keep the page in place after resizing table columns");
  for (const auto& text : texts) EXPECT_EQ(text.find("Windows"), std::string::npos) << text;

  settings::ENGLISH = false;
  // ENGLISH is only a flag, so the windows are asked to draw again before the texts are read in
  // the other language.
  t.app().refresh_windows();
  t.run_until_parked();
  texts = b.texts("changelog");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "已更新到 " + std::string(base::version()));
  EXPECT_EQ(texts[4], "首次启动按系统语言选择中文或英文，保留手动选择的语言");
  EXPECT_TRUE(a.bounds("changelog-close"));

  // Only the card in window a is clicked. Both windows take their card from the same pending flag,
  // so b loses its card too, while on_close runs just once.
  a.click("changelog-close");
  t.app().refresh_windows();
  t.run_until_parked();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(changelog::PENDING);
  EXPECT_FALSE(a.bounds("changelog"));
  EXPECT_FALSE(b.bounds("changelog"));
}
