// Library assets are written relative to the library, so that a library
// copied or moved to another folder opens with every picture and attachment.

#include "docxml/docxml.h"
#include "store/asset_paths.h"
#include "test_util.h"

namespace asset_paths_test {

using namespace store_test;

constexpr const char* kPicture = "assets/24c0a453-red.png";
constexpr const char* kFile = "assets/files/0b8f4c1e-1d2a-4c5b-9a7e-123456789abc/report.pdf";

model::Block picture(const std::string& src) {
  model::BlockKind::Image img;
  img.src_key = "src";
  img.src = src;
  return model::Block(model::BlockKind(std::move(img)));
}

model::FileBlock attachment(const std::string& src) {
  model::FileBlock f;
  f.src_key = "path";
  f.src = src;
  f.name = "report.pdf";
  return f;
}

// Every source of a document: cover, pictures, attachments, attachments in text.
std::vector<std::string> sources(const model::Document& doc) {
  std::vector<std::string> out;
  if (doc.cover) out.push_back(doc.cover->src);
  std::function<void(const std::vector<model::Block>&)> walk = [&](const std::vector<model::Block>& blocks) {
    for (const auto& b : blocks) {
      if (auto* img = b.kind.get_if<model::BlockKind::Image>()) out.push_back(img->src);
      if (auto* f = b.kind.get_if<model::BlockKind::File>()) out.push_back(f->src);
      for (const auto& run : b.text.runs)
        if (run.marks.object())
          if (auto* f = run.marks.object()->kind.get_if<model::InlineKind::File>()) out.push_back(f->src);
      walk(b.children);
    }
  };
  walk(doc.blocks);
  return out;
}

class AssetPaths : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    spit(root_ / kPicture, "png");
    spit(root_ / kFile, "pdf");
  }
  std::string full(const char* rel) const { return (root_ / rel).string(); }
};

TEST_F(AssetPaths, SourcesInMemoryAndOnDisk) {
  const std::string lib = root_.string();
  const std::string away = (tmp_ / "old-place/lib").string();
  struct Case {
    std::string source;
    std::optional<std::string> memory;  // asset_in_memory
    std::optional<std::string> disk;    // asset_on_disk
  } cases[] = {
      {kPicture, full(kPicture), std::nullopt},
      {full(kPicture), std::nullopt, kPicture},
      {"file://" + full(kPicture), full(kPicture), kPicture},
      {lib + "/assets/../assets/./24c0a453-red.png", std::nullopt, kPicture},
      // From the place the library was copied or moved from.
      {away + "/" + kPicture, full(kPicture), std::nullopt},
      {away + "/" + kFile, full(kFile), std::nullopt},
      // Not this library's assets: kept as written.
      {away + "/assets/elsewhere.png", std::nullopt, std::nullopt},
      {"/pictures/chart.png", std::nullopt, std::nullopt},
      {lib + "/docs/x.png", std::nullopt, std::nullopt},
      {"assets/../docs/x.png", std::nullopt, std::nullopt},
      {"img/chart.png", std::nullopt, std::nullopt},
      {"https://x.org/assets/24c0a453-red.png", std::nullopt, std::nullopt},
      {"data:image/png;base64,AAAA", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store::asset_in_memory(root_, c.source), c.memory) << c.source;
    EXPECT_EQ(store::asset_on_disk(root_, c.source), c.disk) << c.source;
  }
  // Through a linked root, the same files are written relative too.
  fs::create_directory_symlink(root_, tmp_ / "link");
  EXPECT_EQ(store::asset_on_disk(tmp_ / "link", full(kPicture)), kPicture);
  EXPECT_EQ(store::asset_in_memory(tmp_ / "link", full(kPicture)), (tmp_ / "link" / kPicture).string());
}

// A library copied to another folder, the original gone: native and Markdown
// documents, also ones saved with full paths before, find every picture and
// attachment, and the next save writes them relative to the library.
TEST_F(AssetPaths, LibraryCopiedElsewhereOpensWhole) {
  std::string native, markdown, old_native, old_markdown;
  {
    store::Store s = open();
    model::Document d;
    d.title = model::RichText::plain("Native");
    d.cover = model::Cover{full(kPicture), 0, 0};
    d.blocks.push_back(picture(full(kPicture)));
    d.blocks.push_back(model::Block(model::BlockKind(attachment(full(kFile)))));
    model::Block p = model::Block::paragraph("see ");
    model::Marks m;
    m.set_object(docxml::to_inline(model::InlineKind{attachment(full(kFile))}));
    p.text.push(model::OBJECT_CHAR, m);
    d.blocks.push_back(p);
    auto n = s.create_from(d);
    ASSERT_TRUE(n) << n.message();
    native = *n;

    model::Document md;
    md.title = model::RichText::plain("Notes");
    md.blocks = {model::Block::paragraph("text"), picture(full(kPicture))};
    auto k = s.create_markdown(md, "");
    ASSERT_TRUE(k) << k.message();
    markdown = *k;

    // What earlier versions wrote: full paths into the library.
    auto o = s.create_from(model::Document{});
    auto om = s.create_markdown(md, "");
    ASSERT_TRUE(o && om);
    old_native = *o;
    old_markdown = *om;
    spit(s.path(old_native), "<title>Old</title>\n<img src=\"" + full(kPicture) + "\"/>\n");
    spit(s.path(old_markdown), "text\n\n![](" + full(kPicture) + ")\n");
  }
  // Saved relative to the library.
  for (const std::string& id : {native, markdown}) {
    std::string text = slurp(root_ / "docs" / (id + (id == native ? ".xml" : ".md")));
    EXPECT_EQ(text.find(root_.string()), std::string::npos) << text;
    EXPECT_NE(text.find(kPicture), std::string::npos) << text;
  }

  const fs::path moved = tmp_ / "moved" / "lib";
  fs::create_directories(moved.parent_path());
  fs::copy(root_, moved, fs::copy_options::recursive);
  fs::remove_all(root_);
  root_ = moved;
  store::Store s = open();
  for (const std::string& id : {native, markdown, old_native, old_markdown}) {
    auto doc = s.load(id);
    ASSERT_TRUE(doc) << doc.message();
    auto found = sources(*doc);
    EXPECT_FALSE(found.empty()) << id;
    for (const std::string& src : found) {
      EXPECT_TRUE(src.starts_with((moved / "assets").string())) << id << " " << src;
      auto path = s.image_path(src);
      ASSERT_TRUE(path) << src;
      EXPECT_TRUE(fs::is_regular_file(*path)) << src;
    }
  }
  EXPECT_EQ(sources(*s.load(native)).size(), 4u);

  // The next save of an edited document writes the relative address.
  for (const std::string& id : {old_markdown, old_native}) {
    auto doc = s.load_for_edit(id, false);
    ASSERT_TRUE(doc);
    doc->blocks.insert(doc->blocks.begin(), model::Block::paragraph("edited"));
    ASSERT_TRUE(s.save(id, *doc));
    std::string text = slurp(s.path(id));
    EXPECT_EQ(text.find("/lib/"), std::string::npos) << text;
    EXPECT_NE(text.find(kPicture), std::string::npos) << text;
  }
  EXPECT_EQ(slurp(s.path(old_markdown)), "edited\n\ntext\n\n![](assets/24c0a453-red.png)\n");
}

}  // namespace asset_paths_test
