// Library operations killed at every change they make on disk: each is run in a child
// process that kills itself (SIGKILL) before its n-th change, for every n until it gets
// through, and the library is opened again. Each entry is then in exactly one place with
// its record (folder, order, dates) and its file, and the operation stands whole or is
// undone whole; an operation that was cut short is reported once.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "docxml/docxml.h"
#include "store/files.h"
#include "store/intent.h"
#include "store/records.h"
#include "test_util.h"

namespace kill_test {

using namespace store_test;
using store::file_history::FileChanges;
using store::file_history::FileDelta;

model::Document titled(std::string_view title) {
  model::Document d;
  d.title = model::RichText::plain(title);
  d.blocks.push_back(model::Block::paragraph(std::string("body of ") + std::string(title)));
  return d;
}

// Changes the child may still make before it is killed.
long g_left = -1;
void kill_before_step() {
  if (g_left-- == 0) ::kill(::getpid(), SIGKILL);
}

// One entry as the library's files hold it.
struct Place {
  bool in_trash = false;
  store::Meta meta;
  std::uint64_t deleted = 0;
  std::optional<std::string> root;
  std::string bytes;  // the document's file; empty for a folder
  bool operator==(const Place&) const = default;
};
using State = std::map<std::string, Place>;

bool document_file(const std::string& name) { return name.ends_with(".xml") || name.ends_with(".md"); }

// The library read straight from its files. Adds a test failure for anything in two
// places, a record without its file or a file without its record.
State read_state(const fs::path& root) {
  State out;
  const auto index = store::parse_index(slurp(root / "index.json"));
  EXPECT_TRUE(index.ok()) << "index.json";
  store::TrashIndex trash;
  if (fs::exists(root / "trash" / "index.json")) {
    auto read = store::parse_trash(slurp(root / "trash" / "index.json"));
    EXPECT_TRUE(read.ok()) << "trash/index.json";
    if (read) trash = *read;
  }
  auto name_of = [](const std::string& id, const store::Meta& m) { return id + (m.markdown ? ".md" : ".xml"); };
  std::set<std::string> docs_seen, trash_seen;
  for (const auto& [id, meta] : index ? *index : store::Index{}) {
    EXPECT_FALSE(trash.contains(id)) << id << " is listed in the library and in the trash";
    Place p{false, meta, 0, std::nullopt, {}};
    if (!meta.folder) {
      const std::string name = name_of(id, meta);
      EXPECT_TRUE(fs::exists(root / "docs" / name)) << id << " has a record but no file";
      EXPECT_FALSE(fs::exists(root / "trash" / name)) << id << " has a file in the trash too";
      p.bytes = slurp(root / "docs" / name);
      docs_seen.insert(name);
    }
    out[id] = std::move(p);
  }
  for (const auto& [id, rec] : trash) {
    Place p{true, rec.meta, rec.deleted, rec.root, {}};
    if (!rec.meta.folder) {
      const std::string name = name_of(id, rec.meta);
      EXPECT_TRUE(fs::exists(root / "trash" / name)) << id << " is in the trash without its file";
      p.bytes = slurp(root / "trash" / name);
      trash_seen.insert(name);
    }
    out[id] = std::move(p);
  }
  for (const auto& name : names_in(root / "docs"))
    if (document_file(name)) { EXPECT_TRUE(docs_seen.contains(name)) << name << " lies in docs without a record"; }
  for (const auto& name : names_in(root / "trash"))
    if (document_file(name)) { EXPECT_TRUE(trash_seen.contains(name)) << name << " lies in the trash without a record"; }
  return out;
}

std::string describe(const State& s) {
  std::string out;
  for (const auto& [id, p] : s) out += id + (p.in_trash ? " (trash) " : " ") + (p.meta.parent.value_or("-")) + "\n";
  return out;
}

// The messages that say an operation cut short was finished at open.
std::size_t resumed_reports(const std::vector<std::string>& warnings) {
  std::size_t n = 0;
  for (const auto& w : warnings)
    for (const store::Message* m : {&store::msg::kResumedDelete, &store::msg::kResumedRestore,
                                    &store::msg::kResumedPurge, &store::msg::kResumedUndo, &store::msg::kResumedRedo,
                                    &store::msg::kResumedRollback, &store::msg::kImportTakenBack})
      n += w == m->chinese;
  return n;
}

class KillTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    clock_.emplace(1'000'000);
    ids_ = store::set_id_source([this] { return "id-" + std::to_string(++next_id_); });
  }
  void TearDown() override {
    store::set_id_source(std::move(ids_));
    clock_.reset();
    StoreTest::TearDown();
  }

  // The library every operation starts from: a folder F (documents a, b, c and a folder G
  // holding d), a loose document x, and in the trash a folder T (documents t1, t2) and a
  // document u.
  void build() {
    auto s = open();
    f_ = *s.create_folder("F", std::nullopt);
    for (const char* name : {"a", "b", "c"}) {
      docs_[name] = *s.create_from(titled(name));
      ASSERT_TRUE(s.set_parent(docs_[name], f_).ok());
    }
    g_ = *s.create_folder("G", f_);
    docs_["d"] = *s.create_from(titled("d"));
    ASSERT_TRUE(s.set_parent(docs_["d"], g_).ok());
    docs_["x"] = *s.create_from(titled("x"));
    t_ = *s.create_folder("T", std::nullopt);
    for (const char* name : {"t1", "t2"}) {
      docs_[name] = *s.create_from(titled(name));
      ASSERT_TRUE(s.set_parent(docs_[name], t_).ok());
    }
    docs_["u"] = *s.create_from(titled("u"));
    ASSERT_TRUE(s.initialize_manual_order().ok());
    ASSERT_TRUE(s.delete_entries(deletion(t_, {docs_["t1"], docs_["t2"]})).size() == 3);
    ASSERT_TRUE(s.delete_entry(docs_["u"], std::nullopt).ok());
  }

  // A folder and what it holds, parents first, as the window deletes them.
  static std::vector<store::Deletion> deletion(const std::string& top, const std::vector<std::string>& inside) {
    std::vector<store::Deletion> out{{top, std::nullopt}};
    for (const auto& id : inside) out.push_back({id, top});
    return out;
  }
  std::vector<store::Deletion> folder_f() const {
    return deletion(f_, {docs_.at("a"), docs_.at("b"), docs_.at("c"), g_, docs_.at("d")});
  }

  // Runs the operation in a child killed before its `steps`-th change (never when
  // negative); true when the child was killed.
  bool run_killed(const std::function<void(store::Store&)>& op, long steps) {
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      auto s = store::Store::open_at(root_);
      if (!s) ::_exit(2);
      g_left = steps;
      store::detail::set_step_hook(steps >= 0 ? kill_before_step : nullptr);
      op(*s);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  void restore_template(const fs::path& from) {
    fs::remove_all(root_);
    fs::copy(from, root_, fs::copy_options::recursive);
  }

  std::optional<store::ScopedClock> clock_;
  store::IdSource ids_;
  int next_id_ = 0;
  std::string f_, g_, t_;
  std::map<std::string, std::string> docs_;
};

TEST_F(KillTest, EveryOperationStandsWholeOrIsUndoneWholeAtEveryKill) {
  build();
  ASSERT_FALSE(HasFailure());
  // Undo and redo replay what an operation recorded; recorded here, on copies.
  const fs::path base = tmp_ / "base";
  fs::copy(root_, base, fs::copy_options::recursive);
  std::vector<FileDelta> deleted_f, moved_renamed;
  {
    auto s = open();
    auto rec = s.track_file_changes();
    (void)s.delete_entries(folder_f(), 2);
    deleted_f = FileChanges::take(std::move(rec));
  }
  const fs::path after_delete = tmp_ / "after-delete";
  fs::copy(root_, after_delete, fs::copy_options::recursive);
  {
    auto s = open();
    ASSERT_TRUE(s.apply_file_history(deleted_f, false).ok());
  }
  const fs::path after_undo = tmp_ / "after-undo";
  fs::copy(root_, after_undo, fs::copy_options::recursive);
  restore_template(base);
  {
    auto s = open();
    auto rec = s.track_file_changes();
    ASSERT_TRUE(s.set_parent(docs_["a"], std::nullopt).ok());
    ASSERT_TRUE(s.rename(docs_["b"], "b renamed").ok());
    moved_renamed = FileChanges::take(std::move(rec));
  }
  const fs::path after_move = tmp_ / "after-move";
  fs::copy(root_, after_move, fs::copy_options::recursive);
  ASSERT_EQ(deleted_f.size(), 6u);
  ASSERT_GE(moved_renamed.size(), 2u);

  struct Case {
    const char* name;
    fs::path from;
    std::function<void(store::Store&)> op;
  };
  const std::string a = docs_["a"], b = docs_["b"], x = docs_["x"], t = t_, u = docs_["u"], g = g_;
  const std::vector<store::Deletion> f_entries = folder_f();
  const Case cases[] = {
      {"delete a folder in steps", base, [&](store::Store& s) { (void)s.delete_entries(f_entries, 2); }},
      {"delete a document", base, [&](store::Store& s) { (void)s.delete_entry(x, std::nullopt); }},
      {"move documents", base, [&](store::Store& s) { (void)s.move_entries({a, b, x}, g); }},
      {"restore a folder", base, [&](store::Store& s) { (void)s.restore(t); }},
      {"purge a folder", base, [&](store::Store& s) { (void)s.purge(t); }},
      {"empty the trash", base, [&](store::Store& s) { (void)s.empty_trash({t, u}); }},
      {"undo a folder delete", after_delete, [&](store::Store& s) { (void)s.tree_writer().apply_file_history(deleted_f, false); }},
      {"redo a folder delete", after_undo, [&](store::Store& s) { (void)s.tree_writer().apply_file_history(deleted_f, true); }},
      {"undo a move and a rename", after_move,
       [&](store::Store& s) { (void)s.apply_file_history(moved_renamed, false); }},
      {"import a folder", base,
       [&](store::Store& s) {
         if (!s.begin_import()) return;
         auto top = s.create_folder("Imported", std::nullopt);
         auto sub = s.create_folder("Inside", *top);
         auto one = s.create_from(titled("one"));
         (void)s.set_parent(*one, *top);
         auto two = s.create_markdown(titled("two"), "");
         (void)s.set_parent(*two, *sub);
         s.end_import();
       }},
      {"import a folder in steps", base,
       [&](store::Store& s) {
         if (!s.begin_import()) return;
         std::vector<store::ImportEntry> entries(4);
         for (auto& e : entries) e.id = store::new_id();
         entries[0].folder = "Imported";
         entries[1].folder = "Inside";
         entries[1].parent = entries[0].id;
         entries[2].doc = titled("one");
         entries[2].parent = entries[0].id;
         entries[3].doc = titled("two");
         entries[3].markdown = true;
         entries[3].parent = entries[1].id;
         size_t at = 0;
         s.import_entries([&]() -> std::optional<store::ImportEntry> {
           if (at == entries.size()) return std::nullopt;
           return entries[at++];
         }, [](const std::string&, const store::Status&) {});
         s.end_import();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restore_template(c.from);
    const State before = read_state(root_);
    const int ids_before = next_id_;
    ASSERT_FALSE(run_killed(c.op, -1)) << "the operation alone";
    const State after = read_state(root_);
    ASSERT_NE(before, after) << "the operation changes nothing";
    EXPECT_EQ(slurp(root_ / ".intent"), "");
    long kills = 0;
    for (long n = 0;; ++n) {
      SCOPED_TRACE("killed before change " + std::to_string(n));
      ASSERT_LT(n, 400) << "the operation never ended";
      restore_template(c.from);
      next_id_ = ids_before;
      if (!run_killed(c.op, n)) break;
      ++kills;
      const bool left_plan = fs::exists(root_ / ".intent") && store::detail::read_plan(slurp(root_ / ".intent"));
      auto reopened = store::Store::open_at(root_);
      ASSERT_TRUE(reopened.ok()) << reopened.message();
      EXPECT_EQ(resumed_reports(reopened->warnings), left_plan ? 1u : 0u);
      const State now = read_state(root_);
      EXPECT_TRUE(now == before || now == after) << "neither before nor after:\n" << describe(now);
      // The rows the window shows: each document once, with its own record.
      std::map<std::string, store::Meta> listed;
      for (const store::Entry& e : reopened->list()) EXPECT_TRUE(listed.emplace(e.id, e.meta).second) << e.id;
      for (const auto& [id, place] : now)
        if (!place.in_trash) { EXPECT_EQ(listed.at(id), place.meta) << id; }
      // Said once: the next open has nothing more to say about it.
      auto again = store::Store::open_at(root_);
      ASSERT_TRUE(again.ok());
      EXPECT_EQ(resumed_reports(again->warnings), 0u);
      ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(kills, 2) << "too few changes to kill the operation at";
  }
}

// A record of intent that the lock of a running operation holds is left to it: another
// process opening the library meanwhile neither finishes nor reports it.
TEST_F(KillTest, ARunningOperationsRecordIsLeftAlone) {
  auto s = open();
  auto id = *s.create_from(titled("kept"));
  auto taken = store::detail::IntentFile::take(root_, true, false);
  ASSERT_TRUE(taken.ok() && *taken);
  store::detail::Plan plan;
  plan.operation = "delete";
  plan.to_trash.emplace_back(id, store::Trashed{s.index.at(id), 5, std::nullopt});
  ASSERT_TRUE((*taken)->write(plan).ok());
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto other = store::Store::open_at(root_);
    ::_exit(other && resumed_reports(other->warnings) == 0 && other->index.contains(id) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::exists(root_ / "docs" / (id + ".xml")));
  EXPECT_EQ(store::detail::read_plan(slurp(root_ / ".intent")), plan);
}

// What a record's text holds: every id checked as the index's are, in every field; only a
// folder may have an id that names no file.
TEST(IntentRecord, ReadsEachKindOfText) {
  using Kind = store::detail::IntentRead::Kind;
  auto text = [](auto fill) {
    store::detail::Plan plan;
    plan.operation = "undo";
    fill(plan);
    return store::detail::plan_text(plan);
  };
  const store::Trashed doc{store::Meta::fresh(1), 5, std::nullopt};
  store::Trashed folder = doc;
  folder.meta.folder = "F";
  struct Row {
    const char* name;
    std::string text;
    Kind kind;
    std::vector<std::string> named;
  };
  const Row rows[] = {
      {"nothing", "", Kind::Empty, {}},
      {"the head cut short", "velto-int", Kind::Unfinished, {}},
      {"the plan cut short", "velto-intent 1\n{\"operation\": \"delete\"", Kind::Unfinished, {}},
      {"another file", "<xml/>", Kind::Damaged, {}},
      {"not JSON", "velto-intent 1\n{oops}\n.\n", Kind::Damaged, {}},
      {"an order without its record",
       "velto-intent 1\n{\"operation\": \"delete\", \"order\": [\"a\"], \"trash\": {}, \"index\": {}, "
       "\"purge\": [], \"titles\": {}}\n.\n",
       Kind::Damaged, {}},
      {"a plan", text([&](auto& p) { p.to_trash = {{"a", doc}}; }), Kind::Plan, {}},
      {"a folder's id that names no file", text([&](auto& p) { p.to_trash = {{"a/b", folder}}; }), Kind::Plan, {}},
      {"to the trash", text([&](auto& p) { p.to_trash = {{"s/victim", doc}, {"ok", doc}}; }), Kind::Outside,
       {"s/victim"}},
      {"back from it", text([&](auto& p) { p.to_index = {{"..", store::Meta::fresh(1)}}; }), Kind::Outside, {".."}},
      {"purged", text([&](auto& p) { p.purge = {"/etc/x"}; }), Kind::Outside, {"/etc/x"}},
      {"retitled", text([&](auto& p) { p.titles = {{"../x", "t"}, {"", "t"}}; }), Kind::Outside, {"", "../x"}},
      {"imported", text([&](auto& p) { p.created = {"a", "b/../../c"}; }), Kind::Outside, {"b/../../c"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto read = store::detail::read_intent(r.text);
    EXPECT_EQ(read.kind, r.kind);
    EXPECT_EQ(read.named, r.named);
    if (r.kind != Kind::Plan) {
      EXPECT_FALSE(store::detail::read_plan(r.text));
    }
  }
}

// An import cut short after many entries is taken out whole, whether each entry's file was
// made, made as Markdown, or not made yet; what was there before stays.
using LongImport = StoreTest;
TEST_F(LongImport, CutShortAfterManyEntriesIsTakenOutWhole) {
  auto s = open();
  const std::string kept = *s.create_from(titled("kept"));
  store::detail::Plan plan;
  plan.operation = "import";
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) plan.created.push_back(*s.create_from(titled("imported")));
    else if (i % 3 == 1) plan.created.push_back(*s.create_markdown(titled("imported"), ""));
    else plan.created.push_back("not-made-" + std::to_string(i));
  }
  plan.created.push_back(*s.create_folder("Imported", std::nullopt));
  spit(root_ / ".intent", store::detail::plan_text(plan));
  auto reopened = open();
  EXPECT_EQ(resumed_reports(reopened.warnings), 1u);
  EXPECT_EQ(reopened.index.size(), 1u);
  EXPECT_TRUE(reopened.index.contains(kept));
  EXPECT_EQ(names_in(root_ / "docs"), std::set<std::string>{kept + ".xml"});
}

// The record read back is the record written; one cut short while being written is none.
TEST(IntentRecord, ReadsBackWhatWasWrittenAndNothingOfATornOne) {
  store::detail::Plan plan;
  plan.operation = "undo";
  store::Meta m = store::Meta::fresh(7);
  m.parent = "folder \"quoted\"";
  m.folder = "名字";
  plan.to_trash = {{"b", store::Trashed{m, 9, "a"}}, {"a", store::Trashed{m, 9, std::nullopt}}};
  plan.to_index = {{"c", m}};
  plan.purge = {"p"};
  plan.titles = {{"c", "新的标题\n"}};
  const std::string text = store::detail::plan_text(plan);
  EXPECT_EQ(store::detail::read_plan(text), plan);
  for (std::size_t cut : {std::size_t(0), std::size_t(10), text.size() / 2, text.size() - 1})
    EXPECT_EQ(store::detail::read_plan(text.substr(0, cut)), std::nullopt) << cut;
  // An import's entries, the last one cut short before it was made.
  store::detail::Plan import;
  import.operation = "import";
  import.created = {"one", "two"};
  const std::string with_created = store::detail::plan_text(import);
  EXPECT_EQ(store::detail::read_plan(with_created), import);
  auto torn = store::detail::read_plan(with_created.substr(0, with_created.size() - 2));
  ASSERT_TRUE(torn);
  EXPECT_EQ(torn->created, std::vector<std::string>{"one"});
}

}  // namespace kill_test
