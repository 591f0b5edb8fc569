// The home page as a window shows it: header, tabs and batch bar, grid and list, the order
// menu, folder cards, the card drag and outside files dropped on the page.
#include <fstream>

#include "editor/media/doc_images.h"
#include "page_fixture.h"
#include "testing/pictures/large_png.h"

namespace page_test {

using namespace std::chrono_literals;

bool has_text(const std::vector<std::string>& texts, const std::string& t) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// ---- header ----

TEST_F(HomeWindow, SearchBoxGivesWayToAnIconInNarrowWindows) {
  doc("A");
  open();
  with([](home::Host& h) { h.sidebar_shown() = false; });
  struct Case {
    float width;
    bool box, hint;
  };
  // Sidebar hidden: L = title + 152; s = min(2 min(W/2 - 56, W/2 - L), W - 320, 360).
  for (Case c : {Case{1280, true, true}, Case{700, true, true}, Case{520, true, false}, Case{480, false, false}}) {
    w().resize({c.width, 700});
    settle(2);
    SCOPED_TRACE(c.width);
    EXPECT_EQ(w().exists("header-search"), c.box);
    EXPECT_EQ(w().exists("home-search"), !c.box);
    if (c.box) {
      EXPECT_EQ(w().texts("header-search").size(), c.hint ? 2u : 1u);
    }
  }
  w().click("home-search");
  EXPECT_EQ(state().calls().back(), "search");
}

// ---- batch selection ----

TEST_F(HomeWindow, SelectAllTakesTheFirstFiftyAndAFiftyFirstCheckIsRefused) {
  std::vector<std::string> ids;
  for (int i = 0; i < 70; ++i) ids.push_back(doc("D" + std::to_string(i)));
  open();
  w().click("home-batch");
  ASSERT_TRUE(w().exists("home-batch-bar"));
  EXPECT_FALSE(w().exists("home-tabs"));
  w().click("home-batch-all");
  std::vector<std::string> first;
  with([&](home::Host& h) {
    for (const store::Entry* e : home::current_home_entries(h))
      if (first.size() < 50) first.push_back(e->id);
  });
  EXPECT_EQ(*state().side.batch, first);
  EXPECT_TRUE(has_text(w().texts("home-batch-bar"), "已选 50 项"));

  // A 51st check is refused with a toast and changes nothing.
  std::string outside;
  for (const auto& id : ids)
    if (std::find(first.begin(), first.end(), id) == first.end()) outside = id;
  with([&](home::Host& h) { home::home_click(h, outside); });
  EXPECT_EQ(state().side.batch->size(), 50u);
  ASSERT_FALSE(state().side.toasts.empty());
  EXPECT_EQ(state().side.toasts.back().second, "一次最多选择 50 项");

  // Again: cleared, but batch selection stays on.
  w().click("home-batch-all");
  ASSERT_TRUE(state().side.batch.has_value());
  EXPECT_TRUE(state().side.batch->empty());
  w().click("home-batch-exit");
  EXPECT_FALSE(state().side.batch.has_value());
  EXPECT_TRUE(w().exists("home-tabs"));
}

// ---- orders and view settings ----

TEST_F(HomeWindow, ChoosingAnOrderStoresTheViewAndClosesTheMenu) {
  doc("A");
  open();
  w().click("home-sort");
  ASSERT_TRUE(w().exists("sort-menu"));
  w().click("home-order-2");
  EXPECT_FALSE(w().exists("sort-menu"));
  EXPECT_EQ(state().home.sort, home::SORT_MODIFIED);
  w().click("home-list");
  const store::Settings s = store_->settings();
  EXPECT_EQ(s.home_sort, std::optional<std::string>("modified"));
  EXPECT_TRUE(s.home_list);
  EXPECT_FALSE(s.home_folders_first);

  // A new window starts with the stored view.
  home::Standalone fresh(store_);
  EXPECT_EQ(fresh.home.view(), (home::ViewSettings{false, false, home::SORT_MODIFIED}));
}

TEST_F(HomeWindow, ManualOrderWaitsForPendingTreeMoves) {
  doc("A");
  open();
  with([](home::Host& h) {
    h.home().sort = home::SORT_TITLE;
    h.notify();
  });
  w().click("home-sort");
  with([](home::Host& h) { h.motion().saving = true; });
  w().click("home-order-0");
  EXPECT_EQ(state().home.sort, home::SORT_TITLE);
  EXPECT_TRUE(w().exists("sort-menu"));
  with([](home::Host& h) { h.motion().saving = false; });
  w().click("home-order-0");
  EXPECT_EQ(state().home.sort, home::SORT_MANUAL);
  EXPECT_FALSE(w().exists("sort-menu"));
}

TEST_F(HomeWindow, FoldersFirstIsIgnoredInManualOrder) {
  doc("A");
  open();
  w().click("home-sort");
  w().click("home-folders-first");
  EXPECT_FALSE(state().home.folders_first);
  w().click("home-order-1");
  w().click("home-sort");
  w().click("home-folders-first");
  EXPECT_TRUE(state().home.folders_first);
  EXPECT_TRUE(store_->settings().home_folders_first);
}

// ---- grid and list ----

TEST_F(HomeWindow, DocumentCardsBesideAFolderAreShorterAndShareItsBottom) {
  const std::string f = folder("F");
  const std::string d = doc("D");
  open();
  settle(5);
  const auto fb = w().bounds("home-folder-" + f), db = w().bounds("home-card-" + d);
  ASSERT_TRUE(fb && db);
  EXPECT_NEAR(db->size.h, fb->size.h * 0.94f, 0.01f);
  EXPECT_NEAR(db->origin.y + db->size.h, fb->origin.y + fb->size.h, 0.01f);
  EXPECT_NEAR(db->size.w, fb->size.w, 0.01f);
}

TEST_F(HomeWindow, ListColumnsFollowTheTabAndTheOrder) {
  const std::string d = doc("D");
  ASSERT_TRUE(store_->set_starred(d, true));
  open();
  with([](home::Host& h) {
    h.home().grid = false;
    h.home().sort = home::SORT_TITLE;
    h.notify();
  });
  EXPECT_TRUE(w().exists("home-col-最近访问"));
  EXPECT_FALSE(w().exists("home-col-收藏时间"));
  // With "title" no column header takes a click.
  w().click("home-col-修改时间");
  EXPECT_FALSE(state().home.sort_open);
  w().click("home-tab-star");
  EXPECT_TRUE(w().exists("home-col-收藏时间"));
  with([](home::Host& h) {
    h.home().sort = home::SORT_MODIFIED;
    h.notify();
  });
  w().click("home-col-修改时间");
  EXPECT_TRUE(state().home.sort_open);
  EXPECT_TRUE(w().exists("home-row-" + d));
}

TEST_F(HomeWindow, EmptyTabsShowTheEmptyStateOrTheListHeader) {
  doc("D");
  open();
  w().click("home-tab-star");
  EXPECT_TRUE(has_text(w().texts(), "当前列表暂无内容"));
  EXPECT_FALSE(w().exists("home-col-title"));
  w().click("home-list");
  EXPECT_TRUE(w().exists("home-col-title"));
  EXPECT_TRUE(has_text(w().texts("home-rows"), "当前列表暂无内容"));
}

TEST_F(HomeWindow, CardsOpenDocumentsAndFolders) {
  const std::string f = folder("F");
  const std::string d = doc("D", f);
  const std::string top = doc("Top");
  open();
  settle(5);
  w().click("home-card-" + top);
  EXPECT_EQ(state().calls().back(), "open " + top);
  with([](home::Host& h) { h.show_page(sidebar::Page::Home); });
  w().click("home-folder-" + f);
  EXPECT_EQ(state().side.page, sidebar::Page::Folder);
  settle(5);
  EXPECT_TRUE(w().exists("home-card-" + d));
}

TEST_F(HomeWindow, ACoverTooLargeToDecodeWholeShowsOnItsCard) {
  // 42 MP: at its own size past the image reader's allocation limit, so the card must take it
  // from the library's picture cache, which decodes it to fit.
  editor::image::init_pictures(t_.app());
  const std::filesystem::path file = store_->root / "assets" / "wide.png";
  std::filesystem::create_directories(file.parent_path());
  velto_testing::write_large_png(file, 7500, 5600);
  const std::string id = doc("Cover");
  model::Document d = store_->load(id).value();
  d.cover = model::Cover{"assets/wide.png", 0.5f, 0.5f};
  ASSERT_TRUE(store_->save(id, d));
  open();
  settle(6);
  const auto shown = editor::image::pictures()->peek(gui::ImageSource::file(file));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const gui::RenderImage>>(*shown));
  editor::image::reset_pictures_for_tests();
}

TEST_F(HomeWindow, MoreButtonOpensTheRowMenuUnderItself) {
  const std::string d = doc("D");
  open();
  settle(5);
  w().move_mouse_to("home-card-" + d);
  w().click("home-gmore-" + d);
  const auto menu = state().side.row_menu;
  ASSERT_TRUE(menu);
  const auto b = w().bounds("home-gmore-" + d);
  EXPECT_EQ(menu->id, d);
  EXPECT_EQ(menu->corner, 1);
  EXPECT_FLOAT_EQ(menu->at.x, b->origin.x + b->size.w);
  EXPECT_FLOAT_EQ(menu->at.y, b->origin.y + b->size.h + 2);
  EXPECT_TRUE(state().calls().empty() || state().calls().back().rfind("open", 0) != 0);
}

// ---- folder cards and card drag ----

// In batch mode a document card's check box sits in the card's top-right corner, clear of the
// miniature's title at its top-left.
TEST_F(HomeWindow, TheBatchCheckBoxKeepsClearOfTheCardsTitle) {
  const std::string id = doc("A long document title for the card");
  open();
  w().click("home-batch");
  settle(2);
  const auto card = w().bounds("home-card-" + id);
  const auto check = w().bounds("home-check-" + id);
  ASSERT_TRUE(card && check);
  EXPECT_GT(check->left(), card->center().x);
  EXPECT_LE(check->right(), card->right());
  EXPECT_LT(check->top(), card->top() + 30);
}

TEST_F(HomeWindow, FolderCardsInBatchModeAreFadedWithoutButtons) {
  const std::string f = folder("F");
  doc("D", f);
  open();
  settle(5);
  EXPECT_TRUE(w().exists("home-fnew-" + f));
  EXPECT_TRUE(has_text(w().texts("home-folder-" + f), "1 项"));
  w().click("home-batch");
  settle(2);
  EXPECT_FALSE(w().exists("home-fnew-" + f));
  EXPECT_FALSE(w().exists("home-fmore-" + f));
  w().click("home-folder-" + f);
  EXPECT_EQ(state().side.page, sidebar::Page::Home);
}

TEST_F(HomeWindow, ACardDroppedOnAFolderMovesIntoIt) {
  const std::string f = folder("F");
  const std::string old_child = doc("Old", f);
  const std::string d = doc("D");
  open();
  settle(5);
  const gui::Point from = w().bounds("home-card-" + d)->center();
  const gui::Bounds to = *w().bounds("home-folder-" + f);
  w().mouse_down_at(from);
  w().move_mouse_to(from + gui::Point{3, 4} - gui::Point{0, 0.001f});
  EXPECT_FALSE(w().exists("home-drag-overlay"));
  w().move_mouse_to(from + gui::Point{3, 4});  // exactly 5 px
  settle(1);
  ASSERT_TRUE(w().exists("home-drag-overlay"));
  EXPECT_TRUE(w().exists("home-card-" + d));  // the placeholder keeps the card's place
  // The card's right edge counts as over it.
  const gui::Point edge{to.origin.x + to.size.w, to.center().y};
  w().move_mouse_to(edge, {});
  EXPECT_EQ(state().home.folders.drag->target, std::optional<std::string>(f));
  w().mouse_up_at(edge);
  EXPECT_FALSE(state().home.folders.drag.has_value());
  EXPECT_EQ(state().home.folders.fx[f].front, std::optional<std::string>(d));
  ASSERT_FALSE(state().side.undo.empty());
  EXPECT_EQ(state().side.undo.back().label, "拖拽移动");
  settle(30);
  // Written to the library: the document is the folder's last child.
  std::vector<store::Entry> kids;
  for (const store::Entry& e : store_->list())
    if (e.meta.parent == f) kids.push_back(e);
  ASSERT_EQ(kids.size(), 2u);
  std::sort(kids.begin(), kids.end(), [](const auto& a, const auto& b) { return a.meta.order < b.meta.order; });
  EXPECT_EQ(kids.back().id, d);
  EXPECT_EQ(state().side.undo.size(), 1u);
}

// The folder card after the dragged one: the drop takes the card out of the grid, so the
// folder slides left from under the pointer. The sidebar follows the move at once, and the
// card's hover buttons go when the pointer moves on.
TEST_F(HomeWindow, ADropIntoALaterFolderUpdatesTheSidebarAndTheCardsHover) {
  const std::string f = folder("F");
  const std::string d = doc("D");
  open();
  // By title, folders among the documents: "D" comes before "F".
  with([](home::Host& h) { home::choose_order(h, home::SORT_TITLE); });
  settle(5);
  ASSERT_TRUE(w().exists("doc-" + d));
  const gui::Point from = w().bounds("home-card-" + d)->center();
  const gui::Bounds to = *w().bounds("home-folder-" + f);
  ASSERT_GT(to.origin.x, from.x);
  const gui::Point over{to.origin.x + to.size.w - 4, to.center().y};
  w().mouse_down_at(from);
  w().move_mouse_to(from + gui::Point{0, 10});
  w().move_mouse_to(over, {});
  w().mouse_up_at(over);
  ASSERT_EQ(state().home.folders.fx[f].front, std::optional<std::string>(d));
  settle(30);
  // The folder is closed in the sidebar: its new child has no row of its own.
  EXPECT_FALSE(w().exists("doc-" + d));
  ASSERT_LT(w().bounds("home-folder-" + f)->right(), over.x);
  w().move_mouse_to(over + gui::Point{0, 20});
  settle(30);
  EXPECT_EQ(state().home.folders.hovered, std::nullopt);
  EXPECT_NEAR(state().home.folders.fx[f].hover.x, 0.f, 0.01f);
}

TEST_F(HomeWindow, LocalFilesFlyBackAndPageSwitchesEndTheDrag) {
  const std::string f = folder("F");
  const std::filesystem::path file = root_ / "outside.md";
  std::ofstream(file) << "# Outside\n";
  auto local = store_->open_local(file);
  ASSERT_TRUE(local) << local.error().message;
  open();
  settle(5);
  ASSERT_TRUE(w().exists("home-card-" + local.value()));
  const gui::Point from = w().bounds("home-card-" + local.value())->center();
  const gui::Point to = w().bounds("home-folder-" + f)->center();
  w().mouse_down_at(from);
  w().move_mouse_to(from + gui::Point{0, 10});
  w().move_mouse_to(to, {});
  w().mouse_up_at(to);
  ASSERT_TRUE(state().home.folders.drag.has_value());
  EXPECT_TRUE(state().home.folders.drag->ending);
  settle(60);
  EXPECT_FALSE(state().home.folders.drag.has_value());
  EXPECT_TRUE(state().side.undo.empty());

  // A page switch in the middle of a drag removes it at once.
  w().mouse_down_at(from);
  w().move_mouse_to(from + gui::Point{0, 10});
  ASSERT_TRUE(state().home.folders.drag.has_value());
  with([](home::Host& h) { h.show_page(sidebar::Page::Trash); });
  settle(1);
  EXPECT_FALSE(state().home.folders.drag.has_value());
}

// ---- outside files ----

TEST_F(HomeWindow, DroppedFilesGoIntoTheFolderUnderThePointerOrTheTopLevel) {
  const std::string f = folder("Target");
  doc("D");
  const std::filesystem::path out = root_ / "outside";
  std::filesystem::create_directories(out / "one");
  std::filesystem::create_directories(out / "two");
  std::ofstream(out / "skip.txt") << "x";
  std::ofstream(out / "NOTE.MD") << "# n\n";
  open();
  settle(5);
  w().drag_files_to({out / "one", out / "two", out / "skip.txt"}, {700, 600});
  settle(3);
  EXPECT_TRUE(has_text(w().texts("home-drop-summary"), "2 个文件夹 · 1 个不支持的文件会被跳过"));
  EXPECT_TRUE(has_text(w().texts("home-drop-title"), "松手导入到「我的文档」"));
  w().drop_files();
  EXPECT_EQ(state().calls().back(), "import-folder - two");
  EXPECT_EQ(state().side.page, sidebar::Page::Home);
  settle(120);
  EXPECT_FALSE(w().exists("home-drop-veil"));

  w().drag_files({out / "NOTE.MD"}, "home-folder-" + f);
  settle(3);
  EXPECT_TRUE(has_text(w().texts("home-drop-title"), "松手放入「Target」"));
  w().drop_files();
  EXPECT_EQ(state().calls().back(), "import " + f + " NOTE.MD");
}

}  // namespace page_test
