/*
 * Runs the loading, selecting, copying and removing of themes against real files in a temporary
 * folder. A test writes CSS files, calls `load`, and then looks at the shared results: the theme
 * list, the active style, the error list and the generation counter. Tests that change a file load
 * again before they check the list. `load` takes the preferred id and whether to load all themes
 * or just that one, and the two modes fall back differently when the id is unknown.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "base/localize.h"
#include "theme_test_util.h"
#include "themes/look.h"
#include "themes/themes.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

namespace {

class Loading : public ThemeState {
 protected:
  // The process id and the test name keep tests that run at the same time in separate folders, and
  // clearing the folder first removes what an earlier process with the same id may have left. The
  // base class is set up first and torn down last.
  void SetUp() override {
    ThemeState::SetUp();
    root_ = fs::temp_directory_path() / ("velto-themes-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    dir_ = themes::folder(root_);
  }
  void TearDown() override {
    fs::remove_all(root_);
    ThemeState::TearDown();
  }

  // Creates the theme folder on demand, but no folder inside it: a name such as "sub/x.css" needs
  // its folder made beforehand. Binary mode keeps line ends as given.
  void write(const std::string& name, std::string_view text) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The ids are copied inside the callback, so nothing refers to the shared list after the read
  // has ended.
  std::vector<std::string> ids() const {
    return themes::THEMES.read([](const auto& list) {
      std::vector<std::string> out;
      for (const auto& t : list) out.push_back(t.id);
      return out;
    });
  }
  // Returns a copy, or a default Theme if the id is not in the list. An absent theme therefore
  // does not fail by itself, and `ids` has to be checked where presence matters.
  themes::Theme theme(std::string_view id) const {
    return themes::THEMES.read([&](const auto& list) {
      for (const auto& t : list)
        if (t.id == id) return t;
      return themes::Theme{};
    });
  }
  void load(std::string_view id, bool all) { themes::load(id, all, dir_, nullptr); }

  fs::path root_, dir_;
};

TEST_F(Loading, AllBuiltInsInOrder) {
  load("varnel", true);
  EXPECT_THAT(ids(), ElementsAre("tovik", "varnel", "osgrove", "tessaly"));
  for (const auto& id : ids()) {
    EXPECT_FALSE(theme(id).modified) << id;
    EXPECT_THAT(theme(id).errors, IsEmpty()) << id;
  }
  EXPECT_THAT(themes::errors(), IsEmpty());
  EXPECT_TRUE(themes::ALL_LOADED.load());
  EXPECT_EQ(themes::active(), theme("varnel").style);
  EXPECT_EQ(theme("osgrove").name, "Osgrove");
  EXPECT_FALSE(theme("osgrove").path);
}

TEST_F(Loading, StartUpLoadsOnlyThePreferredTheme) {
  load("tovik", false);
  EXPECT_THAT(ids(), ElementsAre("tovik"));
  EXPECT_FALSE(themes::ALL_LOADED.load());
  EXPECT_TRUE(themes::TOVIK.load());
  EXPECT_TRUE(themes::active()->tovik);
}

TEST_F(Loading, UserCopyOfABuiltIn) {
  auto varnel = std::string(*themes::builtin_text("varnel"));
  // A copy identical to the built-in text counts as unmodified although it has a path. One added
  // space, below, is enough to mark it modified and to have its values read from the file.
  write("varnel.css", varnel);
  load("varnel", true);
  EXPECT_FALSE(theme("varnel").modified);
  EXPECT_TRUE(theme("varnel").path);
  EXPECT_TRUE(theme("varnel").style->values.empty());  // the plain style itself

  write("varnel.css", varnel + " ");
  load("varnel", true);
  EXPECT_THAT(ids(), ElementsAre("tovik", "varnel", "osgrove", "tessaly"));
  EXPECT_TRUE(theme("varnel").modified);
  EXPECT_FALSE(theme("varnel").style->values.empty());
}

TEST_F(Loading, CustomFilesAfterBuiltIns) {
  write("b.css", ":root { --theme-name: 'Bee' }");
  // An empty file is a valid theme that takes its id as its name. The files are listed by id, not
  // in the order written, and c.CSS is skipped because the extension has to be in lower case.
  write("a.css", "");
  write("c.CSS", "");
  write("notes.txt", "");
  load("b", true);
  EXPECT_THAT(ids(), ElementsAre("tovik", "varnel", "osgrove", "tessaly", "a", "b"));
  EXPECT_EQ(theme("b").name, "Bee");
  EXPECT_EQ(theme("a").name, "a");
  EXPECT_FALSE(theme("a").builtin);
  EXPECT_EQ(themes::active(), theme("b").style);
}

TEST_F(Loading, PreferredIdMustBeAPlainFileName) {
  // The file really exists beside the theme folder, so joining the id to the folder path would
  // find it. The load must refuse the id and fall back to varnel; the same goes for the file in
  // the subfolder.
  write("../x.css", ":root { --theme-name: 'Outside' }");
  fs::create_directories(dir_ / "sub");
  write("sub/x.css", "");
  load("../x", false);
  EXPECT_THAT(ids(), ElementsAre("varnel"));
  load("sub/x", false);
  EXPECT_THAT(ids(), ElementsAre("varnel"));
  EXPECT_FALSE(themes::plain_file_name(".."));
  EXPECT_FALSE(themes::plain_file_name(""));
  EXPECT_TRUE(themes::plain_file_name("my theme"));
}

TEST_F(Loading, UnknownPreferredId) {
  load("nope", false);
  EXPECT_THAT(ids(), ElementsAre("varnel"));
  EXPECT_EQ(themes::active(), theme("varnel").style);
  // With all themes loaded an unknown id ends at tovik, the first in the list, whereas the
  // start-up load above ends at varnel.
  load("nope", true);
  EXPECT_EQ(themes::active(), theme("tovik").style);
  EXPECT_EQ(themes::select("nope"), "tovik");
}

TEST_F(Loading, FallbackPicksUpTheUserVarnel) {
  write("varnel.css", ":root { --theme-name: 'Mine' } p { margin-bottom: 1px }");
  load("nope", false);
  EXPECT_THAT(ids(), ElementsAre("varnel"));
  EXPECT_EQ(theme("varnel").name, "Mine");
  EXPECT_TRUE(theme("varnel").modified);
  // A user file that cannot be used gives way to the built-in text, and the reason is kept in the
  // error list.
  write("varnel.css", ":root { --theme-base: x }");
  load("nope", false);
  EXPECT_EQ(theme("varnel").name, "Varnel");
  EXPECT_THAT(themes::errors(), ElementsAre("varnel.css: --theme-base: x"));
}

TEST_F(Loading, FileProblems) {
  write("bad.css", ":root { --theme-base: Nope }");
  // One byte over the limit, in a text that is otherwise harmless. This file, the one with the
  // unknown base and the one with bytes that UTF-8 never uses are left out and reported globally;
  // warn.css is loaded and carries its problem itself.
  write("big.css", std::string(themes::MAX_FILE_BYTES + 1, ' '));
  write("bytes.css", "p { margin-bottom: 1px } \xff\xfe");
  write("warn.css", "h1 { font-size: 16 }");
  load("varnel", true);
  EXPECT_THAT(ids(), ElementsAre("tovik", "varnel", "osgrove", "tessaly", "warn"));
  EXPECT_THAT(themes::errors(), ElementsAre("bad.css: --theme-base: Nope", "big.css: theme file is larger than 1 MiB",
                                            "bytes.css: stream did not contain valid UTF-8"));
  EXPECT_THAT(theme("warn").errors, ElementsAre("h1 { font-size: 16 }"));
}

TEST_F(Loading, FontsAskedAtMostOncePerLoad) {
  write("a.css", "h1 { font-family: Foo }");
  write("b.css", "h2 { font-family: Bar }");
  int calls = 0;
  // Two files name fonts, yet the list is fetched once and serves both: Foo is in it, so only Bar
  // is reported.
  themes::load("varnel", true, dir_, [&] {
    ++calls;
    return std::vector<std::string>{"Foo"};
  });
  EXPECT_EQ(calls, 1);
  EXPECT_THAT(theme("b").errors, ElementsAre("h2 { font-family: Bar }"));
  calls = 0;
  // The empty path means no user files, which leaves just the built-in texts to parse.
  themes::load("varnel", true, fs::path(), [&] {
    ++calls;
    return std::vector<std::string>{};
  });
  EXPECT_EQ(calls, 0);  // built-in texts never ask
}

TEST_F(Loading, SelectionBumpsGeneration) {
  EXPECT_EQ(themes::select("tovik"), "varnel");  // nothing loaded: nothing changes
  EXPECT_FALSE(themes::ACTIVE.load());
  load("varnel", true);
  uint64_t g = themes::GENERATION.load();
  EXPECT_EQ(themes::select("tovik"), "tovik");
  EXPECT_TRUE(themes::TOVIK.load());
  EXPECT_EQ(themes::select("tovik"), "tovik");
  // Both selections count, even the second one, which picks the theme that is already active.
  EXPECT_EQ(themes::GENERATION.load(), g + 2);
  themes::select("osgrove");
  EXPECT_FALSE(themes::TOVIK.load());
}

// A reader that took the active style keeps a valid one while the list is replaced.
TEST_F(Loading, ActiveStyleOutlivesReload) {
  load("osgrove", true);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      auto s = themes::active();
      // A failed ASSERT leaves only the lambda, which ends the reader thread; the join below still
      // returns.
      ASSERT_GT(s->num("page.size"), 0);
    }
  });
  // Even rounds load tessaly and odd ones osgrove, so round 19 leaves osgrove active. That style
  // is held below while a load of varnel replaces the list, and must still answer.
  for (int i = 0; i < 20; ++i) load(i % 2 ? "osgrove" : "tessaly", true);
  stop.store(true);
  reader.join();
  auto held = themes::active();
  load("varnel", true);
  EXPECT_FLOAT_EQ(held->num("page.size"), 16);
}

TEST_F(Loading, DuplicateTwice) {
  load("varnel", true);
  auto first = themes::duplicate("varnel", dir_);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->id, "varnel-copy");
  EXPECT_EQ(first->path, dir_ / "varnel-copy.css");
  // The language setting at the time of copying picks the name: the first copy is called "Varnel
  // copy", the second gets the Chinese suffix. The second id gets "-2" because "varnel-copy" is
  // taken.
  settings::ENGLISH.store(false);
  auto second = themes::duplicate("varnel", dir_);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->id, "varnel-copy-2");
  std::string text = read(second->path);
  EXPECT_NE(text.find("  --theme-name: \"Varnel 副本\";\n"), std::string::npos);
  // The copy carries no separate English name, so name_en is empty once it is loaded.
  EXPECT_EQ(text.find("--theme-name-en"), std::string::npos);
  EXPECT_NE(read(first->path).find("\"Varnel copy\""), std::string::npos);
  load("varnel-copy-2", true);
  EXPECT_EQ(theme("varnel-copy-2").name, "Varnel 副本");
  EXPECT_FALSE(theme("varnel-copy-2").name_en);
  EXPECT_FALSE(themes::duplicate("nope", dir_).ok());
  EXPECT_EQ(themes::duplicate("nope", dir_).error(), "no such theme");
}

TEST_F(Loading, DuplicateWithoutNameLine) {
  write("plain.css", "p {\r\n  margin-bottom: 2px;\r\n}");
  load("plain", true);
  auto copy = themes::duplicate("plain", dir_);
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(copy->id, "plain-copy");
  // Line ends become plain newlines and a final one is added. The source has no name line and none
  // is inserted, so the loaded copy goes by its id.
  EXPECT_EQ(read(copy->path), "p {\n  margin-bottom: 2px;\n}\n");
  load("plain", true);
  EXPECT_EQ(theme("plain-copy").name, "plain-copy");
}

TEST_F(Loading, EditableFile) {
  load("tessaly", true);
  auto path = themes::editable_file("tessaly", dir_);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, dir_ / "tessaly.css");
  EXPECT_EQ(read(*path), *themes::builtin_text("tessaly"));
  // Changes the file after the first call, so a second call that wrote the built-in text again
  // would lose this mark.
  std::ofstream(*path, std::ios::app) << "/* mine */";
  load("tessaly", true);
  auto again = themes::editable_file("tessaly", dir_);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *path);
  EXPECT_NE(read(*path).find("/* mine */"), std::string::npos);  // not rewritten
  EXPECT_TRUE(theme("tessaly").modified);
  EXPECT_EQ(themes::editable_file("nope", dir_).error(), "no such theme");
}

TEST_F(Loading, Remove) {
  load("varnel", true);
  EXPECT_TRUE(themes::remove("varnel").ok());  // no user file: nothing to do
  EXPECT_TRUE(themes::remove("nope").ok());
  write("varnel.css", ":root { --theme-name: 'Mine' }");
  write("own.css", "");
  load("varnel", true);
  EXPECT_EQ(theme("varnel").name, "Mine");
  // Removing the user's varnel brings the built-in one back at the next load, while own, which has
  // no built-in text behind it, disappears from the list.
  EXPECT_TRUE(themes::remove("varnel").ok());
  EXPECT_TRUE(themes::remove("own").ok());
  load("varnel", true);
  EXPECT_EQ(theme("varnel").name, "Varnel");
  EXPECT_THAT(ids(), ElementsAre("tovik", "varnel", "osgrove", "tessaly"));
}

TEST_F(Loading, Stamp) {
  EXPECT_THAT(themes::stamp(dir_), IsEmpty());
  write("b.css", "x");
  write("a.css", "yy");
  write("c.txt", "");
  auto s = themes::stamp(dir_);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].path.filename(), "a.css");
  EXPECT_EQ(s[0].size, 2u);
  EXPECT_EQ(themes::stamp(dir_), s);
  // The size goes from 2 to 3 bytes, so the stamps differ even if the file time has not moved on
  // since the first write.
  write("a.css", "zzz");
  EXPECT_NE(themes::stamp(dir_), s);
}

}  // namespace
