/*
 * Writes an index.json by hand, opens the library on it and compares the entries in memory and the
 * files on disk with what the open should have made of them. The first group covers documents that
 * are the parent of other documents: the open puts a new folder above them and first keeps a copy
 * of the former index. The second covers parent links that run in a circle, which the open cuts.
 * All the work under test happens inside open(), so index, marker and documents must be in place
 * before it is called.
 */
#include <map>

#include "docxml/docxml.h"
#include "test_util.h"

namespace {

using namespace store_test;
using FolderConversion = StoreTest;

// `extra` is pasted in after the last field, so it must be empty or start with a comma.
std::string record(std::string_view extra, int created = 1) {
  return "{\"created\": " + std::to_string(created) + ", \"modified\": 1" + std::string(extra) + "}";
}

// The title matters: a folder made from a document takes its name from it.
void write_doc(const fs::path& root, const std::string& id, std::string_view title) {
  model::Document d = model::Document::make_default();
  d.title = model::RichText::plain(title);
  spit(root / "docs" / (id + ".xml"), docxml::serialize(d));
}

TEST_F(FolderConversion, OldLibraryWithSubDocumentsBecomesFolders) {
  // Former order decides the children's places: D has none and counts as 0 × 1000 = 0, C is 1, B
  // is 2, which gives D, C, B after A. With the default `created` of 1, D would count as 1000 and
  // come last.
  std::string index = "{\"A\": " + record(", \"pinned\": true, \"starred\": 9, \"root_order\": 2") +
                      ", \"B\": " + record(", \"parent\": \"A\", \"order\": 2") +
                      ", \"C\": " + record(", \"parent\": \"A\", \"order\": 1") +
                      ", \"D\": " + record(", \"parent\": \"A\"", 0) + "}";
  spit(root_ / "index.json", index);
  spit(root_ / "format.json", "{\"format\": 1}");
  for (const char* id : {"A", "B", "C", "D"}) write_doc(root_, id, std::string("Title ") + id);
  int n = 0;
  // Fixed ids let the test look up the new folder as "folder1". The source captures the local `n`,
  // so the former one is put back right after the open, before an assertion can leave the test.
  auto old_ids = store::set_id_source([&] { return "folder" + std::to_string(++n); });
  auto s = open();
  store::set_id_source(std::move(old_ids));

  EXPECT_EQ(slurp(root_ / "index.before-folders.json"), store::to_json(*store::parse_index(index)));
  EXPECT_EQ(slurp(root_ / "format.json"), "{\n  \"format\": 2\n}");
  ASSERT_EQ(s.index.size(), 5u);
  // The folder takes over A's place at the top level, root_order 2, but not its pin or star.
  const store::Meta& folder = s.index.at("folder1");
  EXPECT_EQ(folder.folder, "Title A");
  EXPECT_FALSE(folder.pinned);
  EXPECT_EQ(folder.starred, 0u);
  EXPECT_EQ(folder.root_order, 2u);
  EXPECT_FALSE(folder.parent);
  // A first, then by former order, where no order counts as created × 1000.
  EXPECT_EQ(s.index.at("A").parent, "folder1");
  EXPECT_EQ(s.index.at("A").order, 1u);
  EXPECT_FALSE(s.index.at("A").root_order);
  EXPECT_EQ(s.index.at("D").order, 2u);
  EXPECT_EQ(s.index.at("C").order, 3u);
  EXPECT_EQ(s.index.at("B").order, 4u);
  EXPECT_EQ(s.index.at("B").parent, "folder1");
}

// The marker is spelled without spaces, unlike the one the program writes, so equal bytes show
// that it was not rewritten.
TEST_F(FolderConversion, CurrentLibraryConvertsButKeepsMarker) {
  spit(root_ / "index.json", "{\"A\": " + record("") + ", \"B\": " + record(", \"parent\": \"A\"") + "}");
  spit(root_ / "format.json", "{\"format\":2}");
  write_doc(root_, "A", "Top");
  write_doc(root_, "B", "Child");
  auto s = open();
  EXPECT_EQ(slurp(root_ / "format.json"), "{\"format\":2}");
  EXPECT_TRUE(fs::exists(root_ / "index.before-folders.json"));
  EXPECT_EQ(s.index.size(), 3u);
}

TEST_F(FolderConversion, MarkdownParentMakesAFolderWithoutFileKeys) {
  // The file lies outside the library, so the conversion may read it only once it is among the
  // chosen files; that entry has to be stored before the open.
  fs::path outside = tmp_ / "Out.md";
  spit(outside, "text\n");
  spit(root_ / "index.json", "{\"A\": " + record(", \"markdown\": true, \"path\": \"" + outside.string() + "\"") +
                                 ", \"B\": " + record(", \"parent\": \"A\"") + "}");
  spit(root_ / "format.json", "{\"format\": 3}");
  // A file opened on this computer before.
  store::ChosenFiles::load(root_).add(outside.string());
  auto s = open();
  ASSERT_EQ(s.index.size(), 3u);
  // The folder's id is generated here, so it is found by its `folder` field.
  for (const auto& [id, meta] : s.index) {
    if (!meta.folder) continue;
    EXPECT_EQ(*meta.folder, "Out");
    EXPECT_FALSE(meta.path);
    EXPECT_FALSE(meta.markdown);
    EXPECT_FALSE(meta.name);
  }
}

// B's parent is not in the index, so no document holds another and no copy is made.
TEST_F(FolderConversion, NothingToConvertWritesNothing) {
  spit(root_ / "index.json", "{\"B\": " + record(", \"parent\": \"gone\"") + "}");
  auto s = open();
  EXPECT_FALSE(fs::exists(root_ / "index.before-folders.json"));
  EXPECT_EQ(s.index.size(), 1u);
}

}  // namespace

namespace folders_test {

using ParentLoops = StoreTest;

// Loops of parents are broken when the library opens: the smallest id of each loop goes to
// the top level, every entry stays reachable from it, and the mended index is written.
TEST_F(ParentLoops, AreBrokenAtTheSmallestIdAndWritten) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> parents;  // folder id -> parent id ("" for none)
    std::set<std::string> moved_to_top;
  };
  // In the third case c, a and b form the loop and d only hangs from c: cutting a's parent leaves
  // d → c → a. In the fourth, y and z lead into the loop but are not on it, so they keep their
  // parents.
  const Case cases[] = {
      {"two folders", {{"b", "a"}, {"a", "b"}}, {"a"}},
      {"one folder its own parent", {{"x", "x"}}, {"x"}},
      {"three folders and a branch", {{"c", "a"}, {"a", "b"}, {"b", "c"}, {"d", "c"}}, {"a"}},
      {"a chain into a loop", {{"z", "y"}, {"y", "m"}, {"m", "n"}, {"n", "m"}}, {"m"}},
      {"two loops", {{"p", "q"}, {"q", "p"}, {"s", "r"}, {"r", "s"}, {"t", ""}}, {"p", "r"}},
      {"no loop", {{"a", ""}, {"b", "a"}, {"c", "gone"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one root, so each starts from an empty library.
    fs::remove_all(root_);
    store::Index index;
    for (const auto& [id, parent] : c.parents) {
      store::Meta m = store::Meta::fresh(1);
      m.folder = "Folder " + id;
      if (!parent.empty()) m.parent = parent;
      m.order = parent.empty() ? 0 : 3;
      index[id] = m;
    }
    spit(root_ / "index.json", store::to_json(index));
    spit(root_ / "format.json", "{\"format\": 2}");
    auto s = open();
    // Only entries that had a parent and lost it count; one that began at the top, such as t, does
    // not.
    std::set<std::string> top;
    for (const auto& [id, parent] : c.parents)
      if (!parent.empty() && !s.index.at(id).parent) top.insert(id);
    EXPECT_EQ(top, c.moved_to_top);
    // Every entry reaches the top level (or a parent that is gone) by its parents.
    for (const auto& [id, meta] : s.index) {
      std::set<std::string> seen;
      std::optional<std::string> at = id;
      while (at && s.index.contains(*at)) {
        // The assertion must be fatal: with a loop left in place, this walk would never end.
        ASSERT_TRUE(seen.insert(*at).second) << "loop through " << id;
        at = s.index.at(*at).parent;
      }
    }
    EXPECT_EQ(*store::parse_index(slurp(root_ / "index.json")), s.index) << "the mended index is written";
    // One warning for each loop and no others; each gives the folder's name, not just its id.
    EXPECT_EQ(s.warnings.size(), c.moved_to_top.size());
    for (const auto& id : c.moved_to_top) {
      bool said = false;
      for (const auto& w : s.warnings) said = said || w.find("Folder " + id) != std::string::npos;
      EXPECT_TRUE(said) << id;
    }
  }
}

}  // namespace folders_test
