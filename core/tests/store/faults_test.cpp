// Operations that fail halfway (a file gone between steps, a name taken by a
// folder, an index that cannot be written): afterwards disk and index agree
// and nothing written is lost.

#include "docxml/docxml.h"
#include "test_util.h"

namespace faults_test {

using namespace store_test;

model::Document titled(std::string_view title) {
  model::Document d = model::Document::make_default();
  d.title = model::RichText::plain(title);
  return d;
}

class FaultsTest : public StoreTest {
 protected:
  // Makes every index save fail: its backup is a file nobody may write, which is never
  // replaced behind its owner's back.
  void break_index_saves() {
    fs::remove(root_ / "index.json.bak");
    spit(root_ / "index.json.bak", "{}");
    fs::permissions(root_ / "index.json.bak", fs::perms::owner_read);
  }
  void mend_index_saves() { fs::remove_all(root_ / "index.json.bak"); }
};

TEST_F(FaultsTest, DeleteWhoseFileVanishedLeavesNoGhostInTheTrash) {
  auto s = open();
  auto id = *s.create_from(titled("t"));
  fs::remove(root_ / "docs" / (id + ".xml"));
  EXPECT_FALSE(s.delete_entry(id, std::nullopt).ok());
  EXPECT_EQ(s.index.count(id), 1u);  // record stays with the library
  s.list_trash();                   // no trash record without a file
  EXPECT_EQ(s.trash.count(id), 0u);
  const fs::path trash_index = root_ / "trash" / "index.json";
  EXPECT_TRUE(!fs::exists(trash_index) || store::parse_trash(slurp(trash_index))->count(id) == 0u);
}

TEST_F(FaultsTest, DeleteWithUnwritableIndexWarnsAndKeepsTheFile) {
  auto s = open();
  auto id = *s.create_from(titled("t"));
  std::string bytes = slurp(root_ / "docs" / (id + ".xml"));
  break_index_saves();
  ASSERT_TRUE(s.delete_entry(id, std::nullopt).ok());
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0].rfind("文档已移入回收站，文档索引清理失败：", 0), 0u);
  EXPECT_EQ(slurp(root_ / "trash" / (id + ".xml")), bytes);
  mend_index_saves();
  auto restored = s.restore(id);
  ASSERT_TRUE(restored.ok()) << restored.message();
  EXPECT_EQ(slurp(root_ / "docs" / (id + ".xml")), bytes);
}

TEST_F(FaultsTest, RestoreStoppedHalfwayListsNothingTwice) {
  auto s = open();
  auto top = *s.create_from(titled("top"));
  auto below = *s.create_from(titled("below"));
  ASSERT_TRUE(s.delete_entry(top, std::nullopt).ok());
  ASSERT_TRUE(s.delete_entry(below, top).ok());
  // The second member's trash file cannot be moved back.
  fs::remove(root_ / "trash" / (below + ".xml"));
  auto r = s.restore(top);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "恢复文档 " + below + " 失败，已恢复的文档保留在文档库");
  auto trash = *store::parse_trash(slurp(root_ / "trash" / "index.json"));
  EXPECT_EQ(trash.count(top), 0u);  // restored: no longer in the trash on disk
  EXPECT_TRUE(fs::exists(root_ / "docs" / (top + ".xml")));
  // A later purge of what is left cannot delete the restored document.
  ASSERT_TRUE(s.purge(top).ok());
  EXPECT_TRUE(fs::exists(root_ / "docs" / (top + ".xml")));
}

TEST_F(FaultsTest, PurgeThatCannotRemoveKeepsTheTrashIndex) {
  auto s = open();
  auto id = *s.create_from(titled("t"));
  ASSERT_TRUE(s.delete_entry(id, std::nullopt).ok());
  std::string before = slurp(root_ / "trash" / "index.json");
  fs::remove(root_ / "trash" / (id + ".xml"));
  fs::create_directories(root_ / "trash" / (id + ".xml") / "inside");
  EXPECT_FALSE(s.purge(id).ok());
  EXPECT_EQ(slurp(root_ / "trash" / "index.json"), before);
}

TEST_F(FaultsTest, FailedMoveKeepsTheIndexInMemoryAndOnDisk) {
  auto s = open();
  auto f = *s.create_folder("F", std::nullopt);
  auto d = *s.create_from(titled("d"));
  store::Index before = s.index;
  std::string disk = slurp(root_ / "index.json");
  break_index_saves();
  EXPECT_FALSE(s.move_in_tree(d, f, std::nullopt).ok());
  EXPECT_EQ(s.index, before);
  EXPECT_EQ(slurp(root_ / "index.json"), disk);
  EXPECT_FALSE(s.create_folder("G", std::nullopt).ok());
  EXPECT_EQ(s.index, before);
  EXPECT_FALSE(s.rename(f, "H").ok());
  EXPECT_EQ(s.index, before);
}

TEST_F(FaultsTest, UndoOfADeletionWithATakenLibraryNameChangesNothing) {
  auto s = open();
  auto id = *s.create_from(titled("t"));
  auto rec = s.track_file_changes();
  ASSERT_TRUE(s.delete_entry(id, std::nullopt).ok());
  auto deltas = store::file_history::FileChanges::take(std::move(rec));
  spit(root_ / "docs" / (id + ".xml"), "someone else's");
  std::string trash = slurp(root_ / "trash" / "index.json");
  auto r = s.apply_file_history(deltas, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "目标文档已存在，未覆盖");
  EXPECT_EQ(slurp(root_ / "docs" / (id + ".xml")), "someone else's");
  EXPECT_EQ(slurp(root_ / "trash" / "index.json"), trash);
}

}  // namespace faults_test
