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

std::map<std::string, Seen> snapshot(const fs::path& dir) {
  std::map<std::string, Seen> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    Seen s;
    s.mtime_ns = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.mode = st.st_mode;
    if (S_ISREG(st.st_mode)) {
      s.type = 'f';
      s.bytes = slurp(it->path());
    } else if (S_ISLNK(st.st_mode)) {
      s.type = 'l';
      s.bytes = fs::read_symlink(it->path(), ec).string();
    } else if (S_ISDIR(st.st_mode)) {
      s.type = 'd';
    }
    out[fs::relative(it->path(), dir).string()] = s;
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

TEST_P(HostileTest, NothingOutsideIsTouchedAndNothingHangs) {
  fs::create_directories(outside());
  spit(outside() / "precious.md", "# Precious\n\nmine\n");
  spit(outside() / "precious.xml", native_text("Precious"));
  spit(outside() / "victim.txt", "victim");
  spit(outside() / "index.json", expired_record("precious", true));
  GetParam().arrange(*this);
  if (HasFatalFailure()) return;
  const auto before = snapshot(outside());
  finishes([&] { GetParam().act(*this); });
  EXPECT_EQ(snapshot(outside()), before);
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
       EXPECT_EQ(s.settings(), store::Settings{});
       auto saved = s.save_settings(store::Settings{});
       ASSERT_FALSE(saved.ok());
       EXPECT_NE(saved.message().find("settings.json"), std::string::npos) << saved.message();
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
       auto s = store::Store::open_at(t.lib());
       ASSERT_FALSE(s.ok());
       EXPECT_NE(s.message().find(".lock"), std::string::npos) << s.message();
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
       auto saved = s.save_settings(store::Settings{});
       ASSERT_FALSE(saved.ok());
       EXPECT_NE(saved.message().find((t.lib() / "settings.json").string()), std::string::npos) << saved.message();
       EXPECT_TRUE(fs::is_symlink(t.lib() / "settings.json"));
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
};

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
