// Deleting many entries in steps: the same outcome as deleting them one by one, and a
// deletion killed half-way leaves every document in the library or in the trash.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <unordered_set>

#include "docxml/docxml.h"
#include "store/records.h"
#include "test_util.h"

namespace bulk_delete_test {

using namespace store_test;
using store::Deletion;

// Checks deletion of many entries in steps against a plain loop that deletes them one at a time,
// each on its own copy of the same library. A second test kills a process in the middle of such a
// deletion and opens what it left on disk, where each document must be in exactly one of the two
// folders. The last test restores a document through a copy of the store and takes the copy's
// state back. The libraries of the first two tests are written straight to disk, folders before
// their contents.
model::Document titled(std::string_view title) {
  model::Document d;
  d.title = model::RichText::plain(title);
  d.blocks.push_back(model::Block::paragraph("body"));
  return d;
}

// What a library holds, with what can differ between two equal runs left out.
struct Shape {
  std::set<std::string> docs, trash_files;
  std::map<std::string, std::optional<std::string>> index;  // id -> parent
  std::map<std::string, std::optional<std::string>> trash;  // id -> group root
  bool operator==(const Shape&) const = default;
};

// The two trash index files are taken out of the names because the records are compared in parsed
// form; what remains are the documents.
Shape shape_of(const fs::path& root) {
  Shape out;
  out.docs = names_in(root / "docs");
  out.trash_files = names_in(root / "trash");
  out.trash_files.erase("index.json");
  out.trash_files.erase("index.json.bak");
  // The parsed results are held by name: a loop over `*parse(...)` reads a temporary that is gone.
  const auto index = store::parse_index(slurp(root / "index.json"));
  for (const auto& [id, meta] : *index) out.index[id] = meta.parent;
  // A library from which nothing was deleted may have no trash index, and its trash then counts as
  // empty.
  if (fs::exists(root / "trash" / "index.json")) {
    const auto trash = store::parse_trash(slurp(root / "trash" / "index.json"));
    for (const auto& [id, rec] : *trash) out.trash[id] = rec.root;
  }
  return out;
}

// The deletion one entry at a time, as the window did it before.
std::vector<std::optional<store::Status>> one_by_one(store::Store& s, const std::vector<Deletion>& entries) {
  // An entry that is skipped keeps an empty optional, which sets it apart from one that was tried
  // and failed.
  std::vector<std::optional<store::Status>> out(entries.size());
  std::unordered_set<std::string> deleted, kept;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Deletion& d = entries[i];
    auto rec = s.index.find(d.id);
    const bool parent_kept = rec != s.index.end() && rec->second.parent && kept.contains(*rec->second.parent);
    // An entry that belongs to a group is skipped when the group's root was not deleted or when
    // its own parent was kept. It then counts as kept itself, so everything below it is skipped in
    // turn. This works only because parents come before their children in the list.
    if ((d.root && !deleted.contains(*d.root)) || (d.root && parent_kept)) {
      kept.insert(d.id);
      continue;
    }
    out[i] = s.delete_entry(d.id, d.root);
    (*out[i] ? deleted : kept).insert(d.id);
  }
  return out;
}

class BulkDelete : public ClockedStoreTest {
 protected:
  // A folder of `n` documents (one of them in a sub-folder) and a document outside it,
  // written directly; the entries to delete the folder, parents first.
  std::vector<Deletion> library(int n) {
    // Gives ids in the form of a UUID, 36 characters and the closing zero. The kind is 1 for
    // folders, 2 for documents in the box and 3 for the one outside, so document 7 of the box ends
    // in 8002-000000000007.
    auto id_of = [](int kind, int k) {
      char id[40];
      std::snprintf(id, sizeof id, "00000000-0000-4000-800%d-%012d", kind, k);
      return std::string(id);
    };
    store::Index index;
    const std::string box = id_of(1, 0), sub = id_of(1, 1);
    index[box] = store::Meta::fresh(1000);
    index[box].folder = "Box";
    index[box].root_order = 1;
    index[sub] = store::Meta::fresh(1000);
    index[sub].folder = "Sub";
    index[sub].parent = box;
    index[sub].order = 1;
    // The second member names the top of the group, not the direct parent: the document in the
    // sub-folder also has the box there.
    std::vector<Deletion> out{{box, std::nullopt}, {sub, box}};
    for (int i = 0; i < n; ++i) {
      const std::string id = id_of(2, i);
      spit(root_ / "docs" / (id + ".xml"), docxml::serialize(titled("D" + std::to_string(i))));
      index[id] = store::Meta::fresh(2000 + uint64_t(i));
      index[id].parent = i == 0 ? sub : box;
      // Starts at 2 because the sub-folder already has order 1.
      index[id].order = uint64_t(i + 2);
      out.push_back({id, box});
    }
    outside_ = id_of(3, 0);
    spit(root_ / "docs" / (outside_ + ".xml"), docxml::serialize(titled("Outside")));
    index[outside_] = store::Meta::fresh(3000);
    spit(root_ / "index.json", store::to_json(index));
    spit(root_ / "format.json", store::to_json(store::FormatMarker{}));
    return out;
  }
  std::string outside_;
};

TEST_F(BulkDelete, GivesWhatDeletingOneByOneGives) {
  struct Case {
    const char* name;
    int docs;
    size_t step;
    std::function<void(const fs::path& root, std::vector<Deletion>&)> spoil;
  };
  // Entry 0 is the box, 1 the sub-folder and 2 the document in it, so entry 9 is document 7,
  // directly in the box. The spoiled cases put a file in the trash under the name that document
  // would get there. Without entry 0, the rest of the group names a root that is never deleted, so
  // all of it is skipped and only the outside document goes.
  const std::vector<Case> cases = {
      {"one step", 30, 100, nullptr},
      {"many steps", 130, 50, nullptr},
      {"a step per entry", 12, 1, nullptr},
      {"a trash file in the way",
       40, 7,
       [](const fs::path& root, std::vector<Deletion>& e) { spit(root / "trash" / (e[9].id + ".xml"), "older"); }},
      {"the sub-folder's document is refused",
       20, 5,
       [](const fs::path& root, std::vector<Deletion>& e) { spit(root / "trash" / (e[2].id + ".xml"), "older"); }},
      {"a root that is not deleted",
       20, 6, [](const fs::path&, std::vector<Deletion>& e) { e.erase(e.begin()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    std::vector<Deletion> entries = library(c.docs);
    entries.push_back({outside_, std::nullopt});
    if (c.spoil) c.spoil(root_, entries);
    // The twin is copied after the spoiling, so that both ways of deleting meet the same
    // obstacles.
    const fs::path twin = tmp_ / "twin";
    fs::remove_all(twin);
    fs::copy(root_, twin, fs::copy_options::recursive);

    auto a = open();
    auto rec_a = a.track_file_changes();
    const auto want = one_by_one(a, entries);
    auto b = store::Store::open_at(twin).value();
    auto rec_b = b.track_file_changes();
    size_t last = 0;
    // The count goes up by one for each entry whatever the step size is. Skipped entries count as
    // well, so it ends at the full number.
    const auto got = b.delete_entries(entries, c.step, [&](size_t n) {
      EXPECT_EQ(n, last + 1);
      last = n;
    });

    EXPECT_EQ(shape_of(twin), shape_of(root_));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].has_value(), want[i].has_value()) << i;
      if (got[i] && want[i]) {
        // A success is compared as an empty text, so the message is read only from a failure.
        EXPECT_EQ(got[i]->ok() ? "" : got[i]->message(), want[i]->ok() ? "" : want[i]->message()) << i;
      }
    }
    EXPECT_EQ(last, entries.size());
    auto changes_a = store::file_history::FileChanges::take(std::move(rec_a));
    auto changes_b = store::file_history::FileChanges::take(std::move(rec_b));
    ASSERT_EQ(changes_a.size(), changes_b.size());
    // The recorded changes must agree in order too, not just as a set.
    for (size_t i = 0; i < changes_a.size(); ++i) {
      EXPECT_EQ(changes_a[i].id, changes_b[i].id);
      EXPECT_EQ(changes_a[i].before, changes_b[i].before);
      EXPECT_EQ(changes_a[i].after, changes_b[i].after);
    }
    ASSERT_FALSE(HasFailure());
  }
}

TEST_F(BulkDelete, KilledHalfWayLeavesEveryDocumentInTheLibraryOrTheTrash) {
  constexpr int kDocs = 120;
  // The number of entries reported before the kill. There are 122 entries in steps of 10, so these
  // fall in the first step, on the edge of a step, just past one, and one short of the end. The
  // child runs on until the signal arrives, so it may have got further.
  for (size_t settled : {1u, 30u, 61u, 100u, 121u}) {
    SCOPED_TRACE(settled);
    fs::remove_all(root_);
    std::vector<Deletion> entries = library(kDocs);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      auto s = store::Store::open_at(root_);
      // Leaves with _exit so that the child doesn't run the clean-up of the test process it was
      // copied from.
      if (!s) ::_exit(2);
      (void)s->delete_entries(entries, 10, [&](size_t) {
        // One byte for each entry reported. A write interrupted by a signal is repeated, since a
        // lost byte would leave the parent waiting for it.
        char b = 'x';
        while (::write(ready[1], &b, 1) < 0 && errno == EINTR) {
        }
      });
      ::_exit(0);
    }
    ::close(ready[1]);
    for (size_t i = 0; i < settled; ++i) ASSERT_TRUE(wait_byte(ready[0]));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);

    auto s = open();
    // The first two sets are what the store reports, the next two are the files on disk, and the
    // last is what must exist in total.
    std::set<std::string> listed, in_trash, docs, trash_files, all;
    for (const store::Entry& e : s.list())
      if (!e.meta.folder) listed.insert(e.id);
    (void)s.list_trash();
    for (const auto& [id, rec] : s.trash)
      if (!rec.meta.folder) in_trash.insert(id);
    // A write the kill cut short leaves its temporary file; opening the library clears those once
    // they are old, and they are no documents.
    auto temporary = [](const std::string& f) { return f.ends_with(".tmp"); };
    for (const std::string& f : names_in(root_ / "docs"))
      if (!temporary(f)) docs.insert(fs::path(f).stem().string());
    for (const std::string& f : names_in(root_ / "trash"))
      if (f != "index.json" && f != "index.json.bak" && !temporary(f)) trash_files.insert(fs::path(f).stem().string());
    // Starts after the two folders, which have no file of their own.
    for (size_t i = 2; i < entries.size(); ++i) all.insert(entries[i].id);
    all.insert(outside_);

    EXPECT_EQ(listed, docs);
    EXPECT_EQ(in_trash, trash_files);
    std::set<std::string> both;
    // Needs both ranges sorted, which std::set provides.
    std::set_intersection(docs.begin(), docs.end(), trash_files.begin(), trash_files.end(),
                          std::inserter(both, both.end()));
    EXPECT_TRUE(both.empty());
    std::set<std::string> either = docs;
    either.insert(trash_files.begin(), trash_files.end());
    // With no document in both places, this means that each one is in exactly one of them: none
    // lost, none doubled.
    EXPECT_EQ(either, all);
    // Nothing deleted yet is lost from view either: a document in the trash shows there, on
    // its own or with its folder.
    for (const std::string& id : in_trash) {
      const auto& root = s.trash.at(id).root;
      EXPECT_TRUE(!root || s.trash.contains(*root) || s.index.contains(*root)) << id;
    }
    // The folders exist only as records, so they are looked up there.
    for (size_t i = 0; i < 2; ++i)
      EXPECT_TRUE(s.index.contains(entries[i].id) || s.trash.contains(entries[i].id)) << entries[i].id;
    ASSERT_FALSE(HasFailure());
  }
}

// A writer copy that worked on another thread hands back what the store must know at once.
TEST_F(BulkDelete, TakingBackAWriterCopyBringsItsIndexParsesAndWarnings) {
  auto s = open();
  model::Document md = titled("Notes");
  const std::string notes = *s.create_markdown(md, "");
  const std::string plain = *s.create_from(titled("Plain"));
  ASSERT_TRUE(s.delete_entry(notes, std::nullopt).ok());
  EXPECT_FALSE(s.is_markdown(notes));

  auto w = s.lister();
  ASSERT_TRUE(w.restore(notes).ok());
  // Listing also fills the copy's list cache, which the checks after take_back look for in the
  // store.
  EXPECT_EQ(w.list().size(), 2u);
  w.warnings.push_back("said by the copy");
  s.take_back(w);
  EXPECT_TRUE(s.is_markdown(notes));
  EXPECT_TRUE(s.index.contains(notes));
  // The file ending shows that the store again treats the document as Markdown, which it had
  // stopped doing after the deletion.
  EXPECT_EQ(s.path(notes).extension(), ".md");
  EXPECT_TRUE(s.list_cache.contains(plain));
  EXPECT_TRUE(s.list_cache.contains(notes));
  EXPECT_EQ(s.warnings, std::vector<std::string>{"said by the copy"});
  // The warnings are moved and not copied, so the same one isn't reported twice.
  EXPECT_TRUE(w.warnings.empty());
}

}  // namespace bulk_delete_test
