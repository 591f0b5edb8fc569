// The window while library work runs in the background: it stays usable (opening, typing,
// searching), what must wait for the work waits with a visible state and then runs, and every
// way to end the program or the window finishes the running step, says so, and starts nothing
// that waited. Opening a document records its opened time behind the window.
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "docxml/docxml.h"
#include "editor/view/editor_keys.h"
#include "export/commands.h"
#include "menus.h"
#include "shell/startup.h"
#include "store/records.h"
#include "support/files.h"
#include "ui/text_field.h"
#include "workspace/actions.h"
#include "workspace/fixture.h"
#include "sidebar/ops.h"
#include "workspace/local_files.h"
#include "workspace/sidebar_host.h"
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
  // The work held back by a case. Its input may let it finish midway: what the end starts
  // runs, and the window is not drawn again before the next input.
  std::deque<std::function<void()>> step_;
  void end_work() {
    for (auto& job : std::exchange(step_, {})) t_.platform().background_.push_back(std::move(job));
    for (bool ran = true; ran;) {
      ran = false;
      while (t_.platform().run_one()) ran = true;
      t_.app().flush_effects();
    }
  }
  // Input that comes together while the window's thread is busy: a press and release on the
  // row of `id` as the window last drew it, then keys, all handled before it draws again.
  void before_frame(const std::string& id, std::string_view keys) {
    const std::optional<gui::Bounds> row = w().bounds("doc-" + id);
    ASSERT_TRUE(row);
    const gui::Point at = row->center();
    gui::testing::TestWindowSurface& s = w().surface();
    s.deliver(gui::MouseMoveEvent{at, std::nullopt, {}});
    s.deliver(gui::MouseDownEvent{gui::MouseButton::Left, at, {}, 0, false});
    s.deliver(gui::MouseUpEvent{gui::MouseButton::Left, at, {}, 0});
    auto strokes = gui::parse_keystrokes(keys);
    ASSERT_TRUE(strokes);
    for (const gui::Keystroke& k : *strokes) {
      s.deliver_key(gui::key_down_for(k));
      s.deliver_key(gui::KeyUpEvent{k});
    }
    t_.run_until_parked();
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

  // `n` more documents, in a folder of their own that stays closed, older than the others;
  // written as files and opened afresh, as a large library is.
  void fill(size_t n) {
    store::Index index;
    const std::string box = "00000000-0000-4000-a000-000000000000";
    for (size_t i = 0; i < n; ++i) {
      char id[40];
      std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012zu", i);
      test_files::write(root() / "docs" / (std::string(id) + ".xml"),
                        "<title>Filler " + std::to_string(i) + "</title>\n<p>Filler text.</p>\n");
      store::Meta m = store::Meta::fresh(1500000000 + i);
      m.parent = box;
      index[id] = m;
    }
    store::Meta folder = store::Meta::fresh(1500000000);
    folder.folder = "Box";
    index[box] = folder;
    test_files::write(root() / "index.json", store::to_json(index));
    auto opened = store::Store::open_at(root());
    ASSERT_TRUE(opened) << opened.message();
    t_.app().set_global(shared_store::SharedStore(std::move(opened).value()));
  }
  std::string id_of(const std::string& title) {
    if (title == "A") return a;
    if (title == "B") return b;
    if (title == "Loose") return loose;
    if (title == "Other") return other;
    const std::vector<std::string>& in = title[0] == 'A' ? in_a : in_b;
    return in.at(std::stoul(title.substr(1)));
  }
  // A press on the row of a document or folder in the sidebar, as the window last drew it.
  // Rows moving into place (a folder the work brings back) have come to rest first.
  void click(const std::string& title) {
    t_.advance_clock(std::chrono::seconds(1));
    w().draw();
    w().click("doc-" + id_of(title));
  }
  void go_home() {
    w().draw();
    w().click("nav-home");
  }
  // A document's text as stored, in the library or in its trash.
  std::string text_of(const std::string& title) {
    const std::string id = id_of(title);
    if (auto doc = shared().load(id)) return doc->plain_text();
    auto trashed = docxml::parse(test_files::read(root() / "trash" / (id + ".xml")));
    return trashed ? trashed->plain_text() : std::string("(none)");
  }
  // The recovery copies of the library, each with its title and text ("title|text").
  std::vector<std::pair<std::filesystem::path, std::string>> recovery_copies() {
    std::vector<std::pair<std::filesystem::path, std::string>> out;
    const std::filesystem::path dir = store::Store::recovery_dir(root());
    if (!std::filesystem::is_directory(dir)) return out;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
      auto doc = docxml::parse(test_files::read(f.path()));
      out.emplace_back(f.path(), doc ? doc->title.text + "|" + doc->plain_text() : std::string("(unreadable)"));
    }
    return out;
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

// Input while library work runs: a click on a document the work brings back or takes away
// waits for the work, and what is typed after it goes to that document once it opens, in
// order, whether the home page or another document was on screen; the document left takes
// none of it. The last click wins: a later click on the document on screen, a folder or the
// home page drops an open that waits with no key typed for it; one with keys still opens first
// to take them, and the window ends where the last click asked. Keys for a document the work
// took away, typed after a click on it or into it while it was on screen, go to a recovery
// copy that the toast names. A key bound in the window (Ctrl+J) acts at once, and what is
// typed into the field it opens stays there; so does a rename's text chosen from a row menu
// meanwhile. A new document asked for meanwhile (Ctrl+N) counts as a click: it is made once
// the work is done and takes the keys typed after it. When the work ends between the keys and
// the next click, before the window draws the document they were typed for, they still reach
// it, and the next click wins after it. The same holds in a library of 10,000 documents.
enum class Work { UndoBringsBackB, DeleteTakesA, ImportsAFolder };

struct TypingCase {
  const char* name;
  Work work;
  const char* screen;  // the document open when the work starts; none: the home page
  std::function<void(LibraryWork&)> input;
  const char* ends_on;  // the document open at the end, or "(home)", "(folder A)", "(new)"
  // The text after, by title, of B0, A0, Loose and Other ("" unless named here), of the
  // recovery copies ("(recovery)", by title and text; none unless named here) and of the
  // documents made meanwhile ("(new)", each "[title|text]"; none unless named here).
  std::map<std::string, std::string> texts;
  const char* waiting_toast = nullptr;  // the toast right after the input, if checked
  const char* in_search = nullptr;      // the search field's text (none: the dialog is closed)
  const char* in_rename = nullptr;      // the rename field's text before Escape (none: no rename)
  // The text of the document on screen meanwhile (none: not looked at, as another is shown).
  const char* on_screen = "";
};

const std::vector<TypingCase>& typing_cases() {
  static const std::vector<TypingCase> all = {
      {"ClickThenTypeOnHome", Work::UndoBringsBackB, nullptr,
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("h e l l o space w");
       },
       "B0", {{"B0", "hello w"}}, "正在撤销…；1 项操作等待中；键入的内容将在文档打开后写入"},
      {"ClickThenTypeOverADocument", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("h e l l o enter w backspace x");
       },
       "B0", {{"B0", "hello\nx"}}, "正在撤销…；1 项操作等待中；键入的内容将在文档打开后写入"},
      {"ClickThenCtrlJThenType", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("cmd-j a b c");
       },
       "B0", {}, nullptr, "abc"},
      {"TypeThenCtrlJThenType", Work::UndoBringsBackB, nullptr,
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("a b cmd-j c d");
       },
       "B0", {{"B0", "ab"}}, "正在撤销…；1 项操作等待中；键入的内容将在文档打开后写入", "cd"},
      {"TypeThenRenameFromARowMenu", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("a b");
         t.w().draw();
         t.w().mouse_down("frow-" + t.other, gui::MouseButton::Right);
         t.w().mouse_up("frow-" + t.other, gui::MouseButton::Right);
         t.t_.run_until_parked();
         t.w().click("rm-rename");
         t.t_.run_until_parked();
         t.w().simulate_keystrokes("c d");
       },
       "B0", {{"B0", "ab"}}, "正在撤销…；1 项操作等待中；键入的内容将在文档打开后写入", nullptr, "cd"},
      // A search result picked with Enter, and typing at once, before the window draws again.
      {"CtrlJPickThenTypeAtOnce", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.w().simulate_keystrokes("cmd-j");
         t.w().draw();
         t.w().simulate_keystrokes("shift-b 0");
         t.t_.run_until_parked();
         t.w().draw();
         t.w().simulate_keystrokes("enter x y");
       },
       "B0", {{"B0", "xy"}}},
      {"ClickThenClickTheDocumentOnScreen", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.click("Loose");
       },
       "Loose", {}},
      {"ClickTypeClickTheDocumentOnScreenType", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("a b");
         t.click("Loose");
         t.w().simulate_keystrokes("c d");
       },
       "Loose", {{"B0", "ab"}, {"Loose", "cd"}}},
      {"ClickThenTypeIntoTheDocumentOnScreen", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.w().draw();
         t.w().click("editor-page");
         t.w().simulate_keystrokes("end c d");
       },
       "Loose", {{"Loose", "cd"}}, nullptr, nullptr, nullptr, "cd"},
      {"ClickThenClickAFolder", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.click("A");
       },
       "(folder A)", {}},
      {"ClickThenGoHome", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.go_home();
       },
       "(home)", {}},
      {"ClickTypeThenGoHome", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("a b");
         t.go_home();
         t.w().simulate_keystrokes("c d");
       },
       "(home)", {{"B0", "ab"}}},
      {"ClickTypeGoHomeClickType", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("a b");
         t.go_home();
         t.click("Other");
         t.w().simulate_keystrokes("c d");
       },
       "Other", {{"B0", "ab"}, {"Other", "cd"}}},
      {"ClickADocumentTheWorkTakesThenType", Work::DeleteTakesA, "Loose",
       [](LibraryWork& t) {
         t.click("A0");
         t.w().simulate_keystrokes("h e l l o enter w backspace x");
       },
       "Loose", {{"(recovery)", "A0|hello\nx"}}, "正在删除… 0/13；1 项操作等待中；键入的内容将在文档打开后写入"},
      {"ClickADocumentTheWorkTakesTypeThenClickAnother", Work::DeleteTakesA, "Loose",
       [](LibraryWork& t) {
         t.click("A0");
         t.w().simulate_keystrokes("a b");
         t.click("Other");
         t.w().simulate_keystrokes("c d");
       },
       "Other", {{"(recovery)", "A0|ab"}, {"Other", "cd"}}},
      {"TypeIntoTheOpenDocumentTheWorkTakes", Work::DeleteTakesA, "A0",
       [](LibraryWork& t) { t.w().simulate_keystrokes("h i"); }, "Loose", {{"(recovery)", "A0|hi"}},
       "正在删除… 0/13；1 项操作等待中；键入的内容将在文档打开后写入"},
      // As after the delete's question closes: the keyboard rests on the window, and keys go to
      // the document on screen.
      {"TypeAtRestWhileTheWorkTakesTheOpenDocument", Work::DeleteTakesA, "A0",
       [](LibraryWork& t) {
         t.with([](app::Workspace& s, gui::Window& win, app::Workspace::Cx&) { win.focus(s.windows().focus_handle); });
         t.w().simulate_keystrokes("h i");
       },
       "Loose", {{"(recovery)", "A0|hi"}}, "正在删除… 0/13；1 项操作等待中；键入的内容将在文档打开后写入"},
      // The work ends after the keys, and the next click comes before the window draws again.
      {"ClickTypeWorkEndsClickAnotherType", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("a b");
         t.end_work();
         EXPECT_TRUE(t.now().library().handing_over) << "B0 is shown, not yet drawn";
         t.before_frame(t.other, "c d");
       },
       "Other", {{"B0", "ab"}, {"Other", "cd"}}, nullptr, nullptr, nullptr, nullptr},
      {"ClickTypeWorkEndsClickAFolderType", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("a b");
         t.end_work();
         EXPECT_TRUE(t.now().library().handing_over) << "B0 is shown, not yet drawn";
         t.before_frame(t.a, "c d");
       },
       "(folder A)", {{"B0", "ab"}}, nullptr, nullptr, nullptr, nullptr},
      {"ClickTypeWorkEndsClickTheSameType", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("a b");
         t.end_work();
         EXPECT_TRUE(t.now().library().handing_over) << "B0 is shown, not yet drawn";
         t.before_frame(t.in_b[0], "c d");
       },
       "B0", {{"B0", "abcd"}}, nullptr, nullptr, nullptr, nullptr},
      {"CtrlNThenType", Work::ImportsAFolder, "Loose",
       [](LibraryWork& t) { t.w().simulate_keystrokes("cmd-n h i enter y o"); }, "(new)", {{"(new)", "[hi|yo]"}},
       "正在导入…；1 项操作等待中；键入的内容将在文档打开后写入"},
      {"ClickCtrlNClickAnother", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("cmd-n");
         t.click("Other");
       },
       "Other", {{"(new)", "[|]"}}},
      {"ClickTypeCtrlNTypeClickAnotherType", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("B0");
         t.w().simulate_keystrokes("a b cmd-n c d");
         t.click("Other");
         t.w().simulate_keystrokes("e f");
       },
       "Other", {{"B0", "ab"}, {"(new)", "[cd|]"}, {"Other", "ef"}}},
      {"ClickOtherCtrlNType", Work::UndoBringsBackB, "Loose",
       [](LibraryWork& t) {
         t.click("Other");
         t.click("B0");
         t.w().simulate_keystrokes("cmd-n x");
       },
       "(new)", {{"(new)", "[x|]"}}},
  };
  return all;
}

class EachTyping : public LibraryWork, public ::testing::WithParamInterface<std::tuple<size_t, size_t>> {};

TEST_P(EachTyping, GoesWhereItWasTypedFor) {
  const TypingCase& c = typing_cases()[std::get<0>(GetParam())];
  const size_t filler = std::get<1>(GetParam());
  test_files::TempDir data;
  test_files::ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
  if (filler) fill(filler);
  make_library();
  std::set<std::string> before;
  for (const store::Entry& e : shared().list()) before.insert(e.id);
  open();
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
    s.testing().sidebar.expanded_folders.insert({a, b});
  });
  if (c.work == Work::UndoBringsBackB)
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.delete_docs({b}, win, cx); });
  test_files::TempDir sources;
  for (int i = 0; i < 6; ++i) test_files::write(sources.path() / "Trip" / ("day " + std::to_string(i) + ".md"), "x");
  if (c.screen) {
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.try_open(id_of(c.screen), win, cx); });
    ASSERT_EQ(now().library().open_id, id_of(c.screen));
  } else {
    with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Home, cx); });
  }
  start([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
    if (c.work == Work::UndoBringsBackB) {
      s.request_file_history(false, win, cx);
    } else if (c.work == Work::DeleteTakesA) {
      s.delete_docs({a}, win, cx);
    } else {
      app::TransferHost h(s, win, cx);
      transfer::import_folder(h, sources.path() / "Trip", std::nullopt, false);
    }
  });
  step_ = hold();
  ASSERT_EQ(step_.size(), 1u);

  c.input(*this);
  if (c.screen && c.on_screen) {
    EXPECT_EQ(editor_text(), c.on_screen) << "the document on screen takes only what is typed into it";
  }
  if (c.waiting_toast) {
    EXPECT_EQ(toast(), c.waiting_toast);
  }
  if (c.in_rename) {
    ASSERT_TRUE(now().library().rename);
    EXPECT_EQ(now().library().rename->field.read(t_.app()).text, c.in_rename);
    w().simulate_keystrokes("escape");
  }

  end_work();
  for (int i = 0; i < 4; ++i) {
    w().draw();
    t_.run_until_parked();
  }
  // The documents made meanwhile, not those of a folder imported meanwhile.
  std::vector<std::string> made;
  for (const store::Entry& e : shared().list())
    if (!before.contains(e.id) && !e.meta.folder && (!e.meta.parent || before.contains(*e.meta.parent)))
      made.push_back(e.id);
  const std::string ends_on = c.ends_on;
  if (ends_on == "(home)") {
    EXPECT_EQ(now().pages().view, View::Home);
  } else if (ends_on == "(folder A)") {
    EXPECT_EQ(now().pages().view, View::Folder);
    EXPECT_EQ(now().library().open_folder, a);
  } else if (ends_on == "(new)") {
    EXPECT_EQ(now().pages().view, View::Document);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(now().library().open_id, made.front()) << "the last click wins";
  } else {
    EXPECT_EQ(now().pages().view, View::Document);
    EXPECT_EQ(now().library().open_id, id_of(c.ends_on)) << "the last click wins";
  }
  EXPECT_EQ(now().menus().search_open, c.in_search != nullptr);
  if (c.in_search) {
    EXPECT_EQ(now().menus().search_field.read(t_.app()).text, c.in_search);
  }
  EXPECT_FALSE(now().library().typed_ahead);
  EXPECT_FALSE(now().library().handing_over);
  const std::string said = toast();

  t_.advance_clock(std::chrono::milliseconds(2500));
  t_.run_until_parked();
  std::map<std::string, std::string> texts;
  for (const char* title : {"B0", "A0", "Loose", "Other"}) texts[title] = text_of(title);
  std::string recovered;
  for (const auto& copy : recovery_copies()) recovered += (recovered.empty() ? "" : "; ") + copy.second;
  texts["(recovery)"] = recovered;
  texts["(new)"] = "";
  for (const std::string& id : made) {
    const auto doc = shared().load(id);
    texts["(new)"] += "[" + doc->title.text + "|" + doc->plain_text() + "]";
  }
  std::map<std::string, std::string> expected = {
      {"B0", ""}, {"A0", ""}, {"Loose", ""}, {"Other", ""}, {"(recovery)", ""}, {"(new)", ""}};
  for (const auto& [title, text] : c.texts) expected[title] = text;
  EXPECT_EQ(texts, expected);
  if (!recovered.empty()) {
    // The toast says where the keys went, and names no file of the library for a document
    // in its trash.
    ASSERT_EQ(recovery_copies().size(), 1u);
    EXPECT_NE(said.find(recovery_copies().front().first.string()), std::string::npos) << said;
    EXPECT_EQ(said.find("docs/"), std::string::npos) << said;
  }
  EXPECT_EQ(shared().load(other)->title.text, "Other") << "the rename was cancelled";
}

// Each case over a small library; those that a large library's slower frames and listing
// could upset also over 10,000 documents.
std::vector<std::tuple<size_t, size_t>> typing_params(size_t filler) {
  static const std::set<std::string> large = {"ClickADocumentTheWorkTakesThenType", "CtrlJPickThenTypeAtOnce",
                                              "ClickTypeClickTheDocumentOnScreenType", "ClickThenClickAFolder",
                                              "TypeIntoTheOpenDocumentTheWorkTakes", "ClickTypeWorkEndsClickAnotherType",
                                              "ClickTypeCtrlNTypeClickAnotherType"};
  std::vector<std::tuple<size_t, size_t>> out;
  for (size_t i = 0; i < typing_cases().size(); ++i)
    if (!filler || large.contains(typing_cases()[i].name)) out.emplace_back(i, filler);
  return out;
}

std::string typing_name(const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
  return typing_cases()[std::get<0>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(LibraryWork, EachTyping, ::testing::ValuesIn(typing_params(0)), typing_name);
INSTANTIATE_TEST_SUITE_P(LargeLibrary, EachTyping, ::testing::ValuesIn(typing_params(10000)), typing_name);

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

// A delete's record is kept as the delete ends, in its place among the others, while the rows
// it holds (thousands, for a large folder) are put together on the pool: an undo asked for
// meanwhile waits for them, then puts the folder back whole, and only it.
TEST_F(LibraryWork, ADeletesRecordIsKeptAtOnceAndAnUndoWaitsForItsRows) {
  make_library();
  open();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.delete_docs({b}, win, cx); });
  ASSERT_EQ(now().library().file_history.undo.size(), 1u);

  start([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.delete_docs({a}, win, cx); });
  // The delete's work, then its ending on the window's thread; what that sends to the pool waits.
  for (auto& job : hold()) job();
  for (bool ran = true; ran;) {
    ran = false;
    for (;;) {
      std::function<void()> post;
      {
        std::lock_guard lk(t_.platform().mu_);
        if (t_.platform().posts_.empty()) break;
        post = std::move(t_.platform().posts_.front());
        t_.platform().posts_.pop_front();
      }
      post();
      ran = true;
    }
    t_.app().flush_effects();
  }
  auto rows = hold();
  ASSERT_FALSE(rows.empty());
  {
    const auto& h = now().library().file_history;
    ASSERT_EQ(h.undo.size(), 2u);
    EXPECT_EQ(h.undo.back().label, "删除");
    EXPECT_TRUE(h.undo.back().entries.empty()) << "its rows still on their way";
    EXPECT_TRUE(h.busy);
  }
  EXPECT_FALSE(now().library().entry(a)) << "the rows left with the delete";

  start([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.request_file_history(false, win, cx); });
  EXPECT_EQ(now().library().file_history.queue.size(), 1u) << "the undo waits";
  EXPECT_FALSE(now().library().entry(a));

  release(std::move(rows));
  t_.advance_clock(std::chrono::milliseconds(600));
  t_.run_until_parked();
  ASSERT_TRUE(now().library().entry(a)) << "then undoes the delete";
  for (const std::string& id : in_a) EXPECT_TRUE(now().library().entry(id)) << id;
  EXPECT_FALSE(now().library().entry(b)) << "and only it";
  EXPECT_FALSE(now().library().file_history.busy);
  ASSERT_EQ(now().library().file_history.undo.size(), 1u);
  EXPECT_EQ(now().library().file_history.undo.back().deltas.size(), size_t(N) + 1) << "the other delete's";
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

// Keys typed for a document clicked during library work, whose open then meets a failed save
// of the document on screen: whatever answers the save's question, the keys are kept, in the
// document they were typed for or in a recovery copy the toast names.
struct SaveAnswer {
  const char* name;
  std::function<void(gui::testing::TestWindow&)> answer;
  const char* ends_on;
  const char* b0;        // B0's text after
  const char* recovery;  // the recovery copies, "title|text"
};

const std::vector<SaveAnswer>& save_answers() {
  static const std::vector<SaveAnswer> all = {
      {"Cancel", [](gui::testing::TestWindow& win) { win.click("confirm-cancel"); }, "Loose", "", "B0|ab"},
      {"Escape", [](gui::testing::TestWindow& win) { win.simulate_keystrokes("escape"); }, "Loose", "", "B0|ab"},
      {"Reload", [](gui::testing::TestWindow& win) { win.click("confirm-discard"); }, "B0", "ab", ""},
  };
  return all;
}

class EachSaveAnswer : public LibraryWork, public ::testing::WithParamInterface<size_t> {};

TEST_P(EachSaveAnswer, KeepsTheKeysTypedForTheWaitingOpen) {
  const SaveAnswer& c = save_answers()[GetParam()];
  test_files::TempDir data;
  test_files::ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
  make_library();
  open();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
    s.testing().sidebar.expanded_folders.insert({a, b});
    s.delete_docs({b}, win, cx);
  });
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.try_open(loose, win, cx); });
  start([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.request_file_history(false, win, cx); });
  step_ = hold();
  ASSERT_EQ(step_.size(), 1u);
  // Edits to the document on screen that another program's change to its file will refuse.
  w().draw();
  w().click("editor-page");
  type("mine");
  change_on_disk(loose);

  click("B0");
  w().simulate_keystrokes("a b");
  end_work();
  w().draw();
  t_.run_until_parked();
  ASSERT_TRUE(now().menus().confirm && now().menus().confirm->is<app::Confirm::SaveFailed>());

  c.answer(w());
  for (int i = 0; i < 4; ++i) {
    w().draw();
    t_.run_until_parked();
  }
  EXPECT_EQ(now().library().open_id, id_of(c.ends_on));
  EXPECT_FALSE(now().library().typed_ahead);
  const std::string said = toast();
  t_.advance_clock(std::chrono::milliseconds(2500));
  t_.run_until_parked();
  EXPECT_EQ(text_of("B0"), c.b0);
  std::string recovered;
  for (const auto& copy : recovery_copies()) recovered += (recovered.empty() ? "" : "; ") + copy.second;
  EXPECT_EQ(recovered, c.recovery);
  if (!recovered.empty()) {
    EXPECT_NE(said.find("未打开文档「B0」"), std::string::npos) << said;
    EXPECT_NE(said.find(recovery_copies().front().first.string()), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(LibraryWork, EachSaveAnswer, ::testing::Range<size_t>(0, save_answers().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return save_answers()[info.param].name; });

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

// The window's thread reads neither the library's index nor a document for library work: the
// folder page's setup of the manual order and an import write and list on the locking lane, and
// the window takes what they read there; so does the listing an activated window reads again. Every read of the index or of a file in "docs" is
// seen, with the lane reading it.
gui::testing::TestPlatform* g_reads_of = nullptr;
std::vector<std::string> g_window_reads;

TEST_F(LibraryWork, LibraryWorkReadsNothingOnTheWindowsThread) {
  test_files::TempDir sources;
  test_files::write(sources.path() / "Trip" / "day.md", "A walk.\n");
  test_files::write(sources.path() / "Trip" / "night.md", "Stars.\n");
  test_files::write(sources.path() / "note.md", "A line.\n");
  make_library();
  open();
  ASSERT_FALSE(shared().manual_order_set()) << "a fresh library has no manual order yet";
  g_reads_of = &t_.platform();
  const auto before = store::detail::set_read_fault([](const std::filesystem::path& path) {
    if (!g_reads_of->running_lane() && (path.filename() == "index.json" || path.parent_path().filename() == "docs"))
      g_window_reads.push_back(path.filename().string());
    return 0;
  });
  auto titles = [&] {
    std::set<std::string> out;
    for (const store::Entry& e : now().library().listing) out.insert(e.title);
    return out;
  };
  struct Step {
    const char* name;
    std::function<void()> run;
    const char* listed;  // a title the window lists after the step
    const char* undo;    // the label of the step's undo, if it makes one
  };
  const Step steps[] = {
      {"the window activated after a document was made elsewhere",
       [&] {
         doc("Made elsewhere", std::nullopt, 1700001000);
         g_window_reads.clear();
         w().set_active(false);
         w().set_active(true);
       },
       "Made elsewhere", nullptr},
      {"a folder's page, the manual order set up first",
       [&] { with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.open_folder_page(a, win, cx); }); },
       "A0", "初始化手动排序"},
      {"an import of files",
       [&] {
         with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
           app::TransferHost h(s, win, cx);
           transfer::import_paths(h, {sources.path() / "note.md"}, std::nullopt, false);
         });
       },
       "note", "导入"},
      {"an import of a folder whose page opens",
       [&] {
         with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
           app::TransferHost h(s, win, cx);
           transfer::import_folder(h, sources.path() / "Trip", std::nullopt, true);
         });
       },
       "night", "导入文件夹"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    g_window_reads.clear();
    const size_t kept = now().library().file_history.undo.size();
    step.run();
    t_.advance_clock(std::chrono::milliseconds(2500));
    t_.run_until_parked();
    std::string read;
    for (const std::string& name : g_window_reads) read += " " + name;
    EXPECT_EQ(read, "");
    EXPECT_TRUE(titles().contains(step.listed));
    if (!step.undo) continue;
    // Its undo step; a top level the import left unordered is set in order after it, a step
    // of its own.
    std::vector<std::string> labels;
    const auto& undo = now().library().file_history.undo;
    for (size_t i = kept; i < undo.size(); ++i) labels.push_back(undo[i].label);
    EXPECT_TRUE(std::find(labels.begin(), labels.end(), step.undo) != labels.end());
    // The step's rows are the imported documents as listed after it, not bare records.
    for (size_t i = kept; i < undo.size(); ++i) {
      if (undo[i].label != step.undo) continue;
      for (const auto& [before, after] : undo[i].entries) {
        ASSERT_TRUE(after);
        const store::Entry* listed = now().library().entry(after->id);
        ASSERT_TRUE(listed) << after->id;
        if (listed->meta.folder) continue;
        EXPECT_EQ(after->title, listed->title);
        EXPECT_EQ(after->meta.created, listed->meta.created) << after->title;
        EXPECT_EQ(after->text, listed->text) << after->title;
      }
    }
  }
  store::detail::set_read_fault(before);
  EXPECT_EQ(now().pages().view, View::Folder);
  EXPECT_TRUE(shared().manual_order_set());
  // The order was set up once: the next folder page writes nothing and adds no step.
  const size_t steps_kept = now().library().file_history.undo.size();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.open_folder_page(b, win, cx); });
  EXPECT_EQ(now().library().file_history.undo.size(), steps_kept);
}

// A change of the library made in the window (a new document or folder, a copy, a file opened
// in place and taken in, the disk's version chosen after a failed save) lists its own rows at
// once; the rest of the listing is read again on the pool, never on the window's thread (in a
// large library that is longer than a frame). A document changed elsewhere before each step
// shows its change only once that listing is in.
TEST_F(LibraryWork, ChangesMadeHereListTheirRowsAndTheRestOnThePool) {
  test_files::TempDir outside;
  const std::filesystem::path note = outside.path() / "Outside note.md";
  test_files::write(note, "# Outside note\n\nA line.\n");
  make_library();
  open();
  w().click("doc-" + loose);
  std::string local;  // the outside file once it is opened in place
  struct Step {
    const char* name;
    std::function<void(app::Workspace&, gui::Window&, app::Workspace::Cx&)> run;
    size_t more;  // rows it adds
  };
  using Cx = app::Workspace::Cx;
  const Step steps[] = {
      {"a new document", [](app::Workspace& s, gui::Window& win, Cx& cx) { s.new_root_doc(win, cx); }, 1},
      {"a new folder",
       [](app::Workspace& s, gui::Window& win, Cx& cx) {
         s.new_folder(std::nullopt, win, cx);
         s.finish_rename(false, win, cx);
       },
       1},
      {"a new document in a folder", [&](app::Workspace& s, gui::Window& win, Cx& cx) { s.new_child(a, win, cx); }, 1},
      {"a copy", [&](app::Workspace& s, gui::Window& win, Cx& cx) { s.duplicate_doc(in_a[0], win, cx); }, 1},
      {"copies of checked rows",
       [&](app::Workspace& s, gui::Window& win, Cx& cx) {
         app::WorkspaceHost host(s, win, cx);
         host.batch() = std::vector<std::string>{in_b[0], in_b[1]};
         sidebar::batch_copy(host);
       },
       2},
      {"a file opened in place", [&](app::Workspace& s, gui::Window& win, Cx& cx) { s.open_paths({note}, win, cx); }, 1},
      {"that file taken into the library",
       [&](app::Workspace& s, gui::Window& win, Cx& cx) {
         local = *s.library().open_id;
         s.import_local(local, win, cx);
       },
       1},
      {"the disk's version chosen",
       [](app::Workspace& s, gui::Window& win, Cx& cx) { s.resolve_save_failed(false, win, cx); }, 0},
  };
  int round = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::string title = "Changed elsewhere " + std::to_string(++round);
    test_files::write(shared().tree_writer().path(other), "<title>" + title + "</title>\n<p>Elsewhere.</p>\n");
    const size_t rows = now().library().listing.size();
    start(step.run);
    t_.app().flush_effects();
    EXPECT_EQ(now().library().listing.size(), rows + step.more) << "the step's rows are listed at once";
    EXPECT_NE(now().library().entry(other)->title, title) << "the whole listing was read on the window's thread";
    t_.run_until_parked();
    EXPECT_EQ(now().library().entry(other)->title, title) << "the listing read on the pool was not taken";
    std::set<std::string> listed, stored;
    for (const store::Entry& e : now().library().listing) listed.insert(e.id + "|" + e.title);
    for (const store::Entry& e : shared().list()) stored.insert(e.id + "|" + e.title);
    EXPECT_EQ(listed, stored);
  }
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
