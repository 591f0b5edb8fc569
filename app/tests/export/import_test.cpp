#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>

#include "export/transfer.h"
#include "harness.h"
#include "store/files.h"
#include "store/messages.h"
#include "support/files.h"

namespace import_test {

namespace fs = std::filesystem;
using test_files::TempDir;
using test_files::write;

constexpr const char* kNative = "<title>Native</title>\n<p>from xml</p>\n";

// A PNG header declaring a w × h picture: what storing a picture reads of it.
std::string png(uint32_t w, uint32_t h) {
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xFF));
  s += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
  return s;
}

// A fresh library (also the default root, where pictures are stored) and a folder of sources.
class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::Store::open_at(dir / "lib");
    ASSERT_TRUE(opened) << opened.message();
    lib = std::make_unique<store::Store>(std::move(opened).value());
  }
  fs::path src(const std::string& name, const std::string& text) {
    write(dir / "src" / name, text);
    return dir / "src" / name;
  }
  // A copy: two lookups in one expression must not free each other's entry.
  std::optional<store::Entry> entry(const std::string& id) {
    for (auto& e : lib->list())
      if (e.id == id) return std::move(e);
    return std::nullopt;
  }
  std::string title(const std::string& id) {
    auto e = entry(id);
    return e ? e->title : "(none)";
  }
  size_t documents() {
    size_t n = 0;
    for (const auto& e : lib->list()) n += e.meta.folder ? 0 : 1;
    return n;
  }

  TempDir dir;
  std::unique_ptr<store::Store> lib;
  harness::ScopedHome home_{dir / "lib"};
};

}  // namespace import_test

using namespace import_test;

TEST_F(Import, FilesOfEachKindAsOneChange) {
  const size_t before = documents();
  auto out = transfer::import_files(*lib, {src("a.md", "# a\n\ntext"), src("b.txt", "plain"), src("c.XML", kNative)},
                                    std::nullopt);
  EXPECT_FALSE(out.failed);
  ASSERT_TRUE(out.last);
  EXPECT_EQ(title(*out.last), "Native");
  EXPECT_EQ(documents(), before + 3);
  EXPECT_EQ(out.changes.size(), 3u);
  for (const auto& d : out.changes) EXPECT_FALSE(d.before);
  EXPECT_TRUE(lib->is_markdown(out.changes.front().id) || lib->is_markdown(out.changes.back().id) ||
              lib->is_markdown(out.changes[1].id));
}

TEST_F(Import, FailuresLeaveTheRestImported) {
  ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.md");
  // One byte over the bound, for each way a file is read.
  std::vector<fs::path> huge;
  for (const char* name : {"huge.md", "huge.txt", "huge.xml"}) {
    huge.push_back(dir / name);
    write(huge.back(), "");
    fs::resize_file(huge.back(), transfer::MARKDOWN_LIMIT + 1);
  }
  struct Case {
    fs::path bad;
  } cases[] = {{src("bad.xml", "<p>open")}, {src("x.pdf", "%PDF")}, {src("noext", "# hi")}, {dir / "pipe.md"},
               {dir / "folder.md"},          {huge[0]},                {huge[1]},             {huge[2]},
               {dir / "missing.md"},         {src("u.xml", "\xff")}};
  for (const auto& c : cases) {
    const size_t before = documents();
    auto out = transfer::import_files(*lib, {src("ok.md", "fine"), c.bad}, std::nullopt);
    EXPECT_TRUE(out.failed) << c.bad;
    ASSERT_TRUE(out.last) << c.bad;
    EXPECT_EQ(title(*out.last), "ok") << c.bad;
    EXPECT_EQ(documents(), before + 1) << c.bad;
  }
  auto none = transfer::import_files(*lib, {dir / "missing.md"}, std::nullopt);
  EXPECT_TRUE(none.failed);
  EXPECT_FALSE(none.last);
  EXPECT_TRUE(none.changes.empty());
}

TEST_F(Import, IntoAParentFolder) {
  auto folder = lib->create_folder("Inbox", std::nullopt);
  ASSERT_TRUE(folder);
  auto out = transfer::import_files(*lib, {src("a.md", "x"), src("b.xml", kNative)}, *folder);
  EXPECT_FALSE(out.failed);
  for (const auto& d : out.changes) {
    ASSERT_TRUE(entry(d.id));
    EXPECT_EQ(entry(d.id)->meta.parent, *folder) << d.id;
  }
  auto gone = transfer::import_files(*lib, {src("c.md", "x")}, std::string("no-such-folder"));
  EXPECT_TRUE(gone.failed);
}

TEST_F(Import, MarkdownKeepsFrontMatterAndDropsBoms) {
  auto id = transfer::import_markdown(*lib, src("Note.md", "\xEF\xBB\xBF\xEF\xBB\xBF---\ntags: a\n---\n\nbody\n"),
                                      std::nullopt);
  ASSERT_TRUE(id) << id.message();
  EXPECT_TRUE(lib->is_markdown(*id));
  EXPECT_EQ(lib->front_matter_of(*id), "---\ntags: a\n---\n\n");
  auto doc = lib->load(*id);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->title.text, "Note");
  ASSERT_EQ(doc->blocks.size(), 1u);
  EXPECT_EQ(doc->blocks[0].text.text, "body");
}

TEST_F(Import, FolderTreeSubFoldersFirst) {
  write(dir / "Trip/day.md", "outer");
  write(dir / "Trip/Photos/inner.md", "inner");
  write(dir / "Trip/Photos/broken.xml", "<p>open");
  auto tree = transfer::scan_folder(dir / "Trip");
  ASSERT_TRUE(tree);
  auto out = transfer::import_scanned(*lib, *tree, std::nullopt);
  ASSERT_TRUE(out.top);
  EXPECT_EQ(out.failures, 1u);
  EXPECT_EQ(title(*out.top), "Trip");
  std::optional<std::string> sub, inner, outer;
  for (const auto& e : lib->list()) {
    if (e.title == "Photos") sub = e.id;
    if (e.title == "inner") inner = e.id;
    if (e.title == "day") outer = e.id;
  }
  ASSERT_TRUE(sub && inner && outer);
  EXPECT_EQ(entry(*sub)->meta.parent, out.top);
  EXPECT_EQ(entry(*inner)->meta.parent, sub);
  EXPECT_EQ(entry(*outer)->meta.parent, out.top);
  EXPECT_LT(entry(*inner)->meta.order, entry(*outer)->meta.order);
  EXPECT_EQ(out.changes.size(), 4u);  // two folders, two documents

  uint64_t failures = 0;
  EXPECT_FALSE(transfer::import_tree(*lib, *tree, std::string("no-such-folder"), failures));
  EXPECT_EQ(failures, 3u);
}

namespace import_test {

// The import's stop flag, set before the n-th change the store makes on disk.
std::atomic<bool>* g_stop = nullptr;
int g_changes_left = 0;
void stop_before_change() {
  if (g_changes_left-- == 0) g_stop->store(true);
}

}  // namespace import_test

// An import stopped part-way (the program asked to end by a signal) makes nothing more, says
// it stopped, and leaves its record: the library takes back everything it had made, whole,
// when it next opens, and says so. Stopped before it began, it leaves nothing either.
TEST_F(Import, AStoppedImportIsTakenBackWhole) {
  for (int i = 0; i < 8; ++i) write(dir / "Trip" / ("day " + std::to_string(i) + ".md"), "x");
  write(dir / "Trip" / "Photos" / "one.md", "y");
  auto tree = transfer::scan_folder(dir / "Trip");
  ASSERT_TRUE(tree);
  const size_t before = documents();
  for (int changes : {0, 9, 14}) {
    SCOPED_TRACE(changes);
    std::atomic<bool> stop{false};
    std::atomic<size_t> done{0};
    import_test::g_stop = &stop;
    import_test::g_changes_left = changes;
    store::detail::set_step_hook(import_test::stop_before_change);
    transfer::FolderOutcome out;
    {
      // The program ends: the writer copy, and its hold on the record, go with it.
      auto writer = lib->tree_writer();
      out = transfer::import_scanned(writer, *tree, std::nullopt, {&done, &stop});
      store::detail::set_step_hook(nullptr);
    }
    EXPECT_TRUE(out.stopped);
    EXPECT_TRUE(out.changes.empty());
    EXPECT_EQ(done.load() > 0, changes > 0) << "files made before the stop";
    EXPECT_LT(done.load(), 9u);
    auto reopened = store::Store::open_at(dir / "lib");
    ASSERT_TRUE(reopened) << reopened.message();
    size_t trips = 0, docs = 0;
    for (const store::Entry& e : reopened->list()) {
      trips += e.title == "Trip" || e.title == "Photos";
      docs += e.meta.folder ? 0 : 1;
    }
    EXPECT_EQ(trips, 0u);
    EXPECT_EQ(docs, before);
    EXPECT_EQ(reopened->warnings, std::vector<std::string>{std::string(store::msg::kImportTakenBack.chinese)});
    EXPECT_EQ(fs::file_size(dir / "lib" / ".intent"), 0u);
  }
  // Once more without a stop: the import stands whole.
  auto writer = lib->tree_writer();
  auto out = transfer::import_scanned(writer, *tree, std::nullopt);
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(out.failures, 0u);
  EXPECT_EQ(out.changes.size(), 11u);
}

// Pictures written inside text are stored like whole-line ones and keep their caption; a
// picture whose file is missing stays with the address it had, and is counted; the file
// refers to stored pictures relative to the library.
TEST_F(Import, PicturesStoredOrKeptWithTheirAddress) {
  write(dir / "src" / "img" / "chart.png", png(4, 3));
  const fs::path md = src("Report.md",
                          "Intro ![chart](img/chart.png) text\n\n"
                          "![gone](img/missing.png)\n\n"
                          "- item ![](missing%202.png)\n\n"
                          "| a | ![c](img/chart.png) |\n| --- | --- |\n");
  auto out = transfer::import_files(*lib, {md, src("plain.txt", "![x](nowhere.png)")}, std::nullopt);
  EXPECT_FALSE(out.failed);
  EXPECT_EQ(out.unstored, 3u);
  ASSERT_EQ(out.changes.size(), 2u);
  const std::string id = lib->is_markdown(out.changes[0].id) ? out.changes[0].id : out.changes[1].id;
  auto doc = lib->load(id);
  ASSERT_TRUE(doc) << doc.message();
  ASSERT_EQ(doc->blocks.size(), 6u);
  EXPECT_EQ(doc->blocks[0].text.text, "Intro");
  const auto* stored = doc->blocks[1].kind.get_if<model::BlockKind::Image>();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->caption, "chart");
  const fs::path file(stored->src);
  EXPECT_EQ(file.parent_path(), dir / "lib" / "assets");
  EXPECT_TRUE(file.filename().string().ends_with("-chart.png")) << file;
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(doc->blocks[2].text.text, "text");
  // A missing picture keeps the address the file wrote.
  const auto* gone = doc->blocks[3].kind.get_if<model::BlockKind::Image>();
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->src, "img/missing.png");
  EXPECT_EQ(gone->caption, "gone");
  ASSERT_EQ(doc->blocks[4].children.size(), 1u);
  EXPECT_EQ(doc->blocks[4].children[0].kind.get_if<model::BlockKind::Image>()->src, "missing 2.png");
  EXPECT_TRUE(doc->blocks[5].kind.is<model::Table>());

  const std::string text = test_files::read(lib->path(id));
  const std::string name = file.filename().string();
  EXPECT_EQ(text, "Intro\n\n![chart](assets/" + name +
                      ")\n\ntext\n\n![gone](img/missing.png)\n\n- item\n  ![](missing%202.png)"
                      "\n\n| a | ![c](img/chart.png) |\n| --- | --- |\n");
  // The file imported as a document of the library keeps its missing picture's address too.
  const std::string other = lib->is_markdown(out.changes[0].id) ? out.changes[1].id : out.changes[0].id;
  auto plain = lib->load(other);
  ASSERT_TRUE(plain) << plain.message();
  ASSERT_FALSE(plain->blocks.empty());
  const auto* nowhere = plain->blocks[0].kind.get_if<model::BlockKind::Image>();
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(nowhere->src, "nowhere.png");
}
