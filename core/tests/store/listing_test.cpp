#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <tuple>
#include <functional>

#include "docxml/docxml.h"
#include "store/text_util.h"
#include "test_util.h"

namespace {

using namespace store_test;

model::Document titled(std::string_view title, std::string_view body = "") {
  model::Document d;
  d.title = model::RichText::plain(title);
  d.blocks.push_back(model::Block::paragraph(body));
  return d;
}

void set_mtime(const fs::path& p, long secs, long nsec = 0) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {secs, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

const store::Entry* row(const std::vector<store::Entry>& rows, std::string_view id) {
  for (const auto& r : rows)
    if (r.id == id) return &r;
  return nullptr;
}

class ListingTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    clock_.emplace(5000);
  }
  void TearDown() override {
    clock_.reset();
    StoreTest::TearDown();
  }
  std::optional<store::ScopedClock> clock_;
};

TEST_F(ListingTest, WithoutDocsFolderNothingIsListed) {
  auto s = open();
  store::Meta folder = store::Meta::fresh(1);
  folder.folder = "F";
  s.index["f"] = folder;
  fs::remove_all(root_ / "docs");
  EXPECT_TRUE(s.list().empty());
}

TEST_F(ListingTest, OnlyExactExtensionsAndUtf8Names) {
  auto s = open();
  std::string xml = docxml::serialize(titled("t"));
  spit(root_ / "docs" / "a.txt", xml);
  spit(root_ / "docs" / "b.XML", xml);
  spit(root_ / "docs" / "c\xff.xml", xml);
  spit(root_ / "docs" / ".xml", xml);
  fs::create_directories(root_ / "docs" / "dir.xml");
  EXPECT_TRUE(s.list().empty());
  EXPECT_FALSE(fs::exists(root_ / "index.json"));
}

// Files whose stem is "." or ".." cannot become documents: they are left alone, and the
// listing says once which and why.
TEST_F(ListingTest, DotStemsAreSkippedWithAWarning) {
  auto s = open();
  std::string xml = docxml::serialize(titled("t"));
  for (const char* name : {"..xml", "...xml", "..md", "...md"}) spit(root_ / "docs" / name, xml);
  spit(root_ / "docs" / "kept.xml", xml);
  auto rows = s.list();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "kept");
  EXPECT_EQ(s.warnings.size(), 4u);
  for (const char* name : {"..xml", "...xml", "..md", "...md"}) {
    const std::string said = store::detail::fill(store::msg::kSkippedDotName.chinese, {(root_ / "docs" / name).native()});
    EXPECT_NE(std::find(s.warnings.begin(), s.warnings.end(), said), s.warnings.end()) << name;
    EXPECT_TRUE(fs::exists(root_ / "docs" / name));
  }
  s.warnings.clear();
  s.list();
  EXPECT_TRUE(s.warnings.empty()) << "said once";
}

TEST_F(ListingTest, DroppedNativeFileGetsRecordFromItsTime) {
  auto s = open();
  fs::path f = root_ / "docs" / "new.xml";
  spit(f, docxml::serialize(titled("Hello", "body text")));
  set_mtime(f, 1234, 5);
  auto rows = s.list();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "new");
  EXPECT_EQ(rows[0].title, "Hello");
  EXPECT_EQ(*rows[0].text, "body text");
  EXPECT_EQ(rows[0].meta.created, 1234u);
  EXPECT_EQ(rows[0].meta.modified, 1234u);
  auto disk = store::parse_index(slurp(root_ / "index.json"));
  ASSERT_TRUE(disk.ok());
  EXPECT_EQ(disk->at("new"), rows[0].meta);
  EXPECT_FALSE(fs::exists(root_ / "index.json.bak"));  // written once
}

TEST_F(ListingTest, DroppedMarkdownFileIsAdopted) {
  auto s = open();
  spit(root_ / "docs" / "m.md", "# Heading\n\ntext\n");
  auto rows = s.list();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "未命名");
  EXPECT_TRUE(rows[0].meta.markdown);
  EXPECT_EQ(rows[0].meta.name, "未命名");
  EXPECT_EQ(rows[0].meta.created, 5000u);
  EXPECT_EQ(slurp(root_ / "format.json"), "{\n  \"format\": 3\n}");
  EXPECT_TRUE(store::parse_index(slurp(root_ / "index.json"))->at("m").markdown);
}

TEST_F(ListingTest, MarkdownNotAdoptedWithoutAMarker) {
  auto s = open();
  fs::remove(root_ / "format.json");
  spit(root_ / "docs" / "m.md", "text\n");
  auto rows = s.list();  // the lock is refused (no marker): listed without adoption
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].meta.markdown);
  EXPECT_EQ(s.warnings.size(), 1u);
  EXPECT_FALSE(fs::exists(root_ / "index.json"));
}

TEST_F(ListingTest, SecondListingUsesTheCacheUntilTheFileChanges) {
  auto s = open();
  fs::path f = root_ / "docs" / "d.xml";
  spit(f, docxml::serialize(titled("AAAA")));
  set_mtime(f, 100, 7);
  ASSERT_EQ(s.list().at(0).title, "AAAA");
  // Same size and time: not read again, so the old title is still listed.
  spit(f, docxml::serialize(titled("BBBB")));
  set_mtime(f, 100, 7);
  auto cached = s.list();
  EXPECT_EQ(cached.at(0).title, "AAAA");
  set_mtime(f, 100, 8);
  EXPECT_EQ(s.list().at(0).title, "BBBB");
}

TEST_F(ListingTest, FileReplacedByOneOfTheSameSizeAndTimeIsReadAgain) {
  auto s = open();
  fs::path f = root_ / "docs" / "d.xml";
  spit(f, docxml::serialize(titled("AAAA")));
  set_mtime(f, 100, 7);
  ASSERT_EQ(s.list().at(0).title, "AAAA");
  // A copy that keeps times, written beside the file and moved over it.
  fs::path copy = root_ / "docs" / "d.xml.part";
  spit(copy, docxml::serialize(titled("BBBB")));
  set_mtime(copy, 100, 7);
  fs::rename(copy, f);
  EXPECT_EQ(s.list().at(0).title, "BBBB");
}

TEST_F(ListingTest, RowsHandedBackAreWrittenOverAsANewListingWouldBe) {
  auto s = open();
  model::Document icon = titled("With icon", "text of it");
  icon.icon = "\xF0\x9F\x98\x80";
  spit(root_ / "docs" / "a.xml", docxml::serialize(icon));
  spit(root_ / "docs" / "b.xml", docxml::serialize(titled("Plain")));
  spit(root_ / "docs" / "c.xml", "<not a document");
  store::Meta folder = store::Meta::fresh(1);
  folder.folder = "Folder";
  s.index["f"] = folder;
  ASSERT_TRUE(s.begin_write().ok());
  ASSERT_TRUE(s.save_index().ok());
  auto same_rows = [](const std::vector<store::Entry>& got, const std::vector<store::Entry>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(want[k].id);
      EXPECT_EQ(got[k].id, want[k].id);
      EXPECT_EQ(got[k].meta, want[k].meta);
      EXPECT_EQ(got[k].title, want[k].title);
      EXPECT_EQ(got[k].icon, want[k].icon);
      ASSERT_TRUE(got[k].text);
      EXPECT_EQ(*got[k].text, *want[k].text);
      EXPECT_EQ(got[k].reminders.size(), want[k].reminders.size());
      EXPECT_EQ(got[k].links.size(), want[k].links.size());
      EXPECT_EQ(got[k].error, want[k].error);
    }
  };
  // The caller's rows: reordered, changed, and more or fewer than the files.
  struct Case {
    const char* name;
    std::function<void(std::vector<store::Entry>&)> change;
  } cases[] = {
      {"as listed", [](std::vector<store::Entry>&) {}},
      {"reversed and changed",
       [](std::vector<store::Entry>& rows) {
         std::reverse(rows.begin(), rows.end());
         for (auto& r : rows) {
           r.title = "a title longer than any listed here";
           r.icon = "x";
           r.error = "stale";
           r.meta.pinned = !r.meta.pinned;
           r.meta.name = "name";
           r.reminders.emplace_back();
           r.links.emplace_back();
         }
       }},
      {"more rows than files", [](std::vector<store::Entry>& rows) { rows.resize(rows.size() + 5, rows.front()); }},
      {"fewer rows than files", [](std::vector<store::Entry>& rows) { rows.resize(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto given = s.list();
    c.change(given);
    auto reused = s.list(std::move(given));
    same_rows(reused, s.list());
  }
  // A file changed in between is read again into a handed-back row.
  spit(root_ / "docs" / "b.xml", docxml::serialize(titled("Plain, changed")));
  set_mtime(root_ / "docs" / "b.xml", 999);
  auto rows = s.list(s.list());
  EXPECT_EQ(row(rows, "b")->title, "Plain, changed");
}

TEST_F(ListingTest, CachedTextIsSharedBetweenRows) {
  auto s = open();
  spit(root_ / "docs" / "d.xml", docxml::serialize(titled("t", "shared")));
  auto first = s.list();
  auto second = s.list();
  EXPECT_EQ(first.at(0).text.get(), second.at(0).text.get());
}

TEST_F(ListingTest, VanishedFilesAreDroppedButRecordsStay) {
  auto s = open();
  spit(root_ / "docs" / "d.xml", docxml::serialize(titled("t")));
  fs::path outside = tmp_ / "o" / "n.md";
  spit(outside, "text\n");
  store::Meta m = store::Meta::fresh(1);
  m.markdown = true;
  m.path = outside.string();
  s.index["out"] = m;
  ASSERT_EQ(s.open_local(outside).value(), "out");
  auto rows = s.list();
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_NE(row(rows, "out"), nullptr);
  EXPECT_EQ(row(rows, "out")->title, "n");
  EXPECT_EQ(s.list_cache.size(), 2u);

  fs::remove(root_ / "docs" / "d.xml");
  fs::remove(outside);
  EXPECT_TRUE(s.list().empty());
  EXPECT_TRUE(s.list_cache.empty());
  EXPECT_EQ(s.index.count("d"), 1u);
  EXPECT_EQ(s.index.count("out"), 1u);
}

TEST_F(ListingTest, FoldersComeLastSortedById) {
  auto s = open();
  for (const char* id : {"zf", "af"}) {
    store::Meta f = store::Meta::fresh(1);
    f.folder = std::string("name of ") + id;
    s.index[id] = f;
  }
  ASSERT_TRUE(s.save_index().ok());
  spit(root_ / "docs" / "doc.xml", docxml::serialize(titled("t")));
  auto rows = s.list();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "doc");
  EXPECT_EQ(rows[1].id, "af");
  EXPECT_EQ(rows[1].title, "name of af");
  EXPECT_FALSE(rows[1].icon);
  EXPECT_EQ(*rows[1].text, "");
  EXPECT_EQ(rows[2].id, "zf");
}

// A file that does not open stays listed under its file name with the
// reason, and listing never rewrites it. A file over the documents' bound is
// never read (a sparse one here: reading it would take its whole size) and is
// said once.
TEST_F(ListingTest, FilesThatDoNotOpenAreListedWithTheReason) {
  auto s = open();
  struct Case {
    std::string file;
    std::function<void(const fs::path&)> make;
    std::string error;  // the start of the row's reason
    bool said;          // also in the warnings
  };
  const std::string latin = "# Caf\xe9\n";
  const fs::path big = root_ / "docs" / "big.xml";
  const std::vector<Case> cases = {
      {"latin.md", [&](const fs::path& p) { spit(p, latin); }, "文档不是有效的 UTF-8 文本，无法打开", false},
      {"bad.xml", [](const fs::path& p) { spit(p, "<title>x</p>"); }, "文档已损坏，无法打开：", false},
      {"big.xml",
       [](const fs::path& p) {
         spit(p, "<title>big</title>");
         fs::resize_file(p, store::kDocumentBound + 1);
       },
       store::document_too_large(big), true},
  };
  for (const Case& c : cases) c.make(root_ / "docs" / c.file);
  for (int pass = 0; pass < 2; ++pass) {  // the second from the cache
    auto rows = s.list();
    ASSERT_EQ(rows.size(), cases.size()) << pass;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file + " pass " + std::to_string(pass));
      const std::string id = fs::path(c.file).stem().string();
      const store::Entry* r = row(rows, id);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->title, c.file);
      ASSERT_TRUE(r->error);
      EXPECT_TRUE(r->error->starts_with(c.error)) << *r->error;
      EXPECT_EQ(*r->text, "");
      EXPECT_EQ(r->meta.markdown, c.file.ends_with(".md"));
      EXPECT_EQ(std::count(s.warnings.begin(), s.warnings.end(), *r->error), c.said ? 1 : 0);
    }
  }
  EXPECT_EQ(s.load("latin").message(), "文档不是有效的 UTF-8 文本，无法打开");
  EXPECT_EQ(s.load("big").message(), store::document_too_large(big));
  EXPECT_EQ(slurp(root_ / "docs" / "latin.md"), latin);
}

// The program lists a large library on a copy on another thread and hands the copy back.
TEST_F(ListingTest, AListingOnACopyIsTakenBackWhole) {
  auto s = open();
  fs::path f = root_ / "docs" / "d.xml";
  spit(f, docxml::serialize(titled("AAAA")));
  set_mtime(f, 100, 7);
  spit(root_ / "docs" / "m.md", "text\n");
  fs::create_symlink(root_ / "docs" / "d.xml", root_ / "docs" / "l.xml");

  store::Store copy = s.tree_writer();
  ASSERT_EQ(copy.list().size(), 2u);
  s.adopt_listing(std::move(copy));
  // The record the copy wrote for the new Markdown file is known here.
  EXPECT_TRUE(s.is_markdown("m"));
  EXPECT_EQ(s.markdown_title("m"), "未命名");
  ASSERT_EQ(s.warnings.size(), 1u);  // the skipped link

  // What the copy read is kept: a file of the same stamp is not read again, and the link is
  // not reported a second time.
  spit(f, docxml::serialize(titled("BBBB")));
  set_mtime(f, 100, 7);
  auto rows = s.list();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(row(rows, "d")->title, "AAAA");
  EXPECT_EQ(s.warnings.size(), 1u);
  set_mtime(f, 100, 8);
  EXPECT_EQ(row(s.list(), "d")->title, "BBBB");

  // A store that has listed itself keeps its own: a late copy's older reading is dropped.
  store::Store late = s.tree_writer();
  spit(f, docxml::serialize(titled("CCCC")));
  set_mtime(f, 100, 9);
  ASSERT_EQ(row(late.list(), "d")->title, "CCCC");
  spit(f, docxml::serialize(titled("DDDD")));
  set_mtime(f, 100, 10);
  EXPECT_EQ(row(s.list(), "d")->title, "DDDD");
  s.adopt_listing(std::move(late));
  EXPECT_EQ(row(s.list(), "d")->title, "DDDD");
  EXPECT_EQ(s.warnings.size(), 1u);
}

// The copy's own reading of the index it wrote is taken back only while the file still holds
// what it wrote: an index another instance wrote since is what the store then has.
TEST_F(ListingTest, AnIndexWrittenSinceTheCopysListingIsReadWhenItIsTakenBack) {
  auto s = open();
  spit(root_ / "docs" / "m.md", "text\n");
  store::Store copy = s.tree_writer();
  ASSERT_EQ(copy.list().size(), 1u);  // writes the Markdown file's record
  {
    auto other = open();
    ASSERT_TRUE(other.begin_write().ok());
    ASSERT_TRUE(other.index.contains("m"));
    other.index["m"].starred = 7;
    ASSERT_TRUE(other.save_index().ok());
  }
  s.adopt_listing(std::move(copy));
  ASSERT_TRUE(s.index.contains("m"));
  EXPECT_EQ(s.index.at("m").starred, 7u);
}

TEST_F(ListingTest, LockHeldElsewhereStillListsWithOneWarning) {
  auto s = open();
  auto other = open();
  spit(root_ / "docs" / "d.xml", docxml::serialize(titled("t")));
  auto held = other.begin_write();
  ASSERT_TRUE(held.ok());
  auto rows = s.list();
  EXPECT_EQ(rows.size(), 1u);
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0].rfind("无法锁定文档库：", 0), 0u);
  EXPECT_EQ(s.index.count("d"), 1u);              // in memory only
  EXPECT_FALSE(fs::exists(root_ / "index.json"));  // not written without the lock
}

}  // namespace

namespace {

using namespace store_test;

// Repeated listings follow the files, the cache and the index as they are
// now, not as the previous listing saw them.
class RepeatedListingTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    s_.emplace(open());
    for (const char* id : {"a", "b", "c", "d"}) {
      fs::path f = root_ / "docs" / (std::string(id) + ".xml");
      model::Document d;
      d.title = model::RichText::plain(std::string("old ") + id);
      spit(f, docxml::serialize(d));
      struct timespec times[2] = {{0, UTIME_OMIT}, {100, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    }
    ASSERT_EQ(s_->list().size(), 4u);
    ASSERT_EQ(s_->list().size(), 4u);  // a listing that changed nothing
  }
  const store::Entry& row_of(const std::vector<store::Entry>& rows, std::string_view id) {
    for (const auto& r : rows)
      if (r.id == id) return r;
    ADD_FAILURE() << "no row " << id;
    return rows.front();
  }
  std::optional<store::Store> s_;
};

TEST_F(RepeatedListingTest, RecordsChangedSinceAreListed) {
  ASSERT_TRUE(s_->set_pinned("b", true).ok());  // written to disk
  auto rows = s_->list();
  EXPECT_TRUE(row_of(rows, "b").meta.pinned);
  EXPECT_FALSE(row_of(rows, "c").meta.pinned);

  // Another instance rewrites the index.
  auto other = open();
  ASSERT_TRUE(other.begin_write().ok());
  other.index["c"].starred = 7;
  ASSERT_TRUE(other.save_index().ok());
  rows = s_->list();
  EXPECT_EQ(row_of(rows, "c").meta.starred, 7u);
  EXPECT_TRUE(row_of(rows, "b").meta.pinned);

  // A change made in memory only is dropped by the re-read under the lock.
  s_->index["d"].opened = 9;
  EXPECT_EQ(row_of(s_->list(), "d").meta.opened, 0u);
}

TEST_F(RepeatedListingTest, DroppedCacheEntryIsReadAgain) {
  // Same size and time: only the dropped cache entry makes the file be read.
  model::Document d;
  d.title = model::RichText::plain("new b");
  fs::path f = root_ / "docs" / "b.xml";
  spit(f, docxml::serialize(d));
  struct timespec times[2] = {{0, UTIME_OMIT}, {100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  EXPECT_EQ(row_of(s_->list(), "b").title, "old b");
  s_->list_cache.erase("b");
  auto rows = s_->list();
  EXPECT_EQ(row_of(rows, "b").title, "new b");
  EXPECT_EQ(row_of(rows, "a").title, "old a");
}

TEST_F(RepeatedListingTest, FilesAddedAndRemovedBetweenListings) {
  fs::remove(root_ / "docs" / "a.xml");
  fs::remove(root_ / "docs" / "c.xml");
  model::Document d;
  d.title = model::RichText::plain("e");
  spit(root_ / "docs" / "e.xml", docxml::serialize(d));
  auto rows = s_->list();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(row_of(rows, "b").title, "old b");
  EXPECT_EQ(row_of(rows, "d").title, "old d");
  EXPECT_EQ(row_of(rows, "e").title, "e");
  EXPECT_EQ(s_->list_cache.size(), 3u);
  rows = s_->list();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(row_of(rows, "e").meta, s_->index.at("e"));
}

}  // namespace

namespace {

// The same bytes' length and time, other content: only a read of the file shows the change.
void rewrite_unseen(const fs::path& f, std::string_view from, std::string_view to) {
  std::string bytes = store_test::slurp(f);
  const size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(from.size(), to.size());
  bytes.replace(at, from.size(), to);
  struct stat before;
  ASSERT_EQ(::stat(f.c_str(), &before), 0);
  store_test::spit(f, bytes);
  struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
}

}  // namespace

// A library step over documents the listing has read takes their titles from its parses, not
// from their files; a file changed since is read.
TEST_F(RepeatedListingTest, LibraryStepsTakeTitlesFromTheListing) {
  rewrite_unseen(root_ / "docs" / "b.xml", "old b", "new b");
  ASSERT_TRUE(s_->file_state("b"));
  EXPECT_EQ(s_->file_state("b")->title, "old b");

  model::Document d;
  d.title = model::RichText::plain("changed c");
  spit(root_ / "docs" / "c.xml", docxml::serialize(d));
  ASSERT_TRUE(s_->file_state("c"));
  EXPECT_EQ(s_->file_state("c")->title, "changed c");

  // A move records the document at its old and its new place, its title read from neither file.
  store::Index old = s_->index;
  auto changes = s_->track_file_changes();
  s_->index["b"].order = 42;
  s_->record_tree_changes(old);
  auto deltas = store::file_history::FileChanges::take(std::move(changes));
  ASSERT_EQ(deltas.size(), 1u);
  ASSERT_TRUE(deltas[0].before && deltas[0].after);
  EXPECT_EQ(deltas[0].before->title, "old b");
  EXPECT_EQ(deltas[0].before->order, old["b"].order);
  EXPECT_EQ(deltas[0].after->order, 42u);
}

// What a copy read of the files it wrote on another thread, the store takes: its next listing
// reads none of them.
TEST_F(RepeatedListingTest, ParsesLearntOnACopyAreTakenWithNothingElse) {
  store::Store writer = s_->tree_writer();
  model::Document d;
  d.title = model::RichText::plain("made e");
  spit(root_ / "docs" / "e.xml", docxml::serialize(d));
  writer.index["e"] = store::Meta::fresh(200);
  const std::vector<std::string> made{"e", "missing"};
  writer.learn_files(made);
  const store::Index index = s_->index;
  s_->take_parses(writer);
  EXPECT_EQ(s_->index, index);
  EXPECT_TRUE(writer.list_cache.empty());
  rewrite_unseen(root_ / "docs" / "e.xml", "made e", "fake e");
  EXPECT_EQ(row_of(s_->list(), "e").title, "made e");
}

// A cache handed whole to a copy (not copied) comes back whole: what the copy read, what it
// learnt, and what this store learnt meanwhile of a file the copy did not read; the index the
// copy wrote is this store's, and listing again reads none of those files.
TEST_F(RepeatedListingTest, ACacheLentToACopyComesBackWithWhatEachLearnt) {
  store::ParseCache lent = std::move(s_->list_cache);
  s_->list_cache.clear();
  store::Store writer = s_->tree_writer();
  writer.list_cache = std::move(lent);

  // The copy makes "e" and writes the index; this store meanwhile saves "d" anew and notes it.
  model::Document e;
  e.title = model::RichText::plain("made e");
  spit(root_ / "docs" / "e.xml", docxml::serialize(e));
  {
    auto lock = writer.begin_write();
    ASSERT_TRUE(lock.ok());
    writer.index["e"] = store::Meta::fresh(200);
    ASSERT_TRUE(writer.save_index().ok());
  }
  const std::vector<std::string> made{"e"};
  writer.learn_files(made);
  model::Document d;
  d.title = model::RichText::plain("saved d");
  ASSERT_TRUE(s_->save("d", d).ok());
  s_->note_written("d", *s_->written_stamp("d"),
                   store::Parsed{"noted d", std::nullopt, std::make_shared<const std::string>(), {}, {}, std::nullopt});

  s_->take_back(writer);
  EXPECT_TRUE(writer.list_cache.empty());
  EXPECT_TRUE(s_->index.contains("e"));
  for (auto [file, from, to] : {std::tuple{"b", "old b", "new b"}, {"e", "made e", "fake e"}, {"d", "saved d", "faked d"}})
    rewrite_unseen(root_ / "docs" / (std::string(file) + ".xml"), from, to);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first listing" : "listing again");
    const auto rows = s_->list();
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_EQ(row_of(rows, "b").title, "old b");
    EXPECT_EQ(row_of(rows, "e").title, "made e");
    EXPECT_EQ(row_of(rows, "d").title, "noted d");
  }
}

// A save gives the stamp of the file it wrote, and only of that file: one that wrote nothing
// gives none.
TEST_F(RepeatedListingTest, ASaveGivesTheStampOfWhatItWrote) {
  model::Document d;
  d.title = model::RichText::plain("saved a");
  ASSERT_TRUE(s_->save("a", d).ok());
  const auto stamp = s_->written_stamp("a");
  ASSERT_TRUE(stamp);
  struct stat now;
  ASSERT_EQ(::stat((root_ / "docs" / "a.xml").c_str(), &now), 0);
  EXPECT_EQ(*stamp, store::Stamp::of(now));
  EXPECT_FALSE(s_->written_stamp("b"));

  // Noted as written, the listing shows it without reading the file.
  s_->note_written("a", *stamp, store::Parsed{"noted a", std::nullopt, std::make_shared<const std::string>(), {}, {},
                                              std::nullopt});
  EXPECT_EQ(row_of(s_->list(), "a").title, "noted a");
}
