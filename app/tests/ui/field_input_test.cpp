// The text field driven through a window: its key table and actions, propagation to the
// enclosing contexts, the input-method bridge, the mouse and the hidden pointer.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "keymap.h"
#include "richtext/text_style.h"
#include "support/qt_typing.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/text_field.h"
#include "ui_test_util.h"

namespace {

using input::ByteRange;
using input::TextField;
using Ev = input::TextFieldEvent;
using Cx = TextField::Cx;

// Fixture for a real 400 by 200 window: the root div is the "Workspace" context and the focused
// field sits in a 300 px row inside it. Tests change the field through with(), drive it through w,
// and read the outcome from f(), log and outer. Members are initialised in declaration order, so t
// must stay above field and log, which both take the app from it.
struct FieldWindow : ::testing::Test {
  gui::testing::TestApp t;
  gui::Entity<TextField> field = t.app().new_entity<TextField>([](auto& cx) { return TextField("搜索", cx.app()); });
  ui_test::EventLog log{t.app(), field};
  std::vector<std::string> outer;  // actions that reached the enclosing "Workspace"
  // Empty until SetUp has bound the keys and opened the window; the tests dereference it without a
  // check.
  std::optional<gui::testing::TestWindow> w;

  void SetUp() override {
    // The field's own bindings go in first: the key table test reads key_bindings() from index 0,
    // so the Workspace pair has to come after them.
    input::bind_keys(t.app());
    // Both keys are bound in the inner "TextField" context as well. A name in `outer` therefore
    // shows that the field passed the key on instead of consuming it.
    t.app().bind_keys({*gui::KeyBinding::parse("tab", gui::action("test::Tab"), std::string("Workspace")),
                       *gui::KeyBinding::parse("cmd-z", gui::action("test::Undo"), std::string("Workspace"))});
    // The window keeps the builder and runs it again for later frames, after SetUp has returned,
    // so it captures copies of these two locals. The pointer stays good because `outer` is
    // declared before w and so outlives it.
    auto fe = field;
    auto* seen = &outer;
    w = ui_test::open(t, {400, 200}, [fe, seen](gui::Window&) -> gui::AnyElement {
      auto note = [seen](const gui::ActionId& a, gui::Window&, gui::App&) { seen->push_back(a.name()); };
      return gui::div()
          .key_context("Workspace")
          .size_full()
          .p(20)
          .on_action(gui::action("test::Tab"), note)
          .on_action(gui::action("test::Undo"), note)
          .child(gui::div().id("row").flex_row().w(gui::px(300)).child(fe));
    });
    // Keystrokes are dispatched from the focused element outwards; without focus the "TextField"
    // bindings would not be in play.
    w->window().focus(field.read(t.app()).focus_handle);
    t.run_until_parked();
  }
  // Runs the change inside an entity update, then lets the app settle, so that what the test reads
  // next, such as layouts or the scene, comes after the change.
  template <class F>
  void with(F&& f) {
    field.update(t.app(), [&](TextField& tf, Cx& cx) { f(tf, cx); });
    t.run_until_parked();
  }
  const TextField& f() { return field.read(t.app()); }
  // Must be built just as the field builds its own element id, from the name and the field's id;
  // the mouse test dereferences the bounds looked up under it.
  gui::ElementId el() { return gui::ElementId("text-field", int64_t(f().id)); }
};

TEST_F(FieldWindow, BindsTwentyFiveKeysInOrderInTheFieldContext) {
  // Several keys share one action: home and cmd-left both mean Home, up and ctrl-p both mean Up,
  // and cmd-z and cmd-shift-z are both Swallow.
  const std::pair<const char*, const char*> want[] = {
      {"backspace", "field::Backspace"}, {"delete", "field::Delete"},       {"left", "field::Left"},
      {"right", "field::Right"},         {"shift-left", "field::SelectLeft"}, {"shift-right", "field::SelectRight"},
      {"cmd-left", "field::Home"},       {"cmd-right", "field::End"},       {"home", "field::Home"},
      {"end", "field::End"},             {"cmd-a", "field::SelectAll"},     {"cmd-c", "field::Copy"},
      {"cmd-x", "field::Cut"},           {"cmd-v", "field::Paste"},         {"enter", "field::Submit"},
      {"shift-enter", "field::ShiftSubmit"}, {"escape", "field::Cancel"},   {"up", "field::Up"},
      {"down", "field::Down"},           {"ctrl-p", "field::Up"},           {"ctrl-n", "field::Down"},
      {"tab", "field::Tab"},             {"shift-tab", "field::ShiftTab"},  {"cmd-z", "field::Swallow"},
      {"cmd-shift-z", "field::Swallow"},
  };
  const auto& got = t.app().key_bindings();
  // At least, not exactly: SetUp appends two Workspace bindings behind these. ASSERT also keeps
  // the loop from indexing past the end of a shorter table.
  ASSERT_GE(got.size(), std::size(want));
  // The comparison is by position, so a binding inserted in the middle shifts the rest and the
  // first failing index shows where.
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(got[i].sequence(), want[i].first) << i;
    EXPECT_EQ(got[i].action.name(), want[i].second) << i;
    EXPECT_EQ(got[i].context, std::optional<std::string>("TextField")) << i;
  }
}

// One field serves all the cases, so each pass puts back mode, text and selection before it sends
// its keys and checks three outlets: the events, the text and the actions that reached the
// Workspace.
TEST_F(FieldWindow, KeysInSingleAndMultiLineFields) {
  struct Case {
    const char* keys;
    bool multi;
    std::vector<Ev> events;
    std::string text;  // after, starting from "ab|cd" with "b|c" selected when `sel`
    bool sel;
    // Empty when the field consumed the key, or when the Workspace has no binding for it.
    std::vector<std::string> outer;
  };
  // With "bc" selected, enter in a multi-line field replaces it and gives "a\nd" and Changed,
  // while a single-line field keeps its text and reports Submit. In the last case cmd-left takes
  // the caret to 0, so delete removes the "a" and leaves "bcd".
  const Case cases[] = {
      {"enter", false, {Ev::Submit}, "abcd", false, {}},
      {"shift-enter", false, {Ev::ShiftSubmit}, "abcd", false, {}},
      {"enter", true, {Ev::Changed}, "a\nd", true, {}},
      {"escape", true, {Ev::Cancel}, "abcd", false, {}},
      {"up", false, {Ev::Up}, "abcd", false, {}},
      {"ctrl-p", false, {Ev::Up}, "abcd", false, {}},
      {"ctrl-n", false, {Ev::Down}, "abcd", false, {}},
      {"tab", false, {}, "abcd", false, {"test::Tab"}},
      {"tab", true, {}, "abcd", false, {}},
      {"cmd-z", false, {}, "abcd", false, {"test::Undo"}},
      {"cmd-z", true, {}, "abcd", false, {}},
      {"cmd-a backspace", false, {Ev::Changed}, "", false, {}},
      {"cmd-left delete", false, {Ev::Changed}, "bcd", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + (c.multi ? " multi" : " single"));
    // The selection is set after set_text, which leaves the caret at the end of the new text; the
    // other way round the starting range would be lost.
    with([&](TextField& tf, Cx& cx) {
      tf.multi_line = c.multi;
      tf.set_text("abcd", cx);
      tf.selection = c.sel ? ByteRange{1, 3} : ByteRange{2, 2};
    });
    // Takes out whatever the preparation logged, so the comparison below sees the keystrokes
    // alone.
    log.take();
    outer.clear();
    w->simulate_keystrokes(c.keys);
    EXPECT_EQ(log.take(), c.events);
    EXPECT_EQ(f().text, c.text);
    EXPECT_EQ(outer, c.outer);
  }
  // With capture_tab both fields hand Tab and Shift-Tab to the owner.
  with([](TextField& tf, Cx&) { tf.capture_tab = true; });
  // Both recorders start clean here, because the last case took the log and expected `outer` to be
  // empty. A test::Tab found afterwards can only come from these two keys.
  w->simulate_keystrokes("tab shift-tab");
  EXPECT_EQ(log.take(), (std::vector<Ev>{Ev::Tab, Ev::ShiftTab}));
  EXPECT_TRUE(outer.empty());
}

// The same Up and Down actions that a single-line field reports to its owner as events move the
// caret between rows here.
TEST_F(FieldWindow, SuperPMovesUpALineInAMultiLineField) {
  with([](TextField& tf, Cx& cx) {
    tf.multi_line = true;
    tf.set_text("ab\ncd", cx);
  });
  // "ab\ncd" is 5 bytes long and set_text leaves the caret at its end, in column 2 of the second
  // row. Up lands on byte 2, just before the newline, and down returns to 5.
  EXPECT_EQ(f().selection, (ByteRange{5, 5}));
  w->simulate_keystrokes("ctrl-p");
  EXPECT_EQ(f().selection, (ByteRange{2, 2}));
  w->simulate_keystrokes("ctrl-n");
  EXPECT_EQ(f().selection, (ByteRange{5, 5}));
}

// Input-method compositions in "find" with the caret after "fi": the owner reads and hears of
// the text only once it is committed; anything else that ends a composition drops it and has
// the input method reset.
TEST_F(FieldWindow, CompositionSequences) {
  // Cancel is an empty compose string, ClickStart a click where byte 0 is drawn, and SetText the
  // owner replacing the text from outside.
  enum class Do { Compose, Commit, Cancel, ClickStart, Keys, SetText };
  struct Step {
    Do what;
    // Read according to `what`: the composed or committed text, the keystrokes or the new text.
    // Cancel and ClickStart ignore it, hence the default.
    std::string arg = {};
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // The committed text, which is what the owner reads; a running composition is not part of it.
    std::string text;
    std::optional<std::string> shown;  // none: no composition left
    std::vector<Ev> events;
    // Resets caused by the steps alone, compared as a difference because the surface's counter
    // runs on across the cases.
    uint64_t resets;
    std::optional<size_t> max_chars = std::nullopt;
  };
  // With a limit of 5, "find" leaves room for one character, so committing "你好" keeps only "你".
  // The limit does not touch the composition: "fini haond" is shown with its 10 characters.
  const std::vector<Case> cases = {
      {"composing", {{Do::Compose, "n"}, {Do::Compose, "ni"}, {Do::Compose, "ni hao"}}, "find", "fini haond", {}, 0},
      {"committed", {{Do::Compose, "ni"}, {Do::Compose, "ni hao"}, {Do::Commit, "你好"}}, "fi你好nd", std::nullopt,
       {Ev::Changed}, 0},
      {"longer than the limit, then filtered on commit",
       {{Do::Compose, "ni hao\nma"}, {Do::Commit, "你好"}}, "fi你nd", std::nullopt, {Ev::Changed}, 0, 5},
      {"shown whole beyond the limit", {{Do::Compose, "ni hao"}}, "find", "fini haond", {}, 0, 5},
      {"cancelled", {{Do::Compose, "ni"}, {Do::Cancel}}, "find", std::nullopt, {}, 0},
      {"a click", {{Do::Compose, "ni"}, {Do::ClickStart}}, "find", std::nullopt, {}, 1},
      {"a key the input method lets through", {{Do::Compose, "ni"}, {Do::Keys, "right"}}, "find", std::nullopt, {}, 1},
      {"the owner sets the text", {{Do::Compose, "ni"}, {Do::SetText, "x"}}, "x", std::nullopt, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with([&](TextField& tf, Cx& cx) {
      tf.max_chars = c.max_chars;
      tf.set_text("find", cx);
      tf.selection = {2, 2};
    });
    log.take();
    // Read only after the preparation. The "composing" case leaves its composition open, so the
    // set_text above ends it for the next case and causes a reset that must not be counted there.
    const uint64_t resets = w->surface().ime_resets_;
    for (const Step& s : c.steps) {
      switch (s.what) {
        case Do::Compose: w->simulate_compose(s.arg); break;
        case Do::Commit: w->simulate_commit(s.arg); break;
        case Do::Cancel: w->simulate_compose(""); break;
        case Do::Keys: w->simulate_keystrokes(s.arg); break;
        case Do::SetText: with([&](TextField& tf, Cx& cx) { tf.set_text(s.arg, cx); }); break;
        case Do::ClickStart: {
          // position_for gives the top of the row, so the click goes 5 px lower to land inside it.
          // The layout is that of the last frame, which is why each step ends by letting the app
          // settle.
          const gui::Point p = f().layouts->at(f().id).position_for(0);
          w->click_at({p.x, p.y + 5});
          // The click does two things: it drops the composition and still places the caret, here
          // at byte 0 instead of the 2 it started from.
          EXPECT_EQ(f().selection, (ByteRange{0, 0}));
          break;
        }
      }
      t.run_until_parked();
    }
    EXPECT_EQ(f().text, c.text);
    EXPECT_EQ(f().composing.has_value(), c.shown.has_value());
    if (c.shown) {
      EXPECT_EQ(f().shown_text(), *c.shown);
      // The layout works on the shown text: for "fini haond" the last row ends at byte 10,
      // although `text` is still the 4 bytes of "find". The ASSERT guards back() against an empty
      // list.
      const auto& lay = f().layouts->at(f().id);
      ASSERT_FALSE(lay.rows.empty());
      EXPECT_EQ(lay.rows.back().end, c.shown->size()) << "the element lays out the text as shown";
    }
    EXPECT_EQ(log.take(), c.events);
    EXPECT_EQ(w->surface().ime_resets_ - resets, c.resets);
  }
}

TEST_F(FieldWindow, CompositionWithASelectionInside) {
  with([](TextField& tf, Cx& cx) { tf.set_text("a", cx); });
  // The range counts UTF-16 units within the composed string. The emoji takes two units but four
  // UTF-8 bytes, so units 2 to 3, the "x", become bytes 4 to 5. They stay relative to the
  // composition; the leading "a" is not added.
  w->simulate_compose("😀x", gui::Range16{2, 3});
  EXPECT_EQ(f().text, "a");
  EXPECT_EQ(f().shown_text(), "a😀x");
  ASSERT_TRUE(f().composing);
  EXPECT_EQ(f().composing->sel, (ByteRange{4, 5}));
  EXPECT_EQ(f().selection, (ByteRange{1, 1})) << "the field's own caret stays where the commit goes";
  w->simulate_compose("");
  EXPECT_EQ(f().text, "a");
  EXPECT_FALSE(f().composing);
}

// The caret rectangle input methods put their candidates under: the drawn caret, at the
// composition's caret while composing.
TEST_F(FieldWindow, TheCandidateWindowGoesToTheCaret) {
  with([](TextField& tf, Cx& cx) {
    tf.set_text("find", cx);
    tf.selection = {2, 2};
  });
  // The empty string stands for a plain caret with no composition. It goes first, since the second
  // pass leaves a composition open.
  for (std::string composing : {"", "ni hao"}) {
    SCOPED_TRACE(composing);
    const uint64_t updates = w->surface().ime_cursor_updates_;
    if (!composing.empty()) {
      w->simulate_compose(composing);
      EXPECT_GT(w->surface().ime_cursor_updates_, updates) << "the input method hears that the caret moved";
    }
    const auto& lay = f().layouts->at(f().id);
    const QRectF r = gui::answer_input_method_query(w->window(), Qt::ImCursorRectangle).toRectF();
    // While composing, the caret is at the end of the composed string: 2 + 6 = byte 8 of the shown
    // "fini haond". With nothing composed it is byte 2 of "find".
    const gui::Point at = lay.position_for(2 + composing.size());
    EXPECT_FLOAT_EQ(float(r.x()), at.x);
    EXPECT_FLOAT_EQ(float(r.y()), at.y);
    EXPECT_FLOAT_EQ(float(r.width()), editor::text::CARET_WIDTH);
    EXPECT_FLOAT_EQ(float(r.height()), lay.line_height);
  }
}

TEST_F(FieldWindow, TextOfEveryPlaneArrivesFromKeysAndInputMethods) {
  using Typist = void (*)(gui::testing::TestApp&, gui::testing::TestWindow&, std::string_view);
  // Both helpers have the same signature, so keys and input method go through one loop and must
  // give the same text and caret.
  const std::pair<const char*, Typist> ways[] = {{"keys", qt_typing::type_keys}, {"input method", qt_typing::commit}};
  for (auto [way, typist] : ways)
    for (std::string_view typed : qt_typing::every_plane()) {
      SCOPED_TRACE(std::string(way) + ": " + std::string(typed));
      // The caret sits between two letters, so the check also catches text that lands in the wrong
      // place or damages its neighbours.
      with([](TextField& tf, Cx& cx) {
        tf.set_text("ab", cx);
        tf.selection = {1, 1};
      });
      typist(t, *w, typed);
      EXPECT_EQ(f().text, "a" + std::string(typed) + "b");
      // Offsets are UTF-8 bytes, so a character of four bytes moves the caret from 1 to 5, not to
      // 2.
      EXPECT_EQ(f().selection, (ByteRange{1 + typed.size(), 1 + typed.size()}));
    }
}

TEST_F(FieldWindow, BridgeAnswersInUtf16) {
  // "a😀b" is 6 bytes but 4 UTF-16 units. The selected bytes 1 to 5 are the emoji, which the bridge
  // has to report as units 1 to 3.
  with([](TextField& tf, Cx& cx) {
    tf.set_text("a😀b", cx);
    tf.selection = {1, 5};
    tf.reversed = true;
  });
  gui::InputHandler* h = w->window().input_handler();
  ASSERT_NE(h, nullptr);
  auto sel = h->selected_text_range(w->window(), t.app());
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->range, (gui::Range16{1, 3}));
  EXPECT_TRUE(sel->reversed);
  gui::Range16 adjusted;
  // Unit 2 falls inside the emoji's surrogate pair and 9 lies past the end. The start moves
  // forward to 3 and the end is cut to 4, which leaves "b"; `adjusted` reports the range the
  // answer really covers.
  EXPECT_EQ(h->text_for_range({2, 9}, adjusted, w->window(), t.app()), "b");
  EXPECT_EQ(adjusted, (gui::Range16{3, 4}));
  // Bounds of a range on one row: from its start to its end, one line high.
  auto b = h->bounds_for_range({0, 4}, {}, w->window(), t.app());
  ASSERT_TRUE(b);
  EXPECT_GT(b->size.w, 0);
  EXPECT_FLOAT_EQ(b->size.h, 20);
  // A point right of the text maps to its end.
  EXPECT_EQ(h->character_index_for_point(b->origin + gui::Point{300, 5}, w->window(), t.app()), 4u);
}

TEST_F(FieldWindow, BoundsForARangeEndingOnALaterRowAreNeverNegative) {
  with([](TextField& tf, Cx& cx) {
    tf.multi_line = true;
    tf.set_text("abcdef\nab", cx);
  });
  // The range runs from the "e" on the first row to the end of the second. Its end, after two
  // letters, lies left of its start, after four, so end minus start would be negative; the width
  // is held at 0. The height covers both rows of 20.
  auto b = w->window().input_handler()->bounds_for_range({4, 9}, {}, w->window(), t.app());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->size.w, 0);
  EXPECT_FLOAT_EQ(b->size.h, 40);
}

TEST_F(FieldWindow, MouseSelectsAndDoubleClickSelectsAll) {
  with([](TextField& tf, Cx& cx) { tf.set_text("hello world", cx); });
  gui::Bounds b = *w->bounds(el());
  // The first point lies before the middle of the first letter and the second beyond the last
  // letter, so they map to bytes 0 and 11. Both are 5 px down, inside the row.
  gui::Point left = b.origin + gui::Point{1, 5}, right = b.origin + gui::Point{290, 5};
  w->mouse_down_at(left, gui::MouseButton::Left, {}, 1);
  // `selecting` holds from the press to the release and decides whether a mouse move extends the
  // selection.
  EXPECT_TRUE(f().selecting);
  EXPECT_EQ(f().selection, (ByteRange{0, 0}));
  // Dragging with the button held extends the selection; the release ends the drag.
  w->move_mouse_to(right);
  EXPECT_EQ(f().selection, (ByteRange{0, 11}));
  w->mouse_up_at(right);
  EXPECT_FALSE(f().selecting);
  // Going back to the left would shrink the selection to nothing if the drag were still running.
  w->move_mouse_to(left);
  EXPECT_EQ(f().selection, (ByteRange{0, 11}));
  // A plain click places the caret; Shift-click extends from the anchor.
  w->mouse_down_at(left, gui::MouseButton::Left, {}, 1);
  w->mouse_up_at(left);
  EXPECT_EQ(f().selection, (ByteRange{0, 0}));
  // The anchor is byte 0, left there by the plain click just before.
  w->mouse_down_at(right, gui::MouseButton::Left, {.shift = true}, 1);
  w->mouse_up_at(right);
  EXPECT_EQ(f().selection, (ByteRange{0, 11}));
  // A double click selects the whole text, not a word.
  with([](TextField& tf, Cx&) { tf.selection = {2, 2}; });
  // The caret was moved to 2 first, so a selection of 0 to 11 must come from this click and not
  // from the Shift-click above. The last argument is the click count.
  w->mouse_down_at(left, gui::MouseButton::Left, {}, 2);
  w->mouse_up_at(left);
  EXPECT_EQ(f().selection, (ByteRange{0, 11}));
}

TEST_F(FieldWindow, TypingHidesThePointerUntilTheMouseMoves) {
  w->simulate_input("a");
  EXPECT_TRUE(f().typing);
  EXPECT_EQ(w->cursor(), gui::CursorStyle::Hidden);
  // The point lies in the 20 px padding of the root, outside the field: the pointer has to come
  // back wherever in the window the mouse moves.
  w->move_mouse_to(gui::Point{5, 5});
  t.run_until_parked();
  EXPECT_FALSE(f().typing);
  EXPECT_NE(w->cursor(), gui::CursorStyle::Hidden);
}

// A field draws in the look in force, not in the one it was made in: its text, its
// placeholder and an owner's colour follow every switch at once.
TEST_F(FieldWindow, ColoursFollowTheLookInForce) {
  // Switches the global look for one scope. exchange() hands back the former value and the
  // destructor restores it, even when a failed ASSERT leaves the test early.
  struct LookInForce {
    bool old;
    explicit LookInForce(bool dark) : old(theme::DARK.exchange(dark)) {}
    ~LookInForce() { theme::DARK.store(old); }
  };
  // The colour of the glyphs drawn for a text in the last frame.
  auto ink_of = [&](const std::string& text) -> std::optional<gui::Hsla> {
    // The first run that contains the text wins. If nothing matches the result is empty, which
    // compares unequal to any expected colour.
    for (const auto& item : w->window().scene().items)
      if (auto* g = std::get_if<gui::GlyphRunPrim>(&item.prim); g && g->text.find(text) != std::string::npos)
        return g->color;
    return std::nullopt;
  };
  struct Case {
    const char* what;
    std::function<void(TextField&)> set;  // the owner's settings, made in the light look
    std::string text;                     // empty: the placeholder shows
    // A function and not a colour, because the value depends on the look in force at the moment it
    // is called.
    std::function<gui::Hsla()> want;
  };
  // The field was made in the light look; the owner's colour is set after it.
  const Case cases[] = {
      {"typed text", [](TextField&) {}, "query", theme::ink},
      {"placeholder", [](TextField&) {}, "", colors::field_placeholder},
      {"owner's colour", [](TextField& f) { f.text_color = colors::text_secondary; }, "query", colors::text_secondary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The placeholder is drawn translated, so the search has to use the localised string.
    const std::string drawn = c.text.empty() ? std::string(settings::localize("搜索")) : c.text;
    gui::Hsla light_ink, dark_ink;
    {
      LookInForce look(false);
      light_ink = c.want();
      with([&](TextField& tf, Cx& cx) {
        c.set(tf);
        tf.set_text(c.text, cx);
      });
      ASSERT_EQ(ink_of(drawn), light_ink);
    }
    {
      // Nothing is drawn in this block; it only asks for the dark value of the same colour.
      LookInForce look(true);
      dark_ink = c.want();
    }
    // If both looks gave one colour, the loop below would pass even for a field that ignores the
    // switch.
    ASSERT_NE(light_ink, dark_ink) << "the two looks draw it differently";
    // The last frame was light, so starting with dark makes each pass a real change, once back to
    // light and once to dark again.
    for (bool dark : {true, false, true}) {
      LookInForce look(dark);
      with([](TextField&, Cx& cx) { cx.notify(); });
      EXPECT_EQ(ink_of(drawn), dark ? dark_ink : light_ink) << (dark ? "dark" : "light");
    }
  }
}

TEST_F(FieldWindow, CaretAndSelectionShowOnlyWhileFocused) {
  // What the text element is asked to draw is visible in the scene: count the caret quads.
  auto quads = [&](gui::Hsla colour) {
    // Counts quads whose background is exactly this solid colour; a quad with no background or
    // another kind of fill is passed over.
    int n = 0;
    for (const auto& item : w->window().scene().items)
      if (auto* q = std::get_if<gui::Quad>(&item.prim))
        if (q->background && std::get_if<gui::Hsla>(&*q->background) &&
            *std::get_if<gui::Hsla>(&*q->background) == colour)
          ++n;
    return n;
  };
  const gui::Hsla caret = editor::text::Tokens::caret(), band = editor::text::Tokens::selection();
  with([](TextField& tf, Cx& cx) { tf.set_text("abc", cx); });
  EXPECT_EQ(quads(caret), 1);
  with([](TextField& tf, Cx& cx) {
    // hide_caret stays set for the rest of the test, so from here on only the selection band is of
    // interest.
    tf.hide_caret = true;
    cx.notify();
  });
  EXPECT_EQ(quads(caret), 0);
  with([](TextField& tf, Cx& cx) {
    // A range on a single row is drawn as one band, hence the count of 1 below.
    tf.selection = {0, 2};
    cx.notify();
  });
  EXPECT_EQ(quads(band), 1);
  // The selection itself is still 0 to 2 after this; only its drawing depends on the focus.
  w->window().blur();
  t.run_until_parked();
  EXPECT_EQ(quads(band), 0);
}

}  // namespace
