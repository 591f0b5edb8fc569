// The application's own files in a library laid out by someone hostile: theme files,
// preferences, shortcuts and the emoji record that are links to outside files or pipes,
// a themes or assets folder that is a link, and a link planted where an edit writes. A
// folder outside the library must come out unchanged, and every call must return (one
// that hangs ends the program, as a thread stuck in a system call cannot be stopped).
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "editor/emoji/emoji.h"
#include "editor/media/file_ui.h"
#include "editor/media/images.h"
#include "gui.h"
#include "prefs/prefs.h"
#include "settings/library_root.h"
#include "store/aside.h"
#include "testing/test_platform.h"

namespace hostile_files_test {

namespace fs = std::filesystem;

// One entry of a snapshot. The type stays '?' for anything but a file, link or folder, and bytes
// are filled for regular files only. Equality covers the modification time as well, so rewriting a
// file with the same content still counts as touching it.
struct Seen {
  char type = '?';
  std::string bytes;
  int64_t mtime_ns = 0;
  bool operator==(const Seen&) const = default;
};

// What a folder holds, without following any link.
std::map<std::string, Seen> snapshot(const fs::path& dir) {
  std::map<std::string, Seen> out;
  std::error_code ec;
  // The error-code forms do not throw: a folder that cannot be opened gives an empty map, and a
  // failed step ends the walk. By default the iterator does not descend into linked folders.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st;
    // lstat describes the link itself, where stat would describe its target. An entry that cannot
    // be examined is left out.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    Seen s;
    // Seconds and nanoseconds joined in one number: 2 s and 5 ns give 2'000'000'005.
    s.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // Only regular files are opened, because opening a pipe for reading would block until someone
    // opens it for writing.
    if (S_ISREG(st.st_mode)) {
      s.type = 'f';
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream all;
      all << in.rdbuf();
      s.bytes = all.str();
    } else if (S_ISLNK(st.st_mode)) {
      s.type = 'l';
    } else if (S_ISDIR(st.st_mode)) {
      s.type = 'd';
    }
    out[fs::relative(it->path(), dir).string()] = s;
  }
  return out;
}

// A properly encoded 2 × 2 image, so that a refusal to store it comes from the folder and not from
// the bytes.
std::string png_bytes() {
  QImage img(2, 2, QImage::Format_ARGB32);
  img.fill(Qt::red);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return out.toStdString();
}

// Declared ahead because Case holds functions that take the fixture, while the fixture needs Case
// as its parameter type.
class HostileFiles;

// One hostile layout. `arrange` builds it before the outside folder is recorded; `act` makes the
// calls under test afterwards, on a thread with a time limit.
struct Case {
  const char* name;
  std::function<void(HostileFiles&)> arrange;
  std::function<void(HostileFiles&)> act;
};

// Found by GoogleTest through the argument's namespace; failure messages then show the name of the
// case instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HostileFiles : public LibraryRoot, public ::testing::WithParamInterface<Case> {
 public:
  void SetUp() override {
    LibraryRoot::SetUp();
    // The emoji record lives in memory across tests, so it is dropped on both sides of each one;
    // otherwise a case could be answered from an earlier one's record.
    editor::emoji::reset_for_tests();
  }
  void TearDown() override {
    editor::emoji::reset_for_tests();
    LibraryRoot::TearDown();
  }
  fs::path lib() const { return root_; }
  fs::path outside() const { return tmp_ / "outside"; }
  fs::path tmp() const { return tmp_; }
  fs::path themes_dir() const { return themes::folder(root_); }
  void link(const fs::path& target, const fs::path& at) {
    fs::create_directories(at.parent_path());
    // Throws when something already stands at `at`, so a layout cannot quietly fail to be made.
    fs::create_symlink(target, at);
  }
  void fifo(const fs::path& at) {
    fs::create_directories(at.parent_path());
    // A fatal failure leaves only this function, which is why the test body checks
    // HasFatalFailure() after arranging.
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
  }
  std::vector<std::string> theme_ids() const {
    // The ids are copied out inside the read callback, so the caller keeps no reference into the
    // shared list.
    return themes::THEMES.read([](const auto& list) {
      std::vector<std::string> out;
      for (const auto& t : list) out.push_back(t.id);
      return out;
    });
  }
  // Counts texts, not occurrences: one text that holds `part` twice adds 1.
  static std::size_t count(const std::vector<std::string>& texts, std::string_view part) {
    std::size_t n = 0;
    for (const auto& t : texts) n += t.find(part) != std::string::npos;
    return n;
  }
  // The file was moved aside as itself (`type` as snapshot() tells it) and said once.
  void set_aside_and_said(const std::string& name, char type) {
    std::vector<std::string> aside;
    for (const auto& e : fs::directory_iterator(lib())) {
      const std::string n = e.path().filename().string();
      if (!n.starts_with(name + ".corrupt-")) continue;
      aside.push_back(n);
      // symlink_status tells of the link itself, so a moved link shows as 'l' even when its target
      // is a regular file. Pipes are 'p' here, and any other kind becomes '?', which no caller
      // expects.
      const auto kind = fs::symlink_status(e.path()).type();
      EXPECT_EQ(kind == fs::file_type::symlink ? 'l' : kind == fs::file_type::fifo ? 'p' : '?', type) << n;
    }
    // Has to be fatal, as aside[0] is read next.
    ASSERT_EQ(aside.size(), 1u) << ::testing::PrintToString(aside);
    const auto said = store::take_said_repairs();
    EXPECT_EQ(count(said, aside[0]), 1u) << ::testing::PrintToString(said);
  }
  static bool mentions(const std::vector<std::string>& texts, std::string_view part) {
    for (const auto& t : texts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  gui::testing::TestApp app;
};

// Runs `f` on its own thread and waits up to 60 s for it. The thread holds a copy of `f` and
// shares the promise, so both stay alive whichever side finishes first. An ASSERT inside `f` ends
// only `f`, and the promise is still set; an exception leaving it would end the program.
void finishes(const std::function<void()>& f) {
  auto done = std::make_shared<std::promise<void>>();
  auto ready = done->get_future();
  std::thread([done, f] {
    f();
    done->set_value();
  }).detach();
  if (ready.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "a call did not return";
    // _Exit runs no destructors and may drop buffered output, so the failure message is flushed
    // first.
    std::fflush(stdout);
    std::_Exit(1);
  }
}

TEST_P(HostileFiles, NothingOutsideIsTouchedAndNothingHangs) {
  fs::create_directories(outside());
  // The files carry values the library would not have by itself, such as a theme called "outside"
  // or smile as the only emoji. A link that was followed for reading therefore shows in the
  // results, and one followed for writing shows in the snapshot.
  std::ofstream(outside() / "victim.txt") << "victim";
  std::ofstream(outside() / "victim.css") << ":root { --theme-name: 'Outside' }";
  std::ofstream(outside() / "preferences.json") << "{\"english\": false, \"theme\": \"outside\"}";
  std::ofstream(outside() / "emoji.json") << "{\"frequently\": {\"smile\": 1}, \"last\": \"smile\"}";
  std::ofstream(outside() / "shortcuts.json") << "{\"workspace::NewDoc\": \"cmd-o\"}";
  GetParam().arrange(*this);
  if (HasFatalFailure()) return;
  // Taken after arranging, so that only what `act` does can make a difference.
  const auto before = snapshot(outside());
  finishes([&] { GetParam().act(*this); });
  EXPECT_EQ(snapshot(outside()), before);
}

const Case kCases[] = {
    {"PreferredThemeIsAPipe", [](HostileFiles& t) { t.fifo(t.themes_dir() / "tovik.css"); },
     [](HostileFiles& t) {
       themes::load("tovik", false, t.themes_dir(), nullptr);  // the start-up load
       // The theme is listed although a pipe stands where its file would be, so it does not depend
       // on that file.
       EXPECT_EQ(t.theme_ids(), std::vector<std::string>{"tovik"});
       EXPECT_TRUE(HostileFiles::mentions(themes::errors(), "tovik.css")) << ::testing::PrintToString(themes::errors());
       themes::load("tovik", true, t.themes_dir(), nullptr);  // the theme list
       // Four is the count with no usable theme file; a readable one of the user's own makes it
       // five, as in the last case.
       EXPECT_EQ(t.theme_ids().size(), 4u);
       // The pipe still has its entry in the stamp, unlike a linked themes folder, whose stamp is
       // empty.
       EXPECT_TRUE(themes::stamp(t.themes_dir()).size() == 1u);
     }},
    {"ThemeFileLinkedOutside", [](HostileFiles& t) { t.link(t.outside() / "victim.css", t.themes_dir() / "own.css"); },
     [](HostileFiles& t) {
       themes::load("own", true, t.themes_dir(), nullptr);
       EXPECT_EQ(t.theme_ids().size(), 4u) << "the linked file is not a theme";
       EXPECT_TRUE(HostileFiles::mentions(themes::errors(), "own.css"));
     }},
    {"EditCssWithALinkWhereTheOldTemporaryWas",
     [](HostileFiles& t) { t.link(t.outside() / "victim.txt", t.themes_dir() / "tovik.css.tmp"); },
     [](HostileFiles& t) {
       themes::load("tovik", true, t.themes_dir(), nullptr);
       auto file = themes::editable_file("tovik", t.themes_dir());
       ASSERT_TRUE(file.ok()) << file.error();
       // The editable copy must be a real file in the themes folder, made without using or
       // removing the link that holds the .tmp name.
       EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(*file)));
       EXPECT_TRUE(fs::is_symlink(t.themes_dir() / "tovik.css.tmp"));
     }},
    {"EditCssOfAThemeFileThatIsALink",
     [](HostileFiles& t) { t.link(t.outside() / "victim.txt", t.themes_dir() / "tessaly.css"); },
     [](HostileFiles& t) {
       themes::load("tessaly", true, t.themes_dir(), nullptr);
       auto file = themes::editable_file("tessaly", t.themes_dir());
       // A link in the file's own place is refused: it is neither followed nor replaced, and the
       // error names it.
       ASSERT_FALSE(file.ok());
       EXPECT_NE(file.error().find("tessaly.css"), std::string::npos) << file.error();
       EXPECT_TRUE(fs::is_symlink(t.themes_dir() / "tessaly.css"));
     }},
    {"ThemesFolderLinkedOutside",
     [](HostileFiles& t) {
       fs::create_directories(t.lib());
       t.link(t.outside(), t.themes_dir());
     },
     [](HostileFiles& t) {
       themes::load("victim", true, t.themes_dir(), nullptr);
       // The linked folder does hold a victim.css, so a count of four shows that it was not read
       // through the link.
       EXPECT_EQ(t.theme_ids().size(), 4u);
       EXPECT_TRUE(HostileFiles::mentions(themes::errors(), t.themes_dir().string()));
       // Said where the window says repairs, once however often the list is read again.
       themes::load("victim", true, t.themes_dir(), nullptr);
       EXPECT_EQ(HostileFiles::count(store::take_said_repairs(), t.themes_dir().string()), 1u);
       EXPECT_TRUE(themes::stamp(t.themes_dir()).empty());
       // Editing and duplicating both need to write into the themes folder, so both are refused.
       EXPECT_FALSE(themes::editable_file("varnel", t.themes_dir()).ok());
       EXPECT_FALSE(themes::duplicate("varnel", t.themes_dir()).ok());
     }},
    {"PreferencesLinkedOutside",
     [](HostileFiles& t) { t.link(t.outside() / "preferences.json", t.lib() / "preferences.json"); },
     [](HostileFiles& t) {
       settings::load();
       EXPECT_TRUE(settings::prefs().theme.empty()) << "the outside file is not read";
       // The link itself was set aside and said; the library's own file is then written.
       t.set_aside_and_said("preferences.json", 'l');
       // Succeeds because the link has been moved out of the way; the check below shows that a
       // regular file now has the name.
       EXPECT_TRUE(settings::save(settings::prefs()).ok());
       EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.lib() / "preferences.json")));
     }},
    {"PreferencesAndShortcutsArePipes",
     [](HostileFiles& t) {
       t.fifo(t.lib() / "preferences.json");
       t.fifo(t.lib() / "shortcuts.json");
     },
     [](HostileFiles& t) {
       settings::load();
       EXPECT_TRUE(settings::prefs().theme.empty());
       t.set_aside_and_said("preferences.json", 'p');
       shortcuts::init(t.app.app());
       EXPECT_TRUE(shortcuts::CUSTOM.read([](const auto& c) { return c.empty(); }));
       // Shortcuts differ from preferences here: the pipe in the file's place makes the write
       // fail, with the file named in the error.
       auto written = shortcuts::write({{"workspace::NewDoc", "cmd-o"}});
       ASSERT_FALSE(written.ok());
       EXPECT_NE(written.error().find("shortcuts.json"), std::string::npos) << written.error();
     }},
    {"ShortcutsLinkedOutside",
     [](HostileFiles& t) { t.link(t.outside() / "shortcuts.json", t.lib() / "shortcuts.json"); },
     [](HostileFiles& t) {
       shortcuts::init(t.app.app());
       // The outside file sets a key for workspace::NewDoc, so an empty map shows it was not taken
       // in.
       EXPECT_TRUE(shortcuts::CUSTOM.read([](const auto& c) { return c.empty(); }));
       EXPECT_FALSE(shortcuts::write({{"workspace::NewDoc", "cmd-o"}}).ok());
     }},
    {"EmojiRecordIsAPipe", [](HostileFiles& t) { t.fifo(t.lib() / "emoji.json"); },
     [](HostileFiles& t) {
       // Eleven entries come back when no record can be read. The linked record in the next case
       // names smile alone and gives the same eleven.
       EXPECT_EQ(editor::emoji::frequent().size(), 11u);
       // Its saves are refused; the record lives on in memory.
       EXPECT_FALSE(editor::emoji::add_frequent("grinning"));
       // Added a second time to show that a refused save neither loses the entry nor makes the
       // next save go through.
       EXPECT_FALSE(editor::emoji::add_frequent("grinning"));
       EXPECT_EQ(editor::emoji::frequent().front()->id, "grinning");
       struct stat st;
       ASSERT_EQ(::lstat((t.lib() / "emoji.json").c_str(), &st), 0);
       // The pipe is still there, so no save has put a file in its place.
       EXPECT_TRUE(S_ISFIFO(st.st_mode));
     }},
    {"EmojiRecordLinkedOutside",
     [](HostileFiles& t) { t.link(t.outside() / "emoji.json", t.lib() / "emoji.json"); },
     [](HostileFiles& t) {
       EXPECT_EQ(editor::emoji::frequent().size(), 11u) << "the outside record is not read";
       EXPECT_FALSE(editor::emoji::add_frequent("grinning"));
       EXPECT_FALSE(editor::emoji::add_frequent("grinning"));
       EXPECT_EQ(editor::emoji::frequent().front()->id, "grinning");
       EXPECT_TRUE(fs::is_symlink(t.lib() / "emoji.json"));
     }},
    {"AssetsFolderLinkedOutside",
     [](HostileFiles& t) {
       fs::create_directories(t.lib());
       t.link(t.outside(), t.lib() / "assets");
     },
     [](HostileFiles& t) {
       EXPECT_FALSE(editor::image::store_image_named(png_bytes(), "png", std::string("pic")).ok());
       // Lies beside the recorded folder, not in it, so creating it does not disturb the
       // comparison.
       std::ofstream(t.tmp() / "attachment.txt") << "attached";
       EXPECT_FALSE(editor::file::file_block_from_path(t.tmp() / "attachment.txt").has_value());
     }},
    {"AttachmentsFolderLinkedOutside",
     [](HostileFiles& t) { t.link(t.outside(), t.lib() / "assets" / "files"); },
     [](HostileFiles& t) {
       std::ofstream(t.tmp() / "attachment.txt") << "attached";
       // Here `assets` is a real folder, made by link() as the parent, and only `files` inside it
       // is the link, so a check of the upper folder alone would not catch it.
       EXPECT_FALSE(editor::file::file_block_from_path(t.tmp() / "attachment.txt").has_value());
       EXPECT_TRUE(fs::is_symlink(t.lib() / "assets" / "files"));
     }},
    {"ThemesFolderBecomesALinkBeforeARemoval",
     [](HostileFiles& t) {
       fs::create_directories(t.themes_dir());
       std::ofstream(t.themes_dir() / "victim.css") << ":root { --theme-name: 'Mine' }";
     },
     [](HostileFiles& t) {
       themes::load("victim", true, t.themes_dir(), nullptr);
       // The four themes that need no file, plus the user's own victim.css.
       ASSERT_EQ(t.theme_ids().size(), 5u);
       // Swapped for a link to a folder holding a file of the same name after the list was read.
       fs::remove_all(t.themes_dir());
       t.link(t.outside(), t.themes_dir());
       // The list still knows the theme by the path it was read from, which now leads to the
       // outside victim.css. The removal must fail and name the themes folder; the final snapshot
       // shows the outside file survived.
       auto removed = themes::remove("victim");
       ASSERT_FALSE(removed.ok());
       EXPECT_NE(removed.error().find(t.themes_dir().string()), std::string::npos) << removed.error();
     }},
};

// The name of a case becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Layouts, HostileFiles, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace hostile_files_test
