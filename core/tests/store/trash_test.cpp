// The trash and library undo and redo of file-level changes.

#include <fcntl.h>

#include <functional>

#include "docxml/docxml.h"
#include "store/text_util.h"
#include "test_util.h"

namespace trash_test {

using namespace store_test;
using store::file_history::FileChanges;
using store::file_history::FileDelta;

model::Document titled(std::string_view title, std::string_view body = "") {
  model::Document d;
  d.title = model::RichText::plain(title);
  d.blocks.push_back(model::Block::paragraph(body));
  return d;
}

class TrashTest : public ClockedStoreTest {
 protected:
};

// A delete moves the file's bytes unchanged and moves the record from the index to the trash
// index, stamped with the fixture's standing clock of 1000000.
TEST_F(TrashTest, DeleteMovesFileAndRecord) {
  auto s = open();
  auto id = *s.create_from(titled("Gone", "x"));
  std::string bytes = slurp(root_ / "docs" / (id + ".xml"));
  ASSERT_TRUE(s.delete_entry(id, std::nullopt).ok());
  EXPECT_FALSE(fs::exists(root_ / "docs" / (id + ".xml")));
  EXPECT_EQ(slurp(root_ / "trash" / (id + ".xml")), bytes);
  EXPECT_EQ(s.index.count(id), 0u);
  EXPECT_EQ(store::parse_trash(slurp(root_ / "trash" / "index.json"))->at(id).deleted, 1'000'000u);
  auto rows = s.list_trash();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "Gone");
}

// What the steps of an operation find, in order: at each change the store is about to make,
// where the document's file is and whether the record of intent holds a plan; and each folder
// flushed.
namespace order {
// Shared between the two hooks and the test, which sets root and name once and clears events
// before each operation.
fs::path root;
std::string name;
std::vector<std::string> events;

// Adds one event such as "step docs recorded", meaning that the file is still in "docs" and the
// record of intent holds a plan. The hook runs before the change it announces, so an event shows
// the state that the change will start from.
void at_step() {
  std::error_code ec;
  std::string e = "step";
  if (fs::exists(fs::symlink_status(root / "docs" / name, ec))) e += " docs";
  if (fs::exists(fs::symlink_status(root / "trash" / name, ec))) e += " trash";
  // A missing file sets ec and an empty one has size 0; both count as no plan recorded.
  const auto recorded = fs::file_size(root / ".intent", ec);
  if (!ec && recorded > 0) e += " recorded";
  events.push_back(e);
}
// Names the folder relative to the library, so flushing the library's own folder reads as "sync
// .".
void at_sync(const fs::path& folder) { events.push_back("sync " + folder.lexically_relative(root).string()); }
}  // namespace order

// A move between "docs" and "trash" is on the device before the record of intent is emptied:
// after the last step that finds the file where it was, both folders are flushed before the
// step that empties the record; a trash folder made for a delete is flushed into the library's
// folder before anything moves into it.
TEST_F(TrashTest, MovesAreFlushedBeforeTheRecordOfIntentIsEmptied) {
  auto s = open();
  const std::string id = *s.create_from(titled("Moved", "x"));
  // The delete has to create the trash folder itself, or the row's makes_trash check would have
  // nothing to find.
  ASSERT_FALSE(fs::exists(root_ / "trash"));
  order::root = root_;
  order::name = id + ".xml";
  // The rows run in this order on one document: the restore needs what the delete put in the
  // trash. The from text is the folder the file leaves, with the leading space that at_step
  // writes.
  const struct Row {
    const char* name;
    std::function<store::Status()> run;
    const char* from;
    bool makes_trash;
  } rows[] = {
      {"delete", [&] { return s.delete_entry(id, std::nullopt); }, " docs", true},
      {"restore", [&] { return s.restore(id).ok() ? store::Status{} : store::Status{store::Error{"restore"}}; },
       " trash", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    order::events.clear();
    store::detail::set_step_hook(order::at_step);
    store::detail::set_sync_hook(order::at_sync);
    const store::Status done = r.run();
    // Both hooks come off before the first check, so a failed check cannot leave them set for
    // other tests.
    store::detail::set_step_hook(nullptr);
    store::detail::set_sync_hook(nullptr);
    ASSERT_TRUE(done.ok()) << done.message();
    const auto& ev = order::events;
    // Gives the index of the last matching event, or -1 when there is none.
    auto last = [&](auto pred) {
      std::ptrdiff_t at = -1;
      for (std::size_t i = 0; i < ev.size(); ++i)
        if (pred(ev[i])) at = static_cast<std::ptrdiff_t>(i);
      return at;
    };
    // Searches from the event following after; passing -1 therefore starts at the first event.
    auto first = [&](const std::string& e, std::ptrdiff_t after) {
      for (std::size_t i = static_cast<std::size_t>(after + 1); i < ev.size(); ++i)
        if (ev[i] == e) return static_cast<std::ptrdiff_t>(i);
      return std::ptrdiff_t(-1);
    };
    // The last step that still sees the file at its source is the step that moves it. The test for
    // "step" is needed because "sync docs" contains " docs" too.
    const auto before_move = last([&](const std::string& e) {
      return e.starts_with("step") && e.find(r.from) != std::string::npos;
    });
    // The last step that still sees a plan is the one about to empty the record. For example, with
    // "step docs recorded", "sync docs", "sync trash", "step trash recorded", before_move is 0 and
    // emptied is 3, and both flushes lie between them.
    const auto emptied = last([](const std::string& e) { return e.find("recorded") != std::string::npos; });
    std::string all;
    for (const auto& e : ev) all += e + "\n";
    SCOPED_TRACE(all);
    ASSERT_GE(before_move, 0);
    ASSERT_GT(emptied, before_move);
    for (const char* folder : {"sync docs", "sync trash"}) {
      const auto synced = first(folder, before_move);
      EXPECT_GT(synced, before_move) << folder;
      EXPECT_LT(synced, emptied) << folder;
    }
    if (r.makes_trash) {
      // The entry for a new trash folder lives in the library's folder. If that were not flushed
      // before the move, a power cut could lose the folder together with the document in it.
      const auto made = first("sync .", -1);
      EXPECT_GE(made, 0);
      EXPECT_LT(made, before_move);
    }
  }
}

TEST_F(TrashTest, DeleteRefusesToOverwriteATrashFile) {
  auto s = open();
  auto id = *s.create_from(titled("t"));
  // A file in the trash that has no record still blocks the delete. The refusal must leave both
  // files, the index and the missing trash index just as they were.
  spit(root_ / "trash" / (id + ".xml"), "older");
  auto r = s.delete_entry(id, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "回收站已存在同名文档，未覆盖：" + id);
  EXPECT_TRUE(fs::exists(root_ / "docs" / (id + ".xml")));
  EXPECT_EQ(slurp(root_ / "trash" / (id + ".xml")), "older");
  EXPECT_FALSE(fs::exists(root_ / "trash" / "index.json"));
  EXPECT_EQ(s.index.count(id), 1u);
}

// Deleting an entry whose file lies outside the library drops its record and nothing else: the
// file stays where it is and the trash gets no entry.
TEST_F(TrashTest, OutsideFileLeavesTheIndexOnly) {
  auto s = open();
  spit(tmp_ / "x.md", "keep me\n");
  auto id = *s.open_local(tmp_ / "x.md");
  ASSERT_TRUE(s.delete_entry(id, std::nullopt).ok());
  EXPECT_EQ(slurp(tmp_ / "x.md"), "keep me\n");
  EXPECT_EQ(s.index.count(id), 0u);
  EXPECT_TRUE(s.trash.empty());
}

// Thirty days are 30 * 86400 = 2592000 seconds. One second short of that the entry is still
// listed; at exactly that age list_trash itself removes the file and the record.
TEST_F(TrashTest, ExpiryAfterExactlyThirtyDays) {
  auto s = open();
  auto id = *s.create_from(titled("t"));
  ASSERT_TRUE(s.delete_entry(id, std::nullopt).ok());
  {
    // Overrides the fixture's clock within this block.
    store::ScopedClock almost(1'000'000 + 2'592'000 - 1);
    EXPECT_EQ(s.list_trash().size(), 1u);
  }
  store::ScopedClock due(1'000'000 + 2'592'000);
  EXPECT_TRUE(s.list_trash().empty());
  EXPECT_FALSE(fs::exists(root_ / "trash" / (id + ".xml")));
  EXPECT_TRUE(store::parse_trash(slurp(root_ / "trash" / "index.json"))->empty());
}

TEST_F(TrashTest, ListingAdoptsOrphansAndDropsMissingFiles) {
  auto s = open();
  auto f = *s.create_folder("Folder", std::nullopt);
  auto d = *s.create_from(titled("t"));
  ASSERT_TRUE(s.delete_entry(f, std::nullopt).ok());
  ASSERT_TRUE(s.delete_entry(d, std::nullopt).ok());
  // The record of d now has no file and must be dropped. The folder has no file either but keeps
  // its record, since a folder consists of its record alone.
  fs::remove(root_ / "trash" / (d + ".xml"));
  fs::path orphan = root_ / "trash" / "hand.md";
  spit(orphan, "text\n");
  // Leaves the access time alone and sets the modification time to 500, which the adopted record
  // takes as its created time. Its deleted time is that of the listing.
  struct timespec times[2] = {{0, UTIME_OMIT}, {500, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, orphan.c_str(), times, 0), 0);
  auto rows = s.list_trash();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(s.trash.count(d), 0u);
  EXPECT_EQ(s.trash.count(f), 1u);
  const auto& hand = s.trash.at("hand");
  EXPECT_EQ(hand.meta.created, 500u);
  EXPECT_TRUE(hand.meta.markdown);
  EXPECT_EQ(hand.deleted, 1'000'000u);
  for (const auto& r : rows) {
    if (r.id == "hand") {
      // The text "text" offers no title, so the row shows the one for untitled documents.
      EXPECT_EQ(r.title, "未命名");
    }
  }
}

TEST_F(TrashTest, SameSecondRowsInIdOrderAndGroupsShowTheirTop) {
  auto s = open();
  auto top = *s.create_folder("top", std::nullopt);
  auto child = *s.create_from(titled("child"));
  auto other = *s.create_from(titled("other"));
  ASSERT_TRUE(s.delete_entry(top, std::nullopt).ok());
  // Deleted with top as its root, so it shares top's row: three deletes give two rows. The clock
  // stands still, so both rows have the same time and the id decides their order.
  ASSERT_TRUE(s.delete_entry(child, top).ok());
  ASSERT_TRUE(s.delete_entry(other, std::nullopt).ok());
  auto rows = s.list_trash();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_LT(rows[0].id, rows[1].id);
  EXPECT_EQ(s.trash_group(top), (std::vector<std::string>{top, child}));
}

TEST_F(TrashTest, RestoreGroupAndMissingParent) {
  auto s = open();
  auto folder = *s.create_folder("F", std::nullopt);
  auto doc = *s.create_from(titled("d"));
  auto sub = *s.create_from(titled("sub"));
  ASSERT_TRUE(s.set_parent(doc, folder).ok());
  ASSERT_TRUE(s.delete_entry(doc, std::nullopt).ok());
  ASSERT_TRUE(s.delete_entry(sub, doc).ok());
  // Deleted on its own and after the document, so at the restore the document's recorded parent is
  // no longer in the index.
  ASSERT_TRUE(s.delete_entry(folder, std::nullopt).ok());
  auto restored = s.restore(doc);
  ASSERT_TRUE(restored.ok()) << restored.message();
  // The result is true here, where the parent is gone and the document comes back at the top
  // level. Its group member sub comes back with it.
  EXPECT_TRUE(*restored);
  EXPECT_FALSE(s.index.at(doc).parent);
  EXPECT_TRUE(fs::exists(root_ / "docs" / (doc + ".xml")));
  EXPECT_TRUE(fs::exists(root_ / "docs" / (sub + ".xml")));
  EXPECT_EQ(s.trash.size(), 1u);  // the folder stays
}

TEST_F(TrashTest, RestoreNeverOverwritesALibraryFile) {
  auto s = open();
  auto id = *s.create_markdown(titled("Md", "text"), "");
  ASSERT_TRUE(s.delete_entry(id, std::nullopt).ok());
  EXPECT_TRUE(fs::exists(root_ / "trash" / (id + ".md")));
  // A file put there without an index record, so the restore has to look at the folder itself and
  // not just at the index.
  spit(root_ / "docs" / (id + ".md"), "written meanwhile");
  auto r = s.restore(id);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "文档库已存在同名文档，未覆盖：" + id);
  EXPECT_EQ(slurp(root_ / "docs" / (id + ".md")), "written meanwhile");
  EXPECT_EQ(s.index.count(id), 0u);
}

TEST_F(TrashTest, PurgeDeletesForGood) {
  auto s = open();
  auto id = *s.create_from(titled("t"));
  ASSERT_TRUE(s.delete_entry(id, std::nullopt).ok());
  ASSERT_TRUE(s.purge(id).ok());
  EXPECT_FALSE(fs::exists(root_ / "trash" / (id + ".xml")));
  EXPECT_TRUE(s.trash.empty());
  // An id that is not in the trash counts as success, so purging can be repeated.
  EXPECT_TRUE(s.purge("never-there").ok());
}

// Emptying the trash skips what it may not remove and purges the rest.
TEST_F(TrashTest, EmptyTrashSkipsRefusedEntriesAndPurgesTheRest) {
  auto s = open();
  // Creates a document and deletes it straight away; root, if given, makes it a member of that
  // entry's group.
  auto make = [&](const char* title, std::optional<std::string> root = std::nullopt) {
    auto id = *s.create_from(titled(title));
    EXPECT_TRUE(s.delete_entry(id, root).ok());
    return id;
  };
  const std::string plain = make("plain");
  const std::string linked = make("linked");
  const std::string top = make("top");
  const std::string member = make("member", top);
  const std::string second = make("second");
  const std::string folder = *s.create_folder("F", std::nullopt);
  ASSERT_TRUE(s.delete_entry(folder, std::nullopt).ok());
  const fs::path outside = tmp_ / "outside.xml";
  spit(outside, "precious");
  fs::remove(root_ / "trash" / (linked + ".xml"));
  // A link now stands in place of the trashed file. Removing or following it is refused, so the
  // file outside must keep its content.
  fs::create_symlink(outside, root_ / "trash" / (linked + ".xml"));
  fs::remove(root_ / "trash" / (member + ".xml"));
  // A folder in place of the member's file is not a regular file, so this member is refused while
  // its top can still go.
  fs::create_directories(root_ / "trash" / (member + ".xml"));

  // The member is not named here; it is reached as part of top's group.
  auto done = s.empty_trash({plain, linked, top, second, folder});
  ASSERT_TRUE(done.ok()) << done.message();
  EXPECT_EQ(done->purged, 3u);  // plain, second and the folder; the top's group only in part
  ASSERT_EQ(done->left.size(), 2u);
  EXPECT_EQ(done->left[0].id, linked);
  EXPECT_EQ(done->left[0].reason, store::detail::fill(store::msg::kIsLink.chinese, {(root_ / "trash" / (linked + ".xml")).native()}));
  EXPECT_EQ(done->left[1].id, member);
  EXPECT_EQ(done->left[1].reason,
            store::detail::fill(store::msg::kNotRegular.chinese, {(root_ / "trash" / (member + ".xml")).native()}));

  EXPECT_EQ(slurp(outside), "precious");
  EXPECT_TRUE(fs::is_symlink(root_ / "trash" / (linked + ".xml")));
  for (const auto& id : {plain, top, second}) EXPECT_FALSE(fs::exists(root_ / "trash" / (id + ".xml"))) << id;
  auto on_disk = *store::parse_trash(slurp(root_ / "trash" / "index.json"));
  // The two entries left behind keep their records on disk, so a later attempt can still find
  // them.
  EXPECT_EQ(on_disk.size(), 2u);
  EXPECT_EQ(on_disk.count(linked) + on_disk.count(member), 2u);
  // The member whose top is gone is listed on its own.
  std::set<std::string> listed;
  for (const auto& row : s.list_trash()) listed.insert(row.id);
  EXPECT_EQ(listed, (std::set<std::string>{linked, member}));
}

TEST_F(TrashTest, UndoAndRedoOfACreation) {
  auto s = open();
  auto rec = s.track_file_changes();
  auto id = *s.create_from(titled("New", "body"));
  // Ends the recording and hands over what was recorded; creating one document makes one delta.
  auto deltas = FileChanges::take(std::move(rec));
  ASSERT_EQ(deltas.size(), 1u);
  std::string bytes = slurp(root_ / "docs" / (id + ".xml"));
  store::Meta meta = s.index.at(id);

  store::ScopedClock later(1'000'050);
  auto w = s.tree_writer();
  // The flag false means undo and true means redo. Undoing a creation moves the file to the trash
  // with its record unchanged, stamped with the later time 1000050.
  ASSERT_TRUE(w.apply_file_history(deltas, false).ok());
  EXPECT_FALSE(fs::exists(root_ / "docs" / (id + ".xml")));
  EXPECT_EQ(slurp(root_ / "trash" / (id + ".xml")), bytes);
  auto trash = *store::parse_trash(slurp(root_ / "trash" / "index.json"));
  EXPECT_EQ(trash.at(id).meta, meta);
  EXPECT_EQ(trash.at(id).deleted, 1'000'050u);

  // The redo takes the file back out of the trash, so its bytes and its created time are the first
  // ones and not those of a new document.
  ASSERT_TRUE(w.apply_file_history(deltas, true).ok());
  EXPECT_EQ(slurp(root_ / "docs" / (id + ".xml")), bytes);
  EXPECT_FALSE(fs::exists(root_ / "trash" / (id + ".xml")));
  EXPECT_EQ(store::parse_index(slurp(root_ / "index.json"))->at(id).created, meta.created);
}

TEST_F(TrashTest, UndoOfAFolderCreationRefusedWhenItGainedContent) {
  auto s = open();
  auto rec = s.track_file_changes();
  auto f = *s.create_folder("F", std::nullopt);
  auto deltas = FileChanges::take(std::move(rec));
  // Created after the recording was taken, so the deltas know nothing of it. Undoing the folder
  // would leave this document without its parent.
  auto doc = *s.create_from(titled("later"));
  ASSERT_TRUE(s.set_parent(doc, f).ok());
  auto before = slurp(root_ / "index.json");
  auto r = s.apply_file_history(deltas, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "文件夹里有后来新增的内容，不能撤销创建");
  // The whole index text is compared, which shows that the refusal wrote nothing.
  EXPECT_EQ(slurp(root_ / "index.json"), before);
}

// An undo applies only while the library is in the state the change left. Here the change was from
// A to B, so a title of C is refused, and the undo works once the title is B again.
TEST_F(TrashTest, UndoChecksTheCurrentState) {
  auto s = open();
  auto id = *s.create_from(titled("A"));
  auto rec = s.track_file_changes();
  ASSERT_TRUE(s.rename(id, "B").ok());
  auto deltas = FileChanges::take(std::move(rec));
  ASSERT_TRUE(s.rename(id, "C").ok());
  auto r = s.apply_file_history(deltas, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "标题已被其他操作改变，未覆盖新标题");
  EXPECT_EQ(s.load(id)->title.text, "C");

  ASSERT_TRUE(s.rename(id, "B").ok());
  ASSERT_TRUE(s.load_for_edit(id, false).ok());
  ASSERT_TRUE(s.apply_file_history(deltas, false).ok());
  EXPECT_EQ(s.load(id)->title.text, "A");

  auto del = s.track_file_changes();
  ASSERT_TRUE(s.delete_entry(id, std::nullopt).ok());
  auto deleted = FileChanges::take(std::move(del));
  // Undoing a delete needs the file in the trash; after the purge there is nothing to bring back.
  ASSERT_TRUE(s.purge(id).ok());
  auto gone = s.apply_file_history(deleted, false);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.message(), "恢复内容已不在回收站，无法重做或撤销");
}

TEST_F(TrashTest, FailedCommitIsRolledBack) {
  auto s = open();
  auto id = *s.create_from(titled("A"));
  auto rec = s.track_file_changes();
  ASSERT_TRUE(s.rename(id, "B").ok());
  auto deltas = FileChanges::take(std::move(rec));
  std::string file = slurp(root_ / "docs" / (id + ".xml"));
  std::string index = slurp(root_ / "index.json");
  // The index cannot be written: the backup is a file nobody may write. The undo changes
  // the record (a later change time), so it must write it.
  fs::remove(root_ / "index.json.bak");
  spit(root_ / "index.json.bak", "{}");
  fs::permissions(root_ / "index.json.bak", fs::perms::owner_read);
  // The later clock makes the undone record differ from the one on disk, so the commit cannot skip
  // writing the index.
  store::ScopedClock later(store::now() + 60);
  auto r = s.apply_file_history(deltas, false);
  ASSERT_FALSE(r.ok());
  // Nothing had changed when the write failed, so nothing was left to take back.
  EXPECT_EQ(r.message().find("；恢复未完成："), std::string::npos) << r.message();
  EXPECT_EQ(slurp(root_ / "docs" / (id + ".xml")), file);
  EXPECT_EQ(slurp(root_ / "index.json"), index);
  EXPECT_EQ(s.load(id)->title.text, "B");
  // The record of intent is emptied even though the commit failed, so the next opening finds no
  // operation to finish.
  EXPECT_EQ(slurp(root_ / ".intent"), "");
}

// Follows a document that is open for editing while an undo changes its title on disk.
TEST_F(TrashTest, AcceptFileTitleFollowsAnUndo) {
  auto s = open();
  auto id = *s.create_from(titled("A", "body"));
  auto rec = s.track_file_changes();
  ASSERT_TRUE(s.rename(id, "B").ok());
  auto deltas = FileChanges::take(std::move(rec));
  ASSERT_TRUE(s.load_for_edit(id, false).ok());
  auto w = s.tree_writer();
  ASSERT_TRUE(w.apply_file_history(deltas, false).ok());
  // The undo went through w and rewrote the file after s had loaded it. This tells s that the
  // title on disk is now A, so the save below is not taken for a conflict with another writer.
  ASSERT_TRUE(s.accept_file_title(id, "A").ok());
  EXPECT_TRUE(s.save(id, titled("A", "edited")).ok());
}

}  // namespace trash_test
