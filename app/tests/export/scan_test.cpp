/*
 * Exercises folder scanning, the reading of files into documents and the rewriting of image
 * addresses, using real files in temporary folders. The scan tests build a tree, hand its root to
 * transfer::scan_folder and compare names and counts. The reading tests write one file and pass it
 * to transfer::markdown_document, under a scoped home inside the same temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/transfer.h"
#include "harness.h"
#include "support/files.h"

namespace scan_test {

namespace fs = std::filesystem;
using test_files::TempDir;
using test_files::write;

std::vector<std::string> names(const std::vector<fs::path>& files) {
  std::vector<std::string> out;
  for (const fs::path& f : files) out.push_back(f.filename().string());
  return out;
}

std::vector<std::string> folder_names(const transfer::Scanned& s) {
  std::vector<std::string> out;
  for (const auto& f : s.folders) out.push_back(f.name);
  return out;
}

// A library root of its own, for images the reading stores.
class Reading : public ::testing::Test {
 protected:
  // A failed read is recorded against the test, and the default document returned then lets the
  // caller finish its comparisons instead of dereferencing an empty result.
  model::Document read(const std::string& name, const std::string& text) {
    write(dir / name, text);
    auto doc = transfer::markdown_document(dir / name);
    EXPECT_TRUE(doc) << doc.message();
    return doc ? *doc : model::Document{};
  }
  TempDir dir;
  // Must stay below dir: members are built in declaration order and this one takes its path from
  // dir.
  harness::ScopedHome home_{dir / "lib"};
};

}  // namespace scan_test

using namespace scan_test;

TEST(FolderScan, OrderHiddenAndSkippedFolders) {
  TempDir d;
  const fs::path top = d / "notes";
  // Five of these count: the four visible .md and .xml names at the top, in either case, and
  // Target/t.md. Folder names are matched by exact case, so target is skipped and Target is not;
  // deep and images hold nothing usable and are left out.
  for (const char* f : {"b.md", "A.md", "c.MD", ".notes.md", "pic.png", "x.txt", "notes.XML", "notes.xml.bak",
                        "notes.xhtml", ".git/a.md", "target/a.md", "node_modules/a.md", "Target/t.md",
                        "deep/target/a.md", "images/a.png"})
    write(top / f, "x");
  auto s = transfer::scan_folder(top);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "notes");
  EXPECT_EQ(names(s->files), (std::vector<std::string>{"A.md", "b.md", "c.MD", "notes.XML"}));
  EXPECT_EQ(folder_names(*s), (std::vector<std::string>{"Target"}));
  EXPECT_EQ(s->count, 5u);
}

TEST(FolderScan, LinksPipesAndUnlistable) {
  TempDir d;
  const fs::path top = d / "top";
  write(d / "outside/o.md", "x");
  write(top / "real.md", "x");
  fs::create_symlink(d / "outside/o.md", top / "link.md");
  fs::create_directory_symlink(d / "outside", top / "linked");
  // Opening a pipe that has no writer blocks, so a scan that opened it would hang here.
  ASSERT_EQ(::mkfifo((top / "pipe.md").c_str(), 0600), 0);
  fs::create_directories(top / "only-images");
  write(top / "only-images/p.png", "x");
  auto s = transfer::scan_folder(top);
  ASSERT_TRUE(s);
  EXPECT_EQ(names(s->files), (std::vector<std::string>{"real.md"}));
  EXPECT_TRUE(s->folders.empty());
  EXPECT_EQ(s->count, 1u);

  // Failure and emptiness differ: a missing path or the root gives no result, while a folder
  // without usable files gives one with a count of 0.
  EXPECT_FALSE(transfer::scan_folder(d / "missing"));
  EXPECT_FALSE(transfer::scan_folder("/"));
  auto empty = transfer::scan_folder(top / "only-images");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->count, 0u);
}

TEST(FolderScan, DepthAndFileLimits) {
  TempDir d;
  fs::path at = d / "top";
  // Each turn goes one folder deeper before writing, so f1.md lies one level below top and f33.md
  // thirty-three.
  for (int i = 1; i <= 33; ++i) {
    at /= "d";
    write(at / ("f" + std::to_string(i) + ".md"), "x");
  }
  auto deep = transfer::scan_folder(d / "top");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->count, 32u);  // the file at depth 33 is not read

  // Past the limit the rest is counted, in the folder and below it, so a refusal can say
  // how many there are; what is skipped stays uncounted.
  const fs::path many = d / "many";
  fs::create_directories(many);
  // 2500 here and 700 in zz make the 3200 expected; the hidden file, the one in node_modules and
  // the picture add nothing.
  for (int i = 0; i < 2500; ++i) write(many / ("n" + std::to_string(i) + ".md"), "");
  for (int i = 0; i < 700; ++i) write(many / "zz" / ("m" + std::to_string(i) + ".xml"), "");
  write(many / "zz" / ".hidden.md", "");
  write(many / "zz" / "node_modules" / "x.md", "");
  write(many / "zz" / "picture.png", "");
  auto big = transfer::scan_folder(many);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->count, 3200u);
  EXPECT_LE(big->files.size(), transfer::FOLDER_FILE_LIMIT);
}

TEST_F(Reading, TitleAndLeadingHeading) {
  // Only a level-one heading equal to the file name leaves the body: plan differs in case and ##
  // Plan in level, so both stay. An emptied body still has one empty block. Leading byte order
  // marks are dropped, and a name that is not valid UTF-8 gives no title.
  struct Case {
    const char* name;
    const char* text;
    const char* title;
    std::vector<std::string> texts;
  } cases[] = {
      {"Plan.md", "# Plan\n\nbody", "Plan", {"body"}},
      {"Plan.md", "# plan\n\nbody", "Plan", {"plan", "body"}},
      {"Plan.md", "# Plan", "Plan", {""}},
      {"Plan.md", "## Plan\n", "Plan", {"Plan"}},
      {"  Spaced .txt", "\xEF\xBB\xBF\xEF\xBB\xBFtext", "Spaced", {"text"}},
      {"empty.mark", "", "empty", {""}},
      {"bad\xff.md", "a", "", {"a"}},
  };
  for (const auto& c : cases) {
    model::Document doc = read(c.name, c.text);
    EXPECT_EQ(doc.title.text, c.title) << c.name;
    std::vector<std::string> texts;
    for (const auto& b : doc.blocks) texts.push_back(b.text.text);
    EXPECT_EQ(texts, c.texts) << c.name << " " << c.text;
  }
}

TEST_F(Reading, ImageSources) {
  model::Document doc = read("n.md", "![](https://x.org/a.png)\n\n![](img/a%20b.png)\n");
  std::vector<std::string> sources;
  for (const auto& b : doc.blocks)
    if (auto* img = b.kind.get_if<model::BlockKind::Image>()) sources.push_back(img->src);
  // The relative picture is missing: its block stays, with the address as the file wrote it.
  EXPECT_EQ(sources, (std::vector<std::string>{"https://x.org/a.png", "img/a%20b.png"}));

  // Relative addresses are joined to the base folder and, like file addresses, percent-decoded:
  // %20 becomes a space and %41 becomes A. Web and data addresses come through unchanged, escapes
  // included.
  const std::pair<const char*, const char*> cases[] = {
      {"img/a%20b.png", "/notes/img/a b.png"},
      {"file:///tmp/c%41.png", "/tmp/cA.png"},
      {"https://x.org/a%20b.png", "https://x.org/a%20b.png"},
      {"data:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
      {"/abs/p.png", "/abs/p.png"},
  };
  std::vector<model::Block> blocks;
  for (const auto& [from, to] : cases) {
    model::BlockKind::Image img;
    img.src = from;
    blocks.push_back(model::Block(model::BlockKind(img)));
  }
  transfer::resolve_images(blocks, "/notes");
  for (size_t i = 0; i < blocks.size(); ++i)
    EXPECT_EQ(blocks[i].kind.get_if<model::BlockKind::Image>()->src, cases[i].second) << cases[i].first;
}

TEST_F(Reading, UnreadableFilesFail) {
  ASSERT_EQ(::mkfifo((dir / "x.md").c_str(), 0600), 0);
  EXPECT_FALSE(transfer::markdown_document(dir / "x.md"));  // returns at once
  EXPECT_FALSE(transfer::markdown_document(dir / "missing.md"));
  fs::create_directories(dir / "folder.md");
  EXPECT_FALSE(transfer::markdown_document(dir / "folder.md"));
}
