#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "docxml/docxml.h"
#include "markdown/markdown.h"
#include "store/asset_paths.h"
#include "store/siphash.h"
#include "test_util.h"

namespace {

using namespace store_test;

const char* kConflictLocal = "文档已被其他程序修改，未覆盖磁盘内容。请另存副本或重新载入磁盘版本";
const char* kConflictFile = "文件已在别处被修改，未覆盖磁盘内容。请另存副本或重新打开文件";

model::Document doc_with(std::string_view title, std::initializer_list<std::string_view> paragraphs) {
  model::Document d;
  d.title = model::RichText::plain(title);
  for (auto p : paragraphs) d.blocks.push_back(model::Block::paragraph(p));
  return d;
}

std::string xml_of(const model::Document& d) { return docxml::serialize(d); }

// The text the store remembers of a document's file, "<none>" when it remembers none.
std::string remembered_text(const store::Store& s, const std::string& id) {
  const std::shared_ptr<const std::string> text = s.loaded.get(id);
  return text ? *text : "<none>";
}

struct timespec mtime_of(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mtim;
}

class DocumentsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    clock_.emplace(1000);
  }
  void TearDown() override {
    clock_.reset();
    StoreTest::TearDown();
  }
  // A library Markdown document whose file holds `text`.
  std::string add_markdown(store::Store& s, std::string_view text, std::string name = "Plan") {
    std::string id = "md1";
    store::Meta m = store::Meta::fresh(1);
    m.markdown = true;
    m.name = name;
    s.index[id] = m;
    EXPECT_TRUE(s.save_index().ok());
    spit(root_ / "docs" / (id + ".md"), text);
    return id;
  }
  // An outside Markdown file registered in the index.
  std::string add_outside(store::Store& s, const fs::path& file, std::string_view text) {
    spit(file, text);
    store::Meta m = store::Meta::fresh(1);
    m.markdown = true;
    m.path = file.string();
    s.index["out"] = m;
    EXPECT_TRUE(s.save_index().ok());
    // Opened on this computer: the record is the file the person chose.
    auto chosen = s.open_local(file);
    EXPECT_TRUE(chosen.ok() && *chosen == "out");
    return "out";
  }
  std::optional<store::ScopedClock> clock_;
};

// The list of files opened in place holds every library's files: one that reads but is none,
// or is larger than any list, is set aside and said before this library's file is written
// down; one that cannot be read now is never written over.
TEST_F(DocumentsTest, ADamagedListOfFilesOpenedInPlaceIsSetAsideNotEmptied) {
  const fs::path list = tmp_ / "state" / "opened-in-place.json";
  const fs::path file = tmp_ / "mine.md";
  spit(file, "# mine\n");
  const std::string others = "{\"/elsewhere/library\": [\"/elsewhere/notes.md\"]}";
  const std::string kSaid = "在原位置打开过的文件列表已损坏，已另存为 ";
  struct Case {
    const char* name;
    std::function<void()> make;
    bool io_error;
    bool set_aside;
    bool written;  // this library's file written down
  };
  const Case cases[] = {
      {"damaged", [&] { spit(list, "{\"/elsewhere/library\": [\"/else"); }, false, true, true},
      {"not a map", [&] { spit(list, "[\"/elsewhere/notes.md\"]"); }, false, true, true},
      {"larger than any list", [&] { spit(list, others + std::string((16 << 20) + 1, ' ')); }, false, true, true},
      {"a folder", [&] { fs::create_directories(list / "inside"); }, false, true, true},
      {"an I/O error", [&] { spit(list, others); }, true, false, false},
      {"good", [&] { spit(list, others); }, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tmp_ / "state");
    fs::remove_all(root_);
    c.make();
    const bool folder = fs::is_directory(list);
    const std::string before = folder ? "" : slurp(list);
    auto s = open();
    store::detail::ReadFault was = store::detail::set_read_fault(
        c.io_error ? +[](const fs::path& p) { return p.filename() == "opened-in-place.json" ? EIO : 0; } : nullptr);
    auto id = s.open_local(file);
    store::detail::set_read_fault(was);
    ASSERT_TRUE(id) << id.message();
    std::vector<std::string> aside;
    for (const std::string& n : names_in(list.parent_path()))
      if (n.starts_with("opened-in-place.json.corrupt-")) aside.push_back(n);
    ASSERT_EQ(aside.size(), c.set_aside ? 1u : 0u);
    if (c.set_aside) {
      if (!folder) EXPECT_EQ(slurp(list.parent_path() / aside[0]), before) << "kept as it was";
      ASSERT_EQ(s.warnings.size(), 1u);
      EXPECT_TRUE(s.warnings[0].starts_with(kSaid)) << s.warnings[0];
      EXPECT_NE(s.warnings[0].find(aside[0]), std::string::npos);
    } else {
      EXPECT_TRUE(s.warnings.empty());
    }
    if (!c.written) {
      EXPECT_EQ(slurp(list), before) << "never written over";
      continue;
    }
    // This library's file is in the list on disk, and a good list keeps every other library's.
    EXPECT_TRUE(store::ChosenFiles::load(root_).contains(fs::canonical(file).string()));
    if (!c.set_aside) EXPECT_TRUE(store::ChosenFiles::load("/elsewhere/library").contains("/elsewhere/notes.md"));
  }
}

TEST_F(DocumentsTest, PathAndTitleOfUnknownIds) {
  auto s = open();
  EXPECT_EQ(s.path("abc"), root_ / "docs" / "abc.xml");
  EXPECT_EQ(s.markdown_title("abc"), "");
  EXPECT_EQ(s.path("../x"), fs::path());
}

TEST_F(DocumentsTest, NativeSaveCreatesRecordAndProtects) {
  auto s = open();
  auto one = doc_with("T", {"one"});
  auto meta = s.save("d", one);
  ASSERT_TRUE(meta.ok()) << meta.message();
  EXPECT_EQ(meta->created, 1000u);
  EXPECT_EQ(meta->modified, 1000u);
  EXPECT_TRUE(meta->catalogue_closed);
  EXPECT_EQ(slurp(root_ / "docs" / "d.xml"), xml_of(one));
  EXPECT_EQ(remembered_text(s, "d"), xml_of(one));
  EXPECT_EQ(store::parse_index(slurp(root_ / "index.json"))->at("d"), *meta);

  auto loaded = s.load_for_edit("d", false);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(loaded->title.text, "T");
  store::ScopedClock later(2000);
  auto two = doc_with("T", {"two"});
  auto again = s.save("d", two);
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(again->created, 1000u);
  EXPECT_EQ(again->modified, 2000u);
  EXPECT_EQ(remembered_text(s, "d"), xml_of(two));
}

TEST_F(DocumentsTest, SecondWriterOfAConflictingChangeIsRefused) {
  auto a = open();
  auto b = open();
  ASSERT_TRUE(a.save("d", doc_with("T", {"base"})).ok());
  ASSERT_TRUE(a.load_for_edit("d", false).ok());
  ASSERT_TRUE(b.load_for_edit("d", false).ok());
  auto theirs = doc_with("T", {"from b"});
  ASSERT_TRUE(b.save("d", theirs).ok());

  auto refused = a.save("d", doc_with("T", {"from a"}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), kConflictLocal);
  EXPECT_EQ(slurp(root_ / "docs" / "d.xml"), xml_of(theirs));
  // Refused again until reloaded; the same bytes as on disk go through.
  EXPECT_FALSE(a.save("d", doc_with("T", {"from a"})).ok());
  EXPECT_TRUE(a.save("d", theirs).ok());
  ASSERT_TRUE(a.load_for_edit("d", false).ok());
  EXPECT_TRUE(a.save("d", doc_with("T", {"from a"})).ok());
}

TEST_F(DocumentsTest, KeepRememberedLeavesTheEarlierText) {
  auto s = open();
  auto first = doc_with("T", {"1"});
  ASSERT_TRUE(s.save("d", first).ok());
  spit(root_ / "docs" / "d.xml", xml_of(doc_with("T", {"elsewhere"})));
  ASSERT_TRUE(s.load_for_edit("d", true).ok());
  EXPECT_EQ(remembered_text(s, "d"), xml_of(first));
  s.forget_loaded("d");
  EXPECT_EQ(s.loaded.count("d"), 0u);
  EXPECT_TRUE(s.save("d", doc_with("T", {"mine"})).ok());  // unprotected again
}

TEST_F(DocumentsTest, ProtectedDocumentWhoseFileVanishedIsNotRewritten) {
  auto s = open();
  ASSERT_TRUE(s.save("d", doc_with("T", {"1"})).ok());
  fs::remove(root_ / "docs" / "d.xml");
  auto r = s.save("d", doc_with("T", {"2"}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), "无法读取文档");
  EXPECT_FALSE(fs::exists(root_ / "docs" / "d.xml"));
}

TEST_F(DocumentsTest, LoadErrors) {
  auto s = open();
  EXPECT_FALSE(s.load("missing").ok());
  spit(root_ / "docs" / "bad.xml", "<title>x</p>");
  EXPECT_FALSE(s.load_for_edit("bad", false).ok());
  EXPECT_EQ(s.loaded.count("bad"), 0u);
  spit(root_ / "docs" / "utf.xml", "<title>\xff</title>");
  EXPECT_FALSE(s.load("utf").ok());
}

// The start of a large document, read from the first part of its file: whole blocks only.
TEST_F(DocumentsTest, LoadStartReadsWholeBlocksOfTheFilesFirstPart) {
  auto s = open();
  const std::string text = xml_of(doc_with("Long", {"one", "two", "three", "four"}));
  spit(root_ / "docs" / "long.xml", text);
  const std::size_t after_two = text.find("<p>three");
  ASSERT_NE(after_two, std::string::npos);
  struct Case {
    const char* what;
    std::size_t bytes, blocks;
    std::vector<std::string> texts;  // none: no start
  };
  const Case cases[] = {
      {"a part longer than the file", 1 << 20, 10, {"one", "two", "three", "four"}},
      {"as many blocks as asked", 1 << 20, 2, {"one", "two"}},
      {"a part that ends inside a block", after_two + 5, 10, {"one", "two"}},
      {"a part that ends at a block", after_two + 1, 10, {"one", "two"}},
      {"a part inside the first block", text.find("<p>one") + 4, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto start = s.load_start("long", c.bytes, c.blocks);
    std::vector<std::string> texts;
    if (start) {
      EXPECT_EQ(start->title.text, "Long");
      for (const model::Block& b : start->blocks) texts.push_back(b.text.text);
    }
    EXPECT_EQ(texts, c.texts);
  }
  // Markdown, whose later lines change how earlier ones read, has no start of its own.
  const std::string md = add_markdown(s, "# Plan\n\n[a]\n\n[a]: https://x.org\n");
  EXPECT_FALSE(s.load_start(md, 1 << 20, 10));
  EXPECT_FALSE(s.load_start("missing", 1 << 20, 10));
}

// The whole read apart from the store, as load_for_edit reads it; the store then remembers its text.
TEST_F(DocumentsTest, DocumentReadRunsApartFromTheStore) {
  auto s = open();
  const std::string text = xml_of(doc_with("Long", {"one", "two"}));
  spit(root_ / "docs" / "long.xml", text);
  spit(root_ / "docs" / "bad.xml", "<title>x</title>\n<p>never closed\n");
  const store::DocumentRead read = s.document_read("long");
  const store::DocumentRead bad = s.document_read("bad");
  const store::DocumentRead missing = s.document_read("../x");
  auto got = read.run();
  ASSERT_TRUE(got) << got.message();
  EXPECT_EQ(got.value().text, text);
  EXPECT_EQ(got.value().doc.blocks.size(), 2u);
  EXPECT_FALSE(bad.run());
  EXPECT_FALSE(missing.run());
  EXPECT_EQ(s.loaded.count("long"), 0u);
  s.remember_loaded("long", got.value().text);
  EXPECT_EQ(remembered_text(s, "long"), text);
}

// A save whose text would not read back fails and leaves the file as it was.
TEST_F(DocumentsTest, SaveRefusesATextThatWouldNotReadBack) {
  model::Block deep = model::Block::paragraph("bottom");
  for (int i = 0; i < 600; ++i) deep = model::Block::with_children(model::Block(model::BlockKind::Quote{}), {deep});
  model::Document too_deep = doc_with("T", {});
  too_deep.blocks.push_back(std::move(deep));
  model::Document bad_text = doc_with("T", {"caf\xe9"});
  for (const model::Document* d : {&too_deep, &bad_text}) {
    // Also a save from kept blocks, where only the changed block is read back.
    for (bool kept : {false, true}) {
      SCOPED_TRACE(std::string(d == &too_deep ? "too deep" : "bad text") + (kept ? ", kept blocks" : ""));
      auto s = open();
      auto good = doc_with("T", {"kept"});
      ASSERT_TRUE(s.save("d", good).ok());
      auto one = std::make_shared<int>(0);
      docxml::KeptBlocks blocks{{one.get()}, one, [&](std::size_t) { return good.blocks[0]; }, {}};
      if (kept) {
        ASSERT_TRUE(s.save("d", good, blocks).ok());
      }
      const std::string index_before = slurp(root_ / "index.json");
      auto bad_token = std::make_shared<int>(1);
      blocks = {{one.get(), bad_token.get()}, bad_token, [&](std::size_t i) {
                  return i == 0 ? good.blocks[0] : d->blocks.back();
                }, {}};
      auto r = kept ? s.save("d", good, blocks) : s.save("d", *d);
      ASSERT_FALSE(r.ok());
      EXPECT_TRUE(r.message().starts_with("文档写出后将无法再次打开，未覆盖磁盘内容：")) << r.message();
      EXPECT_EQ(slurp(root_ / "docs" / "d.xml"), xml_of(good));
      EXPECT_EQ(slurp(root_ / "index.json"), index_before);
      EXPECT_TRUE(s.load("d").ok());
      fs::remove(root_ / "docs" / "d.xml");
      s.index.erase("d");
    }
  }
}

// A first save from blocks reads back a long document a stretch at a time: a block that would
// not read again is found in any of them.
TEST_F(DocumentsTest, AFirstSaveFromBlocksReadsBackEveryStretch) {
  for (bool bad_last : {false, true}) {
    SCOPED_TRACE(bad_last ? "the last block" : "the first block");
    auto s = open();
    const model::Document good = doc_with("T", {"kept"});
    const std::string id = s.create_from(good).value();
    model::Document doc = doc_with("T", {});
    for (int i = 0; i < 4000; ++i) doc.blocks.push_back(model::Block::paragraph("A paragraph of some length, " + std::to_string(i)));
    doc.blocks.insert(bad_last ? doc.blocks.end() : doc.blocks.begin(), model::Block::paragraph("caf\xe9"));
    std::vector<std::shared_ptr<int>> tokens;
    for (std::size_t i = 0; i < doc.blocks.size(); ++i) tokens.push_back(std::make_shared<int>(0));
    docxml::KeptBlocks blocks;
    for (const auto& t : tokens) blocks.tokens.push_back(t.get());
    blocks.block = [&](std::size_t i) { return doc.blocks[i]; };
    std::size_t pauses = 0;
    blocks.pause = [&] { ++pauses; };
    auto r = s.save(id, good, blocks);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.message().starts_with("文档写出后将无法再次打开，未覆盖磁盘内容：")) << r.message();
    EXPECT_EQ(slurp(s.path(id)), xml_of(good));
    EXPECT_EQ(pauses, doc.blocks.size());
    // Nothing of the refused write is kept: the next save writes every block again.
    doc.blocks.erase(bad_last ? doc.blocks.end() - 1 : doc.blocks.begin());
    tokens.erase(bad_last ? tokens.end() - 1 : tokens.begin());
    blocks.tokens.clear();
    for (const auto& t : tokens) blocks.tokens.push_back(t.get());
    pauses = 0;
    ASSERT_TRUE(s.save(id, good, blocks).ok());
    EXPECT_EQ(pauses, doc.blocks.size());
    model::Document written = doc;
    written.title = good.title;
    EXPECT_EQ(slurp(s.path(id)), xml_of(written));
  }
}

// A Markdown document saved from its blocks is written whole, as a save of the document is,
// pausing between blocks; a block kept from the last save keeps its lines.
TEST_F(DocumentsTest, AMarkdownSaveFromBlocksWritesTheWholeDocument) {
  auto s = open();
  const std::string id = add_markdown(s, "* one\n* two\n\n__kept__ as written\n");
  auto loaded = s.load_for_edit(id, false);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  model::Document doc = *loaded;
  doc.blocks.push_back(model::Block::paragraph("added"));
  std::vector<std::shared_ptr<int>> tokens;
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) tokens.push_back(std::make_shared<int>(0));
  for (int round = 0; round < 2; ++round) {
    docxml::KeptBlocks blocks;
    for (const auto& t : tokens) blocks.tokens.push_back(t.get());
    blocks.owner = std::make_shared<std::vector<std::shared_ptr<int>>>(tokens);
    blocks.block = [&](std::size_t i) { return doc.blocks[i]; };
    std::size_t pauses = 0;
    blocks.pause = [&] { ++pauses; };
    model::Document head = doc;
    head.blocks.clear();
    ASSERT_TRUE(s.save(id, head, blocks).ok());
    EXPECT_GE(pauses, doc.blocks.size());
    EXPECT_EQ(slurp(s.path(id)), "* one\n* two\n\n__kept__ as written\n\nadded\n");
  }
}

// A save from blocks gives way to input between blocks and looks at the file only after the
// last pause, just before it replaces it: another program's write at any pause is refused as a
// conflict and stays in the file.
TEST_F(DocumentsTest, AWriteElsewhereDuringAnyPauseOfASaveIsAConflict) {
  enum class Kind { Native, Library, Outside };
  const struct Case {
    const char* name;
    Kind kind;
    const char* refused;
  } cases[] = {
      {"native", Kind::Native, kConflictLocal},
      {"library Markdown", Kind::Library, kConflictLocal},
      {"outside Markdown", Kind::Outside, kConflictFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = open();
    std::string id;
    if (c.kind == Kind::Native)
      id = s.create_from(doc_with("T", {"one", "two"})).value();
    else if (c.kind == Kind::Library)
      id = add_markdown(s, "* one\n* two\n\nkept as written\n");
    else
      id = add_outside(s, tmp_ / "notes.md", "* one\n* two\n\nkept as written\n");
    const fs::path file = s.path(id);
    const std::string before = slurp(file);
    std::size_t pauses = 0;
    for (std::size_t at = 1;; ++at) {
      SCOPED_TRACE(at);
      spit(file, before);
      auto loaded = s.load_for_edit(id, false);
      ASSERT_TRUE(loaded.ok()) << loaded.message();
      model::Document doc = *loaded;
      for (int i = 0; i < 3; ++i) doc.blocks.push_back(model::Block::paragraph("added " + std::to_string(i)));
      // Every block new to the save, so that it pauses before each.
      std::vector<std::shared_ptr<int>> tokens;
      for (std::size_t i = 0; i < doc.blocks.size(); ++i) tokens.push_back(std::make_shared<int>(0));
      docxml::KeptBlocks blocks;
      for (const auto& t : tokens) blocks.tokens.push_back(t.get());
      blocks.owner = std::make_shared<std::vector<std::shared_ptr<int>>>(tokens);
      blocks.block = [&](std::size_t i) { return doc.blocks[i]; };
      const std::string theirs = c.kind == Kind::Native ? xml_of(doc_with("T", {"one", "two", "theirs"}))
                                                        : before + "\nwritten elsewhere\n";
      pauses = 0;
      blocks.pause = [&] {
        if (++pauses == at) spit(file, theirs);
      };
      model::Document head = doc;
      head.blocks.clear();
      auto saved = s.save(id, head, blocks);
      if (pauses < at) {
        // No pause left to write in: the save goes through.
        ASSERT_TRUE(saved.ok()) << saved.message();
        EXPECT_NE(slurp(file), before);
        break;
      }
      ASSERT_FALSE(saved.ok());
      EXPECT_EQ(saved.message(), c.refused);
      EXPECT_EQ(slurp(file), theirs);
    }
    EXPECT_GE(pauses, 5u);
  }
}

// What the step hook of the test below writes, and when.
namespace outside_write {
fs::path file;
std::string theirs;
std::string mine;
bool renamed = false;  // put a new file in the place, rather than write the file in place
int at = 0;
int steps = 0;
bool wrote = false;
bool after_replace = false;  // the file held the save's text already when it was written

void at_step() {
  if (++steps != at) return;
  wrote = true;
  after_replace = slurp(file) == mine;
  if (renamed) {
    const fs::path tmp = file.parent_path() / "elsewhere.tmp";
    spit(tmp, theirs);
    fs::rename(tmp, file);
  } else {
    spit(file, theirs);
  }
}
}  // namespace outside_write

// The save's last look at the file comes after its new text is on the device, just before
// that replaces the file: another program writing the file at any step of the save before
// then (in place with as many bytes, in place with more, or a new file put in its place)
// makes the save a conflict, and the other program's text stays. Also when the file's times
// decide alone (its last change long enough before it was read).
TEST_F(DocumentsTest, AWriteElsewhereAtAnyStepBeforeTheReplaceIsAConflict) {
  enum class Way { SameLength, Longer, Renamed };
  const struct Case {
    const char* name;
    bool markdown;
    bool large;
    Way way;
    bool times_decide;
  } cases[] = {
      {"native, same length", false, false, Way::SameLength, false},
      {"native, longer", false, false, Way::Longer, false},
      {"native, new file", false, false, Way::Renamed, false},
      {"native, longer, by times", false, false, Way::Longer, true},
      {"native, new file, by times", false, false, Way::Renamed, true},
      {"large native, same length", false, true, Way::SameLength, false},
      {"large native, new file, by times", false, true, Way::Renamed, true},
      {"Markdown, same length", true, false, Way::SameLength, false},
      {"Markdown, longer", true, false, Way::Longer, false},
      {"Markdown, new file, by times", true, false, Way::Renamed, true},
      {"large Markdown, same length", true, true, Way::SameLength, false},
      {"large Markdown, longer, by times", true, true, Way::Longer, true},
  };
  std::string large_md;
  model::Document large_doc = doc_with("Long", {});
  for (int i = 0; i < 100000; ++i) {
    const std::string line = "Paragraph " + std::to_string(100000 + i) + " of a long document.";
    large_doc.blocks.push_back(model::Block::paragraph(line));
    large_md += line + " Kept as written.\n\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto old_span = store::detail::set_times_unsure_for(c.times_decide ? std::chrono::nanoseconds(0)
                                                                              : std::chrono::seconds(2));
    auto s = open();
    std::string id;
    if (c.markdown)
      id = add_markdown(s, c.large ? large_md : "one\n\ntwo\n");
    else
      id = s.create_from(c.large ? large_doc : doc_with("T", {"one", "two"})).value();
    const fs::path file = s.path(id);
    const std::string before = slurp(file);
    ASSERT_EQ(before.size() >= store::kRememberHashFrom, c.large);
    std::string theirs = before;
    if (c.way == Way::SameLength)
      theirs[theirs.find(c.large ? "Paragraph 150000" : "one")] = 'X';
    else
      theirs += c.markdown ? "\nwritten elsewhere\n" : "<!-- written elsewhere -->\n";
    int refused = 0;
    for (int at = 1;; ++at) {
      SCOPED_TRACE(at);
      spit(file, before);
      auto loaded = s.load_for_edit(id, false);
      ASSERT_TRUE(loaded.ok()) << loaded.message();
      model::Document doc = *loaded;
      doc.blocks.push_back(model::Block::paragraph("typed here"));
      outside_write::file = file;
      outside_write::theirs = theirs;
      outside_write::mine = c.markdown ? s.serialize_with_copies(id, doc, before).text : xml_of(doc);
      outside_write::renamed = c.way == Way::Renamed;
      outside_write::at = at;
      outside_write::steps = 0;
      outside_write::wrote = false;
      store::detail::set_step_hook(outside_write::at_step);
      auto saved = s.save(id, doc);
      store::detail::set_step_hook(nullptr);
      if (!outside_write::wrote) break;
      EXPECT_EQ(slurp(file), theirs);
      if (outside_write::after_replace) {
        // Written after the save was done: the next save's to find.
        EXPECT_TRUE(saved.ok()) << saved.message();
        break;
      }
      ASSERT_FALSE(saved.ok());
      EXPECT_EQ(saved.message(), kConflictLocal);
      ++refused;
    }
    // Writing the temporary file, and after it is on the device.
    EXPECT_GE(refused, 2);
    store::detail::set_times_unsure_for(old_span);
  }
}

// While a save gives way to input it holds no lock: a library write meanwhile (from the window's
// thread) goes through at once, and the save after it keeps what that write did.
TEST_F(DocumentsTest, ALibraryWriteDuringTheSavesPauseDoesNotWaitForIt) {
  for (bool markdown : {false, true}) {
    SCOPED_TRACE(markdown ? "Markdown" : "native");
    auto s = open();
    auto window = open();
    const std::string id =
        markdown ? add_markdown(s, "one\n") : s.create_from(doc_with("T", {"one"})).value();
    auto loaded = s.load_for_edit(id, false);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    model::Document doc = *loaded;
    doc.blocks.push_back(model::Block::paragraph("two"));
    std::vector<std::shared_ptr<int>> tokens;
    for (std::size_t i = 0; i < doc.blocks.size(); ++i) tokens.push_back(std::make_shared<int>(0));
    docxml::KeptBlocks blocks;
    for (const auto& t : tokens) blocks.tokens.push_back(t.get());
    blocks.owner = std::make_shared<std::vector<std::shared_ptr<int>>>(tokens);
    blocks.block = [&](std::size_t i) { return doc.blocks[i]; };
    std::optional<store::Result<std::string>> made;
    std::chrono::steady_clock::duration took{};
    blocks.pause = [&] {
      if (made) return;
      std::thread other([&] {
        const auto start = std::chrono::steady_clock::now();
        made = window.create_folder("Made meanwhile", std::nullopt);
        took = std::chrono::steady_clock::now() - start;
      });
      other.join();
    };
    model::Document head = doc;
    head.blocks.clear();
    auto saved = s.save(id, head, blocks);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->ok()) << made->message();
    EXPECT_LT(took, store::lock_wait());
    ASSERT_TRUE(saved.ok()) << saved.message();
    auto after = open();
    EXPECT_TRUE(after.index.at(made->value()).folder);
    EXPECT_EQ(after.load(id)->blocks.size(), doc.blocks.size());
    fs::remove_all(root_);
  }
}

// A rename writes the title into the document as this program has it: after another program
// changed the file, it is refused whatever title the file holds, and the change stays.
// A long native text read for editing is remembered by its length and hash, not kept, and
// guards the file as the text did: a change elsewhere, of the same length too, is refused by
// a save and a rename, the same bytes again let the save through, and a retitling as a library
// undo writes it is taken for the program's own.
TEST_F(DocumentsTest, ALongTextRememberedByItsHashGuardsAsTheTextDid) {
  model::Document long_doc = doc_with("Long", {});
  for (int i = 0; i < 100000; ++i)
    long_doc.blocks.push_back(model::Block::paragraph("Paragraph " + std::to_string(100000 + i) + " of a long document."));
  const std::string original = xml_of(long_doc);
  ASSERT_GE(original.size(), store::kRememberHashFrom);
  std::string elsewhere = original;
  elsewhere.replace(elsewhere.find("Paragraph 130000"), 16, "Paragraph 1300xx");
  const std::function<void(store::Store&, const std::string&)> remember[] = {
      [](store::Store& s, const std::string& id) { ASSERT_TRUE(s.load_for_edit(id, false).ok()); },
      [](store::Store& s, const std::string& id) {
        auto read = s.document_read(id).run();
        ASSERT_TRUE(read.ok());
        s.remember_loaded(id, read.value());
      },
      [&](store::Store& s, const std::string& id) { s.remember_loaded(id, original); },
  };
  for (std::size_t way = 0; way < std::size(remember); ++way) {
    SCOPED_TRACE(way);
    auto s = open();
    const std::string id = s.create_from(long_doc).value();
    ASSERT_EQ(slurp(s.path(id)), original);
    s.forget_loaded(id);
    remember[way](s, id);
    EXPECT_EQ(s.loaded.count(id), 1u);
    EXPECT_EQ(remembered_text(s, id), "<none>") << "the text is not kept";

    model::Document mine = long_doc;
    mine.blocks[0].text = model::RichText::plain("typed into");
    spit(s.path(id), elsewhere);
    auto refused = s.save(id, mine);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), kConflictLocal);
    auto renamed = s.rename(id, "Renamed");
    ASSERT_FALSE(renamed.ok());
    EXPECT_EQ(renamed.message(), kConflictLocal);
    EXPECT_EQ(slurp(s.path(id)), elsewhere);

    spit(s.path(id), original);
    ASSERT_TRUE(s.save(id, mine).ok());
    EXPECT_EQ(slurp(s.path(id)), xml_of(mine));
  }

  // A library undo's retitling, alone and with a change elsewhere.
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "retitled and changed" : "retitled");
    auto s = open();
    const std::string id = s.create_from(long_doc).value();
    ASSERT_TRUE(s.load_for_edit(id, false).ok());
    model::Document retitled = long_doc;
    retitled.title = model::RichText::plain("New");
    if (changed) retitled.blocks[5].text = model::RichText::plain("changed elsewhere");
    spit(s.path(id), xml_of(retitled));
    ASSERT_TRUE(s.accept_file_title(id, "New").ok());
    model::Document mine = long_doc;
    mine.title = model::RichText::plain("New");
    mine.blocks[0].text = model::RichText::plain("typed into");
    auto saved = s.save(id, mine);
    EXPECT_EQ(saved.ok(), !changed);
    EXPECT_EQ(slurp(s.path(id)), changed ? xml_of(retitled) : xml_of(mine));
  }
}

// A large file whose bytes are not what the writer makes (one more line feed at its end),
// remembered by its hash and then retitled by a library undo on a writer copy: the undo's own
// retitling is known by bytes, so the next save goes through; a write elsewhere after the
// retitling is still a conflict.
TEST_F(DocumentsTest, ALibraryUndoRetitlingALargeFileOfOtherBytesIsNoConflict) {
  model::Document long_doc = doc_with("Old", {});
  for (int i = 0; i < 100000; ++i)
    long_doc.blocks.push_back(model::Block::paragraph("Paragraph " + std::to_string(100000 + i) + " of a long document."));
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "written elsewhere after" : "retitled only");
    auto s = open();
    const std::string id = s.create_from(long_doc).value();
    std::vector<store::file_history::FileDelta> renamed;
    {
      auto recorder = s.track_file_changes();
      ASSERT_TRUE(s.rename(id, "New").ok());
      renamed = store::file_history::FileChanges::take(std::move(recorder));
    }
    ASSERT_FALSE(renamed.empty());
    model::Document named = long_doc;
    named.title = model::RichText::plain("New");
    spit(s.path(id), xml_of(named) + "\n");
    s.forget_loaded(id);
    ASSERT_TRUE(s.load_for_edit(id, false).ok());
    ASSERT_EQ(remembered_text(s, id), "<none>") << "remembered by its hash";

    store::Store writer = s.tree_writer();
    ASSERT_TRUE(writer.apply_file_history(renamed, false).ok());
    s.take_back(writer);
    ASSERT_EQ(slurp(s.path(id)), xml_of(long_doc)) << "retitled as the writer writes it";
    if (changed) spit(s.path(id), xml_of(long_doc) + " ");
    ASSERT_TRUE(s.accept_file_title(id, "Old").ok());
    model::Document mine = long_doc;
    mine.blocks[0].text = model::RichText::plain("typed into");
    auto saved = s.save(id, mine);
    EXPECT_EQ(saved.ok(), !changed) << (saved ? "" : saved.message());
    EXPECT_EQ(slurp(s.path(id)), changed ? xml_of(long_doc) + " " : xml_of(mine));
    fs::remove_all(root_);
  }
}

// The hash reads whole words where it can; a text hashes the same written in any pieces.
TEST(RememberedHash, ATextHashesTheSameInAnyPieces) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 37 + 11);
  store::SipHasher13 whole;
  whole.write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  const std::uint64_t expected = whole.finish();
  for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 64u, 299u}) {
    store::SipHasher13 h;
    for (std::size_t at = 0; at < text.size(); at += piece)
      h.write(reinterpret_cast<const unsigned char*>(text.data()) + at, std::min(piece, text.size() - at));
    EXPECT_EQ(h.finish(), expected) << piece;
  }
  EXPECT_EQ(store::Remembered::hash_of(text), store::Remembered::hash_of(std::string(text)));
  EXPECT_NE(store::Remembered::hash_of(text), store::Remembered::hash_of(text.substr(1)));
}

TEST_F(DocumentsTest, ARenameAfterAChangeElsewhereIsRefusedWhateverTheTitle) {
  for (const char* title : {"Another", "Theirs"}) {
    SCOPED_TRACE(title);
    auto s = open();
    const std::string id = s.create_from(doc_with("Mine", {"mine"})).value();
    ASSERT_TRUE(s.load_for_edit(id, false).ok());
    const std::string theirs = xml_of(doc_with("Theirs", {"written elsewhere"}));
    spit(s.path(id), theirs);
    auto renamed = s.rename(id, title);
    ASSERT_FALSE(renamed.ok());
    EXPECT_EQ(renamed.message(), kConflictLocal);
    EXPECT_EQ(slurp(s.path(id)), theirs);
    // Nor is the change taken for this program's own: the next save is refused too.
    auto saved = s.save(id, doc_with("Mine", {"mine, typed into"}));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.message(), kConflictLocal);
    EXPECT_EQ(slurp(s.path(id)), theirs);
    fs::remove_all(root_);
  }
}

// A native document saved again and again from its blocks writes what a save of the whole
// document writes, and writes afresh only the blocks whose token is new.
TEST_F(DocumentsTest, NativeSavesFromKeptBlocksWriteWhatWholeSavesWrite) {
  using model::Block;
  const std::string pic = (root_ / "assets" / "pic.png").string();
  auto item = [](model::BlockKind k, std::string_view text) { return Block(std::move(k), model::RichText::plain(text)); };
  auto image = [&] {
    model::kind::Image img;
    img.src_key = "src";
    img.src = pic;
    return Block(model::BlockKind(std::move(img)));
  };
  model::Document doc = doc_with("Kept", {"first"});
  doc.cover = model::Cover{pic, 0.5f, 0};
  doc.blocks.push_back(item(model::kind::Bulleted{}, "a"));
  doc.blocks.push_back(item(model::kind::Bulleted{}, "b"));
  doc.blocks.push_back(item(model::kind::Numbered{}, "one"));
  doc.blocks.push_back(Block::with_children(item(model::kind::Bulleted{}, "parent"), {Block::paragraph("child")}));
  doc.blocks.push_back(image());
  doc.blocks.push_back(Block::paragraph("last"));
  std::vector<std::shared_ptr<int>> tokens;
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) tokens.push_back(std::make_shared<int>(0));
  auto fresh = [&] { return std::make_shared<int>(0); };

  struct Step {
    const char* name;
    std::function<void()> edit;
    std::size_t written;  // blocks written afresh
  };
  const Step steps[] = {
      {"first save", [] {}, 7},
      {"nothing changed", [] {}, 0},
      {"a paragraph typed into",
       [&] {
         doc.blocks[0] = Block::paragraph("first, longer");
         tokens[0] = fresh();
       },
       1},
      {"a list item turned into a paragraph, splitting its list",
       [&] {
         doc.blocks[1] = Block::paragraph("a");
         tokens[1] = fresh();
       },
       1},
      {"an item added between two lists of different sorts",
       [&] {
         doc.blocks.insert(doc.blocks.begin() + 3, item(model::kind::Bulleted{}, "c"));
         tokens.insert(tokens.begin() + 3, fresh());
       },
       1},
      {"a block removed, joining two lists",
       [&] {
         doc.blocks.erase(doc.blocks.begin() + 4);
         tokens.erase(tokens.begin() + 4);
       },
       0},
      {"the last block moved to the front",
       [&] {
         std::rotate(doc.blocks.rbegin(), doc.blocks.rbegin() + 1, doc.blocks.rend());
         std::rotate(tokens.rbegin(), tokens.rbegin() + 1, tokens.rend());
       },
       0},
      {"the picture copied in twice under one token",
       [&] {
         doc.blocks.push_back(image());
         const std::shared_ptr<int> same = tokens.back();
         tokens.push_back(same);
       },
       1},
      {"the title and cover changed",
       [&] {
         doc.title = model::RichText::plain("Renamed");
         doc.cover->y = 0.25f;
       },
       0},
      {"every block gone", [&] {
         doc.blocks.clear();
         tokens.clear();
       },
       0},
  };
  auto s = open();
  const std::string id = s.create_from(doc).value();
  ASSERT_TRUE(s.load_for_edit(id, false).ok());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.edit();
    std::size_t written = 0;
    docxml::KeptBlocks blocks;
    for (const auto& t : tokens) blocks.tokens.push_back(t.get());
    blocks.owner = std::make_shared<std::vector<std::shared_ptr<int>>>(tokens);
    blocks.block = [&](std::size_t i) {
      ++written;
      return doc.blocks[i];
    };
    model::Document head = doc;
    head.blocks.clear();
    auto saved = s.save(id, head, blocks);
    ASSERT_TRUE(saved.ok()) << saved.message();
    EXPECT_EQ(written, step.written);
    const std::string text = slurp(s.path(id));
    EXPECT_EQ(text, xml_of(*store::assets_on_disk(doc, root_)));
    EXPECT_NE(text.find("\"assets/pic.png\""), std::string::npos);
  }
}

// Files that do not open say why, also when the index does not know them,
// and a Markdown file is found by its id without a record.
TEST_F(DocumentsTest, LoadByIdSaysWhyAFileDoesNotOpen) {
  auto s = open();
  spit(root_ / "docs" / "latin.md", "# Caf\xe9\n");
  spit(root_ / "docs" / "bad.xml", "<title>x</p>");
  spit(root_ / "docs" / "plain.md", "# Plain\n\ntext\n");
  EXPECT_EQ(s.load("latin").message(), "文档不是有效的 UTF-8 文本，无法打开");
  EXPECT_TRUE(s.load("bad").message().starts_with("文档已损坏，无法打开：")) << s.load("bad").message();
  auto plain = s.load("plain");
  ASSERT_TRUE(plain.ok()) << plain.message();
  EXPECT_EQ(plain->plain_text(), "Plain\ntext");
  EXPECT_EQ(s.path("plain"), root_ / "docs" / "plain.md");
  // Saved again, it stays one Markdown file.
  ASSERT_TRUE(s.save("plain", *plain).ok());
  EXPECT_EQ(names_in(root_ / "docs").count("plain.xml"), 0u);
  EXPECT_EQ(slurp(root_ / "docs" / "plain.md"), "# Plain\n\ntext\n");
}

TEST_F(DocumentsTest, IdsThatAreNotFileNamesTouchNothingOutside) {
  spit(root_ / "index.json",
       "{\"../x\": {\"created\": 1, \"modified\": 1}, \"ok\": {\"created\": 1, \"modified\": 1, \"parent\": \"../x\"}}");
  spit(tmp_ / "x.xml", "outside");
  spit(root_ / "x.xml", "inside-root");
  spit(root_ / "docs" / "ok.xml", xml_of(doc_with("ok", {})));
  auto s = open();
  EXPECT_EQ(s.index.size(), 2u);  // kept, never used as a file name
  for (std::string bad : std::vector<std::string>{"../x", "..", ".", "", "a/b", std::string("x\0y", 3)}) {
    EXPECT_FALSE(s.load(bad).ok()) << bad;
    EXPECT_FALSE(s.load_for_edit(bad, false).ok()) << bad;
    EXPECT_FALSE(s.save(bad, doc_with("evil", {})).ok()) << bad;
  }
  EXPECT_FALSE(s.delete_entry("../x", std::nullopt).ok());
  EXPECT_FALSE(s.rename("../x", "evil").ok());
  EXPECT_TRUE(s.restore("../x").ok());  // nothing of that id in the trash
  EXPECT_TRUE(s.purge("../x").ok());
  EXPECT_FALSE(s.index_has("../x"));
  std::vector<store::file_history::FileDelta> bad_undo{{"../x", s.file_state("ok"), std::nullopt}};
  EXPECT_FALSE(s.apply_file_history(bad_undo, true).ok());
  auto rows = s.list();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "ok");
  EXPECT_EQ(slurp(tmp_ / "x.xml"), "outside");
  EXPECT_EQ(slurp(root_ / "x.xml"), "inside-root");
  EXPECT_EQ(names_in(tmp_), (std::set<std::string>{"lib", "x.xml"}));
  EXPECT_EQ(names_in(root_ / "docs"), std::set<std::string>{"ok.xml"});
}

TEST_F(DocumentsTest, RecoveryCopiesAreTakenInAtNextOpen) {
  {
    auto s = open();
    ASSERT_TRUE(s.recover_later(doc_with("Lost", {"a"})).ok());
    ASSERT_TRUE(s.recover_later(doc_with("Lost", {"b"})).ok());
    EXPECT_EQ(names_in(store::Store::recovery_dir(root_)).size(), 2u);
  }
  auto s = open();
  EXPECT_EQ(s.warnings, (std::vector<std::string>{"已恢复上次退出时未保存的文档副本", "已恢复上次退出时未保存的文档副本"}));
  EXPECT_TRUE(names_in(store::Store::recovery_dir(root_)).empty());
  ASSERT_EQ(s.index.size(), 2u);
  std::multiset<std::string> texts;
  for (const auto& [id, meta] : s.index) {
    EXPECT_EQ(id.size(), 36u);
    auto d = s.load(id);
    ASSERT_TRUE(d.ok()) << d.message();
    EXPECT_EQ(d->title.text, "Lost (recovered copy)");
    texts.insert(d->plain_text());
  }
  EXPECT_EQ(texts, (std::multiset<std::string>{"a", "b"}));
}

TEST_F(DocumentsTest, BrokenRecoveryCopyStaysAndIsReportedEachOpen) {
  fs::path dir = store::Store::recovery_dir(root_);
  spit(dir / "broken.xml", "<title>x</p>");
  spit(dir / "note.txt", "ignored");
  for (int i = 0; i < 2; ++i) {
    auto s = open();
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_EQ(s.warnings[0].rfind("恢复副本仍保留在 " + (dir / "broken.xml").string() + "：", 0), 0u) << s.warnings[0];
    EXPECT_TRUE(s.index.empty());
  }
  EXPECT_TRUE(fs::exists(dir / "broken.xml"));
}

TEST_F(DocumentsTest, MarkdownKeepsByteOrderMarkAndFrontMatter) {
  auto s = open();
  std::string id = add_markdown(s, "\xEF\xBB\xBF---\ntags: [a]\n---\n\nold body\n");
  auto d = s.load_for_edit(id, false);
  ASSERT_TRUE(d.ok()) << d.message();
  EXPECT_EQ(d->title.text, "Plan");
  auto edited = doc_with("Plan", {"new body"});
  ASSERT_TRUE(s.save(id, edited).ok());
  std::string text = slurp(root_ / "docs" / (id + ".md"));
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF---\ntags: [a]\n---\n", 0), 0u) << text;
  EXPECT_NE(text.find("new body"), std::string::npos) << text;
  EXPECT_EQ(text.find("old body"), std::string::npos) << text;
}

TEST_F(DocumentsTest, UnchangedMarkdownIsNotRewrittenButModifiedIsSet) {
  auto s = open();
  std::string id = add_markdown(s, "# Head\n\nSome *text*   \n");
  auto d = s.load_for_edit(id, false);
  ASSERT_TRUE(d.ok());
  fs::path file = root_ / "docs" / (id + ".md");
  struct timespec old_times[2] = {{0, 0}, {12345, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old_times, 0), 0);
  store::ScopedClock later(3000);
  auto meta = s.save(id, *d);
  ASSERT_TRUE(meta.ok()) << meta.message();
  EXPECT_EQ(mtime_of(file).tv_sec, 12345);
  EXPECT_EQ(slurp(file), "# Head\n\nSome *text*   \n");
  EXPECT_EQ(meta->modified, 3000u);
  EXPECT_EQ(store::parse_index(slurp(root_ / "index.json"))->at(id).modified, 3000u);
}

// Saves given block tokens (as the window's save queue gives them) reuse what the last save
// of the file learnt; the files they leave are byte for byte those of saves that start from
// nothing, and blocks left alone keep their source as it stands.
TEST_F(DocumentsTest, SavesGivenTokensWriteWhatSavesFromNothingWrite) {
  spit(root_ / "assets" / "pic.png", "png");
  struct Case {
    const char* name;
    std::string file;
    std::string kept;  // source of a block never edited, found in every file written
  } cases[] = {
      {"another tool's marks", "* one\n* two\n\n__bold__ words\n\nSetext\n======\n\n1) a\n2) b\n\nlast\n",
       "Setext\n======\n"},
      {"a picture by its full path", "![](" + (root_ / "assets" / "pic.png").string() + ")\n\ntext\n\n* x\n* y\n\nend\n",
       "* x\n* y\n"},
      {"byte-order mark, front matter and CR LF",
       "\xEF\xBB\xBF---\r\ntags: [a]\r\n---\r\n\r\n__strong__\r\n\r\nbody\r\n\r\n+ item\r\n", "__strong__\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = root_ / "docs" / "md1.md";
    // The same edits saved twice: without tokens, then by a fresh store with them.
    std::vector<std::string> written[2];
    for (int with_tokens : {0, 1}) {
      auto s = open();
      std::string id = add_markdown(s, c.file);
      auto loaded = s.load_for_edit(id, false);
      ASSERT_TRUE(loaded.ok()) << loaded.message();
      model::Document doc = *loaded;
      markdown::BlockTokens tokens;
      for (std::size_t k = 0; k < doc.blocks.size(); ++k) tokens.push_back(std::make_shared<int>(0));
      ASSERT_GE(doc.blocks.size(), 3u);
      const std::size_t last = doc.blocks.size() - 1;
      const model::Block before = doc.blocks[last];
      const auto before_token = tokens[last];
      const std::function<void()> edits[] = {
          [] {},
          [&] {
            doc.blocks[last] = model::Block::paragraph("changed");
            tokens[last] = std::make_shared<int>(1);
          },
          [&] {  // undone: the block and its token come back
            doc.blocks[last] = before;
            tokens[last] = before_token;
          },
          [&] {
            doc.blocks.push_back(model::Block::paragraph("added"));
            tokens.push_back(std::make_shared<int>(2));
          },
          [] {},
      };
      for (const auto& edit : edits) {
        edit();
        auto saved = with_tokens ? s.save(id, doc, &tokens) : s.save(id, doc);
        ASSERT_TRUE(saved.ok()) << saved.message();
        written[with_tokens].push_back(slurp(file));
        EXPECT_NE(written[with_tokens].back().find(c.kept), std::string::npos) << written[with_tokens].back();
      }
      s.index.erase(id);
      fs::remove(file);
    }
    EXPECT_EQ(written[1], written[0]);
  }
}

TEST_F(DocumentsTest, MarkdownTitleChangeRenamesLibraryRecord) {
  auto s = open();
  std::string id = add_markdown(s, "body\n");
  ASSERT_TRUE(s.load_for_edit(id, false).ok());
  auto meta = s.save(id, doc_with("  New name \t", {"body"}));
  ASSERT_TRUE(meta.ok()) << meta.message();
  EXPECT_EQ(meta->name, "New name");
  EXPECT_EQ(s.markdown_title(id), "New name");
}

TEST_F(DocumentsTest, OutsideMarkdownFile) {
  auto s = open();
  fs::path file = tmp_ / "notes" / "Notes.md";
  std::string id = add_outside(s, file, "first\n");
  EXPECT_EQ(s.markdown_title(id), "Notes");
  EXPECT_EQ(s.base(id), tmp_ / "notes");
  auto d = s.load_for_edit(id, false);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->title.text, "Notes");

  spit(file, "changed by another program\n");
  auto refused = s.save(id, doc_with("Notes", {"mine"}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), kConflictFile);
  EXPECT_EQ(slurp(file), "changed by another program\n");

  ASSERT_TRUE(s.load_for_edit(id, false).ok());
  auto meta = s.save(id, doc_with("Renamed", {"mine"}));
  ASSERT_TRUE(meta.ok()) << meta.message();
  EXPECT_EQ(meta->path, (tmp_ / "notes" / "Renamed.md").string());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(slurp(tmp_ / "notes" / "Renamed.md").find("mine"), std::string::npos);
}

TEST_F(DocumentsTest, LibraryImagesAreCopiedBesideAnOutsideFileOnce) {
  auto s = open();
  spit(root_ / "assets" / "pic.png", "PNG");
  fs::path file = tmp_ / "notes" / "Notes.md";
  std::string id = add_outside(s, file, "text\n");
  model::Document d = doc_with("Notes", {"text"});
  model::kind::Image img;
  img.src_key = "src";
  img.src = (root_ / "assets" / "pic.png").string();
  d.blocks.emplace_back(model::BlockKind(img));
  auto meta = s.save(id, d);
  ASSERT_TRUE(meta.ok()) << meta.message();
  const markdown::Known copied = s.copies.get(id);
  ASSERT_EQ(copied.size(), 1u);
  const auto& [source, relative] = *copied.begin();
  EXPECT_EQ(slurp(tmp_ / "notes" / relative), "PNG");
  EXPECT_NE(slurp(file).find(relative), std::string::npos) << slurp(file);
  // The copy already there is not made again.
  spit(tmp_ / "notes" / relative, "edited beside the file");
  d.blocks.push_back(model::Block::paragraph("more"));
  ASSERT_TRUE(s.save(id, d).ok());
  EXPECT_EQ(slurp(tmp_ / "notes" / relative), "edited beside the file");
}

TEST_F(DocumentsTest, RetitleOutsideFileCases) {
  auto s = open();
  fs::path dir = tmp_ / "o";
  struct Case {
    const char* title;
    const char* want;  // file name afterwards
  } cases[] = {{"b/c", "b_c.md"}, {"...", "a.md"}, {" x:y\\z ", "x_y_z.md"}, {"exists", "a.md"}, {"a", "a.md"}};
  for (const auto& c : cases) {
    fs::remove_all(dir);
    add_outside(s, dir / "a.md", "text\n");
    spit(dir / "exists.md", "other");
    ASSERT_TRUE(s.retitle_markdown("out", c.title).ok()) << c.title;
    EXPECT_EQ(fs::path(*s.index.at("out").path).filename(), c.want) << c.title;
    EXPECT_TRUE(fs::exists(dir / c.want)) << c.title;
    EXPECT_EQ(slurp(dir / "exists.md"), "other");
  }
  fs::remove_all(dir);
  add_outside(s, dir / "noext", "text\n");
  ASSERT_TRUE(s.retitle_markdown("out", "named").ok());
  EXPECT_TRUE(fs::exists(dir / "named.md"));
  EXPECT_TRUE(s.retitle_markdown("nobody", "x").ok());
}

}  // namespace
