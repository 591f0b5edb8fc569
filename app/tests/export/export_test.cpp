/*
 * Exports documents to Markdown in temporary folders and checks the files on disk as well as the
 * returned outcome. The fixture makes a small library with one picture and points the default root
 * at it, so a source such as assets/p.png resolves there. Each test builds a document from blocks
 * and exports it to a target path. It then reads back the text and the assets folder named after
 * the target's stem.
 */
#include <gtest/gtest.h>

#include "base/localize.h"
#include "export/transfer.h"
#include "harness.h"
#include "support/files.h"

namespace export_test {

namespace fs = std::filesystem;
using test_files::read;
using test_files::TempDir;
using test_files::write;

model::Block image(const std::string& src) {
  model::BlockKind::Image img;
  img.src = src;
  return model::Block(model::BlockKind(std::move(img)));
}

model::Document doc_with(std::vector<model::Block> blocks, const std::string& title = "Trip") {
  model::Document d;
  d.title = model::RichText::plain(title);
  d.blocks = std::move(blocks);
  return d;
}

// The default library root points into a temporary folder holding one picture.
class Export : public ::testing::Test {
 protected:
  void SetUp() override {
    write(dir / "lib/assets/p.png", "PNGBYTES");
  }
  // Every file and folder below the given one, as relative paths. Sorted, because directory
  // iteration has no fixed order.
  std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) out.push_back(fs::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  TempDir dir;
  // Declared after dir, whose path it needs; being destroyed first, it restores the environment
  // before the folder goes.
  harness::ScopedHome home_{dir / "lib"};
  harness::ScopedEnglish chinese_{false};
};

}  // namespace export_test

using namespace export_test;

TEST_F(Export, FileNames) {
  // Slash, colon and backslash each become an underscore, outer spaces are trimmed, and a title
  // with nothing left takes the untitled name of the interface language.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b: c\\d", "a_b_ c_d"}, {"", "未命名文档"}, {"  ", "未命名文档"}, {" Plan ", "Plan"}};
  for (const auto& [title, name] : cases) EXPECT_EQ(transfer::file_name(doc_with({}, title)), name) << title;
  // Needs no reset here: the fixture's chinese_ member puts the earlier language back when the
  // test ends.
  settings::ENGLISH = true;
  EXPECT_EQ(transfer::file_name(doc_with({}, "")), "Untitled");
}

// Without the full scope an image leaves no trace, neither a file nor a link in the text. With it,
// the assets folder appears only if there is a picture to put in it.
TEST_F(Export, ScopeDecidesTheAssetsFolder) {
  struct Case {
    bool all;
    bool with_image;
    std::vector<std::string> files;
    bool mentions_image;
  } cases[] = {
      {false, true, {"Notes.md"}, false},
      {true, false, {"Notes.md"}, false},
      {true, true, {"Notes.assets", "Notes.assets/p.png", "Notes.md"}, true},
  };
  for (const auto& c : cases) {
    TempDir out;
    std::vector<model::Block> blocks{model::Block::paragraph("hello")};
    if (c.with_image) blocks.push_back(image("assets/p.png"));
    auto r = transfer::export_markdown_to(doc_with(std::move(blocks)), {}, c.all, out / "Notes.md");
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.not_copied, 0u);
    EXPECT_EQ(listing(out.path()), c.files) << c.all << c.with_image;
    const std::string text = read(out / "Notes.md");
    EXPECT_TRUE(text.starts_with("# Trip\n")) << text;
    EXPECT_EQ(text.find("p.png") != std::string::npos, c.mentions_image) << text;
    if (c.all && c.with_image) {
      EXPECT_EQ(read(out / "Notes.assets/p.png"), "PNGBYTES");
    }
  }
}

TEST_F(Export, TitleIsWrittenOnce) {
  auto heading = [](uint8_t level, const std::string& text) {
    return model::Block(model::BlockKind(model::BlockKind::Heading{level}), model::RichText::plain(text));
  };
  struct Case {
    const char* title;
    std::vector<model::Block> blocks;
    const char* text;
  };
  // The first block is dropped as a repeat of the title only if it is a level 1 heading with the
  // same text once both are trimmed: " Trip " matches "Trip ". Another level, longer text or a
  // later position keeps the heading.
  const Case cases[] = {
      // A Markdown file read back: its title comes from the file name, its heading stays.
      {"公式与代码", {heading(1, "公式与代码"), model::Block::paragraph("body")}, "# 公式与代码\n\nbody\n"},
      {" Trip ", {heading(1, "Trip ")}, "# Trip\n"},
      {"Trip", {heading(2, "Trip")}, "# Trip\n\n## Trip\n"},
      {"Trip", {heading(1, "Trip notes")}, "# Trip\n\n# Trip notes\n"},
      {"Trip", {model::Block::paragraph("Trip"), heading(1, "Trip")}, "# Trip\n\nTrip\n\n# Trip\n"},
      {"", {heading(1, "Trip")}, "# Trip\n"},  // untitled: no title line of its own
  };
  for (const Case& c : cases) {
    TempDir out;
    model::Document doc = doc_with(c.blocks, c.title);
    auto r = transfer::export_markdown_to(doc, {}, false, out / "Notes.md");
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(read(out / "Notes.md"), c.text) << c.title;
  }
}

TEST_F(Export, StemThatIsNotUtf8) {
  TempDir out;
  // The stem n\xff cannot be written as UTF-8 text, so the assets folder is called doc.assets
  // instead.
  auto r = transfer::export_markdown_to(doc_with({image("assets/p.png")}), {}, true, out / "n\xff.md");
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(read(out / "doc.assets/p.png"), "PNGBYTES");
}

TEST_F(Export, ImagesThatCannotBeCopiedAreCounted) {
  TempDir out;
  write(dir / "outside.png", "x");
  // One picture does not exist and one lies outside the library root, which makes 2 not copied.
  // Neither fails the export nor keeps p.png from being copied.
  auto r = transfer::export_markdown_to(
      doc_with({image("assets/missing.png"), image("assets/p.png"), image((dir / "outside.png").string())}), {}, true,
      out / "Notes.md");
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.not_copied, 2u);
  EXPECT_EQ(read(out / "Notes.assets/p.png"), "PNGBYTES");
}

TEST_F(Export, UnwritableTargets) {
  TempDir out;
  // Writing a file inside busy.md makes it a folder, so it cannot be replaced by a Markdown file.
  // The second target fails because its parent, file, is a plain file.
  write(out / "busy.md/kept.txt", "kept");
  write(out / "file", "plain");
  for (const fs::path& target : {out / "busy.md", out / "file/x.md"}) {
    auto r = transfer::export_markdown_to(doc_with({image("assets/p.png")}), {}, true, target);
    EXPECT_TRUE(r.failed) << target;
  }
  EXPECT_EQ(read(out / "busy.md/kept.txt"), "kept");
  EXPECT_EQ(read(out / "file"), "plain");
  // A failed Markdown write must not leave an assets folder behind.
  EXPECT_FALSE(fs::exists(out / "busy.assets"));

  // The Markdown file is written, but the assets folder cannot be made.
  write(out / "Notes.assets", "a file in the way");
  auto r = transfer::export_markdown_to(doc_with({image("assets/p.png")}), {}, true, out / "Notes.md");
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(fs::exists(out / "Notes.md"));
}
