// The find bar drawn over the page: its counter, buttons and tabs, and the window's actions.
#include <gtest/gtest.h>

#include "base/localize.h"
#include "editor/fixture.h"
#include "editor/render/reading.h"
#include "editor/text/find.h"
#include "support/labels.h"
#include "ui/text_field.h"
#include "workspace/fixture.h"

namespace find_box_test {

class FindBox : public ed_test::EditorTest {
 protected:
  void open_bar(std::string q, bool replace) {
    update([&](editor::view::Editor& e, editor::view::Editor::Cx&) {
      editor::find::fields(e).find.update(t.app(), [&](input::TextField& f, input::TextField::Cx& fcx) { f.set_text(q, fcx); });
    });
    act([&](auto& e, auto& win, auto& cx) { editor::find::open_find(e, replace, win, cx); });
    w->draw();
  }
  bool shown(const char* id) { return w->bounds(id).has_value(); }
  std::string counter() {
    for (const std::string& s : w->texts("find-box"))
      if (s.find(" / ") != std::string::npos) return s;
    return "<none>";
  }
  void click(const char* id) {
    w->click(id);
    t.run_until_parked();
    w->draw();
  }
};

TEST_F(FindBox, ButtonsStepReplaceAndCloseThroughTheBar) {
  open(ed_test::doc("", {ed_test::para("ab ab ab")}));
  caret(top(0), 0);
  open_bar("ab", false);
  EXPECT_EQ(counter(), "1 / 3");
  EXPECT_TRUE(shown("replace-tab"));
  EXPECT_FALSE(shown("find-replace"));  // the replace row waits for its tab

  click("find-next");
  EXPECT_EQ(counter(), "2 / 3");
  click("find-prev");
  click("find-prev");
  EXPECT_EQ(counter(), "3 / 3");

  click("replace-tab");
  ASSERT_TRUE(shown("find-replace-all"));
  click("find-replace-all");  // an empty replacement deletes every hit
  EXPECT_EQ(text_of(top(0)), "  ");
  EXPECT_EQ(counter(), "0 / 0");
  click("find-next");  // disabled: nothing to step to
  EXPECT_EQ(counter(), "0 / 0");

  click("find-close");
  EXPECT_FALSE(editor::find::ui(get()));
  EXPECT_FALSE(shown("find-box"));
  EXPECT_TRUE(get().focused(w->window()));
}

// The page's own text input must not take the typing away from the bar's field.
// The match the bar opens on is never left under the bar, in either of its forms: one at the
// page's very top, which no scroll moves down, gets room above the page to come out.
TEST_F(FindBox, TheCurrentMatchIsNeverUnderTheBar) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "with replace" : "find only");
    open(ed_test::doc("", {ed_test::para(words), ed_test::para(words)}), {900, 700});
    const auto& layout = get().geometry().layouts->at(top(0));
    // The caret before the first match that lies at the right of the first line.
    const float first_line = layout.position_for(0).y;
    size_t at = 0;
    for (size_t o = 0; o < words.size(); o += 5)
      if (layout.position_for(o).y == first_line && layout.position_for(o).x > 650) at = o;
    ASSERT_GT(at, 0u);
    caret(top(0), at);
    open_bar("word", replace);
    for (int i = 0; i < 3; ++i) {
      t.run_until_parked();
      w->draw();
    }
    const auto bar = w->bounds("find-box");
    ASSERT_TRUE(bar);
    const auto& f = editor::find::ui(get());
    ASSERT_TRUE(f && f->current);
    const editor::find::Hit& hit = f->hits[*f->current];
    ASSERT_EQ(hit.block, top(0));
    const auto& now = get().geometry().layouts->at(top(0));
    for (const gui::Bounds& r : now.rects_for(hit.start, hit.end))
      EXPECT_FALSE(r.intersects(*bar)) << "the match at " << r.origin.x << "," << r.origin.y << " lies under the bar";
  }
}

TEST_F(FindBox, TypingGoesIntoTheFocusedQueryField) {
  open(ed_test::doc("", {ed_test::para("plan the plan")}));
  open_bar("", false);
  type("plan");
  EXPECT_EQ(editor::find::fields(get()).find.read(t.app()).text, "plan");
  EXPECT_EQ(text_of(top(0)), "plan the plan");
  w->draw();
  EXPECT_EQ(counter(), "1 / 2");
}

TEST_F(FindBox, AReadOnlyDocumentHasNoReplaceTab) {
  open(ed_test::doc("", {ed_test::para("ab")}));
  update([](auto& e, auto& cx) { editor::reading::set_read_only(e, true, cx); });
  open_bar("ab", true);
  EXPECT_TRUE(shown("find-tab"));
  EXPECT_FALSE(shown("replace-tab"));
  EXPECT_FALSE(shown("find-replace-all"));
  EXPECT_EQ(counter(), "1 / 1");
}

class FindActions : public workspace_fixture::WorkspaceWindow {};

// Ctrl+F and Ctrl+Shift+H reach the open document's bar through the window's actions.
TEST_F(FindActions, TheWindowActionsOpenTheBarWithAndWithoutReplace) {
  const std::string a = doc("needle");
  open();
  with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { ASSERT_TRUE(s.try_open(a, win, cx)); });
  struct Case {
    const char* action;
    bool replace;
  };
  for (const Case& c : {Case{"workspace::ReplaceInDoc", true}, Case{"workspace::FindInDoc", false}}) {
    w().window().dispatch_action(gui::action(c.action));
    t_.run_until_parked();
    const auto& ed = ws().pages().editor->read(t_.app());
    ASSERT_TRUE(editor::find::ui(ed)) << c.action;
    EXPECT_EQ(editor::find::ui(ed)->replace_shown, c.replace) << c.action;
    EXPECT_TRUE(editor::find::fields(ed).find.read(t_.app()).focus_handle.is_focused(w().window())) << c.action;
  }
}

TEST_F(FindBox, EveryButtonLabelFitsItsButtonInBothLanguages) {
  struct Case {
    bool english;
    std::vector<std::pair<const char*, const char*>> buttons;  // id, label
  };
  const Case cases[] = {
      {false, {{"find-prev", "上一处"}, {"find-next", "下一处"}, {"find-replace", "替换"}, {"find-replace-all", "全部替换"}}},
      {true,
       {{"find-prev", "Previous match"}, {"find-next", "Next match"}, {"find-replace", "Replace"},
        {"find-replace-all", "Replace all"}}},
  };
  for (const Case& c : cases) {
    settings::ENGLISH.store(c.english);
    open(ed_test::doc("", {ed_test::para("ab ab")}));
    open_bar("ab", true);
    const auto panel = w->bounds("find-box");
    ASSERT_TRUE(panel);
    for (const auto& [id, label] : c.buttons) {
      EXPECT_TRUE(test_labels::fits(*w, id, label));
      const auto b = w->bounds(id);
      ASSERT_TRUE(b);
      EXPECT_GE(b->size.w, 80.f) << id;
      EXPECT_LE(b->right(), panel->right() - 16) << id << " stays inside the panel's padding";
    }
  }
  settings::ENGLISH.store(false);
}

}  // namespace find_box_test
