// The library search dialog in a window: its size, the recent list, ranking, the highlight
// moved by keys and the pointer, and opening a result.
#include "workspace/fixture.h"

namespace search_test {

using app::View;
using workspace_fixture::WorkspaceWindow;

class Search : public WorkspaceWindow {
 public:
  // The tests drive the dialog with simulated keystrokes, so the bindings are registered before
  // any window is opened.
  void SetUp() override {
    WorkspaceWindow::SetUp();
    input::bind_keys(t_.app());
  }
  void open_search() {
    with([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.open_search(win, cx); });
  }
  // Copies the ids out, so the list can still be used after the update that produced the entry
  // pointers has ended.
  std::vector<std::string> result_ids() {
    std::vector<std::string> out;
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      for (const store::Entry* e : s.search_results(cx.app())) out.push_back(e->id);
    });
    return out;
  }
  // Lets the work a key sets off finish before returning, so the caller can check state straight
  // away.
  void key(std::string_view k) {
    w().simulate_keystrokes(k);
    t_.run_until_parked();
  }
};

TEST_F(Search, TheDialogIs540WideAndClampsItsHeight) {
  doc("A");
  struct Case {
    float viewport;
    // The expected heights fit the viewport less 120, held between 200 and 630: 300 gives 180,
    // raised to 200; 700 gives 580; 900 gives 780, cut to 630.
    float height;
  } cases[] = {{300, 200}, {700, 580}, {900, 630}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewport);
    // Every case opens a window of its own height, and the dialog has to be opened again in it.
    open({1280, c.viewport});
    open_search();
    auto d = w().bounds("search-dialog");
    ASSERT_TRUE(d);
    EXPECT_FLOAT_EQ(d->size.w, 540);
    EXPECT_FLOAT_EQ(d->size.h, c.height);
    EXPECT_EQ(w().texts("search-footer"), std::vector<std::string>{"支持 ↑↓ 键选择、Enter 键打开"});
  }
}

// The document matching only in its text is created with the largest time value and still comes
// last, so a title match outweighs recency. The two title matches come with 1700000500 ahead of
// 1700000100.
TEST_F(Search, TitleMatchesComeFirstAndEnterOpensTheHighlightedRow) {
  const std::string in_text = doc("Notes", std::nullopt, 1700000900);
  const std::string both = doc("Budget and more", std::nullopt, 1700000100);
  const std::string title = doc("budget 2025", std::nullopt, 1700000500);
  doc("Other", std::nullopt, 1700000400);
  // The text of the first document mentions the query too.
  {
    auto d = shared().load(in_text);
    ASSERT_TRUE(d);
    d.value().blocks.push_back(model::Block::paragraph("the BUDGET for spring"));
    ASSERT_TRUE(shared().save(in_text, d.value()));
  }
  open();
  open_search();
  // The spaces around the query and its capital letter must not matter: it still finds "budget
  // 2025" and "BUDGET".
  w().simulate_input("  Budget ");
  t_.run_until_parked();
  EXPECT_EQ(result_ids(), (std::vector<std::string>{title, both, in_text})) << "a document matching both once";
  EXPECT_EQ(ws().menus().search_sel, std::optional<size_t>(0));
  // The highlight starts on row 0, so one step down reaches row 1, which is `both`; Enter must
  // open that one and not the first result.
  key("down");
  key("enter");
  EXPECT_FALSE(ws().menus().search_open);
  EXPECT_EQ(ws().library().open_id, both);
}

TEST_F(Search, TheRecentListWrapsAndUpWithNothingHighlightedTakesTheLast) {
  const std::string a = doc("A", std::nullopt, 1700000300);
  const std::string b = doc("B", std::nullopt, 1700000200);
  const std::string c = doc("C", std::nullopt, 1700000100);
  open();
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Home, cx); });
  open_search();
  // The first text in the list is its heading, so the rows are counted through the result ids
  // instead.
  EXPECT_EQ(w().texts("search-results").front(), "最近浏览");
  const size_t n = result_ids().size();
  ASSERT_EQ(n, 3u);
  // No key has been pressed yet and row 0 is highlighted, so with three rows this goes to index 2,
  // and the next "down" returns to 0.
  key("up");
  EXPECT_EQ(ws().menus().search_sel, std::optional<size_t>(n - 1)) << "up from the first wraps to the last";
  key("down");
  EXPECT_EQ(ws().menus().search_sel, std::optional<size_t>(0)) << "down from the last wraps to the first";
  // Clears the highlight directly to reach the state with nothing highlighted, from which "up"
  // must also pick the last row.
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx&) { s.testing().menus.search_sel.reset(); });
  key("up");
  EXPECT_EQ(ws().menus().search_sel, std::optional<size_t>(n - 1));
  // The highlight is on row 2 by now, so finding it on row 1 can only come from the pointer.
  w().move_mouse_to(w().bounds(gui::ElementId("search-hit", 1))->center());
  t_.run_until_parked();
  EXPECT_EQ(ws().menus().search_sel, std::optional<size_t>(1)) << "hover moves the highlight";
  key("escape");
  EXPECT_FALSE(ws().menus().search_open);
}

// Each result carries the icon of what it is: a folder's, a document's, a Markdown file's.
TEST_F(Search, AFolderResultShowsAFolderIcon) {
  const std::string folder_id = folder("Budget folder");
  const std::string doc_id = doc("Budget notes", std::nullopt, 1700000500);
  open();
  open_search();
  w().simulate_input("Budget");
  t_.run_until_parked();
  w().draw();
  const std::vector<std::string> ids = result_ids();
  ASSERT_EQ(ids.size(), 2u);
  // The order of the two results is left open: each row is matched to its document or folder by
  // id.
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i] == doc_id ? "the document" : "the folder");
    // Looks inside this one row, so an icon in the other row cannot satisfy or spoil the check.
    auto row = w().within(gui::ElementId("search-hit", int64_t(i)));
    EXPECT_EQ(row.exists("result-icon-folder"), ids[i] == folder_id);
    EXPECT_EQ(row.exists("result-icon-doc"), ids[i] == doc_id);
  }
}

TEST_F(Search, NoResultsSaysSoAndEnterThenDoesNothing) {
  doc("A");
  open();
  open_search();
  w().simulate_input("zzz");
  t_.run_until_parked();
  // With no results there is no highlighted row at all, which leaves Enter nothing to open, and
  // the dialog stays.
  EXPECT_FALSE(ws().menus().search_sel);
  const auto texts = w().texts("search-results");
  EXPECT_EQ(texts, std::vector<std::string>{"没有找到匹配的结果，尝试其他关键词进行搜索"});
  key("enter");
  EXPECT_TRUE(ws().menus().search_open);
  // Calls the pick directly, since with an empty list there is no row to click or highlight that
  // would pass such an index.
  with([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.pick_search(7, win, cx); });
  EXPECT_TRUE(ws().menus().search_open) << "an index past the end does nothing";
}

}  // namespace search_test
