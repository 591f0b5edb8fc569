// Saving without a save command, and what a refused write leads to.
#include <fcntl.h>
#include <sys/stat.h>

#include "base/localize.h"
#include "workspace/fixture.h"

namespace save_test {

using app::SaveStatus;
using workspace_fixture::WorkspaceWindow;
using namespace std::chrono_literals;

using Kind = SaveStatus::Kind;

class Saving : public WorkspaceWindow {
 public:
  void SetUp() override {
    WorkspaceWindow::SetUp();
    id = doc("Plan");
    open();
    ASSERT_EQ(ws().library().open_id, id);
    caret_to_body();
  }
  Kind status() { return ws().saving().save_status.kind; }
  // Moves the clock to `at` (ms from the test's start).
  void until(int64_t at) {
    const auto target = start + std::chrono::milliseconds(at);
    t_.advance_clock(std::max(gui::Duration::zero(), target - t_.now()));
    t_.run_until_parked();
  }
  std::string id;
  gui::Instant start{};
};

TEST_F(Saving, WritesAfterAQuietSpellAndAtMostTwoSecondsAfterTheFirstEdit) {
  struct Case {
    const char* name;
    std::vector<int64_t> edits;  // ms
    int64_t written;             // ms
  } cases[] = {
      {"one edit", {0}, 500},
      {"edits every 300 ms", {0, 300, 600, 900, 1200, 1500, 1800}, 2000},
      {"a pause longer than the quiet spell", {0, 600}, 1100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start = t_.now();
    for (int64_t at : c.edits) {
      until(at);
      type("x");
      EXPECT_EQ(status(), Kind::Pending) << "edit at " << at;
    }
    until(c.written - 1);
    EXPECT_EQ(status(), Kind::Pending);
    until(c.written);
    EXPECT_EQ(status(), Kind::Saved);
    EXPECT_FALSE(ws().saving().unsaved);
    until(c.written + 3000);
  }
  auto loaded = shared().load(id);
  ASSERT_TRUE(loaded);
  EXPECT_NE(loaded->plain_text().find("xxxxxxxxxx"), std::string::npos) << "every edit reached the disk";
}

TEST_F(Saving, ATitleTypedInTheDocumentShowsInTheListBeforeTheWrite) {
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
    s.pages().editor->update(t_.app(), [](editor::view::Editor& ed, editor::view::Editor::Cx&) {
      ed.edit().collapse(editor::core::Pos{std::nullopt, 4});
    });
  });
  type(" B");
  EXPECT_EQ(status(), Kind::Pending);
  EXPECT_EQ(ws().library().entry(id)->title, "Plan B");
  EXPECT_EQ(shared().load(id).value().title.text, "Plan") << "not written yet";
}

// The sidebar and the miniatures are built again when what they show changed: a save of text
// typed into the document that is already the newest leaves them as they are.
TEST_F(Saving, OnlyATitleChangeOrANewOrderRebuildsTheListing) {
  doc("Other", std::nullopt, 1700000100);
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) { s.reload_listing(); });
  auto revision = [&] { return ws().testing().sidebar.sidebar_drag.listing_revision; };
  auto save_now = [&] {
    t_.advance_clock(std::chrono::seconds(3));
    t_.run_until_parked();
    ASSERT_EQ(status(), Kind::Saved);
  };
  std::uint64_t before = revision();
  type("x");
  save_now();
  EXPECT_GT(revision(), before) << "the document moved above a newer one";
  EXPECT_EQ(ws().library().listing.front().id, id);

  before = revision();
  type("y");
  save_now();
  EXPECT_EQ(revision(), before) << "the text alone changed";

  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
    s.pages().editor->update(t_.app(), [](editor::view::Editor& ed, editor::view::Editor::Cx&) {
      ed.edit().collapse(editor::core::Pos{std::nullopt, 4});
    });
  });
  type(" B");
  EXPECT_GT(revision(), before) << "the title shows before the write";
  before = revision();
  save_now();
  EXPECT_EQ(ws().library().entry(id)->title, "Plan B");
  EXPECT_EQ(revision(), before);
}

// The listing a library write reads after a save finds the file as the save wrote it: it reads
// none of it again (a file changed behind its metadata's back would show).
TEST_F(Saving, TheListingAfterASaveReadsNothingOfTheFileWritten) {
  type("x");
  t_.advance_clock(std::chrono::seconds(3));
  t_.run_until_parked();
  ASSERT_EQ(status(), Kind::Saved);
  const auto path = shared().tree_writer().path(id);
  struct stat written;
  ASSERT_EQ(::stat(path.c_str(), &written), 0);
  std::string bytes = test_files::read(path);
  const size_t at = bytes.find("Plan");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 4, "Plon");
  test_files::write(path, bytes);
  struct timespec times[2] = {{0, UTIME_OMIT}, written.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) { s.reload_listing(); });
  EXPECT_EQ(ws().library().entry(id)->title, "Plan");
}

TEST_F(Saving, AfterAFailedWriteTheNextEditWritesWithinTwoSecondsOfTheFailure) {
  struct Case {
    int64_t edit;   // ms after the failure
    int64_t tried;  // ms after the failure
  } cases[] = {{2500, 2500}, {1000, 1500}, {1800, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    change_on_disk(id);
    start = t_.now();
    type("x");
    until(500);
    ASSERT_EQ(status(), Kind::Failed);
    start = t_.now();
    until(c.edit);
    type("y");
    ASSERT_EQ(status(), Kind::Pending);
    if (c.tried > c.edit) {
      until(c.tried - 1);
      EXPECT_EQ(status(), Kind::Pending);
    }
    until(c.tried);
    EXPECT_EQ(status(), Kind::Failed) << "the write was tried again";
    // Back to a clean slate: the version on disk.
    with([](app::Workspace& ws, gui::Window& w, app::Workspace::Cx& cx) { ws.resolve_save_failed(false, w, cx); });
    ASSERT_EQ(status(), Kind::Clean);
  }
}

// A write that fails for a reason that may pass (a full disk, a file made read-only) is
// tried again every few seconds and at the next edit; once it goes through the header's
// error goes. Failing again the same way raises no new toast.
TEST_F(Saving, AWriteRefusedForAPassingReasonGoesThroughOnceTheReasonIsGone) {
  struct Case {
    const char* name;
    bool edit;         // an edit after the reason is gone
    int64_t through;   // ms after the reason is gone
  } cases[] = {{"tried again every few seconds", false, 5000}, {"the next edit", true, 500}};
  const std::filesystem::path file = shared().tree_writer().path(id);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    start = t_.now();
    type(c.edit ? "e" : "t");
    until(500);
    ASSERT_EQ(status(), Kind::Failed);
    ASSERT_TRUE(ws().windows().toast);
    with([](app::Workspace& s, gui::Window&, app::Workspace::Cx&) { s.testing().windows.toast.reset(); });
    until(500 + 5000);
    EXPECT_EQ(status(), Kind::Failed) << "tried again, still refused";
    EXPECT_FALSE(ws().windows().toast) << "the same failure is not toasted again";
    EXPECT_TRUE(w().exists("save-failed"));

    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    start = t_.now();
    if (c.edit) type("f");
    until(c.through - 1);
    EXPECT_EQ(status(), c.edit ? Kind::Pending : Kind::Failed);
    until(c.through);
    EXPECT_EQ(status(), Kind::Saved);
    EXPECT_FALSE(ws().saving().unsaved);
    w().draw();
    EXPECT_FALSE(w().exists("save-failed")) << "the header's error is gone";
    EXPECT_NE(shared().load(id)->plain_text().find(c.edit ? "ef" : "t"), std::string::npos);
  }
}

TEST_F(Saving, FlushWithNothingUnsavedKeepsAFailedStatus) {
  change_on_disk(id);
  type("x");
  t_.advance_clock(500ms);
  t_.run_until_parked();
  ASSERT_EQ(status(), Kind::Failed);
  with([](app::Workspace& ws, gui::Window&, app::Workspace::Cx& cx) {
    ws.testing().saving.unsaved = false;
    EXPECT_TRUE(ws.flush(cx));
  });
  EXPECT_EQ(status(), Kind::Failed);
}

TEST_F(Saving, ARefusedWriteKeepsTheEditsAndShowsWhy) {
  change_on_disk(id);
  type("Z");
  t_.advance_clock(500ms);
  t_.run_until_parked();
  app::Workspace& s = ws();
  ASSERT_TRUE(s.saving().save_status.is_failed());
  // Only another program can have changed the file: one copy of the program holds a library.
  EXPECT_EQ(s.saving().save_status.text,
            "保存失败：文档已被其他程序修改，未覆盖磁盘内容。请另存副本或重新载入磁盘版本");
  EXPECT_TRUE(s.saving().unsaved);
  EXPECT_EQ(s.pages().editor->read(t_.app()).engine().document().plain_text().find('Z') != std::string::npos, true);
  // The red message beside the title, cut at 220 px, and an error toast on top.
  auto texts = w().texts("save-failed");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].starts_with("保存失败：")) << texts[0];
  auto box = w().bounds("save-failed");
  ASSERT_TRUE(box);
  EXPECT_LE(box->size.w, 220.f);
  ASSERT_TRUE(s.windows().toast);
  EXPECT_EQ(s.windows().toast->kind, ui::ToastKind::Error);
  EXPECT_TRUE(w().exists("toast"));
  // The listing row keeps what was last written.
  auto loaded = shared().load(id);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->plain_text().find('Z'), std::string::npos);

  settings::ENGLISH = true;
  type("Y");
  t_.advance_clock(500ms);
  t_.run_until_parked();
  EXPECT_EQ(ws().saving().save_status.text,
            "Could not save: Another program modified this document. The file was not overwritten. Save a copy or "
            "reload the version on disk.");
}

// The failure message beside the title is cut at 220 px: its whole text shows below it while
// the pointer is over it, and stays from a click until a click elsewhere or Escape.
TEST_F(Saving, ACutMessageCanBeReadInFull) {
  const std::string text =
      "保存失败：不是普通文件：" + (root() / "index.json").string() + "；文档已保留在编辑器中，可以另存副本或重试";
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    s.testing().saving.save_status = SaveStatus::failed(text);
    cx.notify();
  });
  w().draw();
  auto cut = w().bounds("save-failed");
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->size.w, 220.f);
  EXPECT_FALSE(w().exists("save-failed-full"));
  auto full_text = [&] {
    auto texts = w().texts("save-failed-full");
    std::string all;
    for (const auto& t : texts) all += t;
    return all;
  };
  const gui::Point away{640, 500};

  // Hover.
  w().move_mouse_to("save-failed");
  ASSERT_TRUE(w().exists("save-failed-full"));
  EXPECT_EQ(full_text(), text);
  auto panel = w().bounds("save-failed-full");
  ASSERT_TRUE(panel);
  EXPECT_GT(panel->size.h, 18.f) << "the long text wraps onto more lines";
  EXPECT_LE(panel->origin.x + panel->size.w, 1280.f);
  EXPECT_GE(panel->origin.y, cut->origin.y + cut->size.h);
  w().move_mouse_to(away);
  EXPECT_FALSE(w().exists("save-failed-full"));

  // Click: it stays once the pointer leaves; a click elsewhere closes it, and so does Escape.
  w().click("save-failed");
  w().move_mouse_to(away);
  ASSERT_TRUE(w().exists("save-failed-full"));
  w().click_at(away);
  EXPECT_FALSE(w().exists("save-failed-full"));
  w().click("save-failed");
  w().move_mouse_to(away);
  ASSERT_TRUE(w().exists("save-failed-full"));
  w().simulate_keystrokes("escape");
  EXPECT_FALSE(w().exists("save-failed-full"));
  // A second click on the message closes what the first opened.
  w().click("save-failed");
  w().click("save-failed");
  w().move_mouse_to(away);
  EXPECT_FALSE(w().exists("save-failed-full"));

  // The message goes once the failure is over.
  w().click("save-failed");
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    s.testing().saving.save_status = SaveStatus{};
    cx.notify();
  });
  w().draw();
  EXPECT_FALSE(w().exists("save-failed"));
  EXPECT_FALSE(w().exists("save-failed-full"));
}

class ClosingAfterAFailedWrite : public Saving {
 public:
  void SetUp() override {
    Saving::SetUp();
    original = test_files::read(path());
    change_on_disk(id);
    type("unsaved words");
    t_.advance_clock(500ms);
    t_.run_until_parked();
    ASSERT_EQ(status(), Kind::Failed);
    ASSERT_FALSE(w().simulate_close());
    t_.run_until_parked();
    ASSERT_FALSE(closed());
  }
  std::filesystem::path path() { return shared().tree_writer().path(id); }
  // The other program puts back what this window loaded: the next write may go through.
  void undo_outside_change() { test_files::write(path(), original); }
  std::string original;
};

TEST_F(ClosingAfterAFailedWrite, TheDialogOffersFourWaysOut) {
  ASSERT_TRUE(ws().menus().confirm && ws().menus().confirm->is<app::Confirm::SaveFailed>());
  for (const char* id : {"confirm-ok", "confirm-save-copy", "confirm-discard", "confirm-cancel"})
    EXPECT_TRUE(w().exists(id)) << id;
  auto dialog = w().bounds("confirm-dialog");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->size.w, 520.f);
  auto texts = w().texts("confirm-dialog");
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "文档保存失败");
  EXPECT_TRUE(texts[1].starts_with("保存失败：")) << texts[1];
  EXPECT_TRUE(texts[1].ends_with("。可以重试或另存副本；重新载入将放弃未保存的修改并载入磁盘内容。")) << texts[1];
}

TEST_F(ClosingAfterAFailedWrite, TheDialogEndsTheMessagesSentenceOnce) {
  struct Case {
    bool english;
    std::string status, body;
  } cases[] = {
      {false, "保存失败：磁盘已满。", "保存失败：磁盘已满。可以重试或另存副本；重新载入将放弃未保存的修改并载入磁盘内容。"},
      {true, "Could not save: the disk is full.",
       "Could not save: the disk is full. Retry or save a copy. Reload discards unsaved changes and loads the "
       "document from disk."},
      {true, "Could not save: no space", "Could not save: no space. Retry or save a copy. Reload discards unsaved "
                                         "changes and loads the document from disk."},
  };
  for (const Case& c : cases) {
    settings::ENGLISH = c.english;
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      s.testing().saving.save_status = SaveStatus::failed(c.status);
      cx.notify();
    });
    auto texts = w().texts("confirm-dialog");
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], c.body);
  }
}

TEST_F(ClosingAfterAFailedWrite, SaveACopyKeepsTheEditsAsANewDocumentAndCloses) {
  w().click("confirm-save-copy");
  t_.run_until_parked();
  EXPECT_TRUE(closed());
  std::optional<std::string> copy;
  for (const store::Entry& e : shared().list()) {
    if (e.title == "Plan（恢复副本）") copy = e.id;
  }
  ASSERT_TRUE(copy);
  auto kept = shared().load(*copy);
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->plain_text().find("unsaved words"), std::string::npos);
}

TEST_F(ClosingAfterAFailedWrite, RetryClosesOnlyOnceTheWriteGoesThrough) {
  w().click("confirm-ok");
  t_.run_until_parked();
  EXPECT_FALSE(closed()) << "the write is still refused";
  ASSERT_TRUE(ws().menus().confirm);
  undo_outside_change();
  w().click("confirm-ok");
  t_.run_until_parked();
  EXPECT_TRUE(closed());
  auto loaded = shared().load(id);
  ASSERT_TRUE(loaded);
  EXPECT_NE(loaded->plain_text().find("unsaved words"), std::string::npos);
}

TEST_F(ClosingAfterAFailedWrite, ReloadTakesTheDiskVersionAndCloses) {
  w().click("confirm-discard");
  t_.run_until_parked();
  EXPECT_TRUE(closed());
  auto loaded = shared().load(id);
  ASSERT_TRUE(loaded);
  EXPECT_NE(loaded->plain_text().find("changed elsewhere"), std::string::npos);
}

TEST_F(ClosingAfterAFailedWrite, CancelOrEscapeForgetTheClose) {
  struct Case {
    const char* name;
    std::function<void(gui::testing::TestWindow&)> dismiss;
  } cases[] = {
      {"cancel", [](gui::testing::TestWindow& win) { win.click("confirm-cancel"); }},
      {"escape", [](gui::testing::TestWindow& win) { win.simulate_keystrokes("escape"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.dismiss(w());
    t_.run_until_parked();
    EXPECT_FALSE(ws().menus().confirm);
    EXPECT_FALSE(ws().saving().pending_action);
    EXPECT_TRUE(ws().saving().unsaved) << "the edits stay";
    EXPECT_EQ(status(), Kind::Failed);
    // Refused again, then asked again, for the next case.
    ASSERT_FALSE(w().simulate_close());
    t_.run_until_parked();
  }
  w().click("confirm-cancel");
  t_.run_until_parked();
  // A later successful retry, asked for by something else, does not close the window.
  undo_outside_change();
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    s.testing().menus.confirm = app::Confirm{app::Confirm::SaveFailed{}};
    cx.notify();
  });
  w().click("confirm-ok");
  t_.run_until_parked();
  EXPECT_EQ(status(), Kind::Saved);
  EXPECT_FALSE(closed());
}

TEST_F(ClosingAfterAFailedWrite, AMaskPressLeavesTheDialogOpen) {
  w().mouse_down_at({5, 5});
  w().mouse_up_at({5, 5});
  t_.run_until_parked();
  EXPECT_TRUE(ws().menus().confirm);
  EXPECT_FALSE(closed());
}

}  // namespace save_test
