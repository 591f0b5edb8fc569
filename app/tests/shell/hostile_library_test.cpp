// Libraries someone else made: every name the program reads or writes in a library, as its
// sources write it, crossed with what a sync tool, a copy or an archive can put there instead
// (links out, hard links, pipes, folders for files, deep or oversized JSON). Each row starts
// the library as the program does and runs its file work on it: open, read every document,
// save, delete, undo, restore, empty the trash, import, export to Markdown, the printable
// page, a thumbnail and Download, the preferences and themes, a picture read, stored and saved
// elsewhere, a file attached. Nothing outside the library may change, nothing may crash
// or hang, the library opens or its refusal names the file, and whatever was set aside is said.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "base/sniff.h"
#include "editor/media/file_ui.h"
#include "editor/media/images.h"
#include "editor/media/lightbox.h"
#include "export/print_page.h"
#include "export/transfer.h"
#include "prefs/prefs.h"
#include "shell/guides.h"
#include "store/aside.h"
#include "store/confined.h"
#include "store/file_history.h"
#include "store/records.h"
#include "store/store.h"
#include "support/files.h"
#include "support/outside.h"
#include "themes/themes.h"

namespace hostile_library_test {

namespace fs = std::filesystem;

// ---- the names, read from the sources ----

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> literals(const std::string& text) {
  static const std::regex lit(R"re("([^"]+)")re");
  std::vector<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), lit), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

const std::regex& chain() {
  static const std::regex r(R"re((\broot_?\b|root_dir\(\)|\blibrary_root\b|assets_dir\(\))((?:\s*/\s*"[^"]+")+))re");
  return r;
}
const std::regex& function() {
  static const std::regex r(R"re((\w+\(\))\s*const\s*\{\s*return\s+root\s*((?:/\s*"[^"]+"\s*)+);)re");
  return r;
}

// The lines of a source that can name a library file: the rest is never looked at, so the
// scan stays quick.
std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.find('"') != std::string::npos &&
        (line.find(" / \"") != std::string::npos || line.find("with_suffix") != std::string::npos ||
         line.find("constexpr") != std::string::npos || line.find("(\"") != std::string::npos))
      out.push_back(std::move(line));
  return out;
}

// The paths some functions of the store give (`index_file()` and the like).
void functions_in(const std::vector<std::string>& lines, std::map<std::string, std::string>& functions) {
  for (const std::string& line : lines)
    for (std::sregex_iterator it(line.begin(), line.end(), function()), end; it != end; ++it)
      functions[(*it)[1]] = joined(literals((*it)[2]));
}

// The library names one source file uses: paths joined onto the library's root (or its
// assets folder) or given by the functions above, names handed to the confined layer, the
// constants that name the program's own files beside the root, and the suffixes added to
// those names (".bak").
void scan(const std::string& text, const std::vector<std::string>& lines, bool constants,
          const std::map<std::string, std::string>& functions, std::set<std::string>& names) {
  static const std::regex confined(
      R"re(\.(?:read|read_into|read_head|open_read|write|look|folder|list|make_folder|remove|remove_folder|move|set_aside|hold)\(\s*"([^"]+)")re");
  static const std::regex constant(R"re(constexpr[^=;]*\b(?:k\w*(?:File|Name)|PENDING)\s*=\s*"([^"]+)")re");
  static const std::regex suffix(R"re(with_suffix\(\s*(\w+(?:\(\))?)\s*,\s*"([^"]+)"\s*\))re");
  std::set<std::string> here;
  for (const auto& [call, name] : functions)
    if (text.find(call) != std::string::npos) here.insert(name);
  for (const std::string& line : lines) {
    for (std::sregex_iterator it(line.begin(), line.end(), chain()), end; it != end; ++it) {
      std::vector<std::string> parts = literals((*it)[2]);
      if ((*it)[1] == "assets_dir()") parts.insert(parts.begin(), "assets");
      here.insert(joined(parts));
    }
    for (std::sregex_iterator it(line.begin(), line.end(), confined), end; it != end; ++it) here.insert((*it)[1]);
    if (constants)
      for (std::sregex_iterator it(line.begin(), line.end(), constant), end; it != end; ++it) here.insert((*it)[1]);
  }
  for (const std::string& line : lines)
    for (std::sregex_iterator it(line.begin(), line.end(), suffix), end; it != end; ++it) {
      const std::string of = (*it)[1], add = (*it)[2];
      if (auto f = functions.find(of); f != functions.end()) {
        here.insert(f->second + add);
      } else {
        // A variable: the JSON names of this file take the suffix.
        for (const std::string& n : std::set<std::string>(here))
          if (n.ends_with(".json")) here.insert(n + add);
      }
    }
  for (const std::string& n : here)
    if (store::Confined::valid_path(n) && n.find_first_of(" {}%") == std::string::npos) names.insert(n);
}

const std::vector<std::string>& library_names() {
  static const std::vector<std::string> names = [] {
    const fs::path src = VELTO_SOURCE_DIR;
    struct Source {
      std::string text;
      std::vector<std::string> lines;
      bool constants;
    };
    std::vector<Source> sources;
    std::map<std::string, std::string> functions;
    for (const char* dir : {"core/src/store", "app/src"}) {
      for (const auto& e : fs::recursive_directory_iterator(src / dir)) {
        const fs::path& p = e.path();
        if (p.extension() != ".cpp" && p.extension() != ".h") continue;
        // The program's own files beside the root are named by constants of the store and
        // of the start-up.
        const std::string rel = p.lexically_relative(src).generic_string();
        Source s{slurp(p), lines_of(p), rel.starts_with("core/src/store/") || rel.starts_with("app/src/shell/")};
        functions_in(s.lines, functions);
        sources.push_back(std::move(s));
      }
    }
    std::set<std::string> found;
    for (const Source& s : sources) scan(s.text, s.lines, s.constants, functions, found);
    return std::vector<std::string>(found.begin(), found.end());
  }();
  return names;
}

// ---- what can stand at a name ----

enum class Fault {
  LinkToFile,
  LinkToFolder,
  Dangling,
  HardLinkOutside,
  HardLinkInside,
  Pipe,
  FolderForFile,
  FileForFolder,
  DeepJson,
  OverBound,
};

const char* fault_name(Fault f) {
  switch (f) {
    case Fault::LinkToFile: return "LinkToFile";
    case Fault::LinkToFolder: return "LinkToFolder";
    case Fault::Dangling: return "Dangling";
    case Fault::HardLinkOutside: return "HardLinkOutside";
    case Fault::HardLinkInside: return "HardLinkInside";
    case Fault::Pipe: return "Pipe";
    case Fault::FolderForFile: return "FolderForFile";
    case Fault::FileForFolder: return "FileForFolder";
    case Fault::DeepJson: return "DeepJson";
    case Fault::OverBound: return "OverBound";
  }
  return "?";
}

struct Row {
  std::string name;
  Fault fault;
};

// The document, the picture and the attachment the fixture makes stand for the names made at
// run time.
constexpr const char* kDocument = "<document>";
constexpr const char* kPicture = "<picture>";
constexpr const char* kPictureName = "assets/pic.png";
constexpr const char* kAttachment = "<attachment>";
constexpr const char* kAttachmentName = "assets/files/0b8f4c1e-1d2a-4c5b-9a7e-123456789abc/notes.txt";

// The rows of some faults: every name with each. A picture or an attachment holds the person's
// own content of any size, so neither is made too large; a document has a bound (far above what
// a person writes) like the program's own files.
std::vector<Row> rows(std::initializer_list<Fault> faults) {
  std::vector<std::string> names = library_names();
  names.push_back(kDocument);
  names.push_back(kPicture);
  names.push_back(kAttachment);
  std::vector<Row> out;
  for (const std::string& n : names)
    for (Fault f : faults)
      if (!(f == Fault::OverBound && (n == kPicture || n == kAttachment))) out.push_back({n, f});
  return out;
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name << " " << fault_name(row.fault); }

std::string row_name(const testing::TestParamInfo<Row>& info) {
  std::string n;
  for (char c : info.param.name) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n + "_" + fault_name(info.param.fault);
}

// ---- the fixture: a seeded library with a picture, an attachment and a document using them ----

void spit(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A store call that does not return ends the run, naming the row, rather than hanging it.
void finishes(const std::string& what, const std::function<void()>& f) {
  auto done = std::make_shared<std::promise<void>>();
  auto ready = done->get_future();
  std::thread([f, done] {
    f();
    done->set_value();
  }).detach();
  if (ready.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "hung: %s\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
}

// Every name under the library that was set aside.
size_t set_aside_in(const fs::path& root) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    n += it->path().filename().string().find(".corrupt-") != std::string::npos;
  return n;
}

class HostileLibrary : public testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    top_ = tmp_.path();
    root_ = top_ / "lib";
    exports_ = top_ / "exports";
    fs::create_directories(exports_);
    // Beside the library, in its parent, and at an absolute path elsewhere.
    spit(top_ / "beside" / "notes.md", "# Notes\n\nbeside\n");
    spit(top_ / "beside" / "index.json", "{}");
    spit(top_ / "parent-canary.txt", "parent\n");
    spit(far_.path() / "far-canary.txt", "far\n");
    spit(top_ / "import.md", "# Imported\n\ntext\n");
  }

  // A library seeded as a start seeds it, with one document that shows a picture and holds an
  // attachment: made once, copied for each row. Returns that document's id.
  std::string make_library() {
    struct Template {
      test_files::TempDir dir;
      std::string id;
    };
    static const std::unique_ptr<Template> made = [] {
      auto t = std::make_unique<Template>();
      const fs::path root = t->dir / "lib";
      test_files::ScopedEnv home("VELTO_MD_HOME", root.string());
      EXPECT_TRUE(guides::initialize(root));
      spit(root / kPictureName, picture_png());
      spit(root / kAttachmentName, "first line\nsecond line\n");
      auto s = store::Store::open_at(root);
      EXPECT_TRUE(s) << s.message();
      if (!s) return t;
      model::Document doc;
      doc.title = model::RichText::plain("Hostile");
      doc.blocks.push_back(model::Block::paragraph("text"));
      model::BlockKind::Image img;
      img.src_key = "src";
      img.src = "assets/pic.png";
      doc.blocks.push_back(model::Block(model::BlockKind(std::move(img))));
      // The attachment as the program stores it: its absolute path, here the row's library.
      model::FileBlock file;
      file.src_key = "path";
      file.src = "@ATTACHMENT@";
      file.name = "notes.txt";
      doc.blocks.push_back(model::Block(model::BlockKind(std::move(file))));
      auto id = s->create_from(doc);
      EXPECT_TRUE(id) << id.message();
      if (id) t->id = *id;
      return t;
    }();
    fs::copy(made->dir / "lib", root_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    attachment_ = root_ / kAttachmentName;
    const fs::path doc = root_ / "docs" / (made->id + ".xml");
    std::string text = test_files::read(doc);
    if (auto at = text.find("@ATTACHMENT@"); at != std::string::npos) text.replace(at, 12, attachment_.string());
    std::ofstream(doc, std::ios::binary | std::ios::trunc) << text;
    return made->id;
  }

  static std::string picture_png() {
    // The smallest PNG: one pixel.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4,
        0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
        0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
        0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(png), sizeof png);
  }

  // Puts the fault at the name, whatever stood there before going first.
  void plant(const fs::path& at, Fault fault, const fs::path& inside_file) {
    std::error_code ec;
    fs::remove_all(at, ec);
    fs::create_directories(at.parent_path(), ec);
    switch (fault) {
      case Fault::LinkToFile: fs::create_symlink(far_.path() / "far-canary.txt", at); break;
      case Fault::LinkToFolder: fs::create_directory_symlink(top_ / "beside", at); break;
      case Fault::Dangling: fs::create_symlink(top_ / "nowhere", at); break;
      case Fault::HardLinkOutside: fs::create_hard_link(top_ / "parent-canary.txt", at); break;
      case Fault::HardLinkInside: fs::create_hard_link(inside_file, at); break;
      case Fault::Pipe: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
      case Fault::FolderForFile: spit(at / "inner.txt", "inner"); break;
      case Fault::FileForFolder: spit(at, "a file\n"); break;
      case Fault::DeepJson: spit(at, std::string(1'000'000, '[')); break;
      case Fault::OverBound: {
        // Sparse, just over the largest bound the program reads its own records and documents within.
        const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(std::max(store::kIndexBound, store::kDocumentBound)) + 1), 0);
        ::close(fd);
        break;
      }
    }
  }

  // Everything outside the library and the export folder, and the far canary.
  std::map<std::string, std::string> outside() const {
    auto all = test_files::outside(top_, root_);
    all.erase("exports");
    for (auto it = all.begin(); it != all.end();)
      it = it->first.starts_with("exports/") ? all.erase(it) : std::next(it);
    for (auto& [name, what] : test_files::outside(far_.path(), {})) all["far/" + name] = what;
    return all;
  }

  test_files::TempDir tmp_, far_;
  fs::path top_, root_, exports_, attachment_;
};

TEST_P(HostileLibrary, NothingOutsideChangesAndTheLibraryOpensOrSaysWhy) {
  const Row& row = GetParam();
  test_files::ScopedEnv home("VELTO_MD_HOME", root_.string());
  const std::string id = make_library();
  ASSERT_FALSE(id.empty());
  // The name under the library the row puts its fault at.
  std::string name = row.name;
  if (name == kDocument) name = "docs/" + id + ".xml";
  if (name == kPicture) name = kPictureName;
  if (name == kAttachment) name = attachment_.lexically_relative(root_).generic_string();
  fs::path doc_file = root_ / "docs" / (id + ".xml");
  const fs::path other_doc = top_ / "other-doc.xml";
  fs::copy_file(doc_file, other_doc);
  fs::path inside_file = root_ / "format.json";
  if (name == "format.json") inside_file = doc_file;
  plant(root_ / name, row.fault, inside_file);
  if (HasFatalFailure()) return;
  fs::remove(other_doc);
  const auto before = outside();
  ASSERT_GE(before.size(), 6u);

  (void)store::take_said_repairs();
  finishes(row.name + " " + fault_name(row.fault), [&] {
    std::vector<std::string> said;
    auto seeded = guides::initialize(root_, &said);
    auto opened = store::Store::open_at(root_);
    if (!seeded || !opened) {
      // Refused: the refusal names what it could not use.
      const std::string why = !seeded ? seeded.message() : opened.message();
      const std::string first = (root_ / fs::path(name).begin()->string()).string();
      EXPECT_TRUE(why.find(first) != std::string::npos || why.find((root_ / name).string()) != std::string::npos)
          << why;
      return;
    }
    store::Store& s = *opened;
    for (const store::Entry& e : s.list()) (void)s.load(e.id);
    if (auto doc = s.load(id)) {
      model::Document typed = *doc;
      typed.blocks.push_back(model::Block::paragraph("typed"));
      (void)s.save(id, typed);

      // The document's own file work: export, the printable page, a thumbnail, Download.
      (void)transfer::export_markdown_to(typed, {}, true, exports_ / "out.md");
      std::vector<std::string> unavailable;
      (void)html::page(typed, {}, root_, std::nullopt, nullptr, &unavailable);
    }
    (void)editor::file::make_thumb(attachment_, std::chrono::seconds(5));
    (void)editor::file::save_copy(attachment_, exports_ / "saved.txt");

    auto changes = s.track_file_changes();
    (void)s.delete_entry(id, std::nullopt);
    (void)s.apply_file_history(store::file_history::FileChanges::take(std::move(changes)), false);
    (void)s.delete_entry(id, std::nullopt);
    (void)s.restore(id);
    (void)s.delete_entry(id, std::nullopt);
    std::vector<std::string> trashed;
    for (const store::TrashEntry& t : s.list_trash()) trashed.push_back(t.id);
    (void)s.empty_trash(trashed);
    (void)transfer::import_files(s, {top_ / "import.md"}, std::nullopt);

    // The application's own files and the person's pictures and attachments.
    settings::load();
    (void)settings::save(settings::prefs());
    themes::load("varnel", true, themes::folder(root_), {});
    (void)themes::duplicate("varnel", themes::folder(root_));
    const fs::path picture = root_ / kPictureName;
    (void)editor::image::sniff_file(picture);
    (void)editor::image::save_picture(picture, {0, 0, 1, 1}, exports_ / "picture.png");
    (void)editor::image::image_block_from_file(picture);
    (void)editor::image::store_image_named(picture_png(), "png", std::string("pasted"));
    (void)editor::file::file_block_from_path(top_ / "import.md");

    // What was set aside was said.
    const std::vector<std::string> repairs = store::take_said_repairs();
    if (set_aside_in(root_) > 0) EXPECT_FALSE(said.empty() && s.warnings.empty() && repairs.empty());
    // And the library opens again afterwards.
    auto again = store::Store::open_at(root_);
    EXPECT_TRUE(again) << again.message();
  });
  EXPECT_EQ(outside(), before);
  // Nothing reached through a link was copied out to where the person saves.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(exports_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) {
      const std::string bytes = test_files::read(it->path());
      EXPECT_TRUE(bytes != "far\n" && bytes != "# Notes\n\nbeside\n") << it->path();
    }
}

// Three runs, so that they can go side by side.
INSTANTIATE_TEST_SUITE_P(Links, HostileLibrary,
                         testing::ValuesIn(rows({Fault::LinkToFile, Fault::LinkToFolder, Fault::Dangling,
                                                 Fault::HardLinkOutside, Fault::HardLinkInside})),
                         row_name);
INSTANTIATE_TEST_SUITE_P(Kinds, HostileLibrary,
                         testing::ValuesIn(rows({Fault::Pipe, Fault::FolderForFile, Fault::FileForFolder})), row_name);
INSTANTIATE_TEST_SUITE_P(Contents, HostileLibrary, testing::ValuesIn(rows({Fault::DeepJson, Fault::OverBound})),
                         row_name);

// The scan finds the names the program is known to use, so a scan that breaks does not pass
// an empty table.
TEST(HostileLibraryNames, TheScanFindsTheProgramsOwnFiles) {
  const std::vector<std::string>& names = library_names();
  const std::set<std::string> found(names.begin(), names.end());
  for (const char* known : {".lock", ".claim", ".intent", ".guides-pending", "index.json", "index.json.bak",
                            "trash", "trash/index.json", "docs", "format.json", "assets/thumbs", "assets/remote",
                            "preferences.json", "themes"})
    EXPECT_TRUE(found.count(known)) << known;
}

}  // namespace hostile_library_test
