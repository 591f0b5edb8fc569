// The confined layer: nothing done through it leaves its folder, whatever stands at a name.

#include "store/confined.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "test_util.h"

namespace {

using namespace store_test;
using store::Confined;
using store::Kind;

// Every entry under a folder with what it is and holds, links as their targets' text.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // The iterator does not go into linked folders, so a link that leads out of dir adds one entry
  // and nothing from behind it. A folder that cannot be opened gives an empty map, because ec ends
  // the loop before its first round.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string rel = fs::relative(p, dir).native();
    // The status is of the entry itself, not of what a link points to. Only regular files are then
    // read; a FIFO ends as "other", since opening one that has no writer would block the test.
    auto st = fs::symlink_status(p);
    if (fs::is_symlink(st))
      out[rel] = "link:" + fs::read_symlink(p).native();
    else if (fs::is_regular_file(st))
      out[rel] = "file:" + slurp(p);
    else if (fs::is_directory(st))
      out[rel] = "folder";
    else
      out[rel] = "other";
  }
  return out;
}

// Runs every case twice: through openat2 and through the walk used where the kernel lacks it.
class ConfinedTest : public StoreTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The setter hands back the earlier choice, which TearDown restores, so a case run through the
    // walk does not decide how later tests run.
    old_ = store::detail::set_use_openat2(GetParam());
    // This folder stands beside root_ under tmp_, so "../outside/secret" written inside the
    // library really reaches a file. A link or path that was followed by mistake would find
    // something to read or change.
    outside_ = tmp_ / "outside";
    fs::create_directories(outside_ / "folder");
    spit(outside_ / "secret", "outside text");
    spit(outside_ / "folder" / "note", "outside note");
    fs::create_directories(root_);
    // Taken last, once everything outside is in place. A case that adds an entry outside has to
    // remove it again before it ends, as the one that makes "late-link" does, or the comparison in
    // TearDown fails.
    before_ = snapshot(outside_);
  }
  void TearDown() override {
    // Whatever a case did, nothing outside the folder changed.
    EXPECT_EQ(snapshot(outside_), before_);
    // Still reached when the comparison above fails, because EXPECT_EQ records the failure and
    // goes on where ASSERT_EQ would return.
    store::detail::set_use_openat2(old_);
    StoreTest::TearDown();
  }
  // ASSERT macros cannot be used in a function that returns a value, so a failed opening is
  // recorded with EXPECT and the caller goes on with a default Confined.
  Confined open_root() {
    auto c = Confined::open(root_);
    EXPECT_TRUE(c.ok()) << (c ? "" : c.message());
    return c ? *c : Confined();
  }

  fs::path outside_;
  std::map<std::string, std::string> before_;
  bool old_ = true;
};

// The last argument turns the parameter into the end of the test's name, so a failure shows which
// way was in use: "Openat2" for true, "Walk" for false.
INSTANTIATE_TEST_SUITE_P(Ways, ConfinedTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Openat2" : "Walk"; });

// What stands in the library at "x" (and, for the cases of a folder on the way, at "sub").
struct Shape {
  const char* name;
  // Called on a newly emptied library, so the name "x" is free. An ASSERT inside one of these
  // functions leaves only that function, not the test that called it.
  std::function<void(const fs::path& root, const fs::path& outside)> make;
  const char* named;  // the path the refusal names
};

// DanglingLink matters for writes: following it would create "nothing" outside, which TearDown
// would see. Fifo matters for reads: a plain blocking open would wait for a writer that never
// comes. FolderForFile holds an inner folder, so removing or replacing "x" would show in the
// snapshot.
const Shape kShapes[] = {
    {"LinkToOutsideFile", [](auto& r, auto& o) { fs::create_symlink(o / "secret", r / "x"); }, "x"},
    {"LinkToOutsideFolder", [](auto& r, auto& o) { fs::create_directory_symlink(o / "folder", r / "x"); }, "x"},
    {"DanglingLink", [](auto& r, auto& o) { fs::create_symlink(o / "nothing", r / "x"); }, "x"},
    {"RelativeLinkOut", [](auto& r, auto&) { fs::create_symlink("../outside/secret", r / "x"); }, "x"},
    {"Fifo", [](auto& r, auto&) { ASSERT_EQ(::mkfifo((r / "x").c_str(), 0644), 0); }, "x"},
    {"FolderForFile", [](auto& r, auto&) { fs::create_directories(r / "x" / "inner"); }, "x"},
};

// Operations that must refuse a name that is not a plain file (the path "x").
struct Op {
  const char* name;
  // Operations return different result types; each is reduced to a Status so that one loop can run
  // them all. Only the error is of interest, and a value that was read is dropped.
  std::function<store::Status(const Confined&)> run;
};

const Op kFileOps[] = {
    {"read", [](const Confined& c) -> store::Status {
       // The bound is far above the size of any file used here, so a refusal cannot come from the
       // size limit.
       auto r = c.read("x", 1 << 20);
       return r ? store::Status{} : store::Status{r.error()};
     }},
    {"read_head", [](const Confined& c) -> store::Status {
       auto r = c.read_head("x", 16);
       return r ? store::Status{} : store::Status{r.error()};
     }},
    {"write", [](const Confined& c) { return c.write("x", "written"); }},
    {"copy_from", [](const Confined& c) { return c.copy_from(c, "x", "copy", 1 << 20); }},
};

// Runs each of the six shapes against each of the four operations, 24 pairs, and does so for both
// ways of opening.
TEST_P(ConfinedTest, NoOperationGoesThroughWhatStandsAtAName) {
  for (const Shape& shape : kShapes) {
    for (const Op& op : kFileOps) {
      SCOPED_TRACE(std::string(shape.name) + " " + op.name);
      // Each pair starts from an empty library, because creating a link or FIFO fails where the
      // name is already taken. remove_all deletes a link itself and leaves its target alone.
      fs::remove_all(root_);
      fs::create_directories(root_);
      shape.make(root_, outside_);
      // Taken before the folder is opened, so the comparison at the end of the round covers the
      // opening as well as the operation. A leftover temporary file or a half-made "copy" would
      // show up there.
      const auto library = snapshot(root_);
      auto c = open_root();
      auto st = op.run(c);
      ASSERT_FALSE(st.ok());
      EXPECT_NE(st.message().find((root_ / shape.named).native()), std::string::npos) << st.message();
      EXPECT_EQ(snapshot(root_), library);
    }
  }
}

// A link or a file on the way to a name: nothing is read, made or removed through it, and the
// refusal names it.
TEST_P(ConfinedTest, APathThroughALinkOrAFileIsRefusedNamingIt) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string dir;  // the folder on the way, which the refusal names
  };
  const Case cases[] = {
      {"LinkedFolder", [&] { fs::create_directory_symlink(outside_ / "folder", root_ / "sub"); }, "sub"},
      {"LinkedFolderDeeper",
       [&] {
         fs::create_directories(root_ / "a");
         // This link leads to outside_ itself, where "folder" exists and "note" does not; the link
         // of the first case leads to a place where it is the other way round. Since "a" is a real
         // folder, the refusal has to name "a/sub", the part that is at fault.
         fs::create_directory_symlink(outside_, root_ / "a" / "sub");
       },
       "a/sub"},
      {"FileOnTheWay", [&] { spit(root_ / "sub", "a file"); }, "sub"},
  };
  using Run = std::function<store::Status(const Confined&, const std::string& dir)>;
  // Accepts a result of any value type. The operations below capture it by reference, so they can
  // be used only within this test.
  auto status = [](const auto& r) { return r ? store::Status{} : store::Status{r.error()}; };
  // Most entries append a name to the folder d, while list, folder and sync are given d itself.
  // make_folder asks for two levels, so going through the link would leave new folders behind it.
  const std::pair<const char*, Run> ops[] = {
      {"read", [&](const Confined& c, const std::string& d) { return status(c.read(d + "/note", 1 << 20)); }},
      {"write", [](const Confined& c, const std::string& d) { return c.write(d + "/note", "written"); }},
      {"make_folder", [](const Confined& c, const std::string& d) { return c.make_folder(d + "/new/deeper"); }},
      {"remove", [](const Confined& c, const std::string& d) { return c.remove(d + "/note"); }},
      {"remove_folder", [](const Confined& c, const std::string& d) { return c.remove_folder(d + "/folder"); }},
      {"move_from", [](const Confined& c, const std::string& d) { return c.move(d + "/note", c, "taken"); }},
      {"move_to", [](const Confined& c, const std::string& d) { return c.move("mine", c, d + "/mine"); }},
      {"list", [&](const Confined& c, const std::string& d) { return status(c.list(d)); }},
      {"folder", [&](const Confined& c, const std::string& d) { return status(c.folder(d, true)); }},
      {"hold",
       [&](const Confined& c, const std::string& d) {
         // The true asks for a missing file to be made, so following the link could create one
         // outside. The zero wait makes a lock held elsewhere fail at once instead of delaying the
         // test.
         return status(c.hold(d + "/note", true, std::chrono::milliseconds(0)));
       }},
      {"set_aside", [&](const Confined& c, const std::string& d) { return status(c.set_aside(d + "/note")); }},
      {"look", [&](const Confined& c, const std::string& d) { return status(c.look(d + "/note")); }},
      {"sync", [](const Confined& c, const std::string& d) { return c.sync(d); }},
  };
  for (const Case& k : cases) {
    for (const auto& [op, run] : ops) {
      SCOPED_TRACE(std::string(k.name) + " " + op);
      fs::remove_all(root_);
      fs::create_directories(root_);
      k.make();
      auto c = open_root();
      // The comparison goes through string_view because op is a plain char pointer, and == on two
      // pointers would compare addresses rather than text.
      if (std::string_view(op) == "move_to") {
        ASSERT_TRUE(c.write("mine", "mine").ok());
      }
      // Taken after "mine" is written, so the refused move must also leave its source where it
      // was.
      const auto library = snapshot(root_);
      auto st = run(c, k.dir);
      ASSERT_FALSE(st.ok());
      EXPECT_NE(st.message().find((root_ / k.dir).native()), std::string::npos) << st.message();
      EXPECT_EQ(snapshot(root_), library);
    }
  }
  // Looking at a missing name, or through a missing folder, is no error.
  auto c = open_root();
  // The library is still the one left by the last round, with "sub" as a file. The names used from
  // here on do not clash with it.
  auto none = c.look("missing/deeper");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->exists());
  fs::create_directory_symlink(outside_ / "folder", root_ / "link");
  // A link as the last part of the path is described as itself, whereas the loop above shows that
  // look refuses a link on the way to a name.
  auto link = c.look("link");
  ASSERT_TRUE(link.ok());
  EXPECT_EQ(link->kind, Kind::Link);
}

TEST_P(ConfinedTest, PathsThatAreNotUnderTheFolderAreNoNames) {
  auto c = open_root();
  // The rule is about spelling, not about where a path would end: "./x", "a//b" and "a/" would all
  // stay inside the folder and are still refused.
  for (const char* bad : {"", "/etc/passwd", "../outside/secret", "a/../../outside/secret", "./x", "a//b", "a/",
                          "..", "."}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Confined::valid_path(bad));
    auto r = c.read(bad, 1 << 20);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(c.write(bad, "x").ok());
    EXPECT_FALSE(c.remove(bad).ok());
    EXPECT_FALSE(c.move("x", c, bad).ok());
  }
  EXPECT_TRUE(Confined::valid_path("docs/a.xml"));
  EXPECT_TRUE(Confined::valid_path("..."));
  // No refused path left anything behind, such as a folder "a" made on the way to
  // "a/../../outside/secret".
  EXPECT_TRUE(snapshot(root_).empty());
}

TEST_P(ConfinedTest, ReadsTakeABoundAndTellWhatWasRead) {
  spit(root_ / "f", "12345");
  auto c = open_root();
  store::Node node;
  // The bound is inclusive: five bytes pass with a bound of 5. With 4 the read fails with EFBIG
  // instead of returning a shortened text, while read_head is the call that cuts, giving "12" for
  // a bound of 2.
  auto whole = c.read("f", 5, &node);
  ASSERT_TRUE(whole.ok()) << whole.message();
  EXPECT_EQ(*whole, "12345");
  EXPECT_EQ(node.kind, Kind::File);
  EXPECT_EQ(node.size, 5u);
  auto over = c.read("f", 4);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().code, EFBIG);
  EXPECT_NE(over.message().find((root_ / "f").native()), std::string::npos);
  EXPECT_EQ(*c.read_head("f", 2), "12");
  EXPECT_EQ(c.read("missing", 10).error().code, ENOENT);
}

TEST_P(ConfinedTest, AWriteIsCheckedAfterItsFileIsOnTheDeviceAndJustBeforeItReplaces) {
  auto c = open_root();
  ASSERT_TRUE(c.make_folder("docs").ok());
  ASSERT_TRUE(c.write("docs/a.xml", "old").ok());
  // The check sees the new text already written beside the target, the target still old.
  std::string beside;
  // Runs inside write, between the writing of the new text and the replacing. If no second file
  // stood in the folder, beside would stay empty and the comparison with "new" would fail.
  auto seen = [&]() -> store::Status {
    for (const auto& name : names_in(root_ / "docs"))
      if (name != "a.xml") beside = slurp(root_ / "docs" / name);
    EXPECT_EQ(slurp(root_ / "docs" / "a.xml"), "old");
    return {};
  };
  store::Node after;
  ASSERT_TRUE(c.write("docs/a.xml", "new", seen, &after).ok());
  EXPECT_EQ(beside, "new");
  EXPECT_EQ(slurp(root_ / "docs" / "a.xml"), "new");
  auto looked = c.look("docs/a.xml");
  ASSERT_TRUE(looked.ok());
  // The stamp handed out by write matches a later look at the same name, so a caller can tell its
  // own write from a later change.
  EXPECT_TRUE(looked->same_stamp(after));
  // A refusing check keeps the target and leaves no temporary file.
  auto refuse = []() -> store::Status { return store::Error{"refused"}; };
  auto st = c.write("docs/a.xml", "newer", refuse);
  ASSERT_FALSE(st.ok());
  // The check's own error comes back word for word, with no path or other text added.
  EXPECT_EQ(st.message(), "refused");
  EXPECT_EQ(slurp(root_ / "docs" / "a.xml"), "new");
  EXPECT_EQ(names_in(root_ / "docs"), std::set<std::string>{"a.xml"});
}

TEST_P(ConfinedTest, FoldersAreMadeListedMovedAndRemovedByTheirNames) {
  auto c = open_root();
  ASSERT_TRUE(c.make_folder("a/b/c").ok());
  ASSERT_TRUE(c.make_folder("a/b").ok());  // already there
  spit(root_ / "a" / "f", "f");
  fs::create_symlink(outside_ / "secret", root_ / "a" / "link");
  auto listed = c.list("a");
  ASSERT_TRUE(listed.ok());
  std::map<std::string, Kind> kinds;
  for (const auto& e : *listed) kinds[e.name] = e.kind;
  // Only direct entries are listed: "c" under "b" is absent, and the link is reported as a link,
  // not as the file it leads to.
  EXPECT_EQ(kinds, (std::map<std::string, Kind>{{"b", Kind::Folder}, {"f", Kind::File}, {"link", Kind::Link}}));

  // A move never replaces unless asked; a link moves as itself.
  auto a = c.folder("a", false);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->path(), root_ / "a");
  spit(root_ / "g", "g");
  auto taken = a->move("f", c, "g");
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().code, EEXIST);
  ASSERT_TRUE(a->move("link", c, "moved-link").ok());
  EXPECT_TRUE(fs::is_symlink(root_ / "moved-link"));
  ASSERT_TRUE(a->move("f", c, "g", true).ok());
  EXPECT_EQ(slurp(root_ / "g"), "f");

  // A second name for a file, never over another name; a link gains one as itself.
  ASSERT_TRUE(c.link("g", "a/g2").ok());
  // Both names now belong to one file, hence a count of 2. For the link further down, the count of
  // the outside file stays 1, which shows that "ln2" is a second name for the link and not for its
  // target.
  EXPECT_EQ(fs::hard_link_count(root_ / "g"), 2u);
  auto over = c.link("g", "a/g2");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().code, EEXIST);
  fs::create_symlink(outside_ / "secret", root_ / "ln");
  ASSERT_TRUE(c.link("ln", "ln2").ok());
  EXPECT_TRUE(fs::is_symlink(root_ / "ln2"));
  EXPECT_EQ(fs::hard_link_count(outside_ / "secret"), 1u);

  // Removing a link removes the link; a folder is no file to remove.
  ASSERT_TRUE(c.remove("moved-link").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "moved-link")));
  EXPECT_FALSE(c.remove("a/b").ok());
  // Removing a name that does not exist succeeds, so a removal can be repeated; opening a missing
  // folder without asking for it to be made is an error, ENOENT.
  EXPECT_TRUE(c.remove("never-there").ok());
  EXPECT_FALSE(c.remove_folder("a/b").ok());  // not empty
  ASSERT_TRUE(c.remove_folder("a/b/c").ok());
  ASSERT_TRUE(c.remove_folder("a/b").ok());
  EXPECT_TRUE(c.sync("a").ok());
  auto missing = c.folder("nothing", false);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ENOENT);
}

TEST_P(ConfinedTest, SetAsideMovesTheNameItselfAndNeverOverAnother) {
  auto c = open_root();
  fs::create_symlink(outside_ / "secret", root_ / "index.json");
  spit(root_ / "other", "other");
  // Fixes the time that goes into the names, so they can be compared exactly.
  store::ScopedClock clock(1000);
  auto first = c.set_aside("index.json");
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(*first, "index.json.corrupt-1000");
  EXPECT_TRUE(fs::is_symlink(root_ / *first));
  // A second within the same second gets a name of its own.
  spit(root_ / "index.json", "damaged");
  auto second = c.set_aside("index.json");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, "index.json.corrupt-1000-1");
  EXPECT_EQ(slurp(root_ / *second), "damaged");

  // What is moved must be the file that was judged: another is put back.
  spit(root_ / "index.json", "good");
  auto judged = c.look("other");
  ASSERT_TRUE(judged.ok());
  // The second argument is the node of "other", so the file found at "index.json" is not the
  // judged one. The call fails and the name holds its text again.
  auto wrong = c.set_aside("index.json", &*judged);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(slurp(root_ / "index.json"), "good");
  ASSERT_TRUE(c.make_folder("trash").ok());
  spit(root_ / "trash" / "index.json", "x");
  auto nested = c.set_aside("trash/index.json");
  ASSERT_TRUE(nested.ok());
  // The returned path includes the folder. The number starts afresh because no copy of that name
  // stands in "trash", although the library folder already has one from the same second.
  EXPECT_EQ(*nested, "trash/index.json.corrupt-1000");
}

// A damage delivered again at every start leaves no pile: of the copies of one name set aside,
// the oldest and the newest are kept, whatever each copy is (a link goes as itself).
TEST_P(ConfinedTest, SetAsideKeepsTheOldestAndTheNewestCopyOfAName) {
  auto c = open_root();
  spit(root_ / "index.json.corrupt-note", "a person's file of a like name");
  spit(root_ / "settings.json.corrupt-5", "another name's copy");
  std::vector<std::string> made;
  for (std::uint64_t secs : {1000, 1000, 1000, 1001, 1002}) {
    store::ScopedClock clock(secs);
    // Copies alternate between plain files and links: the second and fourth are links. Both are
    // later dropped as neither oldest nor newest, and TearDown shows that their target outside is
    // untouched.
    if (made.size() % 2)
      fs::create_symlink(outside_ / "secret", root_ / "index.json");
    else
      spit(root_ / "index.json", "damaged " + std::to_string(made.size()));
    auto aside = c.set_aside("index.json");
    ASSERT_TRUE(aside.ok()) << aside.message();
    made.push_back(*aside);
    std::set<std::string> copies;
    for (const auto& name : names_in(root_))
      if (name.starts_with("index.json.corrupt-") && name != "index.json.corrupt-note") copies.insert(name);
    if (made.size() == 1)
      EXPECT_EQ(copies, std::set<std::string>({made[0]}));
    else
      EXPECT_EQ(copies, std::set<std::string>({made[0], made.back()})) << made.size();
  }
  // These are the names handed out, including copies since removed. The third is "-2" although
  // only two copies are kept, because "-1" was still there when the name was chosen.
  EXPECT_EQ(made, std::vector<std::string>({"index.json.corrupt-1000", "index.json.corrupt-1000-1",
                                            "index.json.corrupt-1000-2", "index.json.corrupt-1001",
                                            "index.json.corrupt-1002"}));
  EXPECT_EQ(slurp(root_ / made[0]), "damaged 0");
  EXPECT_EQ(slurp(root_ / "index.json.corrupt-note"), "a person's file of a like name");
  EXPECT_EQ(slurp(root_ / "settings.json.corrupt-5"), "another name's copy");
}

TEST(AsideNames, OnlyTheNamesSetAsideAreTakenForCopies) {
  struct Row {
    const char* file;
    // Seconds first, then the number, which is 0 when the name has none. As a pair of numbers,
    // 1000-9 comes before 1000-10, which text order would reverse. A written "-0" is refused; it
    // would give the same key as the name without a number.
    std::optional<std::pair<std::uint64_t, unsigned>> key;
  } rows[] = {
      {"index.json.corrupt-1000", std::pair<std::uint64_t, unsigned>{1000, 0}},
      {"index.json.corrupt-1000-7", std::pair<std::uint64_t, unsigned>{1000, 7}},
      {"index.json.corrupt-", std::nullopt},
      {"index.json.corrupt-1000-", std::nullopt},
      {"index.json.corrupt-1000-0", std::nullopt},
      {"index.json.corrupt-10x", std::nullopt},
      {"index.json.bak.corrupt-1000", std::nullopt},
      {"trash.json.corrupt-1000", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(store::detail::aside_of(r.file, "index.json"), r.key) << r.file;
}

// Files rewritten in place are held only when they are plain files of one name; anything else
// at the name is set aside (the name itself) and a new file made.
TEST_P(ConfinedTest, AFileHeldInPlaceIsAlwaysAPlainFileOfItsOwn) {
  struct Case {
    const char* name;
    std::function<void()> make;
    Kind aside;  // what is found set aside
  };
  const Case cases[] = {
      {"HardLinkToOutside", [&] { fs::create_hard_link(outside_ / "secret", root_ / ".claim"); }, Kind::File},
      {"HardLinkToLibraryFile",
       [&] {
         spit(root_ / "docs" / "a.xml", "<doc/>");
         fs::create_hard_link(root_ / "docs" / "a.xml", root_ / ".claim");
       },
       Kind::File},
      {"LinkToOutside", [&] { fs::create_symlink(outside_ / "secret", root_ / ".claim"); }, Kind::Link},
      {"DanglingLink", [&] { fs::create_symlink(outside_ / "nothing", root_ / ".claim"); }, Kind::Link},
      {"Fifo", [&] { ASSERT_EQ(::mkfifo((root_ / ".claim").c_str(), 0644), 0); }, Kind::Other},
      {"Folder", [&] { fs::create_directories(root_ / ".claim" / "in"); }, Kind::Folder},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove_all(root_);
    fs::create_directories(root_);
    k.make();
    // Only the case with a hard link to a library file has a "docs" folder at this point; in the
    // others the text is empty and the check at the end of the round is skipped.
    const std::string doc_before = fs::exists(root_ / "docs") ? slurp(root_ / "docs" / "a.xml") : "";
    auto c = open_root();
    auto held = c.hold(".claim", true, std::chrono::milliseconds(0));
    ASSERT_TRUE(held.ok()) << held.message();
    store::Held& h = *held;
    ASSERT_TRUE(h);
    ASSERT_EQ(h.set_aside().size(), 1u);
    auto aside = c.look(h.set_aside()[0]);
    ASSERT_TRUE(aside.ok());
    EXPECT_EQ(aside->kind, k.aside);
    EXPECT_TRUE(h.made());
    // Had the old file been held instead of a new one, this would write through the hard link into
    // the document or the outside file.
    ASSERT_TRUE(h.rewrite("1234\n").ok());
    EXPECT_EQ(slurp(root_ / ".claim"), "1234\n");
    if (!doc_before.empty()) {
      EXPECT_EQ(slurp(root_ / "docs" / "a.xml"), doc_before);
    }
  }
}

TEST_P(ConfinedTest, AHeldFileIsExclusiveAndNotRewrittenOnceItGainsAName) {
  auto c = open_root();
  auto none = c.hold(".intent", false, std::chrono::milliseconds(0));
  ASSERT_TRUE(none.ok());
  // Without leave to make the file, a missing one is no error: the result is ok but the Held in it
  // is empty. Callers therefore have to test both, as the next hold does.
  EXPECT_FALSE(*none);
  auto held = c.hold(".intent", true, std::chrono::milliseconds(0));
  ASSERT_TRUE(held.ok() && *held);
  store::Held& h = *held;
  EXPECT_TRUE(h.set_aside().empty());
  ASSERT_TRUE(h.rewrite("plan\n").ok());
  // "plan\n" is five bytes long, so writing at offset 5 puts the new line directly after it.
  ASSERT_TRUE(h.write_at("more\n", 5).ok());
  EXPECT_EQ(*h.read(100), "plan\nmore\n");
  EXPECT_FALSE(h.read(3).ok());

  // A second opening finds it taken.
  auto busy = c.hold(".intent", true, std::chrono::milliseconds(0));
  ASSERT_FALSE(busy.ok());
  // The second opening is made by the same process, so the hold excludes other openings of the
  // file and not only other processes.
  EXPECT_EQ(busy.error().code, EWOULDBLOCK);

  // A hard link made while it is held: nothing more is written through it.
  fs::create_hard_link(root_ / ".intent", outside_ / "late-link");
  auto st = h.rewrite("changed");
  ASSERT_FALSE(st.ok());
  // The number of names is looked at again when writing, not only when the file is first held.
  EXPECT_EQ(st.error().code, EMLINK);
  EXPECT_EQ(slurp(outside_ / "late-link"), "plan\nmore\n");
  fs::remove(outside_ / "late-link");

  // The file has to be released first, or the next hold would fail with EWOULDBLOCK as the one
  // above did.
  h.release();
  auto again = c.hold(".intent", false, std::chrono::milliseconds(0));
  ASSERT_TRUE(again.ok() && *again);
  EXPECT_FALSE(again->made());
}

TEST_P(ConfinedTest, AChosenFileIsReachedFromItsOwnFolderAsThePersonReachedIt) {
  fs::create_directories(tmp_ / "elsewhere");
  spit(tmp_ / "elsewhere" / "note.md", "# note");
  fs::create_symlink(tmp_ / "elsewhere" / "note.md", tmp_ / "shortcut.md");
  auto chosen = Confined::chosen(tmp_ / "shortcut.md");
  ASSERT_TRUE(chosen.ok()) << chosen.message();
  // The link "shortcut.md" is resolved first, so both the folder and the name are those of the
  // real file. Writing through them leaves the shortcut a link.
  EXPECT_EQ(chosen->folder.path(), tmp_ / "elsewhere");
  EXPECT_EQ(chosen->name, "note.md");
  EXPECT_EQ(*chosen->folder.read(chosen->name, 100), "# note");
  // The file itself may be missing, as when saving under a new name, but its folder must exist;
  // the last line of the test shows the refusal.
  auto fresh = Confined::chosen(tmp_ / "elsewhere" / "new.md");
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(fresh->name, "new.md");
  ASSERT_TRUE(fresh->folder.write(fresh->name, "new").ok());
  EXPECT_EQ(slurp(tmp_ / "elsewhere" / "new.md"), "new");
  EXPECT_FALSE(Confined::chosen(tmp_ / "no-folder" / "x.md").ok());
}

}  // namespace
