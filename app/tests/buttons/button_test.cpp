// Inline buttons: colour names and shades, label checks, clicks on chips, the hover card's
// timing and the edit panel.
#include <gtest/gtest.h>

#include <chrono>

#include "base/localize.h"
#include "editor/blocks/button_ui.h"
#include "editor/overlay/layer.h"
#include "editor/view/probe.h"
#include "overlays/fixture.h"
#include "ui/text_field.h"

namespace button_test {

namespace eb = editor::button;
using editor::view::Editor;
using editor::view::EditorEvent;
using std::chrono::milliseconds;

// Matching is exact and case-sensitive. Only the "origin" spelling is mapped to "orange"; a name
// outside the known set, such as "medium-red" or "Light-Red", falls back to light-blue.
TEST(ButtonColors, NamesAreNormalisedExactly) {
  const std::pair<const char*, const char*> cases[] = {
      {"light-origin", "light-orange"}, {"deep-origin", "deep-orange"}, {"medium-red", "light-blue"},
      {"gray", "light-blue"},           {"", "light-blue"},             {"Light-Red", "light-blue"},
      {"deep-neutral", "deep-neutral"}, {"light-wathet", "light-wathet"}};
  for (auto [in, out] : cases) EXPECT_EQ(eb::normalize_color(in), out) << in;
}

TEST(ButtonColors, ShadesFollowTheTable) {
  EXPECT_EQ(eb::shades("deep-neutral"),
            (eb::Shades{0xFFFFFF, 0x303335, 0xFFFFFF, 0x5D6064, 0xFFFFFF, 0x141517, 0xF1F2F3}));
  EXPECT_EQ(eb::shades("light-wathet").hover_text, 0x007595u);
  EXPECT_EQ(eb::shades("light-wathet").text, 0x0092B8u);
  // shades() takes raw names as well: an old spelling or an unknown colour gives the same shades
  // as its normalised name.
  EXPECT_EQ(eb::shades("light-origin"), eb::shades("light-orange"));
  EXPECT_EQ(eb::shades("gray"), eb::shades("light-blue"));
}

// The limit counts characters, not bytes: 200 CJK characters take 600 bytes in UTF-8 and pass,
// while 201 plain letters fail. Blank means more than ASCII spaces, since the ideographic space
// U+3000 is refused too.
TEST(ButtonLabels, BlankAndLongLabelsAreRefused) {
  // The expected messages are the Chinese ones, so the language is fixed first.
  settings::ENGLISH.store(false);
  std::string cjk200, cjk201;
  for (int i = 0; i < 200; ++i) cjk200 += "按";
  cjk201 = cjk200 + "钮";
  struct Case {
    std::string label;
    std::optional<std::string> message;
  };
  const Case cases[] = {{cjk200, std::nullopt},
                        {cjk201, "按钮文字不能超过 200 个字"},
                        {std::string(201, 'a'), "按钮文字不能超过 200 个字"},
                        {" \t\u3000", "按钮不能为空"},
                        {"", "按钮不能为空"},
                        {" ok ", std::nullopt}};
  // The size printed on failure is in bytes, so the 201-character CJK label shows as 603.
  for (const Case& c : cases) EXPECT_EQ(eb::label_error(c.label), c.message) << c.label.size();
}

// A paragraph holding four buttons: a link with blanks, a bad link, duplicate, follow.
class Chips : public ov_test::OverlayTest {
 protected:
  // The base fixture must be set up first, since it provides the app and window used here. Key
  // bindings are added for the tests that send keys such as enter and cmd-z.
  void SetUp() override {
    ov_test::OverlayTest::SetUp();
    input::bind_keys(t.app());
    open(ed_test::doc("T", {ed_test::para("x "), ed_test::para("below")}));
    const model::BlockId p = top(0);
    auto add = [&](model::ButtonAction a, std::string link, std::string label) {
      model::InlineButton b = model::InlineButton::make(a);
      b.src = std::move(link);
      b.label = std::move(label);
      update([&](Editor& e, Editor::Cx&) {
        // The end is measured anew for each button because the paragraph grows with every
        // insertion; this keeps the chips in the order they are added.
        const size_t end = e.engine().len_of(p);
        e.edit().collapse({p, end});
        offsets.push_back(e.edit().insert_button(b)->second);
        e.edit().insert_text(" ");
      });
    };
    add(model::ButtonAction::OpenLink, " example.com ", "Go");
    add(model::ButtonAction::OpenLink, "not a link", "Bad");
    add(model::ButtonAction::DuplicatePage, "", "Copy");
    add(model::ButtonAction::FollowPage, "", "Follow");
    update([&](Editor& e, Editor::Cx& cx) {
      // Moves the caret to the other paragraph, so no test starts with it beside a chip.
      e.edit().collapse({top(1), 0});
      cx.notify();
    });
    draw();
  }
  // Indexed by order of insertion: 0 is Go, 1 is Bad, 2 is Copy and 3 is Follow. An entry holds
  // only while the text before its chip keeps its length.
  std::vector<size_t> offsets;
  // EXPECT is used because ASSERT needs a function returning void. A chip that is not found
  // therefore fails the test but still yields the point 0, 0.
  gui::Point centre(size_t i) {
    std::optional<gui::Bounds> b = editor::overlays::probe(get(), editor::overlays::Probe::object(top(0), offsets[i]));
    EXPECT_TRUE(b) << i;
    return b ? gui::Point{b->left() + b->size.w / 2, b->top() + b->size.h / 2} : gui::Point{};
  }
  // Equal indexes make a click, different ones a drag from chip to chip. Pending work runs after
  // the press, so the editor has handled it before the release arrives.
  void press_release(size_t down, size_t up) {
    w->mouse_down_at(centre(down));
    t.run_until_parked();
    w->mouse_up_at(centre(up));
    t.run_until_parked();
    draw();
  }
  std::vector<std::string>& opened() { return t.platform().opened_urls_; }
  std::string toast() { return get().toast() ? get().toast()->message : ""; }
  size_t duplicates() {
    size_t n = 0;
    for (const auto& e : events) n += e.is<EditorEvent::Duplicate>();
    return n;
  }
};

TEST_F(Chips, AClickActsOnlyWhenPressAndReleaseMeetOnOneChip) {
  // Both directions are tried because the two chips leave different traces: chip 0 would open an
  // address and chip 2 would send a duplicate event.
  press_release(0, 2);
  press_release(2, 0);
  EXPECT_TRUE(opened().empty());
  EXPECT_EQ(duplicates(), 0u);
  EXPECT_EQ(toast(), "");

  press_release(0, 0);
  EXPECT_EQ(opened(), std::vector<std::string>{"http://example.com"}) << "blanks trimmed, then normalised";
  press_release(1, 1);
  EXPECT_EQ(toast(), "此类链接不会被打开，只打开网页、邮件和代码仓库地址");
  press_release(2, 2);
  EXPECT_EQ(duplicates(), 1u);
  press_release(3, 3);
  EXPECT_EQ(toast(), "当前位置暂不支持该功能");
  // Still one address: neither the bad link nor the two chips without a link opened anything.
  EXPECT_EQ(opened().size(), 1u);
}

TEST_F(Chips, CardShowsAfterItsDelayAndHidesAfterLeavingChipAndCard) {
  w->move_mouse_to(centre(0));
  // Lets the hover be handled before the clock moves, so that the delay counts from here.
  t.run_until_parked();
  // The checks at 190 ms and 210 ms bracket the delay: the card is still absent at the first and
  // present at the second.
  t.advance_clock(milliseconds(190));
  draw();
  EXPECT_FALSE(shown("btn-card"));
  t.advance_clock(milliseconds(20));
  draw();
  ASSERT_TRUE(shown("btn-card"));

  // Onto the card: it stays.
  w->move_mouse_to("btn-card");
  // Far longer than the hide delay, so a countdown started on leaving the chip would have ended by
  // now if the card did not stop it.
  t.advance_clock(milliseconds(1000));
  draw();
  EXPECT_TRUE(shown("btn-card"));

  // Away from both: hidden 300 ms later.
  w->move_mouse_to(gui::Point{5, 650});
  t.advance_clock(milliseconds(290));
  draw();
  EXPECT_TRUE(shown("btn-card"));
  t.advance_clock(milliseconds(20));
  draw();
  EXPECT_FALSE(shown("btn-card"));

  // From one chip to another before the first card: the delay starts again.
  w->move_mouse_to(centre(0));
  t.advance_clock(milliseconds(150));
  w->move_mouse_to(centre(2));
  // 300 ms have passed since the first chip but only 150 since the second, so a delay that was not
  // restarted would show the card here. The 60 ms below bring the second chip to 210.
  t.advance_clock(milliseconds(150));
  draw();
  EXPECT_FALSE(shown("btn-card"));
  t.advance_clock(milliseconds(60));
  draw();
  EXPECT_TRUE(shown("btn-card"));
  // The card has to belong to the chip now under the pointer, not to the one where the wait began.
  EXPECT_EQ(editor::button::ui(get()).card, (eb::ObjKey{top(0), offsets[2]}));
}

TEST_F(Chips, PanelEditsTheButtonWithOneUndoStep) {
  // Unchanged: closes with the caret after the chip and no undo step.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { eb::open_button_panel(e, top(0), offsets[2], win, cx); });
  draw();
  ASSERT_TRUE(shown("btn-panel"));
  EXPECT_EQ(editor::button::ui(get()).text.read(t.app()).text, "Copy");
  // Taken with the panel already open, so the comparison below measures what the OK button adds.
  const size_t undo = core().undo_stack().size();
  w->click("btn-ok");
  t.run_until_parked();
  draw();
  EXPECT_FALSE(shown("btn-panel"));
  EXPECT_EQ(core().undo_stack().size(), undo);
  // A chip takes up three units of offset, so the position just behind it is its own offset plus
  // 3.
  EXPECT_EQ(core().selection().head, (editor::core::Pos{top(0), offsets[2] + 3}));

  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { eb::open_button_panel(e, top(0), offsets[0], win, cx); });
  draw();
  // The panel opens with the caret behind the existing label, so typing turns "Go" into "Go
  // again".
  type(" again");
  draw();
  EXPECT_EQ(editor::button::ui(get()).panel->edited.label, "Go again") << "the chip previews the label";
  w->click("btn-color-deep-red");
  t.run_until_parked();
  keys("enter");
  const auto b = core().button_at(top(0), offsets[0]);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->label, "Go again");
  EXPECT_EQ(b->bg, "deep-red");
  // The stored link was " example.com " and was never edited; confirming the panel is enough to
  // normalise it.
  EXPECT_EQ(b->src, "http://example.com") << "the link is stored normalised";
  keys("cmd-z");
  // A single undo must bring back the old label although the colour was changed in the same panel.
  EXPECT_EQ(core().button_at(top(0), offsets[0])->label, "Go");
}

// Enter with an empty label and a bad link must leave the panel open and report both faults
// together, not just the first one found.
TEST_F(Chips, PanelRefusesBadInputAndKeepsItsMessages) {
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { eb::open_button_panel(e, top(0), offsets[0], win, cx); });
  keys("cmd-a backspace");
  keys("tab");  // to the link field with its text selected
  type("nope");
  keys("enter");
  draw();
  ASSERT_TRUE(editor::button::ui(get()).panel);
  EXPECT_EQ(editor::button::ui(get()).panel->error, "按钮不能为空");
  EXPECT_TRUE(editor::button::ui(get()).panel->link_error);
  EXPECT_TRUE(w->texts("btn-panel").size() > 0);

  // Switching to duplicate hides the link and empties it; a changed label stays.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { eb::set_button_action(e, 1, win, cx); });
  EXPECT_EQ(editor::button::ui(get()).link.read(t.app()).text, "");
  // The label was emptied by hand, so the switch does not fill in the default text of the new
  // action.
  EXPECT_EQ(editor::button::ui(get()).text.read(t.app()).text, "");
  // This relies on the label field having the focus after the switch: an empty label was refused
  // above, so enter can succeed only if the text lands there.
  type("Twin");
  keys("enter");
  const auto b = core().button_at(top(0), offsets[0]);
  EXPECT_EQ(b->action, model::ButtonAction::DuplicatePage);
  EXPECT_EQ(b->src, "") << "no link for other actions";
}

// Chip 0 is first replaced by a button with the label that make() gives it. As that text was never
// changed, switching the action swaps it for the new action's default.
TEST_F(Chips, DefaultLabelFollowsTheActionOnlyWhileUnchanged) {
  update([&](Editor& e, Editor::Cx&) {
    model::InlineButton b = model::InlineButton::make(model::ButtonAction::OpenLink);
    e.edit().set_button(top(0), offsets[0], b);
  });
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    eb::open_button_panel(e, top(0), offsets[0], win, cx);
    eb::set_button_action(e, 1, win, cx);
  });
  EXPECT_EQ(editor::button::ui(get()).text.read(t.app()).text, "创建副本");
}

}  // namespace button_test
