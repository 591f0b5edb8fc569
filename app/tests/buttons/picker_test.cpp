// The emoji picker on a callout: opening and closing, browsing and searching, the keys of its
// search field, placement, and what applying an emoji changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/localize.h"
#include "editor/emoji/emoji.h"
#include "editor/emoji/emoji_picker.h"
#include "overlays/fixture.h"
#include "store/store.h"
#include "ui/text_field.h"

namespace picker_test {

namespace ep = editor::emoji_picker;
namespace em = editor::emoji;
using K = model::BlockKind;
using editor::view::Editor;

// Tests the emoji picker from the icon press down to its geometry. The fixture opens two callouts
// that differ only in their emoji, and the tests then press icons, type into the search field or
// call the picker's functions directly. Results are read in several places: the picker's target
// and highlight in the editor, the emoji in the document, and the use record and callout setting
// kept by the emoji module. The PickerGeometry tests need no window and check placement, scrolling
// and row selection as plain calculations.
class Picker : public ov_test::OverlayTest {
 protected:
  void SetUp() override {
    ov_test::OverlayTest::SetUp();
    input::bind_keys(t.app());
  }
  // Two callouts, the first showing 💡 in blue.
  void open_callouts() {
    K::Callout look;
    look.emoji = "💡";
    look.bg = "light-blue";
    look.border = "blue";
    // A copy, so the two callouts share their colours and only the emoji tells them apart.
    K::Callout other = look;
    other.emoji = "🍀";
    open(ed_test::doc("T", {ed_test::of(K{look}, "", {ed_test::para("one")}),
                            ed_test::of(K{other}, "", {ed_test::para("two")})}));
    draw();
  }
  std::optional<ep::EmojiTarget> target() { return ep::open_target(get()); }
  // The open menu keeps the highlighted result's index in this field. A menu must be open when
  // this is called.
  uint64_t highlight() { return get().menus().menu()->a; }
  // The scroll offset is negative once the content has moved up, so it is negated to give the
  // distance scrolled.
  float scrolled() { return -get().menus().emoji_scroll().offset().y; }
  // Block i must be a callout, since the pointer from get_if is used unchecked.
  std::string callout_emoji(size_t i) { return block(top(i))->kind.get_if<K::Callout>()->emoji; }
  // The icon is addressed by name and block identifier, as both callouts draw one. Draws at the
  // end so that the next check sees the picker opened or closed.
  void press_icon(size_t i) {
    w->mouse_down({"callout-emoji", int64_t(top(i))});
    t.run_until_parked();
    draw();
  }
};

TEST_F(Picker, CalloutIconOpensClosesAndMovesThePicker) {
  open_callouts();
  press_icon(0);
  ASSERT_EQ(target(), ep::EmojiTarget::callout(top(0)));
  ASSERT_TRUE(shown("emoji-picker"));
  EXPECT_EQ(el("emoji-picker")->size.h, ep::HEIGHT_CALLOUT);
  EXPECT_FALSE(shown("emoji-remove")) << "remove is only for the document icon";
  EXPECT_TRUE(w->exists({"emoji", 10000})) << "the first category's first cell";

  // Leaves text in the search field, so that the checks below can tell that moving the picker
  // empties it.
  type("cat");
  draw();
  // The open picker covers the second callout's icon; its press handler makes this call.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    ep::toggle_emoji_picker(e, ep::EmojiTarget::callout(top(1)), win, cx);
  });
  draw();
  EXPECT_EQ(target(), ep::EmojiTarget::callout(top(1))) << "another callout takes the picker over";
  EXPECT_EQ(editor::emoji_picker::search_field(get()).read(t.app()).text, "") << "with an empty search";
  EXPECT_FALSE(ep::search_active(get(), t.app()));

  press_icon(1);
  EXPECT_FALSE(target()) << "the same icon closes it";
  EXPECT_FALSE(shown("emoji-picker"));
  EXPECT_TRUE(get().focused(w->window())) << "the editor takes the keys back";
}

TEST_F(Picker, SearchKeysMoveTheHighlightWithinTheResults) {
  open_callouts();
  press_icon(0);
  type("a");  // 90 results
  ASSERT_TRUE(ep::search_active(get(), t.app()));
  struct Step {
    const char* keys;
    uint64_t highlight;
  };
  // The steps build on each other, and a row has eleven cells: down goes from 1 to 12. Eight downs
  // from 0 reach 88, and a ninth would be 99 but stops at 89, the last of the 90 results.
  const Step steps[] = {
      {"right", 1},          // the caret is at the end of "a"
      {"down", 12},  {"up", 1}, {"up", 0},  // up from the first row stops at 0
      {"left", 0},           // the caret is not at the start: the field moves it
      {"left", 0},           // now it is, and the highlight cannot go lower
      {"down down down down down down down down", 88}, {"down", 89}, {"right", 89},
  };
  for (const Step& s : steps) {
    keys(s.keys);
    EXPECT_EQ(highlight(), s.highlight) << s.keys;
  }
  EXPECT_GT(scrolled(), 0.f) << "the last rows were scrolled into view";
  // The field now holds "ab", which brings a new result list, so the old highlight and scroll
  // position no longer apply.
  type("b");
  EXPECT_EQ(highlight(), 0u) << "typing starts over";
  EXPECT_EQ(scrolled(), 0.f);

  keys("enter");
  EXPECT_FALSE(target());
  EXPECT_EQ(callout_emoji(0), em::search("ab").front()->emoji);
  EXPECT_EQ(em::state().last, std::string(em::search("ab").front()->id)) << "Enter records the use";
}

TEST_F(Picker, ArrowsAndEnterDoNothingWithoutResults) {
  open_callouts();
  press_icon(0);
  // Two ways to have no results: a query without terms and a term that matches nothing. In both,
  // Enter must leave the picker open.
  for (const char* query : {"   ", "zzzzqq"}) {
    type(query);
    keys("down enter");
    EXPECT_EQ(highlight(), 0u) << query;
    EXPECT_TRUE(target()) << query;
    // Empties the field directly so that the second query is not appended to the first.
    update([](Editor& e, Editor::Cx& cx) {
      editor::emoji_picker::search_field(e).update(cx.app(), [](input::TextField& f, input::TextField::Cx&) { f.text.clear(); });
    });
  }
  EXPECT_EQ(callout_emoji(0), "💡");
}

TEST_F(Picker, BrowsingPinsTheCurrentHeaderAndTabsJump) {
  open_callouts();
  press_icon(0);
  ASSERT_TRUE(shown("emoji-pinned"));
  EXPECT_EQ(w->texts("emoji-pinned"), std::vector<std::string>{"最近"});
  // Section 0 holds the recent emoji, so tab 3 is the third category, food. Its cells are numbered
  // from 30000, as those of the first category are from 10000.
  w->click({"emoji-nav", 3});
  t.run_until_parked();
  draw();
  const std::vector<ep::Section> s = ep::sections("");
  EXPECT_EQ(scrolled(), s[3].top);
  EXPECT_EQ(w->texts("emoji-pinned"), std::vector<std::string>{"食物"});
  EXPECT_TRUE(w->exists({"emoji", 30000}));
  EXPECT_FALSE(w->exists({"emoji", 10000})) << "rows above the viewport are not built";

  // The language is a global setting, so it is switched back at the end of the test. The EXPECT
  // checks do not return early, so that line is reached even when one fails.
  settings::ENGLISH.store(true);
  update([](Editor&, Editor::Cx& cx) { cx.notify(); });
  draw();
  EXPECT_EQ(w->texts("emoji-pinned"), std::vector<std::string>{"Food"});
  settings::ENGLISH.store(false);
}

TEST_F(Picker, RandomEmojiRecordsNoUse) {
  open_callouts();
  press_icon(0);
  w->click("emoji-random");
  t.run_until_parked();
  EXPECT_FALSE(target());
  // Still absent, not merely empty: a counted pick would have filled in the map and the last
  // emoji.
  EXPECT_FALSE(em::state().frequently) << "the random button leaves the record alone";
  EXPECT_FALSE(em::state().last);
}

TEST_F(Picker, ChoosingTheCurrentEmojiStoresOnlyTheColours) {
  open_callouts();
  // Stores an emoji unlike the callout's own 💡, so that an unwanted overwrite would be seen.
  EXPECT_TRUE(em::save_callout(std::nullopt, std::nullopt, "🌟"));
  const em::Emoji* bulb = nullptr;
  // Found by its character, since by_id takes an identifier and the callout stores only the
  // character.
  for (const em::Emoji& e : em::data().rows)
    if (e.emoji == "💡") bulb = &e;
  ASSERT_TRUE(bulb);
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    ep::toggle_emoji_picker(e, ep::EmojiTarget::callout(top(0)), win, cx);
    // The pick equals what the callout already shows, so its colours are remembered and the stored
    // 🌟 stays.
    ep::pick_emoji(e, ep::EmojiTarget::callout(top(0)), *bulb, true, win, cx);
  });
  em::CalloutSetting s = em::callout_setting();
  EXPECT_EQ(s.bg, "light-blue");
  EXPECT_EQ(s.border, "blue");
  EXPECT_EQ(s.emoji, "🌟") << "the same emoji passes none";

  const em::Emoji* dog = em::by_id("dog");
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    ep::pick_emoji(e, ep::EmojiTarget::callout(top(0)), *dog, true, win, cx);
  });
  EXPECT_EQ(callout_emoji(0), dog->emoji);
  EXPECT_EQ(em::callout_setting().emoji, std::string(dog->emoji));
  keys("cmd-z");
  EXPECT_EQ(callout_emoji(0), "💡") << "one undo step";
}

TEST_F(Picker, APickForAVanishedCalloutChangesNothing) {
  open_callouts();
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    // No block has this identifier. The pick must then touch neither the document nor the callout
    // setting, which still equals a default one.
    ep::pick_emoji(e, ep::EmojiTarget::callout(999999), *em::by_id("dog"), false, win, cx);
  });
  EXPECT_EQ(callout_emoji(0), "💡");
  EXPECT_EQ(em::callout_setting(), em::CalloutSetting{});
}

TEST_F(Picker, AChoiceWhoseRecordCannotBeWrittenIsAppliedAndSaysSo) {
  open_callouts();
  // A folder stands where the record goes: every write of it fails, whoever runs the test.
  const std::filesystem::path record = store::Store::root_dir() / "emoji.json";
  std::filesystem::create_directories(record / "keep");
  const em::Emoji& dog = *em::by_id("dog");
  // Picks from the table count as a use; a random pick does not, but the callout's look is
  // still remembered.
  auto pick = [&](ep::EmojiTarget target, bool counted) {
    // The target and the flag are captured by value because they belong to the outer call, which
    // has ended when this runs. The emoji outlives the cases and is captured by reference.
    return [=, &dog](Editor& e, gui::Window& win, Editor::Cx& cx) {
      ep::toggle_emoji_picker(e, target, win, cx);
      ep::pick_emoji(e, target, dog, counted, win, cx);
    };
  };
  struct Case {
    const char* what;
    std::function<void(Editor&, gui::Window&, Editor::Cx&)> act;
  };
  const Case cases[] = {
      {"a callout's emoji", pick(ep::EmojiTarget::callout(top(0)), true)},
      {"a callout's emoji picked at random", pick(ep::EmojiTarget::callout(top(1)), false)},
      {"the document's icon", pick(ep::EmojiTarget::doc_icon(), true)},
      {"a callout colour from its panel",
       [&](Editor& e, gui::Window& win, Editor::Cx& cx) {
         // A colour change also stores the callout's look, so it meets the same failed write
         // without any emoji being picked.
         e.set_callout(top(0), editor::view::CalloutChange::theme("green"), win, cx);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the message of the case before, so that each case has to raise its own.
    act([&](Editor& e, gui::Window&, Editor::Cx&) { e.hide_toast(); });
    act(c.act);
    ASSERT_TRUE(get().toast());
    EXPECT_TRUE(get().toast()->message.starts_with("表情记录保存失败：")) << get().toast()->message;
  }
  EXPECT_EQ(callout_emoji(0), std::string(dog.emoji)) << "the picks themselves stand";
  EXPECT_EQ(callout_emoji(1), std::string(dog.emoji));
  // The colour change stands in the document too, although its record could not be saved.
  EXPECT_EQ(block(top(0))->kind.get_if<K::Callout>()->border, "green");
  EXPECT_TRUE(std::filesystem::is_directory(record));
}

TEST(PickerGeometry, PlacementKeepsTwentyPixelsFromTheWindowEdges) {
  struct Case {
    gui::Bounds anchor;
    float height;
    gui::Size window;
    gui::Point expect;
  };
  // The picker is 456 wide and sits 9 pixels from the anchor: below gives y = 100 + 26 + 9 = 135,
  // beside gives x = 100 + 24 + 9 = 133. In the second case below ends at 925 and beside at 890,
  // with the limit at 780, so beside wins and moves up to 800 - 20 - 390 = 390.
  const Case cases[] = {
      {{{100, 100}, {24, 26}}, 390, {1200, 800}, {100, 135}},   // below
      {{{100, 500}, {24, 26}}, 390, {1200, 800}, {133, 390}},   // side overflows less, then clamped up
      {{{100, 100}, {24, 26}}, 390, {480, 800}, {20, 135}},     // too narrow: the left margin wins
      {{{100, 100}, {24, 26}}, 434, {500, 800}, {24, 135}},     // 500 - 20 - 456
      {{{100, 10}, {24, 26}}, 434, {1200, 300}, {133, 20}},     // too short: the top margin wins
  };
  for (const Case& c : cases) {
    const gui::Point p = ep::place(c.anchor, c.height, c.window);
    EXPECT_EQ(p.x, c.expect.x) << c.anchor.origin.y << " " << c.window.w;
    EXPECT_EQ(p.y, c.expect.y) << c.anchor.origin.y << " " << c.window.w;
  }
}

TEST(PickerGeometry, HighlightScrollsOnlyWhenItsRowLeavesTheViewport) {
  struct Case {
    uint64_t k;
    float from, expect;
  };
  // A row's top is 16 plus 36 per row, and the viewport is 262 high. Index 66 is in row 6, from
  // 232 to 268, so the view moves down 6. Index 77 is in row 7, from 268 to 304: visible from 100,
  // but above the view at 400, which moves up to 268.
  const Case cases[] = {{11, 0, 0}, {0, 100, 16}, {66, 0, 16 + 6 * 36 + 36 - 262}, {77, 100, 100}, {77, 400, 268}};
  for (const Case& c : cases) EXPECT_EQ(ep::scroll_for_highlight(c.k, c.from), c.expect) << c.k;
  EXPECT_EQ(float(11 / ep::COLUMNS) * ep::CELL + ep::SEARCH_HEADER, 52.f) << "index 11's row top";
}

TEST(PickerGeometry, SectionsAndVisibleRowsOverTheWholeTable) {
  // The first section is built from the use record, so a fresh library is needed to get the eleven
  // defaults.
  ed_test::TempLibrary library;
  const std::vector<ep::Section> s = ep::sections("");
  // The recent emoji and the seven categories.
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[1].top, 32.5f + 36) << "eleven recent emoji make one row";
  EXPECT_EQ(s[2].top, s[1].top + 32.5f + 48 * 36) << "524 emoji make 48 rows";
  const float C = ep::content_height(s);
  size_t most = 0;
  // The step of 7.25 does not divide the 36-pixel row height, so the loop meets rows cut off at
  // many different heights. It ends at the furthest scroll position.
  for (float y = 0; y <= C - ep::VIEWPORT; y += 7.25f) most = std::max(most, ep::visible(s, y, true).rows.size());
  EXPECT_LE(most, 9u);
  EXPECT_EQ(ep::visible(s, 0, true).current, 0u);
  // A section becomes the current one exactly when its top reaches the view's top. One pixel
  // earlier it is still the one before.
  EXPECT_EQ(ep::visible(s, s[4].top, true).current, 4u);
  EXPECT_EQ(ep::visible(s, s[4].top - 1, true).current, 3u);
  const std::vector<ep::Section> found = ep::sections("zzzzqq");
  // A search without matches still gives one section, with no rows in it.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(ep::content_height(found), 16.f) << "only the top gap";
}

}  // namespace picker_test
