#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "docxml/docxml.h"
#include "base/embedded.h"
#include "shell/guides.h"
#include "store/clock.h"
#include "store/records.h"
#include "store/store.h"
#include "support/files.h"
#include "support/outside.h"

namespace {

namespace fs = std::filesystem;
using test_files::TempDir;

// Every file below a folder, by its relative path.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = test_files::read(e.path());
  return out;
}

TEST(Guides, SeededTellsANewRootFromALibrary) {
  TempDir t;
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool pending;
    bool expected;
  } cases[] = {
      {"empty", {}, false, false},
      {"only the lock", {".lock"}, false, false},
      {"the lock and the running copy's claim", {".lock", ".claim"}, false, false},
      {"one unrelated file", {"notes.txt"}, false, true},
      {"a hidden file", {".x"}, false, true},
      {"staging folder left over", {"docs/a.xml"}, true, false},
  };
  for (const auto& c : cases) {
    fs::path root = t / c.name;
    fs::create_directories(root);
    for (const auto& f : c.files) test_files::write(root / f, "x");
    if (c.pending) fs::create_directories(root / guides::PENDING);
    auto r = guides::seeded(root);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.expected) << c.name;
  }
  EXPECT_FALSE(guides::seeded(t / "missing"));
}

TEST(Guides, FirstStartSeedsTheGuideTree) {
  TempDir t;
  fs::path root = t / "deep" / "Velto.md";
  constexpr uint64_t kStart = 2'000'000'000;
  std::optional<store::ScopedClock> clock(std::in_place, kStart);
  auto r = guides::initialize(root);
  clock.reset();
  ASSERT_TRUE(r) << r.message();
  EXPECT_TRUE(*r);
  EXPECT_EQ(test_files::read(root / "format.json"), "{\n  \"format\": 2\n}");
  EXPECT_FALSE(fs::exists(root / guides::PENDING));
  auto seeded = guides::seeded(root);
  ASSERT_TRUE(seeded);
  EXPECT_TRUE(*seeded);
  size_t docs = 0;
  for (const auto& e : fs::directory_iterator(root / "docs")) docs += e.path().extension() == ".xml";
  EXPECT_EQ(docs, 12u);
  for (const embedded::File& f : guides::files())
    if (f.name != "index.json") {
      EXPECT_EQ(test_files::read(root / fs::path(f.name)), f.bytes()) << f.name;
    }
  // The index's times are those of this start, in the order and spacing the guides were written.
  auto shipped = store::parse_index([] {
    for (const embedded::File& f : guides::files())
      if (f.name == "index.json") return f.bytes();
    return std::string_view();
  }());
  auto written = store::parse_index(test_files::read(root / "index.json"));
  ASSERT_TRUE(shipped);
  ASSERT_TRUE(written);
  ASSERT_EQ(written->size(), shipped->size());
  uint64_t newest = 0;
  for (const auto& [id, m] : *written) {
    const store::Meta& was = shipped->at(id);
    EXPECT_LE(m.modified, kStart) << id;
    EXPECT_GT(m.created, kStart - 60) << id;
    EXPECT_EQ(m.modified - m.created, was.modified - was.created) << id;
    EXPECT_EQ(m.opened == 0, was.opened == 0) << id;
    newest = std::max(newest, m.modified);
    store::Meta same = m;
    same.created = was.created, same.modified = was.modified, same.opened = was.opened;
    EXPECT_EQ(same, was) << "only the times move: " << id;
  }
  EXPECT_EQ(newest, kStart);

  auto store = store::Store::open_at(root);
  ASSERT_TRUE(store) << store.message();
  auto rows = store->list();
  std::map<std::string, const store::Entry*> by_title;
  size_t folders = 0;
  for (const auto& e : rows) {
    by_title[e.title] = &e;
    folders += e.meta.folder.has_value();
  }
  EXPECT_EQ(rows.size(), 14u);
  EXPECT_EQ(folders, 2u);
  const std::vector<std::string> top = {"Welcome to Velto.md",
                                        "Writing and formatting",
                                        "Examples",
                                        "Organize and find your notes",
                                        "Import, export and back up",
                                        "Make it yours: themes and shortcuts",
                                        "Playground"};
  const std::map<std::string, std::vector<std::string>> children = {
      {"Writing and formatting",
       {"Writing: text, headings and paragraphs", "Blocks: lists, quotes and callouts", "Tables and columns",
        "Code and equations", "Images, files and covers"}},
      {"Examples", {"Example: reading list", "Example: weekly meeting"}},
  };
  for (size_t i = 0; i < top.size(); ++i) {
    ASSERT_TRUE(by_title.count(top[i])) << top[i];
    const store::Entry& e = *by_title[top[i]];
    EXPECT_EQ(e.meta.root_order, i + 1) << top[i];
    EXPECT_FALSE(e.meta.parent) << top[i];
    EXPECT_EQ(e.meta.folder.has_value(), children.count(top[i]) == 1) << top[i];
  }
  for (const auto& [folder, kids] : children) {
    for (size_t i = 0; i < kids.size(); ++i) {
      ASSERT_TRUE(by_title.count(kids[i])) << kids[i];
      const store::Entry& e = *by_title[kids[i]];
      EXPECT_EQ(e.meta.parent, by_title[folder]->id) << kids[i];
      EXPECT_EQ(e.meta.order, i + 1) << kids[i];
      EXPECT_FALSE(e.meta.root_order) << kids[i];
    }
  }

  // A second start finds a library and leaves it alone.
  auto before = tree(root);
  auto again = guides::initialize(root);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(tree(root), before);
}

TEST(Guides, SeedFilesAreInTheirStoredForm) {
  size_t docs = 0;
  for (const embedded::File& f : guides::files()) {
    std::string name(f.name);
    if (name.starts_with("docs/")) {
      ++docs;
      auto doc = docxml::parse(f.bytes());
      ASSERT_TRUE(doc) << name << ": " << doc.error();
      EXPECT_EQ(docxml::serialize(*doc), f.bytes()) << name;
    } else if (name == "index.json") {
      auto index = store::parse_index(f.bytes());
      ASSERT_TRUE(index) << index.message();
      EXPECT_EQ(store::to_json(*index), f.bytes());
    }
  }
  EXPECT_EQ(docs, 12u);
  EXPECT_EQ(guides::files().size(), 21u);
}

TEST(Guides, LeftoverStagingKeepsWhatWasMovedAndAddsTheRest) {
  TempDir t;
  fs::path root = t / "lib";
  // An interrupted start had moved "docs" in (here changed by the user since) and left the
  // staging folder with half-written files.
  test_files::write(root / "docs" / "mine.xml", "<title>Mine</title>\n<p></p>\n");
  test_files::write(root / guides::PENDING / "index.json", "{");
  test_files::write(root / guides::PENDING / "stray", "x");
  auto docs_before = tree(root / "docs");
  auto r = guides::initialize(root);
  ASSERT_TRUE(r) << r.message();
  EXPECT_TRUE(*r);
  EXPECT_EQ(tree(root / "docs"), docs_before);
  EXPECT_EQ(test_files::read(root / "format.json"), "{\n  \"format\": 2\n}");
  EXPECT_TRUE(store::parse_index(test_files::read(root / "index.json")));
  EXPECT_TRUE(fs::exists(root / "assets" / "guides" / "home.jpg"));
  EXPECT_FALSE(fs::exists(root / guides::PENDING));
}

TEST(Guides, TwoProcessesStartingTogetherSeedOnce) {
  for (int round = 0; round < 4; ++round) {
    TempDir t;
    fs::path root = t / "lib";
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t kids[2];
    for (pid_t& kid : kids) {
      kid = ::fork();
      ASSERT_GE(kid, 0);
      if (kid == 0) {
        char c;
        ::close(go[1]);
        if (::read(go[0], &c, 1) != 1) ::_exit(3);
        auto r = guides::initialize(root);
        ::_exit(!r ? 2 : *r ? 1 : 0);  // 1: this one wrote the seed set
      }
    }
    ::close(go[0]);
    ASSERT_EQ(::write(go[1], "gg", 2), 2);  // both start at once
    ::close(go[1]);
    int wrote = 0;
    for (pid_t kid : kids) {
      int status = 0;
      ASSERT_EQ(::waitpid(kid, &status, 0), kid);
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_LT(WEXITSTATUS(status), 2) << "round " << round;
      wrote += WEXITSTATUS(status);
    }
    EXPECT_EQ(wrote, 1) << "round " << round;
    EXPECT_FALSE(fs::exists(root / guides::PENDING));
  }
}

TEST(Guides, ARootThatCannotBeMadeFails) {
  TempDir t;
  test_files::write(t / "file", "x");
  auto r = guides::initialize(t / "file" / "lib");
  ASSERT_FALSE(r);
  // The system's reason, and the folder it concerns.
  EXPECT_EQ(r.message(),
            std::error_code(ENOTDIR, std::generic_category()).message() + ": " + (t / "file" / "lib").string());
}

// Whatever stands at the staging name, in a library or in a new root, is never written
// through or moved from: another library beside it and the folders around keep every byte,
// a library stays as it was but for the name set aside (and said), and a new root is seeded.
TEST(Guides, AStagingNameThatIsNotOursIsSetAsideAndNothingOutsideChanges) {
  enum What { LinkToLibrary, LinkToFolder, Dangling, File, Fifo, DocsLink, HardLinkedFile };
  struct Case {
    const char* name;
    What what;
    bool library;  // the root already holds a library
  } cases[] = {
      {"link to another library, in a library", LinkToLibrary, true},
      {"link to another library, nothing else", LinkToLibrary, false},
      {"link to an outside folder, in a library", LinkToFolder, true},
      {"link to an outside folder, nothing else", LinkToFolder, false},
      {"dangling link, in a library", Dangling, true},
      {"regular file, in a library", File, true},
      {"regular file, nothing else", File, false},
      {"pipe, in a library", Fifo, true},
      {"staging folder whose docs is a link, in a library", DocsLink, true},
      {"staging folder whose docs is a link, nothing else", DocsLink, false},
      {"staging folder holding a hard link to an outside file", HardLinkedFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const fs::path other = t / "other", root = t / "lib", folder = t / "outside";
    ASSERT_TRUE(guides::initialize(other));
    test_files::write(other / "docs" / "mine.xml", "<title>Mine</title>\n<p>mine</p>\n");
    test_files::write(folder / "canary", "canary");
    if (c.library) {
      ASSERT_TRUE(guides::initialize(root));
      test_files::write(root / "docs" / "kept.xml", "<title>Kept</title>\n<p></p>\n");
    } else {
      fs::create_directories(root);
    }
    const fs::path pending = root / guides::PENDING;
    switch (c.what) {
      case LinkToLibrary: fs::create_directory_symlink(other, pending); break;
      case LinkToFolder: fs::create_directory_symlink(folder, pending); break;
      case Dangling: fs::create_symlink(t / "nowhere", pending); break;
      case File: test_files::write(pending, "x"); break;
      case Fifo: ASSERT_EQ(::mkfifo(pending.c_str(), 0600), 0); break;
      case DocsLink:
        fs::create_directories(pending);
        fs::create_directory_symlink(folder, pending / "docs");
        break;
      case HardLinkedFile:
        fs::create_directories(pending / "docs");
        fs::create_hard_link(folder / "canary", pending / "docs" / "welcome.xml");
        fs::create_hard_link(folder / "canary", pending / "index.json");
        break;
    }
    const auto outside = test_files::outside(t.path(), root);
    const auto library = c.library ? tree(root / "docs") : std::map<std::string, std::string>{};
    std::vector<std::string> said;
    auto r = guides::initialize(root, &said);
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(*r, !c.library) << "a new root is seeded, a library is not";
    EXPECT_EQ(test_files::outside(t.path(), root), outside);
    if (c.library) EXPECT_EQ(tree(root / "docs"), library);
    else EXPECT_EQ(test_files::read(root / "format.json"), "{\n  \"format\": 2\n}");
    struct stat st {};
    EXPECT_NE(::lstat(pending.c_str(), &st), 0) << "the name is free again";
    if (c.what == HardLinkedFile) {
      // A staging folder of files is completed: nothing to say.
      EXPECT_TRUE(said.empty());
    } else {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_NE(said[0].find(pending.string()), std::string::npos) << said[0];
    }
    auto store = store::Store::open_at(root);
    EXPECT_TRUE(store) << store.message();
  }
}

}  // namespace
