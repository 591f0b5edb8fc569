/*
 * Covers whole Markdown files, from reading to the links written back out. The first tests split
 * off front matter, decode percent escapes and parse files with their pictures resolved against a
 * folder. The `LinkRules` tests build a small library on disk and ask a `Writer` how each source
 * should be linked. It answers with a link and records in `copies` which files have to be copied
 * and where to. The export test checks the same choices through a complete document.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "markdown/dump.h"
#include "markdown/writer.h"

namespace fs = std::filesystem;
using mdtest::dump;

namespace {

// The opening `---` must be the whole first line. The closing one may have spaces after it but not
// before it, and may end the text. Empty lines after it belong to the front matter, while a line
// holding spaces does not. With no closing line there is no front matter.
TEST(FrontMatter, Splits) {
  struct {
    const char* text;
    const char* fm;
  } cases[] = {
      {"---\na: 1\n---\nbody", "---\na: 1\n---\n"},
      {"---\r\na: 1\r\n---  \r\n\r\n\nbody", "---\r\na: 1\r\n---  \r\n\r\n\n"},
      {"---\na\n---\n  \nbody", "---\na\n---\n"},
      {"---\na\n---", "---\na\n---"},
      {"--- \na\n---\nbody", ""},
      {"---\na\n ---\nbody", ""},
      {"---\nno close", ""},
      {"x\n---\na\n---\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto [fm, rest] = markdown::front_matter(c.text);
    EXPECT_EQ(fm, c.fm) << c.text;
    // The two parts joined must give back the input byte for byte, whether or not a split was
    // found.
    EXPECT_EQ(std::string(fm) + std::string(rest), c.text);
  }
}

// Broken escapes such as `%zz` or a cut-off `%4` stay as written. `%FF` is a well-formed escape,
// but its byte is not valid UTF-8, so the text comes back undecoded.
TEST(PercentDecode, Cases) {
  EXPECT_EQ(markdown::percent_decode("a%20b%2Fc%2f"), "a b/c/");
  EXPECT_EQ(markdown::percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(markdown::percent_decode("50%"), "50%");
  EXPECT_EQ(markdown::percent_decode("%E4%B8%AD"), "\xE4\xB8\xAD");
  EXPECT_EQ(markdown::percent_decode("bad%FF"), "bad%FF");
}

// Repeated byte order marks are all dropped before front matter is looked for. Unclosed front
// matter is read as ordinary Markdown, so its `---` becomes a divider, and a file with nothing
// after its front matter still gets one empty paragraph.
TEST(ParseFile, BomFrontMatterAndTitle) {
  auto doc = markdown::parse_file("\xEF\xBB\xBF\xEF\xBB\xBF---\nk: v\n---\n# Hi\n\ntext", "  Title ");
  EXPECT_EQ(dump(doc.blocks), "H1(Hi) P(text)");
  EXPECT_EQ(doc.title.text, "  Title ");
  EXPECT_FALSE(doc.icon || doc.cover);
  auto open = markdown::parse_file("---\nk: v\n", "t");
  EXPECT_EQ(dump(open.blocks), "D P(k: v)");
  auto empty = markdown::parse_file("---\nk: v\n---\n\n", "t");
  EXPECT_EQ(dump(empty.blocks), "P()");
}

TEST(ParseFile, ResolvesImages) {
  auto doc = markdown::parse_file(
      "![](a%20b.png)\n\n![](file:///tmp/x%20y.png)\n\n![](data:image/png;base64,AA)\n\n![](https://x.io/i.png)\n\n"
      "![](/abs/p.png)\n\n- item\n    ![](c.png)",
      "t", fs::path("/docs"));
  EXPECT_EQ(dump(doc.blocks),
            "Img(/docs/a b.png) Img(/tmp/x y.png) Img(data:image/png;base64,AA) Img(https://x.io/i.png) "
            "Img(/abs/p.png) B(item){Img(/docs/c.png)}");
}

// A temporary library: root with assets, and an outside folder for a file.
class LinkRules : public ::testing::Test {
 protected:
  fs::path dir, root, outside;
  // The random suffix keeps runs apart in the shared temporary folder. `secret` lies next to
  // `root`, so a path that climbs out of the library reaches a folder that exists.
  void SetUp() override {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("velto-md-test-" + std::to_string(rd()));
    root = dir / "lib";
    outside = dir / "out";
    fs::create_directories(root / "assets");
    fs::create_directories(outside / "pics");
    fs::create_directories(dir / "secret");
  }
  // Removes the symlink one test makes, not what it points to, as `remove_all` does not follow
  // links.
  void TearDown() override { fs::remove_all(dir); }
  // The folder must exist already, since `ofstream` creates none and would fail silently. The
  // temporary stream closes at the end of the statement, so the file is on disk for the next line.
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

  // The slash in the title is deliberate: it has to turn into `_`, which gives the folder
  // `My_Doc.assets`.
  markdown::Setup keep_setup() {
    markdown::Setup s;
    s.root = root;
    s.base = outside;
    s.title = "My/Doc";
    s.keep = true;
    return s;
  }
};

// A file already under `base` needs no copy. The returned path keeps its space, so `keep` does not
// percent-encode.
TEST_F(LinkRules, KeepInsideBaseIsRelative) {
  touch(outside / "pics" / "a b.png");
  auto s = keep_setup();
  markdown::Writer w(s);
  EXPECT_EQ(w.keep((outside / "pics" / "a b.png").string(), true), "pics/a b.png");
  EXPECT_EQ(w.keep("https://x.io/a.png", true), "https://x.io/a.png");
  EXPECT_EQ(w.keep("data:x", true), "data:x");
  EXPECT_TRUE(w.copies.empty());
}

// An eight-digit hex prefix is cut from the copy's name. A name that is a whole UUID starts the
// same way but is replaced by the title and a number. Asking again for the first source returns
// the same destination, so four calls record three copies.
TEST_F(LinkRules, KeepCopiesLibraryAssets) {
  touch(root / "assets" / "0a1b2c3d-photo.png");
  touch(root / "assets" / "12345678-1234-1234-1234-123456789abc.png");
  touch(root / "assets" / "report.pdf");
  auto s = keep_setup();
  markdown::Writer w(s);
  EXPECT_EQ(w.keep("assets/0a1b2c3d-photo.png", true), "My_Doc.assets/photo.png");
  EXPECT_EQ(w.keep("assets/12345678-1234-1234-1234-123456789abc.png", true), "My_Doc.assets/My_Doc-1.png");
  EXPECT_EQ(w.keep("file://" + (root / "assets" / "report.pdf").string(), false), "My_Doc.assets/report.pdf");
  EXPECT_EQ(w.keep("assets/0a1b2c3d-photo.png", true), "My_Doc.assets/photo.png");
  ASSERT_EQ(w.copies.size(), 3u);
  EXPECT_EQ(w.copies[0].first, fs::canonical(root / "assets" / "0a1b2c3d-photo.png").string());
}

// Odd file names never make a destination that leaves the assets folder.
TEST_F(LinkRules, KeepDestinationsStayPlainNames) {
  touch(root / "assets" / "12345678-..");
  touch(root / "assets" / "..png");
  auto s = keep_setup();
  s.title = "..";
  markdown::Writer w(s);
  for (const char* src : {"assets/12345678-..", "assets/..png"}) {
    std::string dest = w.keep(src, false);
    // `rfind` with position 0 tests for a prefix. The title `..` plus `.assets` gives the folder
    // name `...assets`, which is an ordinary name with three dots.
    EXPECT_EQ(dest.rfind("...assets/", 0), 0u) << dest;
    fs::path rel(dest);
    for (const auto& part : rel) EXPECT_TRUE(part != ".." && part != ".") << dest;
  }
}

// The destination is checked against the disk, so a `report.pdf` already in the assets folder
// pushes the new copy to `report-2.pdf`.
TEST_F(LinkRules, KeepNamesAvoidExistingFiles) {
  touch(root / "assets" / "report.pdf");
  fs::create_directories(outside / "My_Doc.assets");
  touch(outside / "My_Doc.assets" / "report.pdf");
  auto s = keep_setup();
  markdown::Writer w(s);
  EXPECT_EQ(w.keep("assets/report.pdf", false), "My_Doc.assets/report-2.pdf");
}

// The map is keyed by canonical path, and a match returns the earlier link without a copy. `known`
// is stored as a pointer, so the map must outlive its use by the writer.
TEST_F(LinkRules, KeepUsesKnownLinks) {
  touch(root / "assets" / "k.png");
  markdown::Known known{{fs::canonical(root / "assets" / "k.png").string(), "old/k.png"}};
  auto s = keep_setup();
  s.known = &known;
  markdown::Writer w(s);
  EXPECT_EQ(w.keep("assets/k.png", true), "old/k.png");
  EXPECT_TRUE(w.copies.empty());
}

// Sources that only look like library assets are never copied.
TEST_F(LinkRules, KeepRefusesEscapes) {
  // The file exists, so the first two sources are turned down for where they lead, not for being
  // missing. The folder and the missing file test the other two reasons. Each source comes back
  // joined to `root` but not normalised.
  touch(dir / "secret" / "key.png");
  fs::create_directory_symlink(dir / "secret", root / "assets" / "link");
  fs::create_directories(root / "assets" / "folder.png");
  auto s = keep_setup();
  markdown::Writer w(s);
  EXPECT_EQ(w.keep("assets/../../secret/key.png", true), (root / "assets/../../secret/key.png").string());
  EXPECT_EQ(w.keep("assets/link/key.png", true), (root / "assets/link/key.png").string());
  EXPECT_EQ(w.keep("assets/folder.png", true), (root / "assets/folder.png").string());
  EXPECT_EQ(w.keep("assets/missing.png", true), (root / "assets/missing.png").string());
  EXPECT_TRUE(w.copies.empty());
}

// Without a base there is nothing to make a link relative to, so the source is returned untouched.
TEST_F(LinkRules, KeepWithoutBaseLeavesSource) {
  auto s = keep_setup();
  s.base.reset();
  markdown::Writer w(s);
  EXPECT_EQ(w.keep("assets/x.png", true), "assets/x.png");
}

// One source used twice shares a copy, while another file of the same name gets `-2`. The two
// sources outside the library keep their caption but lose their target, and they make up
// `skipped`. Links are percent-encoded, but the destinations in `copies` are plain paths.
TEST_F(LinkRules, ExportCopiesAndSkips) {
  fs::create_directories(root / "assets" / "a");
  fs::create_directories(root / "assets" / "b");
  touch(root / "assets" / "a" / "p.png");
  touch(root / "assets" / "b" / "p.png");
  touch(dir / "secret" / "s.png");
  model::Document doc;
  doc.title = model::RichText::plain("  The *Title* ");
  auto img = [](std::string src) {
    model::BlockKind::Image i;
    i.src = std::move(src);
    i.caption = "c";
    return model::Block(model::BlockKind(i));
  };
  doc.blocks = {img("assets/a/p.png"), img("assets/a/p.png"), img("assets/b/p.png"),
                img((dir / "secret" / "s.png").string()), img("assets/../../secret/s.png"),
                img("https://x.io/w.png")};
  markdown::Setup s;
  s.root = root;
  s.assets = "doc assets";
  auto out = markdown::export_md(doc, s);
  EXPECT_EQ(out.text,
            "# The \\*Title\\*\n\n![c](doc%20assets/p.png)\n\n![c](doc%20assets/p.png)\n\n"
            "![c](doc%20assets/p-2.png)\n\n![c]()\n\n![c]()\n\n![c](https://x.io/w.png)\n");
  EXPECT_EQ(out.skipped, 2u);
  ASSERT_EQ(out.copies.size(), 2u);
  EXPECT_EQ(out.copies[1].second, "doc assets/p-2.png");

  // With no assets folder set, pictures are left out altogether, even the one on the web, and only
  // the title remains.
  s.assets.reset();
  EXPECT_EQ(markdown::export_md(doc, s).text, "# The \\*Title\\*\n");
}

// Parentheses are encoded too, because a bare `)` could end the link's target early. A block whose
// source is a token has no file to link to, so the result is `nullopt`.
TEST_F(LinkRules, FileLinks) {
  touch(root / "assets" / "f (1).pdf");
  model::FileBlock f{"path", "assets/f (1).pdf", "f.pdf", model::FileView::Card};
  markdown::Setup s;
  s.root = root;
  s.assets = "a";
  markdown::Writer w(s);
  EXPECT_EQ(w.file_link(f), std::optional<std::string>("a/f%20%281%29.pdf"));
  model::FileBlock token{"token", "abc", "t", model::FileView::Card};
  EXPECT_EQ(w.file_link(token), std::nullopt);
  auto ks = keep_setup();
  markdown::Writer w3(ks);
  EXPECT_EQ(w3.file_link(f), std::optional<std::string>("My_Doc.assets/f%20%281%29.pdf"));
}

}  // namespace
