// The window while library work runs in the background: it stays usable (opening, typing,
// searching), what must wait for the work waits with a visible state and then runs, and every
// way to end the program or the window finishes the running step, says so, and starts nothing
// that waited. Opening a document records its opened time behind the window.
#include <deque>
#include <filesystem>
#include <set>

#include "editor/view/editor_keys.h"
#include "export/commands.h"
#include "menus.h"
#include "shell/startup.h"
#include "store/records.h"
#include "support/files.h"
#include "ui/text_field.h"
#include "workspace/actions.h"
#include "workspace/fixture.h"
#include "workspace/local_files.h"
#include "workspace/transfer_host.h"

namespace library_work_test {

using app::View;
using workspace_fixture::WorkspaceWindow;

constexpr int N = 12;

using workspace_fixture::files_in;

class LibraryWork : public WorkspaceWindow {
 public:
  void SetUp() override {
    WorkspaceWindow::SetUp();
    workspace_fixture::bind_all(t_.app());
  }

  std::string a, b, loose, other;
  std::vector<std::string> in_a, in_b;

  // Two folders of N documents and two loose documents, the newest open.
  void make_library() {
    a = folder("A");
    b = folder("B");
    for (int i = 0; i < N; ++i) {
      in_a.push_back(doc("A" + std::to_string(i), a));
      in_b.push_back(doc("B" + std::to_string(i), b));
    }
    other = doc("Other", std::nullopt, 1700000800);
    loose = doc("Loose", std::nullopt, 1700000900);
  }
  // Both folders deleted from the window, A first: two library steps to undo.
  void delete_both() {
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.delete_docs({a}, win, cx); });
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.delete_docs({b}, win, cx); });
    ASSERT_EQ(ws().library().file_history.undo.size(), 2u);
  }
  // The workspace as it is now, without letting anything waiting run.
  const app::Workspace& now() {
    return w().window().handle().downcast<app::Workspace>(t_.app())->root().read(t_.app());
  }
  std::string toast() { return now().windows().toast ? *now().windows().toast->text : std::string(); }
  std::set<std::string> docs() { return files_in(root() / "docs"); }
  bool quit_requested() { return t_.platform().quit_requested_; }
  std::string editor_text() {
    return now().pages().editor ? now().pages().editor->read(t_.app()).engine().document().plain_text() : std::string();
  }
};

struct Ending {
  const char* name;
  std::function<void(LibraryWork&)> end;
  bool waits;             // the window stays, saying so, until the step is done
  const char* finishing;  // what the toast adds meanwhile
  bool quits;             // the program quits (else only the window closes)
};

const std::vector<Ending>& endings() {
  static const std::vector<Ending> all = {
      {"CtrlQ", [](LibraryWork& t) { t.w().simulate_keystrokes("cmd-q"); }, true, "；完成后退出", true},
      {"Menu",
       [](LibraryWork& t) {
         gui::dispatch_menu_action(t.t_.app(), gui::action("workspace::Quit"));
         t.t_.run_until_parked();
       },
       true, "；完成后退出", true},
      {"CloseButton", [](LibraryWork& t) { EXPECT_FALSE(t.w().simulate_close()); }, true, "；完成后关闭窗口", false},
      {"Signal",
       [](LibraryWork& t) {
         startup::register_handlers(t.t_.app(), local_files::Incoming::from_args({}));
         t.t_.platform().request_termination();
         t.t_.run_until_parked();
       },
       false, "；完成后退出", true},
  };
  return all;
}

class EachEnding : public LibraryWork, public ::testing::WithParamInterface<size_t> {};

// Two undos of folder deletes asked for, then the program or the window is asked to end: the
// running step finishes (its documents all come back), the window says it is finishing, the
// queued undo never starts, and then the program quits or the window closes. An end asked by a
// signal does not wait in the window (the step ends as the program does), but starts nothing
// queued either.
TEST_P(EachEnding, FinishesTheRunningStepAndStartsNoQueuedOne) {
  const Ending& c = endings()[GetParam()];
  make_library();
  open();
  delete_both();
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Home, cx); });

  start([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
    s.request_file_history(false, win, cx);
    s.request_file_history(false, win, cx);
  });
  ASSERT_EQ(now().library().file_history.queue.size(), 1u);
  auto step = hold();
  ASSERT_EQ(step.size(), 1u);

  c.end(*this);
  EXPECT_EQ(quit_requested(), !c.waits);
  EXPECT_FALSE(closed());
  EXPECT_TRUE(now().library().file_history.queue.empty()) << "the queued undo is dropped";
  EXPECT_EQ(toast(), std::string("正在撤销…") + c.finishing);

  release(std::move(step));
  t_.advance_clock(std::chrono::milliseconds(60));
  t_.run_until_parked();
  EXPECT_EQ(quit_requested(), c.quits);
  EXPECT_EQ(closed(), !c.quits) << "only the close button closes the window; the program stays";
  // B came back whole; A's delete was never undone.
  const std::set<std::string> kept = docs();
  for (const std::string& id : in_b) EXPECT_TRUE(kept.contains(id)) << id;
  for (const std::string& id : in_a) EXPECT_FALSE(kept.contains(id)) << id;
  EXPECT_EQ(files_in(root() / "trash").size(), size_t(N));
}

INSTANTIATE_TEST_SUITE_P(LibraryWork, EachEnding, ::testing::Range(size_t(0), endings().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return endings()[info.param].name; });

// A folder import is library work like the others: every way to end waits for it in the
// window, saying so, and then ends (the import whole in the library), except a signal's end,
// which does not wait: the import stops at its next safe point, the program ends with its
// window, and the library takes back what the import had made, whole, when it next opens.
TEST_P(EachEnding, FinishesOrStopsARunningImport) {
  const Ending& c = endings()[GetParam()];
  test_files::TempDir sources;
  for (int i = 0; i < 6; ++i) test_files::write(sources.path() / "Trip" / ("day " + std::to_string(i) + ".md"), "x");
  make_library();
  open();
  const size_t docs_before = docs().size();
  start([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
    app::TransferHost h(s, win, cx);
    transfer::import_folder(h, sources.path() / "Trip", std::nullopt, true);
  });
  auto import = hold();
  ASSERT_EQ(import.size(), 1u);
  ASSERT_TRUE(shared().working()) << "an import counts as library work";
  ASSERT_TRUE(now().library().work);
  // What writes the library waits for it.
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.toggle_pin(other, cx); });
  EXPECT_EQ(toast(), "正在导入…；1 项操作等待中");

  c.end(*this);
  EXPECT_EQ(quit_requested(), !c.waits);
  EXPECT_FALSE(closed());
  EXPECT_EQ(toast(), std::string("正在导入…") + c.finishing);
  EXPECT_EQ(now().library().work->stop->load(), !c.waits) << "a signal's end stops the import";
  // A second start meanwhile is told the program is quitting.
  EXPECT_EQ(app::quitting(t_.app()), c.waits && c.quits);

  release(std::move(import));
  t_.advance_clock(std::chrono::milliseconds(60));
  t_.run_until_parked();
  EXPECT_EQ(quit_requested(), c.quits);
  EXPECT_EQ(closed(), !c.quits);
  EXPECT_FALSE(shared().working());
  auto reopened = store::Store::open_at(root());
  ASSERT_TRUE(reopened) << reopened.message();
  size_t trips = 0;
  for (const store::Entry& e : reopened->list()) trips += e.title == "Trip";
  EXPECT_EQ(trips, c.waits ? 1u : 0u);
  EXPECT_EQ(docs().size(), docs_before + (c.waits ? 6u : 0u));
  EXPECT_FALSE(std::filesystem::exists(root() / ".intent") && !test_files::read(root() / ".intent").empty());
}

// While an undo of a folder delete runs, a document is opened from the sidebar and typed into
// at once, and its edit is saved; an open that would first have to wait for a save (edits not
// yet written) waits for the step instead, saying so, and then opens.
TEST_F(LibraryWork, DocumentsOpenAndTakeTypingWhileAnUndoRuns) {
  make_library();
  open();
  delete_both();
  ASSERT_EQ(now().library().open_id, loose);
  start([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.request_file_history(false, win, cx); });
  auto step = hold();
  ASSERT_EQ(step.size(), 1u);
  ASSERT_TRUE(now().library().file_history.busy);

  w().draw();
  w().click("doc-" + other);
  EXPECT_EQ(now().library().open_id, other) << "opened while the step runs";
  caret_to_body();
  type("typed meanwhile");
  EXPECT_NE(editor_text().find("typed meanwhile"), std::string::npos);
  t_.advance_clock(std::chrono::milliseconds(600));
  t_.run_until_parked();
  EXPECT_NE(shared().load(other)->plain_text().find("typed meanwhile"), std::string::npos) << "and saved";
  EXPECT_TRUE(now().library().file_history.busy) << "the step has not run yet";

  // Unwritten edits: the next open waits for the step.
  type(" more");
  w().click("doc-" + loose);
  EXPECT_EQ(now().library().open_id, other);
  EXPECT_EQ(toast(), "正在撤销…；1 项操作等待中");
  release(std::move(step));
  EXPECT_EQ(now().library().open_id, loose);
  EXPECT_NE(shared().load(other)->plain_text().find("typed meanwhile more"), std::string::npos);
  EXPECT_FALSE(now().library().file_history.busy);
  EXPECT_TRUE(now().library().entry(b)) << "the step took back B's delete";
}

// Input while an undo brings a folder's documents back: a click on one of them waits for the
// undo, and what is typed after it goes to that document once it opens, in order, whether the
// home page or another document was on screen; the document left takes none of it. A key
// bound in the window (Ctrl+J) acts at once, and what is typed into the field it opens stays
// there; so does a rename's text chosen from a row menu meanwhile.
struct TypingCase {
  const char* name;
  bool document_on_screen;  // Loose is open, else the home page
  std::function<void(LibraryWork&)> input;
  const char* in_clicked;  // the clicked document's text after
  const char* in_search;   // the search field's text (none: the dialog is closed)
  const char* in_rename;   // the rename field's text before Escape (none: no rename)
};

const std::vector<TypingCase>& typing_cases() {
  static const std::vector<TypingCase> all = {
      {"ClickThenTypeOnHome", false, [](LibraryWork& t) { t.w().simulate_keystrokes("h e l l o space w"); },
       "hello w", nullptr, nullptr},
      {"ClickThenTypeOverADocument", true,
       [](LibraryWork& t) { t.w().simulate_keystrokes("h e l l o enter w backspace x"); }, "hello\nx", nullptr,
       nullptr},
      {"ClickThenCtrlJThenType", true, [](LibraryWork& t) { t.w().simulate_keystrokes("cmd-j a b c"); }, "", "abc",
       nullptr},
      {"TypeThenCtrlJThenType", false, [](LibraryWork& t) { t.w().simulate_keystrokes("a b cmd-j c d"); }, "ab",
       "cd", nullptr},
      {"TypeThenRenameFromARowMenu", true,
       [](LibraryWork& t) {
         t.w().simulate_keystrokes("a b");
         t.w().draw();
         t.w().mouse_down("frow-" + t.other, gui::MouseButton::Right);
         t.w().mouse_up("frow-" + t.other, gui::MouseButton::Right);
         t.t_.run_until_parked();
         t.w().click("rm-rename");
         t.t_.run_until_parked();
         t.w().simulate_keystrokes("c d");
       },
       "ab", nullptr, "cd"},
  };
  return all;
}

class EachTyping : public LibraryWork, public ::testing::WithParamInterface<size_t> {};

TEST_P(EachTyping, GoesWhereItWasTypedFor) {
  const TypingCase& c = typing_cases()[GetParam()];
  make_library();
  open();
  delete_both();
  if (c.document_on_screen) {
    ASSERT_EQ(now().library().open_id, loose);
  } else {
    with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Home, cx); });
  }
  const std::string loose_before = shared().load(loose)->plain_text();
  start([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.request_file_history(false, win, cx); });
  auto step = hold();
  ASSERT_EQ(step.size(), 1u);

  const std::string clicked = in_b.front();
  w().draw();
  w().click("doc-" + clicked);
  ASSERT_NE(now().library().open_id, clicked) << "the open waits for the undo";
  c.input(*this);
  if (c.document_on_screen) {
    EXPECT_EQ(editor_text(), loose_before) << "the document left takes nothing";
  }
  if (*c.in_clicked) {
    EXPECT_EQ(toast(), "正在撤销…；1 项操作等待中；键入的内容将在文档打开后写入");
  }
  if (c.in_rename) {
    ASSERT_TRUE(now().library().rename);
    EXPECT_EQ(now().library().rename->field.read(t_.app()).text, c.in_rename);
    w().simulate_keystrokes("escape");
  }

  release(std::move(step));
  w().draw();
  t_.run_until_parked();
  ASSERT_EQ(now().library().open_id, clicked);
  const model::Document& doc = now().pages().editor->read(t_.app()).engine().document();
  EXPECT_EQ(doc.title.text + "|" + doc.plain_text(), std::string("B0|") + c.in_clicked);
  EXPECT_EQ(now().menus().search_open, c.in_search != nullptr);
  if (c.in_search) {
    EXPECT_EQ(now().menus().search_field.read(t_.app()).text, c.in_search);
  }
  EXPECT_FALSE(now().library().typed_ahead);
  t_.advance_clock(std::chrono::milliseconds(2500));
  EXPECT_EQ(shared().load(loose)->plain_text(), loose_before);
  EXPECT_EQ(shared().load(other)->title.text, "Other") << "the rename was cancelled";
}

INSTANTIATE_TEST_SUITE_P(LibraryWork, EachTyping, ::testing::Range(size_t(0), typing_cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return typing_cases()[info.param].name; });

// Two clicks while the undo runs: keys typed after each go to its own document, which open in
// the order clicked; a click with nothing typed after it gives way to the next one.
TEST_F(LibraryWork, EachClickKeepsTheKeysTypedAfterIt) {
  make_library();
  open();
  delete_both();
  start([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.request_file_history(false, win, cx); });
  auto step = hold();
  ASSERT_EQ(step.size(), 1u);
  auto text_of = [&](const std::string& id) {
    t_.advance_clock(std::chrono::milliseconds(2500));
    const auto doc = shared().load(id);
    return doc ? doc->title.text + "/" + doc->plain_text() : std::string("(none)");
  };

  w().draw();
  w().click("doc-" + in_b[0]);  // nothing typed after it
  w().click("doc-" + in_b[1]);
  w().simulate_keystrokes("a b");
  w().click("doc-" + in_b[2]);
  w().simulate_keystrokes("c d");
  release(std::move(step));
  w().draw();
  t_.run_until_parked();
  EXPECT_EQ(now().library().open_id, in_b[2]) << "the last clicked is shown";
  EXPECT_EQ(text_of(in_b[2]), "B2/cd");
  EXPECT_EQ(text_of(in_b[1]), "B1/ab");
  EXPECT_EQ(text_of(in_b[0]), "B0/");
  EXPECT_EQ(text_of(loose), "Loose/");
  EXPECT_FALSE(now().library().typed_ahead);
  EXPECT_FALSE(now().library().handing_over);
}

// Right after a folder delete is confirmed from its row menu, while the delete runs: a click on
// a document opens it, End and typing land at its end, and a row menu of another document
// opens; what it asks to write (a star, a pin) waits with the toast counting it, and is carried
// out once the delete is done.
TEST_F(LibraryWork, InputRightAfterConfirmingADeleteIsCarriedOut) {
  make_library();
  open();
  w().draw();
  w().mouse_down("frow-" + a, gui::MouseButton::Right);
  w().mouse_up("frow-" + a, gui::MouseButton::Right);
  t_.run_until_parked();
  ASSERT_TRUE(w().exists("folder-row-menu"));
  w().click("fr-delete");
  t_.run_until_parked();
  ASSERT_TRUE(w().exists("confirm-ok"));
  // The question's OK (as its click does) starts the delete, whose work is held back.
  start([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.confirm_ok(win, cx); });
  auto work = hold();
  ASSERT_FALSE(work.empty());
  ASSERT_TRUE(now().library().file_history.busy);

  w().draw();
  w().click("doc-" + other);
  EXPECT_EQ(now().library().open_id, other);
  w().simulate_keystrokes("end");
  type("!");
  EXPECT_EQ(editor_text().substr(editor_text().size() - 1), "!") << editor_text();

  struct Case {
    const char* item;
    std::string id;
    const char* toast;
  } cases[] = {
      {"rm-star", loose, "正在删除… 0/13；1 项操作等待中"},
      {"rm-pin", other, "正在删除… 0/13；2 项操作等待中"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    w().draw();
    w().mouse_down("frow-" + c.id, gui::MouseButton::Right);
    w().mouse_up("frow-" + c.id, gui::MouseButton::Right);
    t_.run_until_parked();
    ASSERT_TRUE(w().exists(c.item));
    w().click(c.item);
    EXPECT_EQ(toast(), c.toast);
    EXPECT_FALSE(now().menus().row_menu) << "the choice is taken";
  }
  EXPECT_FALSE(now().library().entry(loose)->meta.starred);
  EXPECT_FALSE(now().library().entry(other)->meta.pinned);

  release(std::move(work));
  t_.advance_clock(std::chrono::milliseconds(600));
  t_.run_until_parked();
  EXPECT_FALSE(now().library().entry(a)) << "the delete is done";
  EXPECT_TRUE(now().library().entry(loose)->meta.starred);
  EXPECT_TRUE(now().library().entry(other)->meta.pinned);
  bool starred = false, pinned = false;
  for (const store::Entry& e : shared().list()) {
    starred |= e.id == loose && e.meta.starred;
    pinned |= e.id == other && e.meta.pinned;
  }
  EXPECT_TRUE(starred && pinned) << "and written";
  EXPECT_EQ(now().library().open_id, other);
  EXPECT_NE(shared().load(other)->plain_text().find("!"), std::string::npos);
}

// What writes the library on the window's thread waits for another window's library work and
// runs after it; the window says what it waits for.
TEST_F(LibraryWork, AnotherWindowsOperationWaitsForTheWorkAndThenRuns) {
  make_library();
  open();
  gui::testing::TestWindow note = t_.open_window<app::Workspace>({800, 600}, [&](gui::Window& w, gui::App& app) {
    return app::Workspace::build_window(true, other, w, app);
  });
  auto note_ws = [&]() -> const app::Workspace& {
    return note.window().handle().downcast<app::Workspace>(t_.app())->root().read(t_.app());
  };
  t_.run_until_parked();
  start([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.delete_docs({a}, win, cx); });
  auto work = hold();
  ASSERT_FALSE(work.empty());
  ASSERT_TRUE(shared().working());

  note.window().handle().downcast<app::Workspace>(t_.app())->update(
      t_.app(), [&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.toggle_pin(other, cx); });
  EXPECT_FALSE(note_ws().library().entry(other)->meta.pinned) << "not yet";
  ASSERT_TRUE(note_ws().windows().toast);
  EXPECT_EQ(*note_ws().windows().toast->text, "正在等待文档库操作完成…；1 项操作等待中");

  release(std::move(work));
  t_.advance_clock(std::chrono::milliseconds(60));
  t_.run_until_parked();
  EXPECT_TRUE(note_ws().library().entry(other)->meta.pinned);
  bool stored = false;
  for (const store::Entry& e : shared().list()) stored |= e.id == other && e.meta.pinned;
  EXPECT_TRUE(stored);
}

// A window activated while library work runs does not list the library on its thread (the
// lock is busy): it reads the listing elsewhere once the work is done, and takes it.
TEST_F(LibraryWork, AnActivatedWindowListsAgainAfterTheWork) {
  make_library();
  open();
  gui::testing::TestWindow note = t_.open_window<app::Workspace>({800, 600}, [&](gui::Window& w, gui::App& app) {
    return app::Workspace::build_window(true, other, w, app);
  });
  t_.run_until_parked();
  auto listed = [&](const std::string& id) {
    return note.window().handle().downcast<app::Workspace>(t_.app())->root().read(t_.app()).library().entry(id) !=
           nullptr;
  };
  start([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.delete_docs({a}, win, cx); });
  auto work = hold();
  ASSERT_FALSE(work.empty());
  const std::string later = doc("Made elsewhere", std::nullopt, 1700001000);

  // Activated anew (a note window opens active).
  note.set_active(false);
  note.set_active(true);
  EXPECT_FALSE(listed(later)) << "not listed while the work holds the lock";
  EXPECT_TRUE(listed(in_a.front()));

  release(std::move(work));
  t_.advance_clock(std::chrono::milliseconds(60));
  t_.run_until_parked();
  EXPECT_TRUE(listed(later));
  EXPECT_FALSE(listed(in_a.front())) << "the delete's outcome is in too";
}

// What changes the library holds its lock, which the window's thread may wait for: it runs at
// the window's priority (the pool's locking lane), never on the nicer workers. Every change
// the store makes on disk is seen, with the lane of the job making it.
gui::testing::TestPlatform* g_lanes_of = nullptr;
int g_nicer_changes = 0;
int g_locking_changes = 0;

TEST_F(LibraryWork, LibraryChangesNeverRunOnTheNicerWorkers) {
  test_files::TempDir sources;
  test_files::write(sources.path() / "Trip" / "day.md", "x");
  test_files::write(sources.path() / "note.md", "y");
  make_library();
  open();
  g_lanes_of = &t_.platform();
  g_nicer_changes = g_locking_changes = 0;
  const auto before = store::detail::set_step_hook([] {
    if (const auto lane = g_lanes_of->running_lane()) ++(*lane == gui::Lane::Locking ? g_locking_changes : g_nicer_changes);
  });
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"a save and an opened time",
       [&] {
         w().click("doc-" + other);
         caret_to_body();
         type("typed");
       }},
      {"a delete", [&] { with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.delete_docs({a}, win, cx); }); }},
      {"its undo",
       [&] {
         with([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.request_file_history(false, win, cx); });
       }},
      {"an import of files",
       [&] {
         with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
           app::TransferHost h(s, win, cx);
           transfer::import_paths(h, {sources.path() / "note.md"}, std::nullopt, false);
         });
       }},
      {"an import of a folder",
       [&] {
         with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
           app::TransferHost h(s, win, cx);
           transfer::import_folder(h, sources.path() / "Trip", std::nullopt, false);
         });
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int locking = g_locking_changes;
    step.run();
    t_.advance_clock(std::chrono::milliseconds(2500));
    t_.run_until_parked();
    EXPECT_EQ(g_nicer_changes, 0);
    EXPECT_GT(g_locking_changes, locking) << "the step changed the library from a job";
  }
  store::detail::set_step_hook(before);
  EXPECT_NE(shared().load(other)->plain_text().find("typed"), std::string::npos);
}

// Opening a document never waits for the library lock: its row shows the opened time at once
// and the index gets it behind the window once the lock is free; a write that fails is logged.
TEST_F(LibraryWork, TheOpenedTimeIsWrittenBehindTheWindow) {
  make_library();
  open();
  auto opened_on_disk = [&](const std::string& id) -> uint64_t {
    auto index = store::parse_index(test_files::read(root() / "index.json"));
    if (!index || !index->count(id)) return 0;
    return index->at(id).opened;
  };
  store::ScopedClock at(1800000000);
  {
    // Another holder of the library lock, for as long as this block lasts.
    auto holder = shared().tree_writer();
    auto lock = holder.begin_write();
    ASSERT_TRUE(lock);
    start([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { ASSERT_TRUE(s.try_open(other, win, cx)); });
    EXPECT_EQ(now().library().open_id, other);
    EXPECT_EQ(now().library().entry(other)->meta.opened, 1800000000u);
    EXPECT_EQ(opened_on_disk(other), 0u);
  }
  t_.run_until_parked();
  EXPECT_EQ(opened_on_disk(other), 1800000000u);

  // A lock that is never free: every try fails, and the log says so.
  const auto wait = store::set_lock_wait(std::chrono::milliseconds(0));
  auto holder = shared().tree_writer();
  auto lock = holder.begin_write();
  ASSERT_TRUE(lock);
  testing::internal::CaptureStderr();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { ASSERT_TRUE(s.try_open(loose, win, cx)); });
  const std::string log = testing::internal::GetCapturedStderr();
  store::set_lock_wait(wait);
  EXPECT_NE(log.find("Could not write the opened time of " + loose + " into the library index"), std::string::npos)
      << log;
  EXPECT_NE(log.find("given up for 1"), std::string::npos) << log;
  EXPECT_FALSE(shared().opened_times()->pending());
}

}  // namespace library_work_test
