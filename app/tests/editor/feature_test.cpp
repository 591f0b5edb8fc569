// The editor's hooks into its features: each is called where the editor's own code meets a
// feature, in the order of the list, and a feature that takes a key or a press leaves the
// editor's own handling out.
#include "editor/overlay/layer.h"
#include "editor/render/features.h"
#include "editor/view/feature.h"
#include "fixture.h"

namespace ed_test {
namespace feature_test {

using editor::view::Feature;
using editor::view::FeatureKey;

// Logs each hook under its name and takes what it is told to take.
struct Probe final : Feature {
  // Prefix of each log entry, so one shared log shows which probe was called.
  std::string name;
  std::vector<std::string>* log = nullptr;
  bool takes_escape = false;
  bool takes_press = false;
  bool takes_enter = false;
  bool holds = false;
  // Gets one entry per escape call, so a test can check both the value passed and that the probe
  // was asked exactly once.
  std::vector<bool> menu_open_seen;

  void start(Editor&, gui::Window&, editor::view::EditorCx&) override { log->push_back(name + ".start"); }
  void changed(Editor&, editor::view::EditorCx&) override { log->push_back(name + ".changed"); }
  bool escape(Editor&, bool menu_open, gui::Window&, editor::view::EditorCx&) override {
    log->push_back(name + ".escape");
    menu_open_seen.push_back(menu_open);
    return takes_escape;
  }
  // Keys other than Enter are declined before the log is touched, so typed characters and arrows
  // never show up as entries in a test's expected log.
  bool key(Editor&, FeatureKey k, gui::Window&, editor::view::EditorCx&) override {
    if (k != FeatureKey::Enter) return false;
    log->push_back(name + ".enter");
    return takes_enter;
  }
  // Not logged, because it is a question about state and not an event.
  bool holds_keys(const Editor&) const override { return holds; }
  bool press(Editor&, const gui::MouseDownEvent&, gui::Window&, editor::view::EditorCx&) override {
    log->push_back(name + ".press");
    return takes_press;
  }
};

class FeatureHooks : public EditorTest {
 protected:
  // Shared by both probes, which makes the order of calls between them visible and not just the
  // calls of each one.
  std::vector<std::string> log;
  Probe a, b;
  // The probes after the floating layer and the page, which every editor has.
  std::vector<Feature*> list{&editor::overlays::feature(), &editor::render::page_feature(), &a, &b};

  // The probes need their log pointer before any editor is opened: start already writes through
  // it, and it is null until this runs.
  void SetUp() override {
    EditorTest::SetUp();
    a.name = "a";
    b.name = "b";
    a.log = b.log = &log;
  }
  // Opening calls start on both probes, so the log is emptied afterwards and a test sees only what
  // its own steps cause.
  void open_with_probes(model::Document d) {
    open(std::move(d), {900, 700}, list);
    log.clear();
  }
  // Calls the editor's mouse handler directly at p and ends the drag at the same point, so that
  // the press does not carry on as a drag into the next step.
  void press(gui::Point p) {
    act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
      gui::MouseDownEvent ev;
      ev.position = p;
      e.on_mouse_down(ev, win, cx);
      e.end_drag(p, cx);
    });
  }
  // The position for offset 1 is at the top of its row, as the added half line height shows;
  // moving down by that much puts the point well inside the first row.
  gui::Point middle_of(BlockId id) {
    const auto& lay = get().geometry().layouts->at(id);
    gui::Point p = lay.position_for(1);
    return {p.x, p.y + lay.line_height / 2};
  }
};

TEST_F(FeatureHooks, StartedOnceInOrderAndToldOfDocumentChangesOnly) {
  open(doc("T", {para("abc")}), {900, 700}, list);
  EXPECT_EQ(log, (std::vector<std::string>{"a.start", "b.start"}));
  EXPECT_TRUE(events.empty()) << "construction reports nothing";

  log.clear();
  // From offset 3 the left key moves to 2, which is why the d typed below lands before the c and
  // gives "abdc".
  caret(top(0), 3);
  keys("left");
  EXPECT_TRUE(log.empty()) << "a caret move is no document change";
  type("d");
  EXPECT_EQ(text_of(top(0)), "abdc");
  EXPECT_EQ(log, (std::vector<std::string>{"a.changed", "b.changed"}));
  EXPECT_EQ(changed_events(), 1u);
}

// Escape runs down the feature list until one takes it. Only when none does may the editor close
// its own menu, so slash_after is false in the last case alone.
TEST_F(FeatureHooks, EscapeGoesToTheFirstTakerThenToTheEditorsMenus) {
  struct Case {
    const char* what;
    bool a_takes, b_takes, slash_open;
    std::vector<std::string> asked;
    bool slash_after;
  };
  for (const Case& c : {
           Case{"the first takes it", true, true, true, {"a.escape"}, true},
           Case{"the second takes it", false, true, true, {"a.escape", "b.escape"}, true},
           Case{"none takes it: the menu closes", false, false, true, {"a.escape", "b.escape"}, false},
       }) {
    SCOPED_TRACE(c.what);
    a.takes_escape = c.a_takes;
    b.takes_escape = c.b_takes;
    // All cases run on the same two probes, so what the last case recorded must go, or the
    // comparison with a single entry would fail from the second case on.
    a.menu_open_seen.clear();
    open_with_probes(doc("T", {para("")}));
    caret(top(0), 0);
    if (c.slash_open) type("/");
    // Makes sure the menu really is open first; otherwise the check that it closed could pass
    // without anything having happened.
    ASSERT_EQ(bool(get().menus().slash()), c.slash_open);
    log.clear();
    keys("escape");
    EXPECT_EQ(log, c.asked);
    EXPECT_EQ(a.menu_open_seen, std::vector<bool>{c.slash_open}) << "the open menu is told";
    EXPECT_EQ(bool(get().menus().slash()), c.slash_after);
  }
}

TEST_F(FeatureHooks, ATakenPressOrEnterLeavesTheEditorsOwnHandlingOut) {
  open_with_probes(doc("T", {para("hello"), para("world")}));
  caret(top(1), 0);
  const gui::Point p = middle_of(top(0));

  a.takes_press = true;
  // Opened directly and not by typing, so the document stays unchanged and there is a menu for the
  // press to close.
  update([](Editor& e, Editor::Cx&) { e.menus().open_slash(editor::view::TriggerMenu{}); });
  press(p);
  // Unlike escape, a press taken by the first probe still reaches the second.
  EXPECT_EQ(log, (std::vector<std::string>{"a.press", "b.press"})) << "every feature sees the press";
  EXPECT_EQ(core().selection().head, (editor::core::Pos{top(1), 0})) << "a taken press places no caret";
  EXPECT_FALSE(get().menus().slash()) << "the menus close all the same";

  a.takes_press = false;
  press(p);
  EXPECT_EQ(core().selection().head.block, std::optional<BlockId>(top(0))) << "an untaken press places the caret";

  const size_t blocks = core().document().blocks.size();
  log.clear();
  // The first probe still declines, so both are asked and the second one's answer decides.
  b.takes_enter = true;
  keys("enter");
  EXPECT_EQ(log, (std::vector<std::string>{"a.enter", "b.enter"}));
  EXPECT_EQ(core().document().blocks.size(), blocks) << "a taken Enter splits nothing";
  b.takes_enter = false;
  keys("enter");
  EXPECT_EQ(core().document().blocks.size(), blocks + 1);
}

TEST_F(FeatureHooks, AFeatureHoldingTheKeysKeepsThemFromTheKeyTable) {
  open_with_probes(doc("T", {para("abc")}));
  caret(top(0), 3);
  // Only the second probe holds the keys: one holder anywhere in the list is enough.
  b.holds = true;
  keys("backspace");
  EXPECT_EQ(text_of(top(0)), "abc");
  b.holds = false;
  keys("backspace");
  EXPECT_EQ(text_of(top(0)), "ab");
}

}  // namespace feature_test
}  // namespace ed_test
