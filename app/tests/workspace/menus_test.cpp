// The row menus and the document menu: which menu a record means, where it goes, what keeps
// it open, and the page width.
#include "base/localize.h"
#include "sidebar/docmenu.h"
#include "support/labels.h"
#include "workspace/fixture.h"

namespace menus_test {

using sidebar::MenuKind;
using sidebar::RowMenuRequest;
using workspace_fixture::WorkspaceWindow;

// Checks the menus on two levels: direct calls to sidebar::menu_kind and sidebar::place_row_menu
// with hand-made requests, and a real window whose parts are looked up by element id. The window
// tests create their entries before open(), then either write a menu record into the workspace
// through testing() or reach it with clicks and pointer moves. They compare what is drawn with the
// record the workspace keeps, since the two can differ: a record may stay while no menu is shown.
// Pending work has to run before an effect of the pointer is checked.
class Menus : public WorkspaceWindow {
 public:
  // Replaces the whole record, so a loop can go from one menu to the next without closing the
  // first. No row is pressed, which keeps hover and selection out of the test; notify() asks for
  // the redraw.
  void set_menu(RowMenuRequest r) {
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      s.testing().menus.row_menu = r;
      cx.notify();
    });
  }
  void open_doc_menu() {
    with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      s.testing().menus.doc_menu_open = true;
      cx.notify();
    });
  }
};

// The kind follows from the entry's meta: a folder name gives Folder, a path gives Local, neither
// gives Document. The id has to be in the listing before the batch flag counts, so "f" with batch
// is Batch but "x" with batch is still None.
TEST(RowMenuChoice, AFolderAlwaysGetsItsMenuBatchWinsAndUnknownIdsGetNone) {
  std::vector<store::Entry> listing(3);
  listing[0].id = "f";
  listing[0].meta.folder = "F";
  listing[1].id = "l";
  listing[1].meta.path = "/tmp/x.md";
  listing[2].id = "d";
  struct Case {
    const char* id;
    bool batch;
    MenuKind want;
  } cases[] = {{"f", false, MenuKind::Folder}, {"l", false, MenuKind::Local},    {"d", false, MenuKind::Document},
               {"f", true, MenuKind::Batch},   {"x", false, MenuKind::None},     {"x", true, MenuKind::None}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(sidebar::menu_kind(listing, RowMenuRequest{c.id, {1, 1}, false, c.batch, 1}), c.want);
  }
}

// The two cases sit on either side of the flip. With a height of 800 the limit is 800 - 8 - 314 =
// 478: a button at 478 still opens downwards from 478 + 22 = 500, while one at 479 hangs the menu
// by its bottom-left corner at 477.
TEST(RowMenuChoice, TheDocumentMenuOpensAboveAMoreButtonNearTheBottom) {
  const float vh = 800;
  struct Case {
    float y;
    gui::Corner corner;
    float at_y;
  } cases[] = {{vh - 8 - 314 + 1, gui::Corner::BottomLeft, vh - 8 - 314 + 1 - 2},
               {vh - 8 - 314, gui::Corner::TopLeft, vh - 8 - 314 + 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    // The negative x comes back positive: -41 places the menu at 41, and its sub-menu starts 184
    // further right, at 225.
    auto p = sidebar::place_row_menu(MenuKind::Document, RowMenuRequest{"d", {-(40 + 1), c.y}, true, false, 0}, vh);
    EXPECT_EQ(p.corner, c.corner);
    EXPECT_FLOAT_EQ(p.at.x, 41);
    EXPECT_FLOAT_EQ(p.at.y, c.at_y);
    ASSERT_TRUE(p.sub);
    EXPECT_FLOAT_EQ(p.sub->x, 41 + 184);
  }
  // A folder request follows the same rule: x of -11 becomes 11, and y of 100 becomes 100 + 22 =
  // 122, well above the flip.
  auto folder = sidebar::place_row_menu(MenuKind::Folder, RowMenuRequest{"f", {-11, 100}, false, false, 1}, vh);
  EXPECT_EQ(folder.at, (gui::Point{11, 122}));
  EXPECT_EQ(folder.corner, gui::Corner::TopLeft);
}

TEST_F(Menus, TheRowMenuDrawsItsKindAndAnUnknownIdKeepsTheRecord) {
  const std::string f = folder("F");
  const std::string d = doc("D", std::nullopt, 1700000500);
  open();
  struct Case {
    std::string id;
    bool batch;
    const char* shown;
  } cases[] = {{f, false, "folder-row-menu"}, {d, false, "row-menu"}, {f, true, "batch-menu"}, {"gone", false, nullptr}};
  // Each pass looks for all four menu ids, so a second menu drawn beside the wanted one fails too.
  // For "gone" the wanted id is null and none of the four may exist.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    set_menu(RowMenuRequest{c.id, {300, 200}, false, c.batch, 0});
    for (const char* id : {"folder-row-menu", "row-menu", "batch-menu", "local-row-menu"})
      EXPECT_EQ(w().exists(id), c.shown && std::string_view(c.shown) == id) << id;
  }
  EXPECT_TRUE(ws().menus().row_menu) << "an unknown id keeps the record";
  // No row was selected in this test, yet the batch menu is drawn, and its first text gives the
  // count as 0.
  set_menu(RowMenuRequest{f, {300, 200}, false, true, 0});
  EXPECT_EQ(w().texts("batch-menu").front(), "已选 0 项");
}

TEST_F(Menus, TheDownloadSubMenuOpensOnHoverAndAPressOnItsEdgeKeepsTheMenu) {
  const std::string d = doc("D", std::nullopt, 1700000500);
  open();
  set_menu(RowMenuRequest{d, {300, 200}, false, false, 0});
  w().move_mouse_to(w().bounds("rm-download")->center());
  t_.run_until_parked();
  ASSERT_TRUE(w().exists("rm-download-menu"));
  w().move_mouse_to(w().bounds("rm-pin")->center());
  t_.run_until_parked();
  EXPECT_FALSE(w().exists("rm-download-menu")) << "another row closes it";
  // The pointer goes from the download row straight to the empty page, touching no other row on
  // the way. That is the difference from the step above, where the pin row closed the sub-menu.
  w().move_mouse_to(w().bounds("rm-download")->center());
  w().move_mouse_to(gui::Point{1200, 700});
  t_.run_until_parked();
  ASSERT_TRUE(w().exists("rm-download-menu")) << "leaving the menu keeps it";
  const gui::Bounds sub = *w().bounds("rm-download-menu");
  // The first star reaches the optional, the second the rectangle in it. The recorded rectangle
  // must equal the drawn one, because the presses below are judged against the sub-menu's area.
  ASSERT_TRUE(*ws().menus().row_sub_rect);
  EXPECT_EQ(**ws().menus().row_sub_rect, sub);
  // Origin plus size is the outermost bottom-right point, so the far edges have to count as
  // inside.
  w().mouse_down_at(gui::Point{sub.origin.x + sub.size.w, sub.origin.y + sub.size.h});
  w().mouse_up_at(gui::Point{sub.origin.x + sub.size.w, sub.origin.y + sub.size.h});
  t_.run_until_parked();
  EXPECT_TRUE(ws().menus().row_menu) << "a press on the sub-menu's corner belongs to it";
  // The press alone closes the menu; no release is sent before the check.
  w().mouse_down_at(gui::Point{1200, 700});
  t_.run_until_parked();
  EXPECT_FALSE(ws().menus().row_menu);
}

// In both languages every label of the document row menu lies inside its row, the longest
// English one ("Remove from favorites") too, and the download sub-menu opens beside the menu.
TEST_F(Menus, EveryRowLabelFitsAndTheSubMenuStaysBesideTheMenu) {
  const std::string d = doc("D", std::nullopt, 1700000500);
  open();
  // Starring and pinning first makes the rows show their removal labels, among them the longest
  // English one.
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    s.toggle_star(d, cx);
    s.toggle_pin(d, cx);
  });
  struct Case {
    bool english;
    std::vector<std::pair<const char*, const char*>> rows;  // id, label
  };
  const Case cases[] = {
      {false, {{"rm-window", "在新窗口中打开"}, {"rm-pin", "从“置顶”移除"}, {"rm-star", "取消收藏"}, {"rm-download", "下载"}}},
      {true,
       {{"rm-window", "Open in new window"}, {"rm-copy", "Duplicate"}, {"rm-pin", "Unpin"}, {"rm-star", "Remove from favorites"},
        {"rm-download", "Download"}, {"rm-rename", "Rename"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english ? "English" : "Chinese");
    settings::ENGLISH = c.english;
    // Below the page's first lines: the check reads every text painted under a row.
    set_menu(RowMenuRequest{d, {300, 300}, false, false, 0});
    for (const auto& [id, label] : c.rows) EXPECT_TRUE(test_labels::fits(w(), id, label));
    w().move_mouse_to(w().bounds("rm-download")->center());
    t_.run_until_parked();
    ASSERT_TRUE(w().exists("rm-download-menu"));
    // Touching edges pass; a sub-menu overlapping the menu by any amount fails.
    EXPECT_GE(w().bounds("rm-download-menu")->left(), w().bounds("row-menu")->right());
    // The pointer leaves and the record is cleared, so the next language starts without a hovered
    // download row.
    w().move_mouse_to(gui::Point{1200, 700});
    with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      s.testing().menus.row_menu.reset();
      cx.notify();
    });
  }
  // The flag lives outside the fixture, and other tests here compare Chinese texts, so it goes
  // back to Chinese.
  settings::ENGLISH = false;
}

TEST_F(Menus, TheDocumentMenuSitsByItsButtonOrAtTheDefaultCorner) {
  doc("D", std::nullopt, 1700000500);
  open({1280, 800});
  w().click("doc-more");
  t_.run_until_parked();
  ASSERT_TRUE(ws().menus().doc_menu_open);
  const gui::Bounds button = *w().bounds("doc-more");
  gui::Bounds menu = *w().bounds("doc-menu");
  // The right edges of menu and button line up, and the menu starts 6 below the button.
  EXPECT_FLOAT_EQ(menu.origin.x + menu.size.w, button.origin.x + button.size.w);
  EXPECT_FLOAT_EQ(menu.origin.y, button.origin.y + button.size.h + 6);
  // Without a recorded button (no top bar on the home page): top-right at (width - 120, 60).
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    s.testing().pages.view = app::View::Home;
    *s.testing().menus.more_anchor = std::nullopt;
    cx.notify();
  });
  menu = *w().bounds("doc-menu");
  EXPECT_FLOAT_EQ(menu.origin.x + menu.size.w, 1280 - 120);
  EXPECT_FLOAT_EQ(menu.origin.y, 60);
}

TEST_F(Menus, APageWidthClickIsStoredAndThePanelStaysOpen) {
  const std::string d = doc("D", std::nullopt, 1700000500);
  open();
  w().click("doc-more");
  t_.run_until_parked();
  w().move_mouse_to(w().bounds("dm-width")->center());
  t_.run_until_parked();
  ASSERT_TRUE(w().exists("dm-width-panel"));
  w().click("pw-wide");
  t_.run_until_parked();
  EXPECT_TRUE(w().exists("dm-width-panel")) << "the panel stays";
  EXPECT_TRUE(ws().menus().doc_menu_open);
  EXPECT_EQ(ws().pages().editor->read(t_.app()).settings().page_width, store::PageWidth::Wide);
  // The clock is not advanced before this read, so the choice must already be in the index without
  // waiting for a timed save.
  const std::string index = test_files::read(root() / "index.json");
  EXPECT_NE(index.find("\"wide\""), std::string::npos);
  const gui::Bounds panel = *w().bounds("dm-width-panel");
  w().mouse_down_at(panel.origin);
  t_.run_until_parked();
  EXPECT_TRUE(ws().menus().doc_menu_open) << "a press on the panel's edge keeps the menu";
  // Hovering another row of the document menu is what closes the panel, unlike the click on a
  // width or the press on its edge.
  w().move_mouse_to(w().bounds("dm-find")->center());
  t_.run_until_parked();
  EXPECT_FALSE(w().exists("dm-width-panel"));
}

TEST_F(Menus, ARowMenuOpenedOverThePointerLeavesNoHoverBehind) {
  const std::string d = doc("D", std::nullopt, 1700000500);
  const std::string e = doc("E", std::nullopt, 1700000400);
  open();
  w().move_mouse_to("frow-" + d);
  t_.run_until_parked();
  // The hover must be set before the menu covers the row, or the later check that it is gone would
  // prove nothing.
  ASSERT_EQ(ws().sidebar().sidebar_drag.hovered, d);
  // The context menu opens with its corner under the pointer, covering the row.
  w().mouse_down("frow-" + d, gui::MouseButton::Right);
  w().mouse_up("frow-" + d, gui::MouseButton::Right);
  t_.run_until_parked();
  ASSERT_TRUE(w().exists("row-menu"));
  w().click("rm-star");
  t_.run_until_parked();
  ASSERT_FALSE(ws().menus().row_menu);
  // The pointer leaves for the page: no row keeps its hover; back over a row, that row has it.
  w().move_mouse_to(gui::Point{1000, 400});
  // Half a second lets the hover effect run out, so its value can be compared with exactly 0.
  t_.advance_clock(std::chrono::milliseconds(500));
  EXPECT_FALSE(ws().sidebar().sidebar_drag.hovered);
  EXPECT_EQ(ws().testing().sidebar.sidebar_drag.fx[d][sidebar_drag::RowFx::Hover].x, 0.f);
  w().move_mouse_to("frow-" + e);
  t_.run_until_parked();
  EXPECT_EQ(ws().sidebar().sidebar_drag.hovered, e);
}

}  // namespace menus_test
