#include <sys/stat.h>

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
  // The backup cannot be written: the target stays as it was.
  fs::create_directories(root_ / "index.json.bak");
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

TEST(Utf8, LossyReplacesEachBadSequence) {
  EXPECT_EQ(store::lossy_utf8("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(store::lossy_utf8("\xE4\xB8"), "\xEF\xBF\xBD");  // a cut-off three-byte sequence is one
  EXPECT_EQ(store::lossy_utf8("中"), "中");
  EXPECT_FALSE(store::valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(store::valid_utf8("\xC0\x80"));      // overlong
  EXPECT_TRUE(store::valid_utf8("\xF0\x9F\x98\x80"));
}

}  // namespace
