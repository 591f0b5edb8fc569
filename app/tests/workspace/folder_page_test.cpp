// A folder's page: its crumb trail, the empty text, creating folders and documents from it
// and from the create menu.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "library/tree.h"
#include "support/labels.h"
#include "workspace/fixture.h"

namespace folder_page_test {

using app::View;
using workspace_fixture::WorkspaceWindow;

using FolderPage = WorkspaceWindow;

// The texts of the crumb elements, left to right.
std::vector<std::string> crumbs(gui::testing::TestWindow& w, const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const std::string& id : ids)
    if (w.exists("folder-crumb-" + id)) out.push_back(id);
  return out;
}

TEST_F(FolderPage, TheCrumbsFoldTheMiddleAncestors) {
  const std::string a = folder("A");
  const std::string b = folder("B", a);
  const std::string c = folder("C", b);
  const std::string d = folder("D", c);
  open();
  struct Case {
    std::string folder;
    std::vector<std::string> shown;  // crumb keys present, in the order asked below
  };
  const std::vector<Case> cases = {
      {a, {"home"}},
      {c, {"home", a, b}},
      {d, {"home", a, c, "more"}},
  };
  for (const Case& k : cases) {
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.try_open(k.folder, win, cx); });
    w().draw();
    EXPECT_EQ(crumbs(w(), {"home", a, b, c, d, "more"}), k.shown) << k.folder;
    EXPECT_TRUE(w().exists("folder-crumb-current"));
  }
  EXPECT_EQ(app::crumbs_of(tree::ancestors(ws().library().listing, d))[1].title, "B");
  // The root crumb leads home, an ancestor's crumb to its page.
  w().draw();
  w().click("folder-crumb-" + a);
  t_.run_until_parked();
  EXPECT_EQ(ws().library().open_folder, a);
  w().draw();
  w().click("folder-crumb-home");
  t_.run_until_parked();
  EXPECT_EQ(ws().pages().view, View::Home);
}

// A name is cut only when the trail does not fit, the ancestors' before the folder's own.
TEST_F(FolderPage, TheCurrentFolderKeepsItsNameWhileItFits) {
  const std::string a = folder("Writing and formatting");
  const std::string b = folder("Bfold", a);
  const std::string c = folder("Chapters of the long autumn", b);
  struct Case {
    const char* name;
    std::string folder;
    float width;
    bool ancestor_whole, current_whole;
  } cases[] = {
      {"room for all", b, 1280, true, true},
      {"one level deeper, room for all", c, 1280, true, true},
      {"tight: the ancestors give way", c, 940, false, true},
      {"tighter: the folder's name too, last", c, 720, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    open({k.width, 700});
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.try_open(k.folder, win, cx); });
    w().draw();
    const std::string current = k.folder == b ? "Bfold" : "Chapters of the long autumn";
    EXPECT_EQ(static_cast<bool>(test_labels::fits(w(), "folder-crumb-current", current)), k.current_whole);
    EXPECT_EQ(static_cast<bool>(test_labels::fits(w(), "folder-crumb-" + a, "Writing and formatting")), k.ancestor_whole);
  }
}

TEST_F(FolderPage, AnEmptyFolderSaysSo) {
  const std::string f = folder("Empty");
  open();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.try_open(f, win, cx); });
  w().draw();
  auto texts = w().texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "这个文件夹还是空的"), texts.end());
}

TEST_F(FolderPage, ANewFolderIsRenamedInPlaceAndAFailedOneLeavesNoStep) {
  const std::string f = folder("Box");
  open();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.try_open(f, win, cx); });
  // Opening the page may have fixed the manual order as a step of its own.
  const size_t steps = ws().library().file_history.undo.size();
  w().draw();
  w().click("folder-new-folder");
  t_.run_until_parked();
  ASSERT_EQ(ws().library().file_history.undo.size(), steps + 1);
  EXPECT_EQ(ws().library().file_history.undo.back().label, "新建文件夹");
  ASSERT_TRUE(ws().library().rename);
  EXPECT_EQ(ws().library().entry(ws().library().rename->id)->meta.parent, f);
  EXPECT_TRUE(ws().sidebar().expanded_folders.contains(f));
  EXPECT_EQ(ws().library().rename->field.read(t_.app()).text, "未命名文件夹");
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.finish_rename(false, win, cx); });
  {
    auto wait = store::set_lock_wait(std::chrono::milliseconds(0));
    int fd = ::open((root() / ".lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    w().draw();
    w().click("folder-new-folder");
    t_.run_until_parked();
    ::close(fd);
    store::set_lock_wait(wait);
  }
  EXPECT_EQ(ws().library().file_history.undo.size(), steps + 1);
  EXPECT_FALSE(ws().library().rename);
  EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
}

// The page's "+" opens the create menu under itself, right edges flush; a second click, a
// press elsewhere or Escape closes it; its rows create inside the folder, and a click on them
// stays there (the card grid lies under the menu).
TEST_F(FolderPage, ThePlusOpensTheCreateMenuInsideTheFolder) {
  const std::string f = folder("Box");
  for (int i = 0; i < 4; ++i) doc("Card " + std::to_string(i), f);
  open();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.try_open(f, win, cx); });
  w().draw();
  auto open_menu = [&] {
    w().click("folder-new-doc");
    t_.run_until_parked();
    w().draw();
  };
  open_menu();
  ASSERT_TRUE(w().exists("create-items"));
  const gui::Bounds plus = *w().bounds("folder-new-doc"), menu = *w().bounds("create-items");
  EXPECT_FLOAT_EQ(menu.top(), plus.bottom() + 4);
  EXPECT_FLOAT_EQ(menu.right(), plus.right());

  struct Close {
    const char* name;
    std::function<void()> act;
  };
  const Close closes[] = {
      {"second click", [&] { w().click("folder-new-doc"); }},
      {"press elsewhere", [&] { w().click_at({plus.left() - 300, plus.bottom() + 300}); }},
      {"escape", [&] { w().simulate_keystrokes("escape"); }},
  };
  for (const Close& c : closes) {
    if (!w().exists("create-items")) open_menu();
    ASSERT_TRUE(w().exists("create-items")) << c.name;
    c.act();
    t_.run_until_parked();
    w().draw();
    EXPECT_FALSE(w().exists("create-items")) << c.name;
    EXPECT_EQ(ws().library().open_folder, f) << c.name;
  }

  const size_t before = ws().library().listing.size();
  open_menu();
  w().click("create-folder");
  t_.run_until_parked();
  EXPECT_EQ(ws().pages().view, View::Folder);
  ASSERT_EQ(ws().library().listing.size(), before + 1);
  ASSERT_TRUE(ws().library().rename);
  EXPECT_EQ(ws().library().entry(ws().library().rename->id)->meta.parent, f);
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.finish_rename(false, win, cx); });
  w().draw();
  open_menu();
  w().click("create-document");
  t_.run_until_parked();
  EXPECT_FALSE(ws().menus().create_menu);
  ASSERT_TRUE(ws().library().open_id);
  EXPECT_EQ(ws().library().entry(*ws().library().open_id)->meta.parent, f);
}

TEST_F(FolderPage, TheRootNewDocumentLandsAtTheTopAlsoAfterARetry) {
  const std::string f = folder("Box");
  const std::string inside = doc("Inside", f);
  open();
  ASSERT_EQ(ws().library().open_id, inside);
  caret_to_body();
  change_on_disk(inside);
  type("mine");
  // The save fails first: the creation waits behind the confirmation.
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
    s.open_create_menu(std::nullopt, {10, 10}, cx);
    s.create_document(std::nullopt, win, cx);
  });
  ASSERT_TRUE(ws().menus().confirm);
  EXPECT_FALSE(ws().menus().create_menu);
  const size_t before = ws().library().listing.size();
  // Keep a copy resolves it; the waiting creation runs then.
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.save_failed_copy(win, cx); });
  ASSERT_TRUE(ws().library().open_id);
  EXPECT_NE(*ws().library().open_id, inside);
  EXPECT_GT(ws().library().listing.size(), before);
  EXPECT_FALSE(ws().library().entry(*ws().library().open_id)->meta.parent);
}

}  // namespace folder_page_test
