// Making an import's entries in steps (Store::import_entries): what it makes is what the
// entries made one at a time make (records, order among siblings, files, recorded changes),
// and an entry that cannot be made is refused alone.

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "store/records.h"
#include "test_util.h"

namespace import_entries_test {

using namespace store_test;
using store::file_history::FileChanges;
using store::file_history::FileDelta;

model::Document titled(std::string_view title) {
  model::Document d;
  d.title = model::RichText::plain(title);
  d.blocks.push_back(model::Block::paragraph(std::string("body of ") + std::string(title)));
  return d;
}

class ImportEntries : public ClockedStoreTest {
 protected:
  void TearDown() override {
    if (saved_) store::set_id_source(std::move(ids_));
    ClockedStoreTest::TearDown();
  }

  // A library with a folder "Inbox" holding two documents that have no place yet (as an
  // older program left them), at `root`; the ids it made are id-1 to id-3.
  store::Store library(const fs::path& root) {
    next_id_ = 0;
    auto earlier = store::set_id_source([this] { return "id-" + std::to_string(++next_id_); });
    if (!saved_) ids_ = std::move(earlier);
    saved_ = true;
    auto s = store::Store::open_at(root);
    EXPECT_TRUE(s.ok());
    inbox_ = s->create_folder("Inbox", std::nullopt).value();
    std::vector<std::string> old;
    for (const char* t : {"old a", "old b"}) old.push_back(s->create_from(titled(t)).value());
    auto lock = s->begin_write();
    for (const std::string& id : old) s->index[id].parent = inbox_;
    EXPECT_TRUE(s->save_index());
    return std::move(*s);
  }

  // The import: a folder with a sub-folder, documents of both kinds in them, one in the
  // older folder and one at the top level.
  std::vector<store::ImportEntry> entries() {
    std::vector<store::ImportEntry> out(6);
    for (size_t i = 0; i < out.size(); ++i) out[i].id = "id-" + std::to_string(4 + i);
    out[0].folder = "Trip";
    out[1].folder = "Days";
    out[1].parent = out[0].id;
    out[2].doc = titled("one");
    out[2].markdown = true;
    out[2].front = "---\ntags: a\n---\n\n";
    out[2].parent = out[0].id;
    out[3].doc = titled("two");
    out[3].parent = out[1].id;
    out[4].doc = titled("three");
    out[4].markdown = true;
    out[4].parent = inbox_;
    out[5].doc = titled("four");
    return out;
  }

  std::string inbox_;
  int next_id_ = 0;
  store::IdSource ids_;
  bool saved_ = false;
};

TEST_F(ImportEntries, MakeWhatOneEntryAtATimeMakes) {
  // One at a time, as the import did before.
  const fs::path before = tmp_ / "before";
  store::Store one = library(before);
  std::vector<FileDelta> one_changes;
  {
    auto recorder = one.track_file_changes();
    ASSERT_TRUE(one.begin_import());
    for (const store::ImportEntry& e : entries()) {
      store::Result<std::string> made = store::Error{""};
      if (e.folder)
        made = one.create_folder(*e.folder, e.parent);
      else if (e.markdown)
        made = one.create_markdown(e.doc, e.front);
      else
        made = one.create_from(e.doc);
      ASSERT_TRUE(made) << made.message();
      ASSERT_EQ(*made, e.id);
      if (!e.folder && e.parent) {
        ASSERT_TRUE(one.set_parent(*made, e.parent));
      }
    }
    one.end_import();
    one_changes = FileChanges::take(std::move(recorder));
  }

  // In steps.
  store::Store steps = library(root_);
  std::vector<FileDelta> step_changes;
  std::vector<std::string> heard;
  {
    auto recorder = steps.track_file_changes();
    ASSERT_TRUE(steps.begin_import());
    const std::vector<store::ImportEntry> all = entries();
    size_t at = 0;
    steps.import_entries(
        [&]() -> std::optional<store::ImportEntry> {
          if (at == all.size()) return std::nullopt;
          return all[at++];
        },
        [&](const std::string& id, const store::Status& made) {
          EXPECT_TRUE(made) << id << ": " << made.message();
          heard.push_back(id);
        });
    steps.end_import();
    step_changes = FileChanges::take(std::move(recorder));
  }

  std::vector<std::string> ids;
  for (const store::ImportEntry& e : entries()) ids.push_back(e.id);
  EXPECT_EQ(heard, ids) << "every entry heard of, in order";
  const auto index_before = store::parse_index(slurp(before / "index.json"));
  const auto index_steps = store::parse_index(slurp(root_ / "index.json"));
  ASSERT_TRUE(index_before && index_steps);
  EXPECT_EQ(*index_steps, *index_before);
  EXPECT_EQ(index_steps->at(inbox_).folder, "Inbox");
  EXPECT_EQ(index_steps->at("id-8").order, 3u) << "last in the older folder, whose entries got their places";
  EXPECT_EQ(names_in(root_ / "docs"), names_in(before / "docs"));
  for (const std::string& name : names_in(root_ / "docs"))
    EXPECT_EQ(slurp(root_ / "docs" / name), slurp(before / "docs" / name)) << name;
  EXPECT_EQ(step_changes, one_changes);
  EXPECT_EQ(step_changes.size(), 8u) << "six made, two given their place";
  EXPECT_EQ(slurp(root_ / ".intent"), "");
}

// An entry that cannot be made is refused alone: one under a folder that is not there, one
// whose id is taken; what comes after it is made.
TEST_F(ImportEntries, RefuseAnEntryAlone) {
  store::Store s = library(root_);
  std::vector<store::ImportEntry> all = entries();
  all[1].parent = "nowhere";  // "Days", and "two" inside it, cannot be made
  all[4].id = inbox_;
  ASSERT_TRUE(s.begin_import());
  size_t at = 0;
  std::map<std::string, bool> made;
  s.import_entries(
      [&]() -> std::optional<store::ImportEntry> {
        if (at == all.size()) return std::nullopt;
        return all[at++];
      },
      [&](const std::string& id, const store::Status& st) { made[id] = st.ok(); });
  s.end_import();
  EXPECT_EQ(made, (std::map<std::string, bool>{{"id-1", false}, {"id-4", true}, {"id-5", false}, {"id-6", true},
                                               {"id-7", false}, {"id-9", true}}));
  auto reopened = store::Store::open_at(root_);
  ASSERT_TRUE(reopened);
  std::set<std::string> titles;
  for (const store::Entry& e : reopened->list()) titles.insert(e.title);
  EXPECT_EQ(titles, (std::set<std::string>{"Inbox", "old a", "old b", "Trip", "one", "four"}));
  EXPECT_EQ(names_in(root_ / "docs").size(), 4u) << "no file of a refused entry stays";
}

// A source is read outside the library lock, and a save takes its turn among the import's
// steps: with no wait for the lock at all, every save beside the import succeeds. Each
// source is handed over only once the save before it is done, so a source read under the
// lock would hold a save out.
TEST_F(ImportEntries, SavesBesideTheImportAllSucceed) {
  store::Store s = library(root_);
  auto mine = s.create_from(titled("mine"));
  ASSERT_TRUE(mine) << mine.message();
  store::Store saver = s.save_writer();
  const auto wait = store::set_lock_wait(std::chrono::milliseconds(0));
  constexpr int kEntries = 30;
  std::mutex mu;
  std::condition_variable cv;
  int saved = 0;
  std::vector<std::string> made;
  ASSERT_TRUE(s.begin_import());
  std::thread importer([&] {
    int handed = 0;
    s.import_entries(
        [&]() -> std::optional<store::ImportEntry> {
          if (handed == kEntries) return std::nullopt;
          std::unique_lock lock(mu);
          cv.wait(lock, [&] { return saved >= handed; });
          store::ImportEntry e;
          e.id = "imported-" + std::to_string(++handed);
          e.doc = titled(e.id);
          return e;
        },
        [&](const std::string& id, const store::Status& st) {
          if (st) made.push_back(id);
        });
  });
  std::vector<std::string> failed;
  for (int k = 0; k < kEntries; ++k) {
    auto st = saver.save(*mine, titled("mine " + std::to_string(k)));
    if (!st) failed.push_back(st.message());
    std::lock_guard lock(mu);
    ++saved;
    cv.notify_all();
  }
  importer.join();
  s.end_import();
  store::set_lock_wait(wait);
  EXPECT_TRUE(failed.empty()) << failed.size() << " saves failed: " << failed.front();
  EXPECT_EQ(made.size(), static_cast<size_t>(kEntries));
  auto back = s.load(*mine);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title.text, "mine " + std::to_string(kEntries - 1));
}

}  // namespace import_entries_test
