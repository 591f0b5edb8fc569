#include <sys/stat.h>

#include <functional>

#include "test_util.h"

namespace {

using namespace store_test;
using FilesTest = StoreTest;

TEST_F(FilesTest, WriteAtomicReplacesAndLeavesNoTemporary) {
  fs::create_directories(root_);
  fs::path f = root_ / "a.json";
  ASSERT_TRUE(store::write_atomic(f, "one").ok());
  ASSERT_TRUE(store::write_atomic(f, "two").ok());
  EXPECT_EQ(slurp(f), "two");
  EXPECT_EQ(names_in(root_), std::set<std::string>{"a.json"});
}

TEST_F(FilesTest, WriteAtomicFailureLeavesTargetAndCleansUp) {
  fs::create_directories(root_ / "target");  // a folder cannot be replaced by a file
  auto st = store::write_atomic(root_ / "target", "x");
  EXPECT_FALSE(st.ok());
  EXPECT_TRUE(fs::is_directory(root_ / "target"));
  EXPECT_EQ(names_in(root_), std::set<std::string>{"target"});
  EXPECT_FALSE(store::write_atomic(root_ / "missing" / "f", "x").ok());
}

TEST_F(FilesTest, SaveJsonKeepsPreviousContentAsBackup) {
  fs::create_directories(root_);
  fs::path f = root_ / "index.json";
  store::Index first{{"a", store::Meta::fresh(1)}};
  ASSERT_TRUE(store::save_json(f, first).ok());
  EXPECT_FALSE(fs::exists(root_ / "index.json.bak"));
  store::Index second{{"b", store::Meta::fresh(2)}};
  ASSERT_TRUE(store::save_json(f, second).ok());
  EXPECT_EQ(slurp(root_ / "index.json.bak"), store::to_json(first));
  EXPECT_EQ(slurp(f), store::to_json(second));
}

// The previous index becomes the backup by a link, so a save writes the index's bytes once.
TEST_F(FilesTest, SaveJsonKeepsThePreviousFileAsBackupWithoutCopyingIt) {
  fs::create_directories(root_);
  fs::path f = root_ / "index.json";
  ASSERT_TRUE(store::save_json(f, store::Index{{"a", store::Meta::fresh(1)}}).ok());
  ASSERT_TRUE(store::save_json(f, store::Index{{"b", store::Meta::fresh(2)}}).ok());
  struct stat before {};
  ASSERT_EQ(::stat(f.c_str(), &before), 0);
  store::Index third{{"c", store::Meta::fresh(3)}};
  ASSERT_TRUE(store::save_json(f, third).ok());
  struct stat backup {};
  ASSERT_EQ(::stat((root_ / "index.json.bak").c_str(), &backup), 0);
  EXPECT_EQ(backup.st_ino, before.st_ino);
  EXPECT_EQ(slurp(root_ / "index.json.bak"), store::to_json(store::Index{{"b", store::Meta::fresh(2)}}));
  EXPECT_EQ(slurp(f), store::to_json(third));
  EXPECT_EQ(names_in(root_), (std::set<std::string>{"index.json", "index.json.bak"}));
}

TEST_F(FilesTest, DamagedIndexNeverReplacesItsBackup) {
  fs::create_directories(root_);
  fs::path f = root_ / "index.json";
  spit(root_ / "index.json.bak", "{\"good\": {\"created\": 1, \"modified\": 1}}");
  spit(f, "{ damaged");
  ASSERT_TRUE(store::save_json(f, store::Index{}).ok());
  EXPECT_EQ(slurp(root_ / "index.json.bak"), "{\"good\": {\"created\": 1, \"modified\": 1}}");
  EXPECT_EQ(slurp(f), "{}");
}

TEST_F(FilesTest, SaveJsonFailuresWriteNothing) {
  fs::create_directories(root_);
  fs::path f = root_ / "index.json";
  store::Index before{{"a", store::Meta::fresh(1)}};
  ASSERT_TRUE(store::save_json(f, before).ok());
  // The backup cannot be written (a file nobody may write): the target stays as it was.
  spit(root_ / "index.json.bak", "{}");
  fs::permissions(root_ / "index.json.bak", fs::perms::owner_read);
  EXPECT_FALSE(store::save_json(f, store::Index{}).ok());
  EXPECT_EQ(slurp(f), store::to_json(before));
  // The current target cannot be read: nothing is written.
  fs::path g = root_ / "trash.json";
  fs::create_directories(g);
  EXPECT_FALSE(store::save_json(g, store::TrashIndex{}).ok());
  EXPECT_TRUE(fs::is_directory(g));
}

TEST_F(FilesTest, WithSuffixAppendsToLastComponent) {
  EXPECT_EQ(store::with_suffix("/a/index.json", ".bak"), fs::path("/a/index.json.bak"));
  EXPECT_EQ(store::with_suffix("index.json", ".x.tmp"), fs::path("index.json.x.tmp"));
}

TEST_F(FilesTest, ReadBoundedLimit) {
  fs::create_directories(root_);
  spit(root_ / "ten", "0123456789");
  spit(root_ / "eleven", "0123456789A");
  auto ten = store::read_bounded(root_ / "ten", 10);
  ASSERT_TRUE(ten.ok());
  EXPECT_EQ(*ten, "0123456789");
  auto eleven = store::read_bounded(root_ / "eleven", 10);
  ASSERT_FALSE(eleven.ok());
  EXPECT_EQ(eleven.message(), "文件超过导出大小限制");
  EXPECT_FALSE(store::read_bounded(root_ / "none", 10).ok());
}

TEST_F(FilesTest, ReadRefusesFoldersAndPipes) {
  fs::create_directories(root_);
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(store::read_file(root_ / "fifo").ok());  // would block forever if opened for reading
  EXPECT_FALSE(store::read_file(root_).ok());
  spit(root_ / "bad", "a\xff");
  EXPECT_TRUE(store::read_file(root_ / "bad").ok());
  EXPECT_FALSE(store::read_text(root_ / "bad").ok());
}

// What stands at the target decides whether it is replaced: a regular file keeps its
// mode, anything else and a read-only file are refused with the target's name, and a
// link's own target is never written.
TEST_F(FilesTest, WriteAtomicOnEachKindOfTarget) {
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool written;
    std::string reason;  // the refusal: this, then the target
    fs::perms mode;            // afterwards, for a regular file
  };
  const fs::path elsewhere = tmp_ / "elsewhere.txt";
  auto old_file = [](unsigned mode) {
    return [mode](const fs::path& p) {
      spit(p, "old");
      fs::permissions(p, fs::perms(mode));
    };
  };
  const Row rows[] = {
      {"private", old_file(0600), true, "", fs::perms(0600)},
      {"group", old_file(0640), true, "", fs::perms(0640)},
      {"read-only", old_file(0444), false, "文件是只读的，未覆盖：", fs::perms(0444)},
      {"link", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }, false, "是符号链接，未跟随：", {}},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false, "不是普通文件：", {}},
  };
  fs::create_directories(root_);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    spit(elsewhere, "elsewhere");
    const fs::path target = root_ / r.name;
    r.make(target);
    auto st = store::write_atomic(target, "new");
    EXPECT_EQ(st.ok(), r.written);
    if (!st.ok()) {
      EXPECT_EQ(st.message(), r.reason + target.string());
    }
    if (r.mode != fs::perms{}) {
      EXPECT_EQ(slurp(target), r.written ? "new" : "old");
      EXPECT_EQ(fs::status(target).permissions(), r.mode);
    }
    EXPECT_EQ(slurp(elsewhere), "elsewhere");
  }
  // Only the targets remain: no temporary file is left behind.
  EXPECT_EQ(names_in(root_).size(), std::size(rows));
}

TEST_F(FilesTest, ReadsFollowALinkOnlyWhenAsked) {
  fs::create_directories(root_);
  spit(tmp_ / "elsewhere.txt", "elsewhere");
  fs::create_symlink(tmp_ / "elsewhere.txt", root_ / "link");
  auto refused = store::read_file(root_ / "link");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "是符号链接，未跟随：" + (root_ / "link").string());
  EXPECT_FALSE(store::read_bounded(root_ / "link", 100, store::Links::Refuse).ok());
  EXPECT_EQ(store::read_file(root_ / "link", store::Links::Follow).value(), "elsewhere");
  auto missing = store::read_file(root_ / "none");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "No such file or directory: " + (root_ / "none").string());
}

TEST(Utf8, LossyReplacesEachBadSequence) {
  EXPECT_EQ(store::lossy_utf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(store::lossy_utf8("\xE4\xB8"), "\xEF\xBF\xBD");  // a cut-off three-byte sequence is one
  EXPECT_EQ(store::lossy_utf8("中"), "中");
  EXPECT_FALSE(store::valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(store::valid_utf8("\xC0\x80"));      // overlong
  EXPECT_TRUE(store::valid_utf8("\xF0\x9F\x98\x80"));

  // A view whose ASCII ends on a 32-byte step: the byte after it is not the text's.
  for (size_t n : {32u, 64u}) {
    std::string bytes(n, 'a');
    bytes += '\xff';
    EXPECT_TRUE(store::valid_utf8(std::string_view(bytes).substr(0, n))) << n;
  }
}

}  // namespace
