// Library operations: metadata, creating and renaming, folder moves.

#include "docxml/docxml.h"
#include "test_util.h"

namespace operations_test {

using namespace store_test;

// Builds a document with an unformatted title and one paragraph, which is there even when the body
// is empty.
model::Document titled(std::string_view title, std::string_view body = "") {
  model::Document d;
  d.title = model::RichText::plain(title);
  d.blocks.push_back(model::Block::paragraph(body));
  return d;
}

// Holds the store's clock at 7000 so that times can be compared exactly. A test that needs a later
// time puts a second ScopedClock on top, which ends with the test body, before TearDown removes
// this one.
class OperationsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    clock_.emplace(7000);
  }
  void TearDown() override {
    clock_.reset();
    StoreTest::TearDown();
  }
  // Reads the index from the file and not from the store, so it shows what was really saved. The
  // file has to parse, as the result is taken without a check.
  store::Index on_disk() { return *store::parse_index(slurp(root_ / "index.json")); }
  std::optional<store::ScopedClock> clock_;
};

// The setters save at once, so the values are looked up in the file. Starring returns the time it
// stored, and 0 stands for no star.
TEST_F(OperationsTest, MetadataSetters) {
  auto s = open();
  auto id = s.create_from(titled("t"));
  ASSERT_TRUE(id.ok()) << id.message();
  ASSERT_TRUE(s.set_pinned(*id, true).ok());
  auto star = s.set_starred(*id, true);
  ASSERT_TRUE(star.ok());
  EXPECT_EQ(*star, 7000u);
  ASSERT_TRUE(s.set_width(*id, store::PageWidth::Full).ok());
  ASSERT_TRUE(s.set_catalogue(*id, true).ok());
  store::Meta m = on_disk().at(*id);
  EXPECT_TRUE(m.pinned);
  EXPECT_EQ(m.starred, 7000u);
  EXPECT_EQ(m.width, store::PageWidth::Full);
  // The setter takes whether the catalogue is open, while the entry keeps the opposite.
  EXPECT_FALSE(m.catalogue_closed);

  EXPECT_EQ(*s.set_starred(*id, false), 0u);
  ASSERT_TRUE(s.set_width(*id, store::PageWidth::Standard).ok());
  // Values that equal the default are left out of the file altogether, so the search looks for the
  // key names.
  std::string text = slurp(root_ / "index.json");
  EXPECT_EQ(text.find("starred"), std::string::npos);
  EXPECT_EQ(text.find("width"), std::string::npos);

  store::ScopedClock later(8000);
  auto touched = s.touch(*id);
  ASSERT_TRUE(touched);
  EXPECT_EQ(touched->opened, 8000u);
  // An id without an entry gives no result from touch. Pinning it reports success but must not add
  // an entry for it.
  EXPECT_FALSE(s.touch("nobody"));
  EXPECT_TRUE(s.set_pinned("nobody", true).ok());
  EXPECT_EQ(on_disk().count("nobody"), 0u);
}

// A folder exists by its entry alone, while a document also needs its file: once that is removed,
// index_has says no.
TEST_F(OperationsTest, IndexHasAndSizeOf) {
  auto s = open();
  auto folder = s.create_folder("F", std::nullopt);
  ASSERT_TRUE(folder.ok());
  EXPECT_TRUE(s.index_has(*folder));
  auto id = s.create_from(titled("t"));
  EXPECT_TRUE(s.index_has(*id));
  spit(root_ / "assets" / "p.png", "12345");
  model::Document d = titled("t");
  for (int i = 0; i < 2; ++i) {
    model::kind::Image img;
    img.src_key = "src";
    img.src = "assets/p.png";
    d.blocks.emplace_back(model::BlockKind(img));
  }
  std::uint64_t file = fs::file_size(root_ / "docs" / (*id + ".xml"));
  // The picture has 5 bytes and stands in two blocks, so it counts twice: 2 * 5 = 10 on top of the
  // document's file. The blocks come from the document passed in, which was not saved.
  EXPECT_EQ(s.size_of(*id, d), file + 10);
  fs::remove(root_ / "docs" / (*id + ".xml"));
  EXPECT_FALSE(s.index_has(*id));
  EXPECT_FALSE(s.index_has("nobody"));
}

TEST_F(OperationsTest, CreateAndImport) {
  auto s = open();
  auto made = s.create();
  ASSERT_TRUE(made.ok()) << made.message();
  const std::string& id = made->first;
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id, store::lossy_utf8(id));
  // Checks for lowercase hex digits and dashes, the form a new id has as a file name.
  for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-') << id;
  EXPECT_EQ(slurp(root_ / "docs" / (id + ".xml")), docxml::serialize(model::Document::make_default()));
  EXPECT_EQ(s.index.at(id).created, s.index.at(id).modified);

  spit(tmp_ / "in.xml", docxml::serialize(titled("Imported", "x")));
  auto imported = s.import(tmp_ / "in.xml");
  ASSERT_TRUE(imported.ok()) << imported.message();
  EXPECT_EQ(s.load(*imported)->title.text, "Imported");
  // The closing tag does not match, so parsing fails, and the import may not leave an entry
  // behind.
  spit(tmp_ / "bad.xml", "<title>x</p>");
  auto before = s.index.size();
  EXPECT_FALSE(s.import(tmp_ / "bad.xml").ok());
  EXPECT_EQ(s.index.size(), before);
}

// The name in the index is the title without its surrounding spaces, and the front matter goes
// into the file unchanged, ahead of the text.
TEST_F(OperationsTest, CreateMarkdown) {
  auto s = open();
  auto id = s.create_markdown(titled("  Plan  ", "body"), "---\na: 1\n---\n");
  ASSERT_TRUE(id.ok()) << id.message();
  EXPECT_TRUE(s.index.at(*id).markdown);
  EXPECT_EQ(s.index.at(*id).name, "Plan");
  std::string text = slurp(root_ / "docs" / (*id + ".md"));
  EXPECT_EQ(text.rfind("---\na: 1\n---\n", 0), 0u);
  EXPECT_EQ(s.front_matter_of(*id), "---\na: 1\n---\n");
  // Creating a Markdown document raises the marker from 2 to 3.
  EXPECT_EQ(slurp(root_ / "format.json"), "{\n  \"format\": 3\n}");

  // Without a marker the format cannot be raised, so creating fails and the index keeps its size.
  fs::remove(root_ / "format.json");
  auto size = s.index.size();
  EXPECT_FALSE(s.create_markdown(titled("x"), "").ok());
  EXPECT_EQ(s.index.size(), size);
}

TEST_F(OperationsTest, OpenLocal) {
  auto s = open();
  spit(tmp_ / "n" / "Note.md", "hello\n");
  auto a = s.open_local(tmp_ / "n" / "Note.md");
  ASSERT_TRUE(a.ok()) << a.message();
  store::ScopedClock later(9000);
  // Another spelling of the same path has to lead to the same entry and not to a second one.
  // Opening it again moves opened to 9000 and leaves created at 7000.
  auto b = s.open_local(tmp_ / "n" / ".." / "n" / "Note.md");
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(s.index.at(*a).opened, 9000u);
  EXPECT_EQ(s.index.at(*a).created, 7000u);
  EXPECT_EQ(s.local_path(*a), fs::canonical(tmp_ / "n" / "Note.md"));
  EXPECT_TRUE(s.is_markdown(*a));
  // A folder and a missing path are both refused; the exact wording is checked for the folder.
  for (const fs::path& p : {tmp_ / "n", tmp_ / "missing.md"}) {
    auto r = s.open_local(p);
    ASSERT_FALSE(r.ok());
    if (fs::exists(p)) {
      EXPECT_EQ(r.message(), "文件不存在");
    }
  }
}

TEST_F(OperationsTest, Rename) {
  auto s = open();
  auto folder = s.create_folder("Old", std::nullopt);
  store::ScopedClock later(7100);
  auto f = s.rename(*folder, "New");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->folder, "New");
  EXPECT_EQ(f->modified, 7100u);

  model::Document bold = titled("Plain");
  model::Marks marks;
  marks.bold = true;
  // Gives the title bold text, so that the comparison after renaming shows that the new title is
  // plain and the marks are gone.
  bold.title = model::RichText();
  bold.title.push("Bold", marks);
  auto id = s.create_from(bold);
  // Loading for editing notes the state of the file, which rename later compares with the disk to
  // notice a foreign change.
  ASSERT_TRUE(s.load_for_edit(*id, false).ok());
  auto renamed = s.rename(*id, "Renamed");
  ASSERT_TRUE(renamed.ok()) << renamed.message();
  auto back = s.load(*id);
  EXPECT_EQ(back->title, model::RichText::plain("Renamed"));
  // Changed on disk since loaded for editing: refused.
  spit(root_ / "docs" / (*id + ".xml"), docxml::serialize(titled("Elsewhere")));
  auto refused = s.rename(*id, "Again");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "文档已被其他程序修改，未覆盖磁盘内容。请另存副本或重新载入磁盘版本");

  spit(tmp_ / "o" / "a.md", "x\n");
  auto out = s.open_local(tmp_ / "o" / "a.md");
  // Renaming an outside document renames its file in place. The slash becomes an underscore, as it
  // would otherwise lead into a folder b, and the .md ending stays.
  auto moved = s.rename(*out, "b/c");
  ASSERT_TRUE(moved.ok()) << moved.message();
  EXPECT_EQ(fs::path(*moved->path).filename(), "b_c.md");
  EXPECT_TRUE(fs::exists(tmp_ / "o" / "b_c.md"));
}

// The arguments of move_in_tree are the entry, its new parent, or none for the top level, and the
// sibling to go in front of. B starts inside A, so moving A into B would close a circle.
TEST_F(OperationsTest, FolderMovesAndChecks) {
  auto s = open();
  auto a = *s.create_folder("A", std::nullopt);
  auto b = *s.create_folder("B", a);
  auto doc = *s.create_from(titled("d"));
  EXPECT_EQ(s.move_in_tree(a, b, std::nullopt).message(), "不能移动到自身或后代文件夹中");
  EXPECT_EQ(s.move_in_tree(a, a, std::nullopt).message(), "不能移动到自身或后代文件夹中");
  EXPECT_EQ(s.move_in_tree(a, doc, std::nullopt).message(), "目标文件夹不存在");
  EXPECT_EQ(s.move_in_tree("ghost", std::nullopt, std::nullopt).message(), "文档或文件夹不存在");
  EXPECT_EQ(s.create_folder("x", doc).message(), "目标文件夹不存在");

  // To the top level without a sibling: last, numbered 1..n.
  ASSERT_TRUE(s.move_in_tree(b, std::nullopt, std::nullopt).ok());
  // A and the document are already at the top, so B comes third.
  EXPECT_EQ(s.index.at(b).root_order, 3u);
  EXPECT_FALSE(s.index.at(b).parent);
  ASSERT_TRUE(s.move_in_tree(doc, std::nullopt, a).ok());  // before A
  EXPECT_LT(*s.index.at(doc).root_order, *s.index.at(a).root_order);
  // Moving an entry in front of itself is accepted.
  EXPECT_TRUE(s.move_in_tree(doc, std::nullopt, doc).ok());

  auto moved = s.set_parent(doc, a);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(moved->parent, a);
  // B has left A by now, so the document is its first child. It gains an order among the children
  // and loses its place at the top level.
  EXPECT_EQ(moved->order, 1u);
  EXPECT_FALSE(moved->root_order);
  // The document now lies in A, so it is no longer a sibling at the top level to go in front of.
  EXPECT_EQ(s.move_in_tree(b, std::nullopt, doc).message(), "目标位置已改变，请重试");
  EXPECT_EQ(on_disk(), s.index);
}

TEST_F(OperationsTest, ManualOrderIsGivenOnceThenRepaired) {
  auto s = open();
  auto a = *s.create_folder("A", std::nullopt);
  auto c1 = *s.create_folder("c1", a);
  auto c2 = *s.create_folder("c2", a);
  ASSERT_TRUE(s.initialize_manual_order().ok());
  EXPECT_TRUE(s.settings().home_manual_initialized);
  EXPECT_EQ(s.index.at(a).root_order, 1u);
  // The two children get 1 and 2, in either order, so the test checks their sum.
  EXPECT_EQ(s.index.at(c1).order + s.index.at(c2).order, 3u);
  // Removed so that its return would give away a write to the index.
  fs::remove(root_ / "index.json.bak");
  auto before = slurp(root_ / "index.json");
  ASSERT_TRUE(s.initialize_manual_order().ok());  // nothing unpositioned: nothing written
  EXPECT_FALSE(fs::exists(root_ / "index.json.bak"));
  auto c3 = *s.create_folder("c3", a);
  ASSERT_TRUE(s.initialize_manual_order().ok());
  // A folder made after the first numbering has no position yet. The next call gives it one ahead
  // of its numbered siblings.
  EXPECT_EQ(s.index.at(c3).order, 1u);  // no position sorts first
}

// A recording keeps one change per id, from the state before the first step to the state after the
// last. Creating and renaming a folder thus gives one change with no before and the final title.
TEST_F(OperationsTest, RecordingMergesPerId) {
  auto s = open();
  {
    auto rec = s.track_file_changes();
    auto f = *s.create_folder("first", std::nullopt);
    ASSERT_TRUE(s.rename(f, "final").ok());
    auto deltas = store::file_history::FileChanges::take(std::move(rec));
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_FALSE(deltas[0].before);
    EXPECT_EQ(deltas[0].after->title, "final");
    EXPECT_TRUE(deltas[0].after->folder);
  }
  auto id = *s.create_from(titled("T"));
  {
    auto outer = s.track_file_changes();
    auto inner = s.track_file_changes();
    // A recording started during another one is nested. Renaming to U and back to T ends where it
    // began, so neither of the two reports a change.
    EXPECT_TRUE(inner.nested);
    ASSERT_TRUE(s.rename(id, "U").ok());
    ASSERT_TRUE(s.rename(id, "T").ok());
    EXPECT_TRUE(store::file_history::FileChanges::take(std::move(inner)).empty());
    EXPECT_TRUE(store::file_history::FileChanges::take(std::move(outer)).empty());
  }
}

TEST_F(OperationsTest, WriterCopyNeverWritesAnUnreadTrash) {
  auto s = open();
  auto id = *s.create_from(titled("T"));
  ASSERT_TRUE(s.delete_entry(id, std::nullopt).ok());
  std::string trash_before = slurp(root_ / "trash" / "index.json");
  // The trash index has an entry for T at this point and is damaged behind the store's back. The
  // writer copy then starts with an empty trash, which must not be taken for the real one.
  spit(root_ / "trash" / "index.json", "{ damaged");
  auto w = s.tree_writer();
  EXPECT_TRUE(w.trash.empty());
  auto f = *s.create_folder("F", std::nullopt);
  // Describes the creation of the folder: nothing before, its present state after. Undoing it
  // would have to remove the folder.
  std::vector<store::file_history::FileDelta> undo{{f, std::nullopt, s.file_state(f)}};
  auto r = w.apply_file_history(undo, false);
  ASSERT_FALSE(r.ok());
  // Saving the empty trash here would overwrite the damaged file, and with it what could still be
  // recovered about T.
  EXPECT_EQ(slurp(root_ / "trash" / "index.json"), "{ damaged");
}

}  // namespace operations_test
