// The window: what it shows first, opening and creating documents, the sidebar width, the top
// bar and the layers above the page.
#include <QImage>

#include <functional>
#include <string>

#include "export/host.h"
#include "themes/theme.h"
#include "workspace/fixture.h"

namespace window_test {

using app::View;
using workspace_fixture::WorkspaceWindow;
using namespace std::chrono_literals;

using Window = WorkspaceWindow;

// Nothing is added before open(), so there is no entry to pick, and no editor may be built for a
// page that shows none.
TEST_F(Window, AnEmptyLibraryShowsHome) {
  open();
  EXPECT_EQ(ws().pages().view, View::Home);
  EXPECT_FALSE(ws().pages().editor);
}

TEST_F(Window, OpensTheMostRecentlyModifiedEntryFirst) {
  // The three are added neither in time order nor in title order: the first added is Old, while
  // the last added and the first by title is Middle. Only a choice by modification time lands on
  // New.
  doc("Old", std::nullopt, 1700000000);
  const std::string newest = doc("New", std::nullopt, 1700000500);
  doc("Middle", std::nullopt, 1700000200);
  open();
  EXPECT_EQ(ws().pages().view, View::Document);
  EXPECT_EQ(ws().library().open_id, newest);
  EXPECT_EQ(w().texts("doc-title"), std::vector<std::string>{"New"});
  EXPECT_TRUE(ws().pages().editor->read(t_.app()).focus_handle().is_focused(w().window()));
}

TEST_F(Window, ASidebarRowOpensItsDocumentAndLeavingTheWindowSavesIt) {
  // A's explicit time makes it the document shown first, so the click on B's row below is a real
  // change of document. The test relies on doc() giving B an earlier time when none is passed.
  doc("A", std::nullopt, 1700000500);
  const std::string b = doc("B");
  open();
  auto row = w().bounds("frow-" + b);
  ASSERT_TRUE(row);
  w().mouse_down_at(row->center());
  w().mouse_up_at(row->center());
  t_.run_until_parked();
  ASSERT_EQ(ws().library().open_id, b);
  EXPECT_EQ(w().texts("doc-title"), std::vector<std::string>{"B"});
  caret_to_body();
  type("q");
  // The edit is only queued at this point. The clock is not advanced anywhere in this test, so the
  // Saved status below has to come from the window losing its active state and not from a delay
  // running out.
  EXPECT_EQ(ws().saving().save_status.kind, app::SaveStatus::Kind::Pending);
  // Activating first makes the next call a real change from active to inactive, whatever state the
  // window was opened in.
  w().set_active(true);
  w().set_active(false);
  t_.run_until_parked();
  EXPECT_EQ(ws().saving().save_status.kind, app::SaveStatus::Kind::Saved) << "written without waiting";
  // Loading the document again through the store checks what was written, not just what the status
  // says.
  auto loaded = shared().load(b);
  ASSERT_TRUE(loaded);
  EXPECT_NE(loaded->plain_text().find('q'), std::string::npos);
}

TEST_F(Window, ADamagedFileDoesNotOpenAndNothingElseChanges) {
  const std::string good = doc("Good", std::nullopt, 1700000500);
  const std::string bad = doc("Bad");
  open();
  // The bytes ff and fe never occur in valid UTF-8. They are written after open(), so the library
  // already lists the entry and the damage is met only when the document is opened.
  test_files::write(shared().tree_writer().path(bad), "\xff\xfe not text");
  // Home is shown first so that a failed open has a view it could wrongly change. Going Home keeps
  // the open document, which is why open_id is still expected to be the good one below.
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Home, cx); });
  // Starts as true, so the check below also fails if the callback never runs.
  bool opened = true;
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { opened = s.try_open(bad, win, cx); });
  EXPECT_FALSE(opened);
  EXPECT_EQ(ws().pages().view, View::Home);
  EXPECT_EQ(ws().library().open_id, good);
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
  EXPECT_TRUE(ws().windows().toast->text->starts_with("无法打开文档：")) << *ws().windows().toast->text;
}

TEST_F(Window, OpeningAFolderShowsItsPageAndClosesTheDocument) {
  const std::string a = doc("A", std::nullopt, 1700000500);
  const std::string f = folder("F");
  open();
  // try_open takes a folder's id as well as a document's. An open folder and an open document
  // exclude each other: opening F clears open_id and drops the editor, and opening A again brings
  // the document page back.
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { EXPECT_TRUE(s.try_open(f, win, cx)); });
  EXPECT_EQ(ws().pages().view, View::Folder);
  EXPECT_EQ(ws().library().open_folder, f);
  EXPECT_FALSE(ws().library().open_id);
  EXPECT_FALSE(ws().pages().editor);
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { EXPECT_TRUE(s.try_open(a, win, cx)); });
  EXPECT_EQ(ws().pages().view, View::Document);
  EXPECT_EQ(ws().library().open_id, a);
}

TEST_F(Window, OpeningWhileTheSaveFailsWaitsForTheRetry) {
  const std::string a = doc("A", std::nullopt, 1700000500);
  const std::string b = doc("B");
  open();
  caret_to_body();
  const auto path = shared().tree_writer().path(a);
  // The bytes are kept before the file is changed behind the window's back, because putting them
  // back is what lets the second save succeed.
  const std::string original = test_files::read(path);
  change_on_disk(a);
  type("edit");
  // Leaving A means saving it first. That save meets the changed file and fails, so try_open
  // returns false, A stays open with its edit, and a confirmation is put up.
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { EXPECT_FALSE(s.try_open(b, win, cx)); });
  EXPECT_EQ(ws().library().open_id, a);
  ASSERT_TRUE(ws().menus().confirm);
  test_files::write(path, original);
  // Confirming repeats the save and then carries on with the open that was held up: B opens
  // without a second try_open.
  w().click("confirm-ok");
  t_.run_until_parked();
  EXPECT_EQ(ws().library().open_id, b);
  EXPECT_FALSE(ws().menus().confirm);
}

TEST_F(Window, NewDocumentsGoBesideTheOpenOneOrIntoTheOpenFolder) {
  const std::string f = folder("F");
  const std::string inside = doc("Inside", f, 1700000500);
  open();
  ASSERT_EQ(ws().library().open_id, inside);
  struct Case {
    const char* name;
    // Runs after the document inside F has been opened again, and moves the window to the page
    // from which the new document is made.
    std::function<void(app::Workspace&, app::Workspace::Cx&)> place;
    // The folder the new document should land in. From the document page it is F, the parent of
    // the open document; from Home it is none, although that same document was open just before.
    std::optional<std::string> parent;
  } cases[] = {
      {"document page", [](app::Workspace&, app::Workspace::Cx&) {}, f},
      {"home page", [](app::Workspace& s, app::Workspace::Cx& cx) { s.show_view(View::Home, cx); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
      // The previous round left its own new document open, so each round begins again from the one
      // inside F.
      s.try_open(inside, win, cx);
      c.place(s, cx);
      s.new_doc(win, cx);
    });
    app::Workspace& s = ws();
    ASSERT_TRUE(s.library().open_id);
    EXPECT_NE(*s.library().open_id, inside);
    EXPECT_EQ(s.pages().view, View::Document);
    const store::Entry* made = s.library().entry(*s.library().open_id);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->meta.parent, c.parent);
    ASSERT_FALSE(s.library().file_history.undo.empty());
    // Creating a document is also a step in the file history, and it must be the latest one, since
    // undo takes from the back.
    EXPECT_EQ(s.library().file_history.undo.back().label, "新建文档");
  }
}

TEST_F(Window, SidebarWidthFollowsTheViewport) {
  struct Case {
    bool shown;
    // The rows fit a floor of 240 and a cap that leaves 600 beside the sidebar. A stored 900 in a
    // 1400 window gives 1400 - 600 = 800. In a 700 window the cap would be 100, so the floor wins
    // and even a stored 280 becomes 240. A hidden sidebar has width 0.
    float stored, viewport, width;
  } cases[] = {
      {true, 280, 700, 240}, {true, 900, 1400, 800}, {true, 100, 1400, 240},
      {true, 300, 1400, 300}, {false, 300, 1400, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::sidebar_width_for(c.shown, c.stored, c.viewport), c.width)
        << c.shown << " " << c.stored << " " << c.viewport;
  }
  // And as drawn.
  open({1400, 800});
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    // The stored width stays 900 through the resize below; only the drawn width follows the
    // window, 800 at first and 240 once it is 700 wide.
    s.testing().sidebar.sidebar_width = 900;
    cx.notify();
  });
  w().draw();
  auto side = w().bounds("sidebar");
  ASSERT_TRUE(side);
  EXPECT_EQ(side->size.w, 800.f);
  w().resize({700, 800});
  t_.run_until_parked();
  EXPECT_EQ(w().bounds("sidebar")->size.w, 240.f);
}

TEST_F(Window, LeavingTheDocumentPageTakesTheFocusInThatFrame) {
  doc("A");
  open();
  ASSERT_TRUE(ws().pages().editor->read(t_.app()).focus_handle().is_focused(w().window()));
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Home, cx); });
  // Checked with no draw or run_until_parked in between: the workspace's own handle must hold the
  // focus as soon as the view changes, not one frame later.
  EXPECT_TRUE(ws().windows().focus_handle.is_focused(w().window()));
}

TEST_F(Window, CrumbsShowTheFirstAndLastAncestors) {
  struct Case {
    int depth;
    std::vector<std::string> crumbs;  // "…" with its tooltip after a colon
  } cases[] = {
      {0, {}},
      {1, {"A"}},
      {2, {"A", "B"}},
      {3, {"A", "…:B", "C"}},
      {5, {"A", "…:B / C / D", "E"}},
  };
  const char* names[] = {"A", "B", "C", "D", "E"};
  for (const Case& c : cases) {
    // Sized once and never grown, because ancestors keeps pointers into it.
    std::vector<store::Entry> chain(c.depth);
    std::vector<const store::Entry*> ancestors;
    for (int i = 0; i < c.depth; ++i) {
      chain[i].id = std::string("f") + names[i];
      chain[i].title = names[i];
      ancestors.push_back(&chain[i]);
    }
    std::vector<std::string> got;
    // A crumb without an id stands for the folders left out, and its title holds their names
    // joined by slashes. With five ancestors A and E stay and the middle one carries "B / C / D";
    // with three, the single B is folded in the same way.
    for (const app::Crumb& k : app::crumbs_of(ancestors)) got.push_back(k.id ? k.title : "…:" + k.title);
    EXPECT_EQ(got, c.crumbs) << c.depth;
  }
}

TEST_F(Window, TheTopBarShowsTheTrailAndMakesRoomWhenTheSidebarHides) {
  std::optional<std::string> parent;
  // Each folder becomes the parent of the next, so after the loop parent holds the id of E, the
  // innermost. The document goes there, and the crumb clicked at the end is E's.
  for (const char* name : {"A", "B", "C", "D", "E"}) parent = folder(name, parent);
  const std::string deep = doc("Deep", parent, 1700000500);
  open();
  ASSERT_EQ(ws().library().open_id, deep);
  EXPECT_EQ(w().texts("crumbs"), (std::vector<std::string>{"A", "…", "E"}));
  EXPECT_EQ(w().texts("doc-title"), std::vector<std::string>{"Deep"});
  EXPECT_FALSE(w().exists("open-sidebar"));
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    s.testing().sidebar.sidebar_shown = false;
    cx.notify();
  });
  auto button = w().bounds("open-sidebar");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->origin.x, 92.f);
  EXPECT_TRUE(w().exists("header-home"));
  EXPECT_FALSE(w().exists("sidebar"));
  w().click("open-sidebar");
  t_.run_until_parked();
  EXPECT_TRUE(ws().sidebar().sidebar_shown);
  // A crumb opens its folder's page.
  w().click("crumb-" + *parent);
  t_.run_until_parked();
  EXPECT_EQ(ws().pages().view, View::Folder);
  EXPECT_EQ(ws().library().open_folder, parent);
}

TEST_F(Window, TheToastStaysAboveTheDialog) {
  doc("A");
  open();
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    s.testing().menus.confirm = app::Confirm{app::Confirm::EmptyTrash{}};
    // Five blank entries are enough, as the dialog's text uses only their number.
    s.testing().library.trash.resize(5);
    s.show_toast_kind(ui::ToastKind::Info, "notice", cx);
  });
  auto texts = w().texts("confirm-dialog");
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[1], "回收站中的 5 项将被彻底删除，无法恢复");
  EXPECT_EQ(w().bounds("confirm-dialog")->size.w, 400.f);
  auto toast = w().bounds("toast");
  ASSERT_TRUE(toast);
  // A point near the top middle of the toast. It counts as hovered only if neither the dialog nor
  // its shade lies over it there.
  w().move_mouse_to(toast->origin + gui::Point{toast->size.w / 2, 4});
  EXPECT_TRUE(w().is_hovered("toast"));
  // The toast fades out after 3 s; the dialog stays.
  t_.advance_clock(3100ms);
  t_.run_until_parked();
  EXPECT_FALSE(w().exists("toast"));
  EXPECT_TRUE(w().exists("confirm-dialog"));
}

TEST_F(Window, ALaterToastReplacesTheFirst) {
  doc("A");
  open();
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_toast_kind(ui::ToastKind::Info, "one", cx); });
  t_.advance_clock(1s);
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_toast_kind(ui::ToastKind::Success, "two", cx); });
  auto texts = w().texts("toast");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "one"), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "two"), 1);
  // This is 3.9 s after the first toast and 2.9 s after the second. If the first one's timer still
  // counted, it would have taken the second away after only 2 s.
  t_.advance_clock(2900ms);
  t_.run_until_parked();
  EXPECT_TRUE(w().exists("toast")) << "the second is shown its full 3 s";
  t_.advance_clock(200ms);
  t_.run_until_parked();
  EXPECT_FALSE(w().exists("toast"));
}

TEST_F(Window, DeleteAsksWithTheTitleOrTheCount) {
  const std::string a = doc("Alpha", std::nullopt, 1700000500);
  const std::string b = doc("Beta");
  open();
  // The single title in full-width punctuation, one blank after the colon, in both languages.
  struct Case {
    std::vector<std::string> ids;
    // Asks for the wording with a count even for a single id. Two or more ids use the count
    // whether or not it is set.
    bool batch;
    bool english;
    std::string title;
  } cases[] = {
      {{a}, false, false, "是否删除： Alpha？"},
      {{a}, false, true, "Delete Alpha?"},
      {{a}, true, false, "是否删除所选的 1 项？"},
      {{a}, true, true, "Delete the 1 selected item?"},
      {{a, b}, false, false, "是否删除所选的 2 项？"},
      {{a, b}, false, true, "Delete the 2 selected items?"},
  };
  for (const Case& c : cases) {
    settings::ENGLISH = c.english;
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      s.testing().menus.confirm = app::Confirm{app::Confirm::Delete{c.ids, c.batch}};
      cx.notify();
    });
    auto texts = w().texts("confirm-dialog");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], c.title);
  }
  // The language is global to the process, so it is set back for the tests that follow.
  settings::ENGLISH = false;
  // The last case's dialog is still up and names both documents, so confirming deletes both. A was
  // the open one, hence no open document and the Home page afterwards.
  w().click("confirm-ok");
  t_.run_until_parked();
  EXPECT_FALSE(ws().menus().confirm);
  EXPECT_FALSE(ws().library().entry(a));
  EXPECT_FALSE(ws().library().entry(b));
  EXPECT_FALSE(ws().library().open_id);
  EXPECT_EQ(ws().pages().view, View::Home);
}

}  // namespace window_test

namespace window_test {

// Every modal dialog darkens the window around it in both looks: in the dark look its shade
// neither lightens the page nor leaves a pale rim around the dialog.
TEST_F(Window, DialogsDarkenTheWindowInBothLooks) {
  const std::string id = doc("Plan");
  open();
  struct LookInForce {
    bool old;
    // exchange sets the new look and hands back the old one, which the destructor restores. This
    // also covers an ASSERT that returns from the test in the middle of a round.
    explicit LookInForce(bool dark) : old(theme::DARK.exchange(dark)) {}
    ~LookInForce() { theme::DARK.store(old); }
  };
  using Open = std::function<void(app::Workspace&, gui::Window&, app::Workspace::Cx&)>;
  struct Case {
    const char* what;
    Open show;
    const char* dialog;
  };
  const Case cases[] = {
      {"delete", [&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
         s.testing().menus.confirm = app::Confirm{app::Confirm::Delete{{id}, false}};
       }, "confirm-dialog"},
      {"restore", [&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
         s.testing().menus.confirm = app::Confirm{app::Confirm::Restore{id}};
       }, "confirm-dialog"},
      {"Markdown export", [&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
         s.testing().menus.export_dialog = transfer::ExportDialog{id, false};
       }, "export-md"},
      {"move", [&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_move({id}, w, cx); }, "move-dialog"},
      {"search", [&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_search(w, cx); }, "search-dialog"},
  };
  // A grey value from 0 to 255. The images are taken at scale 1, so window coordinates serve
  // directly as pixel coordinates.
  auto lightness = [](const QImage& img, gui::Point p) { return qGray(img.pixel(int(p.x), int(p.y))); };
  for (bool dark : {false, true}) {
    LookInForce look(dark);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (dark ? ", dark" : ", light"));
      // Closes whatever dialog the previous case left open. Otherwise the picture taken as
      // "before" would already be darkened and the comparison would mean nothing.
      with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
        s.testing().menus.confirm.reset();
        s.testing().menus.export_dialog.reset();
        s.testing().menus.move_dialog.reset();
        s.testing().menus.search_open = false;
        cx.notify();
      });
      w().draw();
      const QImage before = w().image(1);
      with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
        c.show(s, win, cx);
        cx.notify();
      });
      w().draw();
      const auto box = w().bounds(c.dialog);
      ASSERT_TRUE(box);
      const QImage after = w().image(1);
      // A corner of the sidebar, a point of the page, and the rim just below the dialog.
      const gui::Point points[] = {{12, 780}, {1268, 420}, {box->center().x, box->bottom() + 6}};
      // Strictly darker at each point: a shade that leaves a pixel as it was fails just as one
      // that lightens it does.
      for (const gui::Point& p : points)
        EXPECT_LT(lightness(after, p), lightness(before, p)) << p.x << "," << p.y;
    }
  }
}

TEST_F(Window, AFailedNewDocumentSaysSoOnEveryPage) {
  open();
  ASSERT_EQ(ws().pages().view, View::Home);
  // Nothing can be written where the documents go.
  std::filesystem::remove_all(root() / "docs");
  // With a plain file in the folder's place, no document can be created beneath it, so new_doc has
  // to fail.
  test_files::write(root() / "docs", "not a folder");
  with([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.new_doc(win, cx); });
  app::Workspace& s = ws();
  EXPECT_EQ(s.pages().view, View::Home);
  EXPECT_FALSE(s.library().open_id);
  ASSERT_TRUE(s.saving().save_status.is_failed());
  EXPECT_TRUE(s.saving().save_status.text.starts_with("新建失败：")) << s.saving().save_status.text;
  ASSERT_TRUE(s.windows().toast);
  EXPECT_EQ(s.windows().toast->kind, ui::ToastKind::Error);
  // The failure is kept in the save status and repeated word for word in the toast, so it can also
  // be read on Home, where no document is open.
  EXPECT_EQ(*s.windows().toast->text, s.saving().save_status.text);
}

}  // namespace window_test
