/*
 * Exercises opening a library folder, taking its write lock, and the cleanup done on opening, all
 * against real files in a temporary folder. A test usually seeds format.json, an index or stray
 * files with spit, opens a store, and then compares messages, warnings and the names left on disk,
 * so an extra file counts as a failure just as a missing one does. The marker format.json decides
 * first whether the library opens at all, and it is read again when a write begins. Clocks and
 * read faults are replaced for a stretch of a test and have to be put back.
 */
#include <fcntl.h>

#include "test_util.h"

namespace {

using namespace store_test;
using OpenTest = StoreTest;

// Compared as a whole string or as the start of a message, so a change to the store's wording has
// to be repeated here.
const char* kNewer = "这个文档库由更新版本的 Velto.md 创建，请升级后再打开";

// The set of names is compared exactly: a plain open may not create an index, a trash folder or an
// assets folder. The marker text is compared byte for byte too, and has no newline at its end.
TEST_F(OpenTest, EmptyRootGetsDocsMarkerAndLockOnly) {
  auto s = open();
  EXPECT_EQ(names_in(root_), (std::set<std::string>{".lock", "docs", "format.json"}));
  EXPECT_EQ(slurp(root_ / "format.json"), "{\n  \"format\": 2\n}");
  EXPECT_TRUE(s.index.empty());
  EXPECT_TRUE(s.warnings.empty());
}

// Neither deep nor er is made by the test, so opening has to create the missing parent folders as
// well as docs.
TEST_F(OpenTest, DefaultRootFromEnvironmentIsCreated) {
  EnvVar home("VELTO_MD_HOME", (root_ / "deep" / "er").string());
  auto s = store::Store::open();
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_TRUE(fs::is_directory(root_ / "deep" / "er" / "docs"));
}

// Format 3 opens and its one-line spelling survives, which shows that an accepted marker is not
// rewritten. Text that is not JSON gives way to a fresh marker with format 2.
TEST_F(OpenTest, MarkerValues) {
  spit(root_ / "format.json", "{\"format\": 3}");
  open();
  EXPECT_EQ(slurp(root_ / "format.json"), "{\"format\": 3}");

  spit(root_ / "format.json", "not json");
  open();
  EXPECT_EQ(slurp(root_ / "format.json"), "{\n  \"format\": 2\n}");
}

// Not even .lock or docs may appear, so the marker has to be judged before the first write to the
// folder.
TEST_F(OpenTest, NewerMarkerRefusesOpenAndWritesNothing) {
  spit(root_ / "format.json", "{\"format\": 4}");
  auto s = store::Store::open_at(root_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), kNewer);
  EXPECT_EQ(names_in(root_), std::set<std::string>{"format.json"});
}

// A marker that may say a newer format is never replaced: one padded or cut short, whatever
// its size, refuses the library as a newer one; one that cannot be read refuses it with the
// reason. Only one that reads and plainly says no format is set aside.
TEST_F(OpenTest, OnlyAMarkerThatPlainlyIsNoneIsReplaced) {
  // 5 << 10 is 5120 spaces, just over 4 KiB; 2 << 20 below is 2 MiB. The two lengths separate
  // padding that still lets a valid marker open from padding that does not.
  const std::string pad(5 << 10, ' ');
  const std::string huge(2 << 20, ' ');
  const char* kUnreadable = "无法读取文档库格式标记（format.json）";
  // One marker and what opening makes of it. A refused case leaves the folder untouched, so
  // set_aside matters just for cases that open.
  struct Case {
    const char* name;
    std::string text;
    // Makes reading format.json fail with EIO while the store opens, whatever the text says.
    bool io_error;
    const char* refused;  // the start of the refusal; null when the library opens
    bool set_aside;
  };
  // The same 2 MiB of padding ends in two ways: after format 99 the library is refused, after
  // format 2 the marker is set aside and replaced. Format 3 with 5 KiB of padding opens and keeps
  // its bytes.
  const Case cases[] = {
      {"newer, padded past 4 KiB", "{\"format\": 99}" + pad, false, kNewer, false},
      {"newer, padded past any marker", "{\"format\": 99}" + huge, false, kNewer, false},
      {"newer, cut short", "{\"format\": 99, \"na", false, kNewer, false},
      {"newer, quoted", "{\"format\": \"4\"}", false, kNewer, false},
      {"an I/O error", "{\"format\": 2}", true, kUnreadable, false},
      {"valid, padded", "{\"format\": 3}" + pad, false, nullptr, false},
      {"garbage", "not json at all", false, nullptr, true},
      {"an old marker padded past any marker", "{\"format\": 2}" + huge, false, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from an empty folder, since names left by the previous case would upset the exact
    // comparison below.
    fs::remove_all(root_);
    fs::create_directories(root_);
    spit(root_ / "format.json", c.text);
    // The unary plus turns the captureless lambda into a plain function pointer, which gives it
    // and nullptr a common type. The call returns the previous fault, to be put back afterwards.
    store::detail::ReadFault before = store::detail::set_read_fault(
        c.io_error ? +[](const fs::path& p) { return p.filename() == "format.json" ? EIO : 0; } : nullptr);
    auto s = store::Store::open_at(root_);
    // Put back before the first ASSERT, because a failing ASSERT leaves the test at once and the
    // fault would stay set.
    store::detail::set_read_fault(before);
    std::set<std::string> aside;
    // No clock is fixed in this test, so the ending of the set-aside name is not known and the
    // prefix has to do.
    for (const std::string& n : names_in(root_))
      if (n.starts_with("format.json.corrupt-")) aside.insert(n);
    if (c.refused) {
      ASSERT_FALSE(s.ok());
      EXPECT_TRUE(s.message().starts_with(c.refused)) << s.message();
      EXPECT_EQ(names_in(root_), std::set<std::string>{"format.json"}) << "nothing written";
      EXPECT_EQ(slurp(root_ / "format.json"), c.text);
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(aside.size(), c.set_aside ? 1u : 0u);
    // Replacing keeps the old bytes under the new name, writes a format 2 marker and tells the
    // person with one warning.
    if (c.set_aside) {
      EXPECT_EQ(slurp(root_ / *aside.begin()), c.text);
      EXPECT_EQ(slurp(root_ / "format.json"), "{\n  \"format\": 2\n}");
      EXPECT_EQ(s->warnings.size(), 1u);
    } else {
      EXPECT_EQ(slurp(root_ / "format.json"), c.text);
      EXPECT_TRUE(s->warnings.empty());
    }
  }

  // A marker that stops reading while the library is open refuses every write, saying why.
  auto s = open();
  // Works on the folder the last case left, whose marker is by now a fresh format 2. The fault is
  // set after the store has opened, so it is the write that meets it.
  store::detail::ReadFault before =
      store::detail::set_read_fault(+[](const fs::path& p) { return p.filename() == "format.json" ? EIO : 0; });
  auto made = s.create_from(model::Document::make_default());
  store::detail::set_read_fault(before);
  ASSERT_FALSE(made.ok());
  EXPECT_TRUE(made.message().starts_with(kUnreadable)) << made.message();
  // The refusal has to come before a document file is created, or an unlisted one would stay
  // behind in docs.
  EXPECT_EQ(names_in(root_ / "docs"), std::set<std::string>{});
}

// A store opened under an accepted marker may not rely on it later: another program can raise the
// format in between, so beginning a write checks the file again.
TEST_F(OpenTest, NewerMarkerLaterRefusesEveryWrite) {
  auto s = open();
  spit(root_ / "format.json", "{\"format\": 4}");
  auto lock = s.begin_write();
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.message(), kNewer);
  // Placed in docs by hand, so no index knows it. The listing still has to show it as a row,
  // although it cannot record it.
  spit(root_ / "docs" / "dropped.xml", "<title>t</title>");
  auto rows = s.list();  // lists without the lock and writes no index
  EXPECT_EQ(rows.size(), 1u);
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0], std::string("无法锁定文档库：") + kNewer);
  auto saved = s.save("dropped", model::Document::make_default());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.message(), kNewer);
  // The missing index.json shows that neither the listing nor the refused save wrote one.
  EXPECT_EQ(names_in(root_), (std::set<std::string>{".lock", "docs", "format.json"}));
  EXPECT_EQ(slurp(root_ / "docs" / "dropped.xml"), "<title>t</title>");
  // Lock released after the refusal: another store gets as far as the marker.
  auto other = store::Store::open_at(root_);
  EXPECT_FALSE(other.ok());
}

// One entry without its modified time makes the whole index count as damaged. The backup then
// supplies the entries, and modified is 2 because that value stands only in the backup.
TEST_F(OpenTest, DamagedIndexOpensFromBackup) {
  // Fixes the number at the end of the set-aside name, which the checks below spell out in full.
  store::ScopedClock clock(1700000000);
  spit(root_ / "index.json", "{\"a\": {\"created\": 1}}");  // no "modified"
  spit(root_ / "index.json.bak", "{\"a\": {\"created\": 1, \"modified\": 2}}");
  auto s = open();
  ASSERT_EQ(s.index.size(), 1u);
  EXPECT_EQ(s.index.at("a").modified, 2u);
  // Opening moves the damaged file away but does not write the restored entries back; that waits
  // for a save.
  EXPECT_FALSE(fs::exists(root_ / "index.json"));
  EXPECT_EQ(slurp(root_ / "index.json.corrupt-1700000000"), "{\"a\": {\"created\": 1}}");
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0], "文档索引已损坏，已从备份恢复（原文件保留为 index.json.corrupt-1700000000）");
  // The next save writes the index again and keeps the good backup.
  ASSERT_TRUE(s.save_index().ok());
  EXPECT_TRUE(store::parse_index(slurp(root_ / "index.json")).ok());
}

TEST_F(OpenTest, DamagedTrashIndexWithoutBackup) {
  store::ScopedClock clock(5);
  // Valid JSON, but a list where the index is an object, which counts as damage just like broken
  // text.
  spit(root_ / "trash" / "index.json", "[]");
  auto s = open();
  EXPECT_TRUE(s.trash.empty());
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0],
            "回收站索引已损坏且没有可用备份，部分文档的置顶、层级等信息已重置（原文件保留为 index.json.corrupt-5）");
  EXPECT_TRUE(fs::exists(root_ / "trash" / "index.json.corrupt-5"));
}

TEST_F(OpenTest, FolderInPlaceOfTheIndexIsSetAsideLikeDamage) {
  // With no backup the index starts empty, and the folder no longer stands in the way of
  // the next save.
  store::ScopedClock clock(7);
  // The inner folder makes this one non-empty, so checking for it afterwards proves that it was
  // moved as a whole and not emptied.
  fs::create_directories(root_ / "index.json" / "inside");
  auto s = open();
  EXPECT_TRUE(s.index.empty());
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0],
            "文档索引已损坏且没有可用备份，部分文档的置顶、层级等信息已重置（原文件保留为 index.json.corrupt-7）");
  EXPECT_TRUE(fs::is_directory(root_ / "index.json.corrupt-7" / "inside"));
  ASSERT_TRUE(s.create_folder("new", std::nullopt).ok());
  EXPECT_TRUE(fs::is_regular_file(root_ / "index.json"));
}

// The lock works between two stores of one process, not just between processes. It is not
// re-entrant either, so code that holds it must not call something that takes it again.
TEST_F(OpenTest, LockExcludesASecondStoreInTheSameProcess) {
  auto a = open();
  auto b = open();
  auto held = a.begin_write();
  ASSERT_TRUE(held.ok()) << held.message();
  auto refused = b.begin_write();  // gives up after the bounded wait
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.message().empty());
  EXPECT_FALSE(a.begin_write().ok());  // not even the same store takes it twice
  held->release();
  // The lock won here is a temporary and ends with the statement.
  EXPECT_TRUE(b.begin_write().ok());
}

// Beginning a write replaces the index in memory with the one on disk, so that changes of another
// store are not overwritten. Changes to the index therefore have to be made after the lock is
// taken; those made earlier are lost, as the stale entry is.
TEST_F(OpenTest, BeginWriteRereadsIndexFromDisk) {
  auto a = open();
  auto b = open();
  {
    auto lock = a.begin_write();
    ASSERT_TRUE(lock.ok());
    a.index["x"] = store::Meta::fresh(3);
    // Works while the lock is held, so saving the index does not take the lock itself.
    ASSERT_TRUE(a.save_index().ok());
  }
  b.index["stale"] = store::Meta::fresh(1);
  ASSERT_TRUE(b.begin_write().ok());
  EXPECT_EQ(b.index.size(), 1u);
  EXPECT_EQ(b.index.count("x"), 1u);
  // A damaged index on disk leaves the in-memory map alone.
  spit(root_ / "index.json", "{");
  b.index["kept"] = store::Meta::fresh(1);
  ASSERT_TRUE(b.begin_write().ok());
  EXPECT_EQ(b.index.count("kept"), 1u);
}

// An open store does not recreate a vanished marker, and a quoted 2 is no number, so both refuse
// the write.
TEST_F(OpenTest, BeginWriteFailsWithoutMarker) {
  auto s = open();
  fs::remove(root_ / "format.json");
  EXPECT_FALSE(s.begin_write().ok());
  spit(root_ / "format.json", "{\"format\": \"2\"}");
  EXPECT_FALSE(s.begin_write().ok());
}

// Raises 2 to 3 and leaves 3 alone: the spelling without a space would change if the file were
// written again. A missing marker is an error and is not created.
TEST_F(OpenTest, RequireMarkdownFormatOnlyRaises) {
  open();
  ASSERT_TRUE(store::Store::require_markdown_format(root_).ok());
  EXPECT_EQ(slurp(root_ / "format.json"), "{\n  \"format\": 3\n}");
  spit(root_ / "format.json", "{\"format\":3}");
  ASSERT_TRUE(store::Store::require_markdown_format(root_).ok());
  EXPECT_EQ(slurp(root_ / "format.json"), "{\"format\":3}");
  fs::remove(root_ / "format.json");
  EXPECT_FALSE(store::Store::require_markdown_format(root_).ok());
  EXPECT_FALSE(fs::exists(root_ / "format.json"));
}

TEST_F(OpenTest, SettingsRoundTripAndFallback) {
  auto s = open();
  EXPECT_EQ(s.settings(), store::Settings{});
  store::Settings set;
  set.home_list = true;
  set.window_size = {{1024.0f, 768.0f}};
  ASSERT_TRUE(s.save_settings(set).ok());
  EXPECT_EQ(s.settings(), set);
  EXPECT_FALSE(fs::exists(root_ / "settings.json.bak"));
  // A number where true or false belongs does not count as true; the settings fall back to their
  // defaults.
  spit(root_ / "settings.json", "{\"home_list\": 1}");
  EXPECT_EQ(s.settings(), store::Settings{});
}

// The variable names another folder to show that paths come from the root the store was opened
// with.
TEST_F(OpenTest, PathHelpersUseTheOpenRoot) {
  EnvVar home("VELTO_MD_HOME", (tmp_ / "elsewhere").string());
  auto s = open();
  EXPECT_EQ(s.assets_dir(), root_ / "assets");
  // A plain open leaves no assets folder, so asking for its path is what creates it.
  EXPECT_TRUE(fs::is_directory(root_ / "assets"));
  EXPECT_FALSE(fs::exists(tmp_ / "elsewhere"));
  EXPECT_EQ(s.image_path("assets/a.png"), root_ / "assets" / "a.png");
}

// An entry without a path and an id that is not in the index both have no base. For an outside
// file the base is its parent folder, and the title is the file name without .md.
TEST_F(OpenTest, BaseIsTheOutsideFilesFolder) {
  auto s = open();
  s.index["in"] = store::Meta::fresh(1);
  store::Meta out = store::Meta::fresh(1);
  out.markdown = true;
  out.path = "/notes/Notes.md";
  s.index["out"] = out;
  EXPECT_EQ(s.base("in"), std::nullopt);
  EXPECT_EQ(s.base("none"), std::nullopt);
  EXPECT_EQ(s.base("out"), fs::path("/notes"));
  EXPECT_EQ(s.markdown_title("out"), "Notes");
}

}  // namespace

namespace open_test {

// Temporary files that interrupted atomic writes leave behind: opening removes the
// program's own that no write can still own, and nothing else (a person's file named like
// one, with a uuid the store did not make, stays).
TEST_F(OpenTest, StaleTempFilesOfInterruptedWritesAreRemoved) {
  const std::string uuid = "0f8e2c1a-3b4d-4e5f-8a9b-0c1d2e3f4a5b";
  // Builds a name the store accepts as its own. The name written to is part of its check, so the
  // uuid does not carry over to another name.
  auto own = [](std::string_view name) { return store::detail::new_temp_name(name, 255); };
  const fs::path recovery = store::Store::recovery_dir(root_);
  const fs::path elsewhere = tmp_ / "elsewhere";
  enum Kind { File, Link, Folder };
  struct Case {
    fs::path at;
    Kind kind;
    std::int64_t age;  // seconds before now of its last change
    bool removed;
  };
  // An hour and five seconds lie on either side of the age at which a write is taken to be dead.
  const std::int64_t old = 3600, fresh = 5;
  const std::string own_doc = own("doc.xml");
  std::string altered = own_doc;  // its check's last digit changed
  // The name ends in .tmp, four characters, so size - 5 is the last digit of the uuid. Swapping in
  // 0 or 1 keeps it a hex digit, so just the check can tell.
  altered[altered.size() - 5] = altered[altered.size() - 5] == '0' ? '1' : '0';
  // With a limit of 41, the dot, the 36 characters of the uuid and .tmp use up everything and no
  // part of doc.xml is left. In own_doc the uuid starts at 8, after "doc.xml.", which is what the
  // substr calls rely on.
  const Case cases[] = {
      {root_ / "docs" / own_doc, File, old, true},  // the save killed with -9
      {root_ / "docs" / own("doc.md"), File, old, true},
      {root_ / own("index.json"), File, old, true},
      {root_ / own("index.json.bak"), File, old, true},
      {root_ / "trash" / own("index.json"), File, old, true},
      {root_ / "assets" / own("pic.png"), File, old, true},
      {root_ / "themes" / own("t.json"), File, old, true},
      {root_ / "docs" / store::detail::new_temp_name("doc.xml", 41), File, old, true},  // a name cut to nothing
      {recovery / own("r.xml"), File, old, true},
      // A person's own files of the same shape: any uuid but the store's own form.
      {root_ / "docs" / ("my notes.xml." + uuid + ".tmp"), File, old, false},
      {root_ / "docs" / ("doc.xml." + store::new_uuid() + ".tmp"), File, old, false},
      {root_ / "docs" / altered, File, old, false},
      {root_ / "docs" / ("other.xml." + own_doc.substr(8, 36) + ".tmp"), File, old, false},  // another name's
      {root_ / "docs" / ("doc.xml." + uuid.substr(0, 35) + "g.tmp"), File, old, false},  // not hex
      {root_ / "docs" / own("busy.xml"), File, fresh, false},  // a write may own it
      {root_ / "docs" / ("DOC.XML." + std::string("0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B") + ".tmp"), File, old,
       false},
      {root_ / "docs" / (own_doc + ".bak"), File, old, false},
      {root_ / "docs" / "notes.tmp", File, old, false},
      {root_ / "docs" / ("doc.xml-" + own_doc.substr(8)), File, old, false},
      {root_ / "docs" / own("linked.xml"), Link, old, false},
      {root_ / "docs" / own("folder.xml"), Folder, old, false},
  };
  fs::create_directories(elsewhere);
  const fs::path target = elsewhere / ("t.xml." + uuid + ".tmp");
  spit(target, "outside");
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // Sets access and change time alike. AT_SYMLINK_NOFOLLOW dates the link itself; without it the
  // link would keep its fresh time, and its age alone would spare it.
  auto age = [&](const fs::path& p, std::int64_t secs) {
    struct timespec times[2] = {{now - secs, 0}, {now - secs, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
  };
  age(target, old);
  for (const Case& c : cases) {
    fs::create_directories(c.at.parent_path());
    if (c.kind == File) spit(c.at, "partial");
    if (c.kind == Link) fs::create_symlink(target, c.at);
    if (c.kind == Folder) fs::create_directories(c.at);
    // Comes last, since writing or creating the entry would set its time to now again.
    age(c.at, c.age);
  }
  spit(root_ / "format.json", "{\"format\": 2}");
  open();
  // symlink_status looks at the link and not at its target, so a removed link cannot pass for one
  // that is still there.
  for (const Case& c : cases) EXPECT_EQ(!fs::exists(fs::symlink_status(c.at)), c.removed) << c.at;
  EXPECT_EQ(slurp(target), "outside");

  // A link in place of a library folder is not followed.
  fs::remove_all(root_ / "themes");
  fs::create_symlink(elsewhere, root_ / "themes");
  open();
  EXPECT_EQ(slurp(target), "outside");
}

TEST_F(OpenTest, TempNamesAreRecognisedExactly) {
  using store::detail::new_temp_name;
  // The 300 letters have to be cut to fit, and a limit of 10 is less than the 41 characters the
  // fixed part needs. Both still have to give a name that is recognised.
  for (const std::string& name : {new_temp_name("index.json", 255), new_temp_name(std::string(300, 'a'), 255),
                                  new_temp_name("x", 10), new_temp_name("文档.xml", 255)}) {
    EXPECT_TRUE(store::detail::is_temp_name(name)) << name;
    EXPECT_LE(name.size(), 255u);
  }
  const std::string uuid = store::new_uuid();
  const std::string own = new_temp_name("x", 255);
  // The last two keep the shape but break the check: one puts y before an ending made for x, the
  // other changes the character at 16, which is the version digit of the uuid after "x.".
  const std::vector<std::string> others = {"index.json", uuid + ".tmp", "x." + uuid + ".tmp", "x." + uuid + ".tmpx",
                                           "x." + uuid, "x" + uuid + ".tmp", "y" + own.substr(1),
                                           own.substr(0, 16) + "5" + own.substr(17)};
  for (const std::string& name : others) EXPECT_FALSE(store::detail::is_temp_name(name)) << name;
}

}  // namespace open_test
