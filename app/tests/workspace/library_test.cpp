// Deleting, renaming, pinning and starring rows of the window's listing: nothing is lost,
// failures keep the state and say so, and each change is one step of the library history.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "workspace/fixture.h"
#include "workspace/sidebar_host.h"

namespace library_test {

using app::View;
using workspace_fixture::WorkspaceWindow;

using Library = WorkspaceWindow;

// Holds the library lock while it lives; the store gives up at once.
class HeldLock {
 public:
  explicit HeldLock(const std::filesystem::path& root)
      : wait_(store::set_lock_wait(std::chrono::milliseconds(0))),
        fd_(::open((root / ".lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~HeldLock() {
    ::close(fd_);
    store::set_lock_wait(wait_);
  }

 private:
  std::chrono::milliseconds wait_;
  int fd_;
};

void rename_to(app::Workspace& s, const std::string& id, const std::string& text, gui::Window& w,
               app::Workspace::Cx& cx) {
  s.start_rename(id, w, cx);
  ASSERT_TRUE(s.library().rename);
  s.library().rename->field.update(cx.app(),
                                   [&](input::TextField& f, input::TextField::Cx& fcx) { f.set_text(text, fcx); });
  s.finish_rename(true, w, cx);
}

// Settings and records a person changes that cannot be written: each says so, in the
// interface language, and none reports success. The library lock held elsewhere, or a folder
// where the settings file goes, refuse the write whoever runs the test.
TEST_F(Library, RecordsThatCannotBeWrittenSaySo) {
  doc("Plan");
  open();
  using Act = std::function<void(app::Workspace&, gui::Window&, app::Workspace::Cx&)>;
  struct Case {
    const char* what;
    bool settings_file;  // else the index, through its lock
    Act act;
    const char* said;
  };
  const Case cases[] = {
      {"page width", false, [](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.set_page_width(2, cx); },
       "页面宽度保存失败："},
      {"outline shown", false,
       [](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
         s.on_editor_event(editor::view::EditorEvent{editor::view::EditorEvent::Outline{true}}, w, cx);
       },
       "目录设置保存失败："},
      {"information row", false,
       [](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
         s.set_info_row(store::InfoRow{true, false, false}, cx);
       },
       "文档信息设置保存失败："},
      {"sidebar width", true,
       [](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
         app::WorkspaceHost host(s, w, cx);
         store::Settings values = host.library_settings();
         values.sidebar_width = 300;
         host.save_library_settings(values);
       },
       "资料库设置保存失败："},
      {"references, never asking again", true,
       [](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
         s.testing().menus.confirm = app::Confirm{app::Confirm::References{false, true}};
         s.confirm_ok(w, cx);
       },
       "资料库设置保存失败："},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    with([](app::Workspace& s, gui::Window&, app::Workspace::Cx&) { s.testing().windows.toast.reset(); });
    {
      std::optional<HeldLock> lock;
      const std::filesystem::path settings = root() / "settings.json";
      if (c.settings_file) {
        std::filesystem::remove(settings);
        std::filesystem::create_directories(settings / "keep");
      } else {
        lock.emplace(root());
      }
      with(c.act);
      if (c.settings_file) std::filesystem::remove_all(settings);
    }
    ASSERT_TRUE(ws().windows().toast);
    EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
    EXPECT_TRUE(ws().windows().toast->text->starts_with(c.said)) << *ws().windows().toast->text;
  }
}

// A page width the index cannot take is not shown either: the page and the menu keep the
// width stored, and a later listing agrees.
TEST_F(Library, APageWidthThatCannotBeStoredIsNotShown) {
  const std::string id = doc("Plan");
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.try_open(id, w, cx); });
  ASSERT_EQ(ws().library().open_id, id);
  auto shown = [&] {
    std::pair<store::PageWidth, store::PageWidth> out;
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      out = {s.library().entry(id)->meta.width, s.pages().editor->read(cx.app()).settings().page_width};
    });
    return out;
  };
  const auto wide = std::pair{store::PageWidth::Wide, store::PageWidth::Wide};
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.set_page_width(1, cx); });
  EXPECT_EQ(shown(), wide);
  {
    HeldLock lock(root());
    with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.set_page_width(2, cx); });
  }
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
  EXPECT_EQ(shown(), wide);
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx&) { s.reload_listing(); });
  EXPECT_EQ(shown(), wide);
}

// A Markdown file dropped into the library without a title is listed as "未命名", which the
// interface shows in its language; it opens untitled (the page shows the title's prompt, in
// the interface language too), and the name it was listed under is not written into it. A
// file of that name opened where it lies keeps its name as its title.
TEST_F(Library, AMarkdownFileTakenInWithoutATitleOpensUntitled) {
  const std::string plan = doc("Plan");
  test_files::write(root() / "docs" / "dropped.md", "Text without a title.\n");
  const std::filesystem::path outside = root().parent_path() / "未命名.md";
  test_files::write(outside, "A file of that name.\n");
  auto local = shared().open_local(outside);
  ASSERT_TRUE(local) << local.message();
  open();
  settings::ENGLISH = true;
  // The window may have opened the newest document under the other language; start elsewhere
  // so that each page below is drawn in this one.
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.try_open(plan, w, cx); });
  struct Case {
    std::string id;
    const char* title;  // the editor's
  };
  for (const Case& c : {Case{"dropped", ""}, Case{*local, "未命名"}}) {
    SCOPED_TRACE(c.id);
    with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.try_open(c.id, w, cx); });
    ASSERT_EQ(ws().library().open_id, c.id);
    const auto& ed = ws().pages().editor->read(t_.app());
    EXPECT_EQ(ed.engine().document().title.text, c.title);
    EXPECT_EQ(w().texts("doc-title"), std::vector<std::string>{"Untitled"});
  }
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.try_open("dropped", w, cx); });
  EXPECT_EQ(w().texts("doc-header").front(), "Enter a title");
  caret_to_body();
  type("more ");
  t_.advance_clock(5s);
  t_.run_until_parked();
  EXPECT_EQ(test_files::read(root() / "docs" / "dropped.md"), "more Text without a title.\n");
  EXPECT_EQ(settings::display_title(ws().library().entry("dropped")->title), "Untitled");
}

// A copy made while its folder went away elsewhere: the copy stays at the top level, and the
// window says it could not be put where its original is.
TEST_F(Library, ADuplicateWhoseFolderIsGoneSaysSo) {
  const std::string f = folder("F");
  const std::string id = doc("Plan", f);
  open();
  // Another program moves the document out and removes the folder; this window has not read
  // the library again.
  {
    store::Store other = shared().tree_writer();
    ASSERT_TRUE(other.set_parent(id, std::nullopt));
    ASSERT_TRUE(other.delete_entry(f, std::nullopt));
  }
  std::optional<std::string> copy;
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { copy = s.copy_doc(id, cx); });
  ASSERT_TRUE(copy) << "the copy itself was made";
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_TRUE(ws().windows().toast->text->starts_with("副本已创建，但未能放进原文件夹："))
      << *ws().windows().toast->text;
}

TEST_F(Library, DeletingAFolderTakesItsContentsWithIt) {
  const std::string top = folder("Top");
  const std::string sub = folder("Sub", top);
  const std::string a = doc("A", top);
  const std::string b = doc("B", sub);
  const std::string kept = doc("Kept", std::nullopt, 1700000900);
  open();
  // The folder and one of its documents in one request: each goes once.
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.delete_docs({a, top}, w, cx); });
  std::vector<std::string> left;
  for (const store::Entry& e : ws().library().listing) left.push_back(e.id);
  EXPECT_EQ(left, std::vector<std::string>{kept});
  EXPECT_EQ(*ws().windows().toast->text, "删除成功");
  ASSERT_EQ(ws().library().file_history.undo.size(), 1u);
  EXPECT_EQ(ws().library().file_history.undo.back().label, "删除");
  EXPECT_EQ(ws().library().file_history.undo.back().deltas.size(), 4u);
  auto fresh = store::Store::open_at(root());
  ASSERT_TRUE(fresh);
  for (const std::string& id : {sub, a, b}) {
    ASSERT_TRUE(fresh->trash.contains(id)) << id;
    EXPECT_EQ(fresh->trash.find(id)->second.root, top) << id;
  }
  EXPECT_FALSE(fresh->trash.find(top)->second.root);
}

TEST_F(Library, ASubFolderThatCannotBeDeletedKeepsItsContents) {
  const std::string top = folder("Top");
  const std::string sub = folder("Sub", top);
  const std::string inner = doc("Inner", sub);
  const std::string beside = doc("Beside", top);
  open();
  // Something already lies in the trash under the sub-folder's name.
  test_files::write(shared().tree_writer().trash_path(sub), "in the way");
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.delete_docs({top}, w, cx); });
  EXPECT_FALSE(ws().library().entry(top));
  EXPECT_FALSE(ws().library().entry(beside));
  EXPECT_TRUE(ws().library().entry(sub));
  EXPECT_TRUE(ws().library().entry(inner));
  std::vector<std::string> listed;
  for (const store::Entry& e : shared().list()) listed.push_back(e.id);
  EXPECT_NE(std::find(listed.begin(), listed.end(), inner), listed.end());
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
  EXPECT_TRUE(ws().windows().toast->text->starts_with("删除失败：")) << *ws().windows().toast->text;
  EXPECT_EQ(ws().windows().toast->text->find("；"), std::string::npos)
      << "one failure: " << *ws().windows().toast->text;
  EXPECT_EQ(ws().saving().save_status.text, *ws().windows().toast->text);
}

TEST_F(Library, DeletingTheOpenDocumentOpensTheNextAndTheLastShowsHome) {
  const std::string older = doc("Older", std::nullopt, 1700000000);
  const std::string newer = doc("Newer", std::nullopt, 1700000900);
  open();
  ASSERT_EQ(ws().library().open_id, newer);
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.delete_docs({newer}, w, cx); });
  EXPECT_EQ(ws().library().open_id, older);
  EXPECT_EQ(ws().pages().view, View::Document);
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.delete_docs({older}, w, cx); });
  EXPECT_FALSE(ws().library().open_id);
  EXPECT_EQ(ws().pages().view, View::Home);
}

TEST_F(Library, DeletingFromAnotherPageOpensNothing) {
  const std::string a = doc("A", std::nullopt, 1700000900);
  const std::string b = doc("B");
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
    s.show_view(View::Settings, cx);
    s.delete_docs({a}, w, cx);
  });
  EXPECT_EQ(ws().pages().view, View::Settings);
  EXPECT_FALSE(ws().library().open_id);
  (void)b;
}

TEST_F(Library, RenamesWriteOnlyARealChange) {
  struct Case {
    const char* typed;
    const char* title;  // the title afterwards
    bool recorded;
  };
  const Case cases[] = {
      {"  Plan  ", "Plan", false},  // equal after trimming
      {"Plan 2", "Plan 2", true},
      {"   ", "", true},  // white space only becomes an empty title
  };
  const std::string id = doc("Plan");
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const size_t steps = ws().library().file_history.undo.size();
    with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { rename_to(s, id, c.typed, w, cx); });
    EXPECT_FALSE(ws().library().rename);
    EXPECT_EQ(ws().library().entry(id)->title, c.title);
    EXPECT_EQ(ws().library().file_history.undo.size(), steps + (c.recorded ? 1 : 0));
    if (c.recorded) {
      EXPECT_EQ(ws().library().file_history.undo.back().label, "重命名");
    }
    EXPECT_EQ(shared().load(id).value().title.text, c.title);
  }
  // Escape never writes.
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
    s.start_rename(id, w, cx);
    s.library().rename->field.update(cx.app(),
                                     [](input::TextField& f, input::TextField::Cx& fcx) { f.set_text("Nope", fcx); });
    s.finish_rename(false, w, cx);
  });
  EXPECT_EQ(ws().library().entry(id)->title, "");
}

// A rename while the open document's edits cannot be saved (another program changed its
// file): another document's rename does not depend on them and is done; the open document's
// own is refused, saying why. Neither is dropped without a word.
TEST_F(Library, ARenameBesideAFailedSaveIsDoneOrRefusedWithTheReason) {
  const std::string other = doc("Other");
  const std::string plan = doc("Plan", std::nullopt, 1700000100);
  open();
  ASSERT_EQ(ws().library().open_id, plan);
  caret_to_body();
  change_on_disk(plan);
  type("x");
  t_.advance_clock(std::chrono::milliseconds(500));
  t_.run_until_parked();
  ASSERT_TRUE(ws().saving().save_status.is_failed());
  struct Case {
    const char* what;
    std::string id;
    const char* title;  // in the listing and on disk afterwards
    const char* toast;  // how the toast starts; none: no failure said
  };
  const Case cases[] = {
      {"another document", other, "Renamed", nullptr},
      {"the open document", plan, "Plan", "重命名失败：这份文档的修改还没有保存（保存失败："},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { rename_to(s, c.id, "Renamed", w, cx); });
    EXPECT_FALSE(ws().library().rename);
    EXPECT_EQ(ws().library().entry(c.id)->title, c.title);
    EXPECT_EQ(shared().load(c.id).value().title.text, c.title);
    const std::string toast = ws().windows().toast ? *ws().windows().toast->text : std::string();
    if (c.toast) {
      EXPECT_TRUE(toast.starts_with(c.toast)) << toast;
    } else {
      EXPECT_FALSE(toast.starts_with("重命名失败")) << toast;
    }
  }
  EXPECT_NE(ws().pages().editor->read(t_.app()).engine().document().plain_text().find('x'), std::string::npos)
      << "the edit stays in the editor";
}

TEST_F(Library, AnOutsideFileIsNotRenamedOverAnotherOrToABadName) {
  test_files::TempDir outside;
  const auto file = outside / "Notes.md";
  test_files::write(file, "# Notes\n\nbody\n");
  test_files::write(outside / "Taken.md", "other\n");
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_paths({file}, w, cx); });
  ASSERT_TRUE(ws().library().open_id);
  const std::string id = *ws().library().open_id;
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"Taken", "重命名失败：已有同名文件：Taken.md"},
      {"a/b", "重命名失败：文件名不能包含 / \\ : 字符，也不能以 . 开头"},
      {".hidden", "重命名失败：文件名不能包含 / \\ : 字符，也不能以 . 开头"},
      {"  ", "重命名失败：文件名不能为空"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { rename_to(s, id, c.typed, w, cx); });
    ASSERT_TRUE(ws().windows().toast);
    EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
    EXPECT_EQ(*ws().windows().toast->text, c.message);
    EXPECT_EQ(ws().saving().save_status.text, c.message);
    EXPECT_EQ(ws().library().entry(id)->title, "Notes");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(test_files::read(outside / "Taken.md"), "other\n");
    EXPECT_TRUE(ws().library().file_history.undo.empty());
  }
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { rename_to(s, id, "Ideas", w, cx); });
  EXPECT_TRUE(std::filesystem::exists(outside / "Ideas.md"));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(ws().library().entry(id)->title, "Ideas");
}

TEST_F(Library, PinningResortsStarringDoesNotAndRefusalsAreUndone) {
  const std::string old = doc("Old", std::nullopt, 1700000000);
  const std::string recent = doc("Recent", std::nullopt, 1700000900);
  open();
  auto order = [&] {
    std::vector<std::string> ids;
    for (const store::Entry& e : ws().library().listing) ids.push_back(e.id);
    return ids;
  };
  const auto before = order();
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.toggle_star(old, cx); });
  EXPECT_NE(ws().library().entry(old)->meta.starred, 0u);
  EXPECT_EQ(*ws().windows().toast->text, "已添加到“收藏”");
  EXPECT_EQ(order(), before);
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.toggle_pin(old, cx); });
  EXPECT_TRUE(ws().library().entry(old)->meta.pinned);
  EXPECT_EQ(*ws().windows().toast->text, "已添加到“置顶”");
  {
    HeldLock lock(root());
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.toggle_pin(recent, cx); });
    EXPECT_FALSE(ws().library().entry(recent)->meta.pinned);
    EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
    EXPECT_TRUE(ws().windows().toast->text->starts_with("置顶失败：")) << *ws().windows().toast->text;
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.toggle_star(recent, cx); });
    EXPECT_EQ(ws().library().entry(recent)->meta.starred, 0u);
    EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
  }
  EXPECT_FALSE(shared().list().empty());
  for (const store::Entry& e : shared().list()) EXPECT_EQ(e.meta.pinned, e.id == old) << e.title;
}

TEST_F(Library, AFailedSaveKeepsTheDocumentAndTheDeleteWaits) {
  const std::string id = doc("Plan");
  open();
  caret_to_body();
  change_on_disk(id);
  type("mine");
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.delete_docs({id}, w, cx); });
  EXPECT_TRUE(ws().library().entry(id));
  EXPECT_EQ(ws().library().open_id, id);
  ASSERT_TRUE(ws().menus().confirm);
  EXPECT_TRUE(ws().menus().confirm->is<app::Confirm::SaveFailed>());
  EXPECT_TRUE(ws().saving().pending_action);
  EXPECT_TRUE(ws().library().file_history.undo.empty());
  // Cancelling keeps the document and its edits.
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.confirm_cancel(cx); });
  EXPECT_TRUE(ws().library().entry(id));
  EXPECT_NE(ws().pages().editor->read(t_.app()).engine().document().blocks.front().text.text.find("mine"), std::string::npos);
}

}  // namespace library_test
