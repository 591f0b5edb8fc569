// Libraries laid out by someone hostile: links to outside folders and files, pipes where
// files should be, names at the file system's limit, private and read-only files, lost or
// damaged indexes. Every case runs with a folder outside the library that must come out
// unchanged, and every store call must return (a call that hangs ends the program).

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "docxml/docxml.h"
#include "store/claim.h"
#include "store/intent.h"
#include "store/text_util.h"
#include "test_util.h"

namespace hostile_test {

using namespace store_test;

model::Document titled(std::string_view title, std::string_view body = "") {
  model::Document d;
  d.title = model::RichText::plain(title);
  d.blocks.push_back(model::Block::paragraph(body));
  return d;
}

// What a folder holds, links and modes included, without following any link.
struct Seen {
  char type = '?';
  std::string bytes;  // a regular file's content, a link's target
  std::int64_t mtime_ns = 0;
  mode_t mode = 0;
  bool operator==(const Seen&) const = default;
};

std::optional<Seen> look(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  Seen s;
  s.mtime_ns = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  s.mode = st.st_mode;
  std::error_code ec;
  if (S_ISREG(st.st_mode)) {
    s.type = 'f';
    s.bytes = slurp(p);
  } else if (S_ISLNK(st.st_mode)) {
    s.type = 'l';
    s.bytes = fs::read_symlink(p, ec).string();
  } else if (S_ISDIR(st.st_mode)) {
    s.type = 'd';
  }
  return s;
}

std::map<std::string, Seen> snapshot(const fs::path& dir) {
  std::map<std::string, Seen> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (auto s = look(it->path())) out[fs::relative(it->path(), dir).string()] = std::move(*s);
  }
  return out;
}

bool has_warning(const store::Store& s, std::string_view part) {
  for (const auto& w : s.warnings)
    if (w.find(part) != std::string::npos) return true;
  return false;
}

// A message's text up to its first field.
std::string before_field(std::string_view message) { return std::string(message.substr(0, message.find("{}"))); }

class HostileTest;

struct Case {
  const char* name;
  // Lays out the library (and what lies outside it); runs before the outside folder is
  // recorded.
  std::function<void(HostileTest&)> arrange;
  // The operations and what each must give.
  std::function<void(HostileTest&)> act;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HostileTest : public StoreTest, public ::testing::WithParamInterface<Case> {
 public:
  fs::path lib() const { return root_; }
  fs::path outside() const { return tmp_ / "outside"; }
  // Where the person keeps their own notes: outside the library, but theirs to change.
  fs::path notes() const { return tmp_ / "notes"; }
  fs::path doc_file(const std::string& id, const char* ext = ".xml") const { return root_ / "docs" / (id + ext); }
  // Canaries in the library's parent, named by their absolute paths.
  fs::path canary_xml() const { return tmp_ / "settings-of-another-program.xml"; }
  fs::path canary_md() const { return tmp_ / "parent-note.md"; }
  void write_intent(const store::detail::Plan& plan) { spit(root_ / ".intent", store::detail::plan_text(plan)); }
  // The records of intent set aside in the library.
  std::vector<std::string> set_aside() const {
    std::vector<std::string> out;
    for (const auto& name : names_in(root_))
      if (name.starts_with(".intent.corrupt-")) out.push_back(name);
    return out;
  }
  // An open that sets the record aside, says so once with `says` and leaves an empty record.
  void opens_setting_intent_aside(const store::Message& says, std::initializer_list<std::string> named = {}) {
    const std::string left = slurp(root_ / ".intent");
    auto s = open();
    const auto aside = set_aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(slurp(root_ / aside[0]), left) << "kept as it was";
    EXPECT_FALSE(fs::exists(root_ / ".intent"));
    std::size_t said = 0;
    for (const auto& w : s.warnings) {
      if (!w.starts_with(before_field(says.chinese))) continue;
      ++said;
      EXPECT_NE(w.find(aside[0]), std::string::npos) << w;
      for (const auto& id : named) EXPECT_NE(w.find(id), std::string::npos) << w;
    }
    EXPECT_EQ(said, 1u);
    // Said once: the next open has nothing to say, and operations take a fresh record.
    auto again = open();
    EXPECT_TRUE(again.warnings.empty());
    EXPECT_EQ(set_aside().size(), 1u);
    EXPECT_TRUE(again.create_folder("after", std::nullopt).ok());
  }

  store::Store open() { return StoreTest::open(); }
  void link(const fs::path& target, const fs::path& at) {
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
  }
  void fifo(const fs::path& at) {
    fs::create_directories(at.parent_path());
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
  }
  // A trash index naming `id` as deleted at the epoch, so that any listing finds it
  // expired.
  static std::string expired_record(const std::string& id, bool markdown) {
    store::Meta meta = store::Meta::fresh(1);
    meta.markdown = markdown;
    return store::to_json(store::TrashIndex{{id, store::Trashed{meta, 0, std::nullopt}}});
  }

  std::string native_text(std::string_view title) { return docxml::serialize(titled(title, "body")); }
  std::string made;  // an id a case keeps between its steps
};

// Runs f on its own thread; when it does not return within a generous bound, the case
// fails and the program ends, since a thread stuck in a system call cannot be stopped.
void finishes(const std::function<void()>& f) {
  auto done = std::make_shared<std::promise<void>>();
  auto ready = done->get_future();
  std::thread([done, f] {
    f();
    done->set_value();
  }).detach();
  if (ready.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "a store call did not return";
    std::fflush(stdout);
    std::_Exit(1);
  }
}

// Everything outside the library: the folder beside it and the files in its parent (the
// person's own notes, which they open in place, and the store's own folders outside the
// library left out).
std::map<std::string, Seen> around(const fs::path& parent) {
  std::map<std::string, Seen> all;
  for (const auto& top : names_in(parent)) {
    if (top == "lib" || top == "data" || top == "state" || top == "notes") continue;
    if (auto seen = look(parent / top)) all[top] = std::move(*seen);
    if (all[top].type == 'd')
      for (auto& [name, seen] : snapshot(parent / top)) all[top + "/" + name] = std::move(seen);
  }
  return all;
}

TEST_P(HostileTest, NothingOutsideIsTouchedAndNothingHangs) {
  fs::create_directories(outside());
  spit(outside() / "precious.md", "# Precious\n\nmine\n");
  spit(outside() / "precious.xml", native_text("Precious"));
  spit(outside() / "victim.txt", "victim");
  spit(outside() / "victim.xml", native_text("Victim"));
  spit(outside() / "index.json", expired_record("precious", true));
  // In the library's parent: another program's XML configuration and a note, each named by
  // its absolute path where a case needs one.
  spit(canary_xml(), "<?xml version=\"1.0\"?>\n<config><key>value</key></config>\n");
  spit(canary_md(), "# Parent\n\nnot the library's\n");
  GetParam().arrange(*this);
  if (HasFatalFailure()) return;
  const auto before = around(tmp_);
  ASSERT_GE(before.size(), 8u);
  finishes([&] { GetParam().act(*this); });
  EXPECT_EQ(around(tmp_), before);
}

const Case kCases[] = {
    {"TrashFolderLinkedOutside",
     [](HostileTest& t) {
       auto s = t.open();
       t.made = *s.create_from(titled("mine"));
       t.link(t.outside(), t.lib() / "trash");
     },
     [](HostileTest& t) {
       auto s = t.open();
       EXPECT_TRUE(has_warning(s, (t.lib() / "trash").string())) << "the open says why the trash is not read";
       EXPECT_TRUE(s.trash.empty());
       EXPECT_TRUE(s.list_trash().empty());  // nothing listed from the outside folder, nothing expired
       auto deleted = s.delete_entry(t.made, std::nullopt);
       ASSERT_FALSE(deleted.ok());
       EXPECT_NE(deleted.message().find((t.lib() / "trash").string()), std::string::npos) << deleted.message();
       EXPECT_TRUE(fs::exists(t.doc_file(t.made)));
       EXPECT_FALSE(s.purge("precious").ok());
       EXPECT_FALSE(s.restore("precious").ok());
       EXPECT_TRUE(fs::is_symlink(t.lib() / "trash"));
     }},
    {"TrashFolderLinkedAfterADelete",
     [](HostileTest& t) {
       auto s = t.open();
       t.made = *s.create_from(titled("gone"));
       ASSERT_TRUE(s.delete_entry(t.made, std::nullopt).ok());
       // The real trash goes outside, a link takes its place.
       fs::rename(t.lib() / "trash", t.outside() / "moved-trash");
       t.link(t.outside() / "moved-trash", t.lib() / "trash");
     },
     [](HostileTest& t) {
       auto s = t.open();
       EXPECT_FALSE(s.restore(t.made).ok());
       EXPECT_FALSE(s.purge(t.made).ok());
       store::file_history::FileDelta back{t.made, std::nullopt, store::file_history::FileState{}};
       EXPECT_FALSE(s.apply_file_history({back}, true).ok());
       EXPECT_FALSE(fs::exists(t.doc_file(t.made)));
     }},
    {"TrashEntriesLinkedOutside",
     [](HostileTest& t) {
       auto s = t.open();
       spit(t.lib() / "trash" / "index.json", HostileTest::expired_record("held", false));
       t.link(t.outside() / "precious.xml", t.lib() / "trash" / "held.xml");
       t.link(t.outside() / "precious.md", t.lib() / "trash" / "stray.md");
     },
     [](HostileTest& t) {
       auto s = t.open();
       // The known entry stays listed (its expiry is refused, naming it); the stray link is
       // not taken in.
       auto rows = s.list_trash();
       ASSERT_EQ(rows.size(), 1u);
       EXPECT_EQ(rows[0].id, "held");
       EXPECT_TRUE(has_warning(s, (t.lib() / "trash" / "held.xml").string()));
       EXPECT_TRUE(has_warning(s, (t.lib() / "trash" / "stray.md").string()));
       auto purged = s.purge("held");
       ASSERT_FALSE(purged.ok());
       EXPECT_NE(purged.message().find("held.xml"), std::string::npos) << purged.message();
       EXPECT_TRUE(fs::is_symlink(t.lib() / "trash" / "held.xml"));
       EXPECT_TRUE(fs::is_symlink(t.lib() / "trash" / "stray.md"));
     }},
    {"DocumentsLinkedOutside",
     [](HostileTest& t) {
       auto s = t.open();
       t.link(t.outside() / "precious.md", t.doc_file("passwd", ".md"));
       t.link(t.outside() / "precious.xml", t.doc_file("notes"));
     },
     [](HostileTest& t) {
       auto s = t.open();
       for (const auto& row : s.list()) EXPECT_TRUE(row.id != "passwd" && row.id != "notes") << row.id;
       EXPECT_TRUE(has_warning(s, t.doc_file("passwd", ".md").string()));
       EXPECT_TRUE(has_warning(s, t.doc_file("notes").string()));
       EXPECT_FALSE(s.load("notes").ok());
       auto saved = s.save("notes", titled("overwritten"));
       ASSERT_FALSE(saved.ok());
       EXPECT_NE(saved.message().find(t.doc_file("notes").string()), std::string::npos) << saved.message();
       EXPECT_FALSE(s.delete_entry("notes", std::nullopt).ok());
       EXPECT_TRUE(fs::is_symlink(t.doc_file("notes")));
     }},
    {"DocsFolderLinkedOutside",
     [](HostileTest& t) {
       fs::create_directories(t.lib());
       t.link(t.outside(), t.lib() / "docs");
     },
     [](HostileTest& t) {
       auto s = store::Store::open_at(t.lib());
       ASSERT_FALSE(s.ok());
       EXPECT_NE(s.message().find((t.lib() / "docs").string()), std::string::npos) << s.message();
     }},
    {"PipesWhereFilesShouldBe",
     [](HostileTest& t) {
       auto s = t.open();
       t.made = *s.create_from(titled("kept"));
       t.fifo(t.doc_file("pipe"));
       t.fifo(t.doc_file("pipe2", ".md"));
       t.fifo(t.lib() / "trash" / "pipe3.xml");
       t.fifo(t.lib() / "settings.json");
     },
     [](HostileTest& t) {
       auto s = t.open();
       auto rows = s.list();
       ASSERT_EQ(rows.size(), 1u);
       EXPECT_EQ(rows[0].id, t.made);
       EXPECT_TRUE(has_warning(s, t.doc_file("pipe").string()));
       EXPECT_TRUE(s.list_trash().empty());
       EXPECT_TRUE(has_warning(s, (t.lib() / "trash" / "pipe3.xml").string()));
       auto loaded = s.load("pipe");
       ASSERT_FALSE(loaded.ok());
       EXPECT_NE(loaded.message().find(t.doc_file("pipe").string()), std::string::npos) << loaded.message();
       // The pipe was set aside at open and said; the settings are the defaults and save.
       EXPECT_TRUE(has_warning(s, before_field(store::msg::kSettingsSetAside.chinese)));
       EXPECT_EQ(s.settings(), store::Settings{});
       EXPECT_TRUE(s.save_settings(store::Settings{}).ok());
     }},
    {"PipeIndexWithGoodBackup",
     [](HostileTest& t) {
       fs::create_directories(t.lib());
       store::Meta folder = store::Meta::fresh(1);
       folder.folder = "kept";
       spit(t.lib() / "index.json.bak", store::to_json(store::Index{{"f", folder}}));
       t.fifo(t.lib() / "index.json");
     },
     [](HostileTest& t) {
       auto s = t.open();
       EXPECT_EQ(s.index.count("f"), 1u);
       EXPECT_TRUE(has_warning(s, "index.json.corrupt-"));
       auto made = s.create_folder("new", std::nullopt);
       ASSERT_TRUE(made.ok()) << made.message();
       EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.lib() / "index.json")));
       EXPECT_EQ(store::parse_index(slurp(t.lib() / "index.json"))->count("f"), 1u);
     }},
    {"FoldersInPlaceOfBothIndexesWithGoodBackups",
     [](HostileTest& t) {
       auto s = t.open();
       t.made = *s.create_folder("kept", std::nullopt);
       ASSERT_TRUE(s.set_pinned(t.made, true).ok());  // the backup now knows the folder
       const std::string doc = *s.create_from(titled("trashed"));
       ASSERT_TRUE(s.delete_entry(doc, std::nullopt).ok());
       ASSERT_TRUE(s.set_pinned(t.made, false).ok());
       fs::copy_file(t.lib() / "trash" / "index.json", t.lib() / "trash" / "index.json.bak",
                     fs::copy_options::overwrite_existing);
       for (const fs::path& p : {t.lib() / "index.json", t.lib() / "trash" / "index.json"}) {
         fs::remove(p);
         fs::create_directories(p / "inside");
       }
     },
     [](HostileTest& t) {
       auto s = t.open();
       EXPECT_EQ(s.index.count(t.made), 1u) << "the backup is used";
       EXPECT_EQ(s.trash.size(), 1u);
       EXPECT_TRUE(has_warning(s, before_field(store::msg::kIndexRestored.chinese)));
       EXPECT_TRUE(has_warning(s, before_field(store::msg::kTrashIndexRestored.chinese)));
       EXPECT_FALSE(has_warning(s, "无法读取"));
       // The folders are set aside whole, and the next saves write real files.
       for (const fs::path& dir : {t.lib(), t.lib() / "trash"}) {
         bool kept = false;
         for (const auto& name : names_in(dir))
           kept = kept || (name.starts_with("index.json.corrupt-") && fs::exists(dir / name / "inside"));
         EXPECT_TRUE(kept) << dir;
       }
       ASSERT_TRUE(s.create_folder("new", std::nullopt).ok());
       EXPECT_EQ(store::parse_index(slurp(t.lib() / "index.json"))->count(t.made), 1u);
       EXPECT_TRUE(s.purge(s.trash.begin()->first).ok());
       EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.lib() / "trash" / "index.json")));
     }},
    {"PipeLock",
     [](HostileTest& t) {
       auto s = t.open();
       fs::remove(t.lib() / ".lock");
       t.fifo(t.lib() / ".lock");
     },
     [](HostileTest& t) {
       // The program's own lock file: the pipe is set aside, said, and the library opens.
       auto s = store::Store::open_at(t.lib());
       ASSERT_TRUE(s.ok()) << s.message();
       EXPECT_TRUE(has_warning(*s, before_field(store::msg::kOwnFileSetAside.chinese)));
       EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.lib() / ".lock")));
       ASSERT_TRUE(s->create_folder("new", std::nullopt).ok());
     }},
    {"MarkerAndIndexLinkedOutside",
     [](HostileTest& t) {
       fs::create_directories(t.lib());
       spit(t.outside() / "format.json", "{\"format\": 2}");
       t.link(t.outside() / "format.json", t.lib() / "format.json");
       t.link(t.outside() / "index.json", t.lib() / "index.json");
     },
     [](HostileTest& t) {
       auto s = t.open();
       EXPECT_TRUE(s.index.empty());
       EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.lib() / "format.json")));
       auto made = s.create_from(titled("new"));
       ASSERT_TRUE(made.ok()) << made.message();
       EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t.lib() / "index.json")));
     }},
    {"SettingsLinkedOutside",
     [](HostileTest& t) {
       auto s = t.open();
       store::Settings outside_settings;
       outside_settings.window_size = std::array<float, 2>{111, 222};
       spit(t.outside() / "settings.json", store::to_json(outside_settings));
       t.link(t.outside() / "settings.json", t.lib() / "settings.json");
     },
     [](HostileTest& t) {
       auto s = t.open();
       EXPECT_EQ(s.settings(), store::Settings{}) << "the outside file is not read";
       // The link itself is set aside and said; saving then writes the library's own file.
       EXPECT_TRUE(has_warning(s, before_field(store::msg::kSettingsSetAside.chinese)));
       EXPECT_TRUE(s.save_settings(store::Settings{}).ok());
       EXPECT_FALSE(fs::is_symlink(t.lib() / "settings.json"));
       std::size_t links = 0;
       for (const auto& name : names_in(t.lib()))
         links += name.starts_with("settings.json.corrupt-") && fs::is_symlink(t.lib() / name);
       EXPECT_EQ(links, 1u);
     }},
    {"NamesAtTheLimit",
     [](HostileTest& t) {
       auto s = t.open();
       // 255 bytes with the extension, the usual limit of one name.
       t.made = std::string(251, 'n');
       spit(t.doc_file(t.made), t.native_text("long"));
       std::string cjk(245, 'm');
       cjk += "\xE4\xB8\xAD\xE6\x96\x87";
       spit(t.doc_file(cjk, ".md"), "# md\n");
     },
     [](HostileTest& t) {
       auto s = t.open();
       EXPECT_EQ(s.list().size(), 2u);
       auto saved = s.save(t.made, titled("longer"));
       ASSERT_TRUE(saved.ok()) << saved.message();
       EXPECT_EQ(s.load(t.made)->title.text, "longer");
       std::string md = std::string(245, 'm') + "\xE4\xB8\xAD\xE6\x96\x87";
       auto md_saved = s.save(md, titled("", "changed"));
       ASSERT_TRUE(md_saved.ok()) << md_saved.message();
       EXPECT_NE(slurp(t.doc_file(md, ".md")).find("changed"), std::string::npos);
       for (const auto& name : names_in(t.lib() / "docs")) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
     }},
    {"PrivateAndReadOnlyDocuments",
     [](HostileTest& t) {
       auto s = t.open();
       t.made = *s.create_from(titled("private"));
       fs::permissions(t.doc_file(t.made), fs::perms(0600));
       auto ro = *s.create_from(titled("read-only"));
       fs::rename(t.doc_file(ro), t.doc_file("ro"));
       fs::permissions(t.doc_file("ro"), fs::perms(0444));
     },
     [](HostileTest& t) {
       auto s = t.open();
       ASSERT_TRUE(s.save(t.made, titled("still private")).ok());
       EXPECT_EQ(fs::status(t.doc_file(t.made)).permissions(), fs::perms(0600));
       EXPECT_EQ(s.load(t.made)->title.text, "still private");

       const std::string before = slurp(t.doc_file("ro"));
       auto refused = s.save("ro", titled("changed"));
       ASSERT_FALSE(refused.ok());
       EXPECT_EQ(refused.message(), store::detail::fill(store::msg::kReadOnly.chinese, {t.doc_file("ro").string()}));
       EXPECT_EQ(slurp(t.doc_file("ro")), before);
       EXPECT_EQ(fs::status(t.doc_file("ro")).permissions(), fs::perms(0444));
     }},
    {"PrivateMarkdownOpenedInPlace",
     [](HostileTest& t) {
       spit(t.notes() / "private.md", "# Private\n\nsecret\n");
       fs::permissions(t.notes() / "private.md", fs::perms(0600));
     },
     [](HostileTest& t) {
       auto s = t.open();
       auto id = s.open_local(t.notes() / "private.md");
       ASSERT_TRUE(id.ok()) << id.message();
       auto doc = s.load_for_edit(*id, false);
       ASSERT_TRUE(doc.ok()) << doc.message();
       doc->blocks.push_back(model::Block::paragraph("typed"));
       ASSERT_TRUE(s.save(*id, *doc).ok());
       EXPECT_NE(slurp(t.notes() / "private.md").find("typed"), std::string::npos);
       EXPECT_EQ(fs::status(t.notes() / "private.md").permissions(), fs::perms(0600));
     }},
    {"MissingIndexWithGoodBackup",
     [](HostileTest& t) {
       auto s = t.open();
       t.made = *s.create_folder("Folder", std::nullopt);
       ASSERT_TRUE(s.create_from(titled("inside")).ok());
       ASSERT_TRUE(s.set_pinned(t.made, true).ok());  // the backup now holds both entries
       fs::remove(t.lib() / "index.json");
     },
     [](HostileTest& t) {
       auto s = t.open();
       EXPECT_EQ(s.index.count(t.made), 1u);
       EXPECT_TRUE(has_warning(s, store::msg::kIndexMissing.chinese));
       // Two saves later the backup still knows the folder.
       ASSERT_TRUE(s.set_pinned(t.made, false).ok());
       ASSERT_TRUE(s.set_starred(t.made, true).ok());
       EXPECT_EQ(store::parse_index(slurp(t.lib() / "index.json.bak"))->count(t.made), 1u);
       EXPECT_EQ(store::parse_index(slurp(t.lib() / "index.json"))->size(), 2u);
     }},
    {"DamagedIndexWithGoodBackup",
     [](HostileTest& t) {
       auto s = t.open();
       t.made = *s.create_folder("Folder", std::nullopt);
       ASSERT_TRUE(s.set_pinned(t.made, true).ok());
       spit(t.lib() / "index.json", "{ damaged");
     },
     [](HostileTest& t) {
       auto s = t.open();
       EXPECT_EQ(s.index.count(t.made), 1u);
       ASSERT_TRUE(s.set_pinned(t.made, false).ok());
       ASSERT_TRUE(s.set_starred(t.made, true).ok());
       EXPECT_EQ(store::parse_index(slurp(t.lib() / "index.json.bak"))->count(t.made), 1u);
     }},
    {"SameStemTwice",
     [](HostileTest& t) {
       auto s = t.open();
       spit(t.doc_file("x"), t.native_text("native"));
       spit(t.doc_file("x", ".md"), "# md twin\n\nmine\n");
     },
     [](HostileTest& t) {
       auto s = t.open();
       const std::string md_before = slurp(t.doc_file("x", ".md"));
       // Both documents are listed, each under an id of its own; the Markdown twin moved to
       // a new name, keeping its content and showing its old name as its title.
       std::string twin;
       for (int listing = 0; listing < 2; ++listing) {
         auto rows = s.list();
         ASSERT_EQ(rows.size(), 2u);
         for (const auto& row : rows) {
           EXPECT_FALSE(row.id.empty());
           if (row.id == "x") {
             EXPECT_EQ(row.title, "native");
           } else {
             EXPECT_EQ(row.title, "x");
             if (listing == 0) twin = row.id;
             EXPECT_EQ(row.id, twin) << "the twin keeps its new id";
           }
         }
       }
       ASSERT_FALSE(twin.empty());
       EXPECT_EQ(s.warnings.size(), 1u) << "one warning, not one per listing";
       EXPECT_TRUE(has_warning(s, t.doc_file("x", ".md").string()));
       EXPECT_TRUE(has_warning(s, twin + ".md"));
       EXPECT_FALSE(fs::exists(t.doc_file("x", ".md")));
       EXPECT_EQ(slurp(t.doc_file(twin, ".md")), md_before);
       EXPECT_EQ(s.load("x")->title.text, "native");
       EXPECT_NE(s.load(twin)->plain_text().find("mine"), std::string::npos);
       EXPECT_FALSE(s.index.at("x").markdown);
       EXPECT_TRUE(s.index.at(twin).markdown);
       // The next start finds both as they are now, with nothing more to say.
       auto again = t.open();
       EXPECT_EQ(again.list().size(), 2u);
       EXPECT_TRUE(again.warnings.empty());
     }},
    {"SameStemTwiceWithAMarkdownRecord",
     [](HostileTest& t) {
       auto s = t.open();
       spit(t.doc_file("y", ".md"), "# md\n");
       ASSERT_EQ(s.list().size(), 1u);  // the record now says Markdown
       spit(t.doc_file("y"), t.native_text("native twin"));
     },
     [](HostileTest& t) {
       auto s = t.open();
       auto rows = s.list();
       ASSERT_EQ(rows.size(), 2u);
       EXPECT_TRUE(s.index.at("y").markdown);
       EXPECT_TRUE(fs::exists(t.doc_file("y", ".md")));
       EXPECT_FALSE(fs::exists(t.doc_file("y")));
       for (const auto& row : rows) {
         if (row.id != "y") {
           EXPECT_EQ(row.title, "native twin");
         }
       }
     }},
    // A record of intent is read before anything else at open: every id it names, in every
    // field, is checked as the index's are, and a plan naming anything else is set aside.
    {"IntentTitlesNameFilesOutside",
     [](HostileTest& t) {
       t.open();
       spit(t.lib() / "x.xml", t.native_text("beside docs"));
       store::detail::Plan plan;
       plan.operation = "undo";
       plan.titles = {{"../x", "T"},
                      {"../../outside/precious", "T"},
                      {"../../settings-of-another-program", "T"},
                      {(t.canary_md().parent_path() / "parent-note").string(), "T"}};
       t.write_intent(plan);
     },
     [](HostileTest& t) {
       const std::string beside = slurp(t.lib() / "x.xml");
       t.opens_setting_intent_aside(store::msg::kIntentOutside, {"../x", "../../outside/precious"});
       EXPECT_EQ(slurp(t.lib() / "x.xml"), beside);
     }},
    {"IntentDeletesThroughALinkedDocsFolder",
     [](HostileTest& t) {
       t.open();
       t.link(t.outside(), t.lib() / "docs" / "s");
       store::Trashed rec{store::Meta::fresh(1), 5, std::nullopt};
       spit(t.lib() / "trash" / "index.json", store::to_json(store::TrashIndex{{"s/victim", rec}}));
       fs::create_directories(t.lib() / "trash" / "s");
       store::detail::Plan plan;
       plan.operation = "delete";
       plan.to_trash = {{"s/victim", rec}};
       t.write_intent(plan);
     },
     [](HostileTest& t) {
       t.opens_setting_intent_aside(store::msg::kIntentOutside, {"s/victim"});
       EXPECT_TRUE(fs::is_empty(t.lib() / "trash" / "s"));
     }},
    {"IntentDeletesIntoALinkedTrashFolder",
     [](HostileTest& t) {
       t.open();
       spit(t.lib() / "docs" / "s" / "moved.xml", t.native_text("inside"));
       t.link(t.outside(), t.lib() / "trash" / "s");
       store::Trashed rec{store::Meta::fresh(1), 5, std::nullopt};
       spit(t.lib() / "trash" / "index.json", store::to_json(store::TrashIndex{{"s/moved", rec}}));
       store::detail::Plan plan;
       plan.operation = "delete";
       plan.to_trash = {{"s/moved", rec}};
       t.write_intent(plan);
     },
     [](HostileTest& t) {
       t.opens_setting_intent_aside(store::msg::kIntentOutside, {"s/moved"});
       EXPECT_TRUE(fs::exists(t.lib() / "docs" / "s" / "moved.xml"));
     }},
    {"IntentNamesOutsideInEachOtherField",
     [](HostileTest& t) {
       t.open();
       t.made = *t.open().create_from(titled("stays"));
     },
     [](HostileTest& t) {
       // One record per field, each a plan of the program's own shape.
       const std::string far = "../../outside/precious";
       std::vector<store::detail::Plan> plans(4);
       plans[0].operation = "purge";
       plans[0].purge = {t.made, far};
       plans[1].operation = "import";
       plans[1].created = {far};
       plans[2].operation = "restore";
       plans[2].to_index = {{far, store::Meta::fresh(1)}};
       plans[3].operation = "delete";
       plans[3].to_trash = {{t.made, store::Trashed{store::Meta::fresh(1), 5, std::nullopt}},
                            {far, store::Trashed{store::Meta::fresh(1), 5, std::nullopt}}};
       for (std::size_t i = 0; i < plans.size(); ++i) {
         SCOPED_TRACE(plans[i].operation);
         for (const auto& name : t.set_aside()) fs::remove(t.lib() / name);
         t.write_intent(plans[i]);
         t.opens_setting_intent_aside(store::msg::kIntentOutside, {far});
         EXPECT_TRUE(fs::exists(t.doc_file(t.made))) << "nothing of the plan was carried out";
       }
     }},
    {"IntentCutShort",
     [](HostileTest& t) {
       t.open();
       spit(t.lib() / ".intent", "velto-intent 1\n{\"operation\": \"delete\", \"order\": [\"../../outside/pre");
     },
     [](HostileTest& t) { t.opens_setting_intent_aside(store::msg::kIntentUnfinished); }},
    {"IntentDamaged",
     [](HostileTest& t) {
       t.open();
       spit(t.lib() / ".intent", "velto-intent 1\n{\"operation\": 5}\n.\n");
     },
     [](HostileTest& t) { t.opens_setting_intent_aside(store::msg::kIntentDamaged); }},
    {"IntentNestedDeep",
     [](HostileTest& t) {
       t.open();
       // 400 KB: a trash value 200,000 arrays deep.
       spit(t.lib() / ".intent", "velto-intent 1\n{\"operation\": \"delete\", \"order\": [], \"trash\": " +
                                     std::string(200'000, '[') + std::string(200'000, ']') +
                                     ", \"index\": {}, \"purge\": [], \"titles\": {}}\n.\n");
     },
     [](HostileTest& t) { t.opens_setting_intent_aside(store::msg::kIntentDamaged); }},
    {"IntentLargerThanAnyOperation",
     [](HostileTest& t) {
       t.open();
       // What the program would write for eight million imported entries, without the lines:
       // a record this large is set aside unread.
       spit(t.lib() / ".intent", "velto-intent 1\n{\"operation\": \"import\"");
       fs::resize_file(t.lib() / ".intent", std::uintmax_t(100) << 20);
     },
     [](HostileTest& t) {
       const auto size = fs::file_size(t.lib() / ".intent");
       auto s = t.open();
       const auto aside = t.set_aside();
       ASSERT_EQ(aside.size(), 1u);
       EXPECT_EQ(fs::file_size(t.lib() / aside[0]), size);
       EXPECT_TRUE(has_warning(s, before_field(store::msg::kIntentTooLarge.chinese)));
       EXPECT_TRUE(s.create_folder("after", std::nullopt).ok());
     }},
    {"IntentOfManyEntriesThatCannotGo",
     [](HostileTest& t) {
       t.open();
       store::detail::Plan plan;
       plan.operation = "delete";
       for (int i = 0; i < 2000; ++i)
         plan.to_trash.emplace_back("gone-" + std::to_string(i), store::Trashed{store::Meta::fresh(1), 5, std::nullopt});
       t.write_intent(plan);
     },
     [](HostileTest& t) {
       auto s = t.open();
       // One warning that names a few and counts the rest.
       ASSERT_EQ(s.warnings.size(), 1u);
       const std::string& w = s.warnings[0];
       EXPECT_TRUE(w.starts_with(before_field(store::msg::kResumeIncomplete.chinese))) << w;
       EXPECT_NE(w.find("gone-"), std::string::npos);
       EXPECT_TRUE(w.ends_with(store::detail::fill(store::msg::kAndMore.chinese, {"", "1995"}))) << w;
       EXPECT_LT(w.size(), 2000u);
       EXPECT_EQ(slurp(t.lib() / ".intent"), "") << "carried out as far as it goes";
     }},
    // Outside files are opened, written and renamed only when the person chose them on this
    // computer: a record naming any file is listed to be opened again, never read.
    {"OutsideRecordsNameAnyFile",
     [](HostileTest& t) {
       t.open();
       store::Meta md = store::Meta::fresh(1);
       md.markdown = true;
       md.path = t.canary_md().string();
       store::Meta conf = md;
       conf.path = t.canary_xml().string();
       store::Meta child = store::Meta::fresh(1);
       child.parent = "any";
       spit(t.lib() / "index.json", store::to_json(store::Index{{"any", md}, {"conf", conf}, {"child", child}}));
       spit(t.doc_file("child"), t.native_text("child"));
     },
     [](HostileTest& t) {
       auto s = t.open();
       EXPECT_FALSE(s.index.at("any").folder) << "the folder conversion does not read it";
       auto rows = s.list();
       ASSERT_EQ(rows.size(), 3u);
       for (const char* id : {"any", "conf"}) {
         SCOPED_TRACE(id);
         const store::Entry* row = nullptr;
         for (const auto& r : rows)
           if (r.id == id) row = &r;
         ASSERT_NE(row, nullptr);
         ASSERT_TRUE(row->error);
         EXPECT_TRUE(row->error->starts_with(before_field(store::msg::kOpenAgain.chinese))) << *row->error;
         EXPECT_TRUE(row->text->empty());
         auto loaded = s.load(id);
         ASSERT_FALSE(loaded.ok());
         EXPECT_EQ(loaded.message(), *row->error);
         EXPECT_FALSE(s.load_for_edit(id, false).ok());
         EXPECT_FALSE(s.save(id, titled("written")).ok());
         EXPECT_FALSE(s.rename(id, "renamed").ok());
         EXPECT_FALSE(s.retitle_markdown(id, "renamed").ok());
         EXPECT_FALSE(s.list_one(id, 1 << 20));
         EXPECT_FALSE(s.load_start(id, 4096, 10));
         EXPECT_TRUE(s.path(id).empty());
       }
       EXPECT_EQ(s.index.at("any").path, t.canary_md().string()) << "the record stays as stored";
       // Removing it from the list touches no file.
       EXPECT_TRUE(s.delete_entry("conf", std::nullopt).ok());
       // The person picks the file in the dialog: from then on it reads, in this run and later.
       ASSERT_EQ(s.open_local(t.canary_md()).value(), "any");
       auto doc = s.load("any");
       ASSERT_TRUE(doc.ok()) << doc.message();
       EXPECT_NE(doc->plain_text().find("not the library's"), std::string::npos);
       auto later = t.open();
       EXPECT_TRUE(later.load("any").ok());
       EXPECT_FALSE(later.open_again("any"));
     }},
    {"DamagedDocumentHoldsOthers",
     [](HostileTest& t) {
       t.open();
       store::Meta parent = store::Meta::fresh(1);
       store::Meta child = store::Meta::fresh(1);
       child.parent = "p";
       spit(t.lib() / "index.json", store::to_json(store::Index{{"p", parent}, {"c", child}}));
       spit(t.doc_file("p"), "<title>x</p");
       spit(t.doc_file("c"), t.native_text("child"));
     },
     [](HostileTest& t) {
       auto s = t.open();
       std::size_t said = 0;
       for (const auto& w : s.warnings)
         said += w.starts_with(before_field(store::msg::kParentNotConverted.chinese)) &&
                 w.find(t.doc_file("p").string()) != std::string::npos;
       EXPECT_EQ(said, 1u);
       EXPECT_EQ(s.index.size(), 2u) << "nothing converted";
       EXPECT_EQ(s.list().size(), 2u);
       EXPECT_EQ(s.load("c")->title.text, "child");
     }},
    // A newer program's library is never written, not even the record of an operation.
    {"TurnsNewerWhileRunning",
     [](HostileTest& t) {
       auto s = t.open();
       t.made = *s.create_from(titled("kept"));
     },
     [](HostileTest& t) {
       auto s = t.open();
       spit(t.lib() / "format.json", "{\"format\": 4}");
       const std::string newer = store::kNewerFormat;
       EXPECT_EQ(s.delete_entry(t.made, std::nullopt).message(), newer);
       auto many = s.delete_entries({{t.made, std::nullopt}});
       ASSERT_EQ(many.size(), 1u);
       EXPECT_EQ(many[0]->message(), newer);
       EXPECT_EQ(s.restore(t.made).message(), newer);
       EXPECT_EQ(s.purge(t.made).message(), newer);
       EXPECT_EQ(s.empty_trash({t.made}).message(), newer);
       EXPECT_EQ(s.begin_import().message(), newer);
       store::file_history::FileDelta gone{t.made, store::file_history::FileState{}, std::nullopt};
       EXPECT_EQ(s.apply_file_history({gone}, true).message(), newer);
       EXPECT_FALSE(fs::exists(t.lib() / ".intent"));
       EXPECT_TRUE(fs::exists(t.doc_file(t.made)));
     }},
    {"DocsFolderLinkedOutsideWhileOpen",
     [](HostileTest& t) {
       auto s = t.open();
       t.made = *s.create_from(titled("kept"));
     },
     [](HostileTest& t) {
       auto s = t.open();
       // The folder moves away while the library is open and a link to the outside folder takes
       // its name: what the store writes, reads and removes by a document's path stays inside.
       fs::rename(t.lib() / "docs", t.lib() / "docs-before");
       t.link(t.outside(), t.lib() / "docs");
       auto made = s.create_markdown(titled("new"), "");
       ASSERT_FALSE(made.ok());
       EXPECT_NE(made.message().find((t.lib() / "docs").string()), std::string::npos) << made.message();
     }},
};

// A format marker that is there but is none the program wrote: kept aside, replaced, said.
Case marker_case(const char* name, std::function<void(HostileTest&)> spoil) {
  return {name,
          [spoil](HostileTest& t) {
            t.open();
            fs::remove(t.lib() / "format.json");
            spoil(t);
          },
          [](HostileTest& t) {
            auto s = t.open();
            EXPECT_EQ(slurp(t.lib() / "format.json"), "{\n  \"format\": 2\n}");
            std::vector<std::string> aside;
            for (const auto& n : names_in(t.lib()))
              if (n.starts_with("format.json.corrupt-")) aside.push_back(n);
            ASSERT_EQ(aside.size(), 1u);
            std::size_t said = 0;
            for (const auto& w : s.warnings)
              said += w.starts_with(before_field(store::msg::kFormatSetAside.chinese)) &&
                      w.find(aside[0]) != std::string::npos;
            EXPECT_EQ(said, 1u);
            EXPECT_TRUE(t.open().warnings.empty()) << "said once";
            EXPECT_TRUE(s.create_folder("after", std::nullopt).ok());
          }};
}

const Case kMarkerCases[] = {
    marker_case("MarkerDoesNotParse", [](HostileTest& t) { spit(t.lib() / "format.json", "format two"); }),
    marker_case("MarkerSaysThreeAndAHalf", [](HostileTest& t) { spit(t.lib() / "format.json", "{\"format\": 3.5}"); }),
    marker_case("MarkerIsAPipe", [](HostileTest& t) { t.fifo(t.lib() / "format.json"); }),
    marker_case("MarkerIsAFolder", [](HostileTest& t) { fs::create_directories(t.lib() / "format.json" / "inside"); }),
    marker_case("MarkerLinkedOutside",
                [](HostileTest& t) { t.link(t.outside() / "index.json", t.lib() / "format.json"); }),
    marker_case("MarkerLargerThanAnyMarker",
                [](HostileTest& t) {
                  spit(t.lib() / "format.json", "{\"format\": 2}" + std::string(std::size_t(1) << 20, ' '));
                }),
};

// The program's own scratch files (the lock, the record of intent, the index backups, the copy
// kept before folders were made) as a link, a pipe, a folder or a file with another name: the
// name itself is set aside, the person told once, and every operation goes on; what the name
// pointed at is never written.
Case own_file_case(const char* name, std::string file, std::function<void(HostileTest&, const fs::path&)> spoil,
                   bool old_library = false) {
  return {name,
          [=](HostileTest& t) {
            auto s = t.open();
            t.made = *s.create_from(titled("kept", "kept body"));
            const std::string other = *s.create_from(titled("other"));
            ASSERT_TRUE(s.delete_entry(other, std::nullopt).ok());
            ASSERT_TRUE(s.set_pinned(t.made, true).ok());
            if (old_library) {
              // A library of the first format, whose folders are converted at the next open.
              spit(t.lib() / "format.json", "{\"format\": 1}");
              fs::remove(t.lib() / "index.before-folders.json");
            }
            fs::remove(t.lib() / file);
            spoil(t, t.lib() / file);
          },
          [=](HostileTest& t) {
            const std::string doc_before = slurp(t.doc_file(t.made));
            auto opened = store::Store::open_at(t.lib());
            ASSERT_TRUE(opened.ok()) << opened.message();
            store::Store& s = *opened;
            auto doc = s.load_for_edit(t.made, false);
            ASSERT_TRUE(doc.ok()) << doc.message();
            EXPECT_EQ(slurp(t.doc_file(t.made)), doc_before);
            doc->blocks.push_back(model::Block::paragraph("typed"));
            auto saved = s.save(t.made, *doc);
            ASSERT_TRUE(saved.ok()) << saved.message();
            ASSERT_TRUE(s.delete_entry(t.made, std::nullopt).ok());
            auto restored = s.restore(t.made);
            ASSERT_TRUE(restored.ok()) << restored.message();
            ASSERT_TRUE(s.create_folder("after", std::nullopt).ok());
            ASSERT_EQ(s.trash.size(), 1u);
            ASSERT_TRUE(s.purge(s.trash.begin()->first).ok());
            EXPECT_EQ(s.load(t.made)->blocks.back().text.text, "typed");
            std::size_t said = 0;
            for (const auto& w : s.warnings)
              said += w.starts_with(before_field(store::msg::kOwnFileSetAside.chinese)) &&
                      w.find((t.lib() / file).native()) != std::string::npos;
            EXPECT_EQ(said, 1u) << "said once";
            std::size_t aside = 0;
            for (const auto& n : names_in((t.lib() / file).parent_path()))
              aside += n.starts_with(fs::path(file).filename().native() + ".corrupt-");
            EXPECT_EQ(aside, 1u) << "the name itself set aside";
            struct stat st;
            if (::lstat((t.lib() / file).c_str(), &st) == 0) {
              EXPECT_TRUE(S_ISREG(st.st_mode));
              EXPECT_EQ(st.st_nlink, 1u);
            }
            auto again = t.open();
            EXPECT_TRUE(again.warnings.empty()) << again.warnings.front();
          }};
}

void link_outside(HostileTest& t, const fs::path& at) { t.link(t.outside() / "victim.txt", at); }
void link_nowhere(HostileTest& t, const fs::path& at) { t.link(t.outside() / "nothing-here", at); }
void hard_link_outside(HostileTest&, const fs::path& at) {
  fs::create_hard_link(at.parent_path().parent_path() / "outside" / "victim.txt", at);
}
void hard_link_document(HostileTest& t, const fs::path& at) { fs::create_hard_link(t.doc_file(t.made), at); }
void pipe_at(HostileTest& t, const fs::path& at) { t.fifo(at); }
void folder_at(HostileTest&, const fs::path& at) { fs::create_directories(at / "inside"); }

const Case kOwnFileCases[] = {
    own_file_case("LockLinkedOutside", ".lock", link_outside),
    own_file_case("LockDanglingLink", ".lock", link_nowhere),
    own_file_case("LockPipe", ".lock", pipe_at),
    own_file_case("LockHardLinkedOutside", ".lock", hard_link_outside),
    own_file_case("LockFolder", ".lock", folder_at),
    own_file_case("IntentLinkedOutside", ".intent", link_outside),
    own_file_case("IntentPipe", ".intent", pipe_at),
    own_file_case("IntentHardLinkedOutside", ".intent", hard_link_outside),
    own_file_case("IntentHardLinkedToADocument", ".intent", hard_link_document),
    own_file_case("IndexBackupLinkedOutside", "index.json.bak", link_outside),
    own_file_case("IndexBackupDanglingLink", "index.json.bak", link_nowhere),
    own_file_case("IndexBackupPipe", "index.json.bak", pipe_at),
    own_file_case("IndexBackupDanglingLinkWhileRepairing", "index.json.bak",
                  [](HostileTest& t, const fs::path& at) {
                    spit(t.lib() / "index.json", "{ damaged");
                    link_nowhere(t, at);
                  }),
    own_file_case("TrashIndexBackupLinkedOutside", "trash/index.json.bak", link_outside),
    own_file_case("TrashIndexBackupFolder", "trash/index.json.bak", folder_at),
    own_file_case("BeforeFoldersDanglingLinkWhileConverting", "index.before-folders.json", link_nowhere, true),
    own_file_case("BeforeFoldersLinkedOutsideWhileConverting", "index.before-folders.json", link_outside, true),
};

INSTANTIATE_TEST_SUITE_P(OwnFiles, HostileTest, ::testing::ValuesIn(kOwnFileCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The running copy's claim is held only on a plain file of its own: one that shares its bytes
// with a document (a copy made with hard links) or with a file outside, a link or a pipe is
// set aside, said, and neither the document nor the outside file gets the process id.
TEST(ClaimFile, IsAlwaysAPlainFileOfItsOwn) {
  char templ[] = "/tmp/velto-claim-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const fs::path tmp = templ;
  const fs::path lib = tmp / "lib";
  const struct Row {
    const char* name;
    std::function<void()> spoil;
  } rows[] = {
      {"hard link to a document", [&] { fs::create_hard_link(lib / "docs" / "a.xml", lib / ".claim"); }},
      {"hard link outside", [&] { fs::create_hard_link(tmp / "victim.txt", lib / ".claim"); }},
      {"link outside", [&] { fs::create_symlink(tmp / "victim.txt", lib / ".claim"); }},
      {"pipe", [&] { ASSERT_EQ(::mkfifo((lib / ".claim").c_str(), 0600), 0); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(lib);
    spit(lib / "docs" / "a.xml", "<doc>mine</doc>");
    spit(tmp / "victim.txt", "victim");
    r.spoil();
    {
      auto claim = store::Claim::take(lib);
      ASSERT_TRUE(claim.ok()) << claim.message();
      ASSERT_EQ(claim->repairs().size(), 1u);
      EXPECT_TRUE(claim->repairs()[0].starts_with(before_field(store::msg::kOwnFileSetAside.chinese)));
      EXPECT_EQ(slurp(lib / "docs" / "a.xml"), "<doc>mine</doc>");
      EXPECT_EQ(slurp(tmp / "victim.txt"), "victim");
      EXPECT_EQ(slurp(lib / ".claim"), std::to_string(::getpid()) + "\n");
      // Held: a second claim is refused naming this process.
      auto second = store::Claim::take(lib);
      ASSERT_FALSE(second.ok());
      EXPECT_TRUE(store::claimed_elsewhere(second.error()));
      EXPECT_NE(second.message().find(std::to_string(::getpid())), std::string::npos);
    }
    auto later = store::Claim::take(lib);
    ASSERT_TRUE(later.ok());
    EXPECT_TRUE(later->repairs().empty());
  }
  fs::remove_all(tmp);
}

INSTANTIATE_TEST_SUITE_P(Markers, HostileTest, ::testing::ValuesIn(kMarkerCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Layouts, HostileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The temporary name of an atomic write fits the name limit however long the target's
// name is, and cuts it only between characters.
TEST(TempName, FitsTheLimit) {
  const std::string uuid(36, 'u');
  struct Row {
    std::string name;
    std::size_t limit;
    std::string want;
  };
  const Row rows[] = {
      {"index.json", 255, "index.json." + uuid + ".tmp"},
      {std::string(250, 'a'), 255, std::string(214, 'a') + "." + uuid + ".tmp"},
      // A three-byte character that would be cut in half is left out whole.
      {std::string(212, 'a') + "\xE4\xB8\xAD" + "z", 255, std::string(212, 'a') + "." + uuid + ".tmp"},
      {"x", 10, "." + uuid + ".tmp"},
  };
  for (const auto& r : rows) {
    std::string got = store::detail::temp_name(r.name, uuid, r.limit);
    EXPECT_EQ(got, r.want) << r.name.size();
    if (r.limit >= 41) {
      EXPECT_LE(got.size(), r.limit);
    }
  }
}

}  // namespace hostile_test
