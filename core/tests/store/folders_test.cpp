#include "docxml/docxml.h"
#include "test_util.h"

namespace {

using namespace store_test;
using FolderConversion = StoreTest;

std::string record(std::string_view extra, int created = 1) {
  return "{\"created\": " + std::to_string(created) + ", \"modified\": 1" + std::string(extra) + "}";
}

void write_doc(const fs::path& root, const std::string& id, std::string_view title) {
  model::Document d = model::Document::make_default();
  d.title = model::RichText::plain(title);
  spit(root / "docs" / (id + ".xml"), docxml::serialize(d));
}

TEST_F(FolderConversion, OldLibraryWithSubDocumentsBecomesFolders) {
  std::string index = "{\"A\": " + record(", \"pinned\": true, \"starred\": 9, \"root_order\": 2") +
                      ", \"B\": " + record(", \"parent\": \"A\", \"order\": 2") +
                      ", \"C\": " + record(", \"parent\": \"A\", \"order\": 1") +
                      ", \"D\": " + record(", \"parent\": \"A\"", 0) + "}";
  spit(root_ / "index.json", index);
  spit(root_ / "format.json", "{\"format\": 1}");
  for (const char* id : {"A", "B", "C", "D"}) write_doc(root_, id, std::string("Title ") + id);
  int n = 0;
  auto old_ids = store::set_id_source([&] { return "folder" + std::to_string(++n); });
  auto s = open();
  store::set_id_source(std::move(old_ids));

  EXPECT_EQ(slurp(root_ / "index.before-folders.json"), store::to_json(*store::parse_index(index)));
  EXPECT_EQ(slurp(root_ / "format.json"), "{\n  \"format\": 2\n}");
  ASSERT_EQ(s.index.size(), 5u);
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
  fs::path outside = tmp_ / "Out.md";
  spit(outside, "text\n");
  spit(root_ / "index.json", "{\"A\": " + record(", \"markdown\": true, \"path\": \"" + outside.string() + "\"") +
                                 ", \"B\": " + record(", \"parent\": \"A\"") + "}");
  spit(root_ / "format.json", "{\"format\": 3}");
  auto s = open();
  ASSERT_EQ(s.index.size(), 3u);
  for (const auto& [id, meta] : s.index) {
    if (!meta.folder) continue;
    EXPECT_EQ(*meta.folder, "Out");
    EXPECT_FALSE(meta.path);
    EXPECT_FALSE(meta.markdown);
    EXPECT_FALSE(meta.name);
  }
}

TEST_F(FolderConversion, NothingToConvertWritesNothing) {
  spit(root_ / "index.json", "{\"B\": " + record(", \"parent\": \"gone\"") + "}");
  auto s = open();
  EXPECT_FALSE(fs::exists(root_ / "index.before-folders.json"));
  EXPECT_EQ(s.index.size(), 1u);
}

}  // namespace
