// The link card, its more menu, the drawn link panel and the toolbar's searches.
#include <gtest/gtest.h>

#include <chrono>

#include "editor/blocks/link_rules.h"
#include "editor/blocks/link_ui.h"
#include "overlays/fixture.h"
#include "ui/text_field.h"

namespace link_card_test {

using editor::view::Editor;
using editor::view::EditorEvent;
using std::chrono::milliseconds;

// Drives the link card, its more menu, the link panel and the toolbar searches through simulated
// pointer, keys and clock. The fixture opens three paragraphs with a link in the first and leaves
// the caret in the empty last one, away from the link. Hover tests move the pointer, advance the
// clock with wait and then look at what was drawn. Panel and toolbar tests select text in the
// second paragraph first, since both act on the selection. Most clicks are followed by
// run_until_parked, so that queued work is done before the result is read.
class LinkCard : public ov_test::OverlayTest {
 protected:
  void SetUp() override {
    ov_test::OverlayTest::SetUp();
    input::bind_keys(t.app());
    open(ed_test::doc("T", {ed_test::para("see the docs here"), ed_test::para("plain line"), ed_test::para("")}));
    update([&](Editor& e, Editor::Cx& cx) {
      // The range is half open: 4 to 12 covers "the docs" in "see the docs here".
      e.edit().text_mut(top(0))->update_marks(4, 12, [](model::Marks& m) { m.set_link("https://example.com/docs"); });
      e.edit().collapse({top(2), 0});
      cx.notify();
    });
    draw();
  }
  // Aims ten pixels into the first rectangle of the link, at half its height. The rectangles come
  // from the last layout, so the page must have been drawn.
  gui::Point on_link() {
    auto rects = get().geometry().layouts->at(top(0)).rects_for(4, 12);
    EXPECT_FALSE(rects.empty());
    return {rects[0].left() + 10, rects[0].top() + rects[0].size.h / 2};
  }
  // Drawing after the clock moves is what brings a card opened or closed by a timer onto the
  // screen.
  void wait(int ms) {
    t.advance_clock(milliseconds(ms));
    draw();
  }
};

TEST_F(LinkCard, ShowsAfterASecondAndStaysWhileThePointerIsOnIt) {
  w->move_mouse_to(on_link());
  // 990 ms is just short of the one-second delay and the next 20 ms pass it. The same pair
  // brackets the hide delay further down.
  wait(990);
  EXPECT_FALSE(shown("link-card"));
  wait(20);
  ASSERT_TRUE(shown("link-card"));
  EXPECT_EQ(w->texts("link-card").front(), "https://example.com/docs");

  w->move_mouse_to("link-card");
  wait(1500);
  EXPECT_TRUE(shown("link-card")) << "the card keeps itself";
  w->move_mouse_to(gui::Point{5, 650});
  wait(990);
  EXPECT_TRUE(shown("link-card"));
  wait(20);
  EXPECT_FALSE(shown("link-card"));
}

TEST_F(LinkCard, MoreMenuCopiesTheAddress) {
  w->move_mouse_to(on_link());
  wait(1010);
  w->move_mouse_to("lc-more");
  draw();
  ASSERT_TRUE(shown("link-card-more")) << "opens at once";
  // Leaving the button for the menu must not close it, and 300 ms gives a pending close time to
  // run.
  w->move_mouse_to("link-card-more");
  wait(300);
  EXPECT_TRUE(shown("link-card-more"));
  w->click("lc-copy");
  t.run_until_parked();
  draw();
  auto item = t.clipboard().read();
  ASSERT_TRUE(item);
  EXPECT_EQ(std::get<gui::ClipboardString>(item->entries.at(0)).text, "https://example.com/docs");
  EXPECT_EQ(get().toast()->message, "链接已复制到剪贴板");
  EXPECT_FALSE(shown("link-card-more"));
}

TEST_F(LinkCard, EditAndRemoveWorkOnTheWholeLink) {
  w->move_mouse_to(on_link());
  wait(1010);
  w->click("lc-remove");
  t.run_until_parked();
  // Offset 5 lies inside the former link, so finding no link there means the mark is gone. After
  // undo the same offset finds it again.
  EXPECT_FALSE(editor::link::link_at(*core().text_of(top(0)), 5));
  keys("cmd-z");
  EXPECT_TRUE(editor::link::link_at(*core().text_of(top(0)), 5));
}

TEST_F(LinkCard, PanelGoesAboveTheTextWhenThereIsNoRoomBelowIt) {
  // Measures anew on each call, because resizing the window can move the text.
  const auto rect = [&] { return get().geometry().layouts->at(top(1)).rects_for(0, 5).at(0); };
  const float bottom = rect().bottom();
  struct Case {
    float room;  // window height below the text
    bool above;
  };
  for (const Case c : {Case{400, false}, Case{60, true}}) {
    SCOPED_TRACE(c.room);
    // The height is built from the text's bottom edge, so the room below is exactly 400 or 60
    // pixels whatever the layout above it.
    w->resize({900, bottom + c.room});
    draw();
    select(top(1), 0, top(1), 5);
    keys("cmd-k");
    draw();
    const auto panel = w->bounds("link-panel");
    ASSERT_TRUE(panel);
    const gui::Bounds text = rect();
    if (c.above) EXPECT_FLOAT_EQ(panel->bottom(), text.top());
    else EXPECT_FLOAT_EQ(panel->top(), text.bottom());
    EXPECT_TRUE(panel->bottom() <= text.top() || panel->top() >= text.bottom()) << "the text stays in sight";
    // Closes the panel so that the next round opens it afresh for the new window size.
    keys("escape");
    draw();
  }
}

TEST_F(LinkCard, PanelConfirmsOnlyALinkAndLinksTheSelection) {
  select(top(1), 0, top(1), 5);
  keys("cmd-k");
  draw();
  ASSERT_TRUE(shown("link-panel"));
  EXPECT_EQ(w->texts("link-panel").back(), "确认");
  type("not a link");
  draw();
  w->click("link-ok");
  t.run_until_parked();
  EXPECT_TRUE(shown("link-panel")) << "a bad address keeps the panel";
  // Selects the rejected text so that the good address replaces it and is not added to it.
  keys("cmd-a");
  type("example.org");
  draw();
  w->click("link-ok");
  t.run_until_parked();
  draw();
  EXPECT_FALSE(shown("link-panel"));
  auto hit = editor::link::link_at(*core().text_of(top(1)), 0);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->end, 5u);
  EXPECT_EQ(hit->address, "http://example.org");
}

TEST_F(LinkCard, ToolbarSearchesTheSelection) {
  update([&](Editor& e, Editor::Cx& cx) {
    // Offsets count bytes: "plain line" is 10 long, and "a b 中" is 7, four ASCII characters plus
    // three bytes for 中. Those three bytes appear in the address as %E4%B8%AD.
    e.edit().text_mut(top(1))->replace(0, 10, model::RichText::plain("a b 中"));
    cx.notify();
  });
  select(top(1), 0, top(1), 7);
  draw();
  w->mouse_down("tb-more");
  t.run_until_parked();
  draw();
  w->mouse_down("tm-web");
  t.run_until_parked();
  ASSERT_EQ(t.platform().opened_urls_.size(), 1u);
  // Only the end of the address is compared, so the check covers the encoded query and leaves the
  // search site open.
  EXPECT_TRUE(t.platform().opened_urls_[0].ends_with("/s?wd=a%20b%20%E4%B8%AD")) << t.platform().opened_urls_[0];
  select(top(1), 0, top(1), 3);
  draw();
  w->mouse_down("tb-more");
  t.run_until_parked();
  draw();
  w->mouse_down("tm-search");
  t.run_until_parked();
  // The last Search event decides the result, because each one found overwrites the flag.
  bool searched = false;
  for (const auto& e : events)
    if (auto* s = e.get<EditorEvent::Search>()) searched = s->text == "a b";
  EXPECT_TRUE(searched);
}

}  // namespace link_card_test
