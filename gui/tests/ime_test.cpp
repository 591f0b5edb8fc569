// The input-method bridge: QInputMethodEvent sequences become handler calls; queries are
// answered from the focused handler in UTF-16 units; the harness simulates the same calls.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QRectF>

#include "input_fixture.h"
#include "qt/qt_ime.h"

using namespace gui_test;

namespace {

// Builds the event an input method would send. Without a cursor the event carries no cursor
// attribute, and the handler then gets no caret range, logged as "-".
std::unique_ptr<QInputMethodEvent> ime(const QString& preedit, const QString& commit, int rstart, int rlen,
                                       std::optional<int> cursor) {
  QList<QInputMethodEvent::Attribute> attrs;
  // The attribute's length of 1 means a visible cursor; Qt takes length 0 as a hidden one.
  if (cursor) attrs.append(QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, *cursor, 1));
  auto e = std::make_unique<QInputMethodEvent>(preedit, attrs);
  // A replacement may delete without inserting, so a non-zero length alone is enough to set the
  // commit part; testing the text alone would lose the deletion.
  if (!commit.isEmpty() || rlen) e->setCommitString(commit, rstart, rlen);
  return e;
}

TEST(InputMethod, EventSequencesBecomeHandlerCalls) {
  struct Step {
    QString preedit, commit;
    int rstart = 0, rlen = 0;
    std::optional<int> cursor;
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> log;
    const char* text;  // the field afterwards
  };
  // Replacement offsets count from the caret, here at 2. Start -1 with length 1 gives [1,2). Start
  // -5 with length 3 gives -3 to 0, both held at 0, so "x" is inserted in front of the text. An
  // event with commit and preedit applies the commit first, which puts the new composition behind
  // the committed character. An empty event matters only while something is composed: it then
  // clears the marked text, otherwise the handler hears nothing.
  const Row rows[] = {
      {"preedit", {{"ni", "", 0, 0, {}}}, {"mark - \"ni\" -"}, "abni"},
      {"preedit with cursor", {{"ni", "", 0, 0, 1}}, {"mark - \"ni\" [1,1)"}, "abni"},
      {"compose then commit", {{"n", "", 0, 0, {}}, {"ni", "", 0, 0, 2}, {"", "你", 0, 0, {}}},
       {"mark - \"n\" -", "mark - \"ni\" [2,2)", "replace - \"你\""}, "ab你"},
      {"commit replacing the character before", {{"", "好", -1, 1, {}}}, {"replace [1,2) \"好\""}, "a好"},
      {"replacement reaching before the text", {{"", "x", -5, 3, {}}}, {"replace [0,0) \"x\""}, "xab"},
      {"cancelled composition", {{"ni", "", 0, 0, {}}, {"", "", 0, 0, {}}}, {"mark - \"ni\" -", "mark - \"\" -"}, "ab"},
      {"empty event without composition", {{"", "", 0, 0, {}}}, {}, "ab"},
      {"commit and new preedit at once", {{"h", "你", 0, 0, {}}}, {"replace - \"你\"", "mark - \"h\" -"}, "ab你h"},
  };
  for (const auto& r : rows) {
    // A fresh fixture for each row keeps an unfinished composition, such as that of the first row,
    // out of the next one.
    NestedFixture f;
    f.editor_input->text = u"ab";
    f.editor_input->sel = {{2, 2}, false};
    f.focus(&f.ed);
    // Painting runs the editor's canvas, whose handle_input call gives the window the handler
    // together with its focus handle and bounds.
    f.w.draw();
    for (const auto& s : r.steps) {
      auto e = ime(s.preedit, s.commit, s.rstart, s.rlen, s.cursor);
      gui::apply_input_method_event(f.w.window(), *e);
    }
    EXPECT_EQ(f.log, r.log) << r.name;
    EXPECT_EQ(RecordingHandler::u8(f.editor_input->text), r.text) << r.name;
  }
}

TEST(InputMethod, HarnessSimulatesTheSameCalls) {
  NestedFixture f;
  f.editor_input->text = u"ab";
  f.editor_input->sel = {{2, 2}, false};
  f.focus(&f.ed);
  f.w.draw();
  // The range is relative to the composed text: 2,2 puts the caret behind both letters.
  f.w.simulate_compose("ni", Range16{2, 2});
  f.w.simulate_commit("你");
  f.w.simulate_input("好");
  EXPECT_EQ(f.log, (std::vector<std::string>{"mark - \"ni\" [2,2)", "replace - \"你\"", "replace - \"好\""}));
  // The commit replaces the marked "ni" at [2,4) and the plain input lands at the caret after it,
  // so no composed letters remain.
  EXPECT_EQ(RecordingHandler::u8(f.editor_input->text), "ab你好");
}

TEST(InputMethod, QueriesAnsweredFromTheFocusedHandler) {
  NestedFixture f;
  // Units 0-1 hold "ab", 2-3 the two Chinese characters, 4-5 the emoji and 6-7 "cd". Offsets
  // counted in bytes or code points would disagree with the positions expected below.
  f.editor_input->text = RecordingHandler::u16("ab你好😀cd");  // the emoji is two UTF-16 units
  f.editor_input->sel = {{2, 4}, true};                       // head 2, anchor 4
  f.w.draw();
  Window& w = f.w.window();
  EXPECT_FALSE(gui::answer_input_method_query(w, Qt::ImEnabled).toBool());  // nothing focused
  f.focus(&f.ed);
  f.w.draw();
  auto eb = *f.w.bounds("editor");
  EXPECT_TRUE(gui::answer_input_method_query(w, Qt::ImEnabled).toBool());
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImSurroundingText).toString(), QString::fromUtf8("ab你好😀cd"));
  // The selection is reversed, so the cursor is its lower end and the anchor its upper one.
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImCursorPosition).toInt(), 2);
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImAnchorPosition).toInt(), 4);
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImCurrentSelection).toString(), QString::fromUtf8("你好"));
  // The recording handler places a unit every 10 px and answers a caret 2 wide and 20 high: head 2
  // is at x = 20, anchor 4 at x = 40, both counted from the editor's left edge.
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImCursorRectangle).toRectF(), QRectF(eb.origin.x + 20, eb.origin.y, 2, 20));
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImAnchorRectangle).toRectF(), QRectF(eb.origin.x + 40, eb.origin.y, 2, 20));
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImInputItemClipRectangle).toRectF(),
            QRectF(eb.origin.x, eb.origin.y, eb.size.w, eb.size.h));
  // Focus elsewhere: the handler is kept but not used.
  f.focus(&f.tf);
  EXPECT_FALSE(gui::answer_input_method_query(w, Qt::ImEnabled).toBool());
  // The field registers no text handler, so a typed letter must not fall through to the editor's,
  // which would log a replace.
  f.w.simulate_keystrokes("a");
  EXPECT_TRUE(f.log.empty());
}

// A handler that answers an empty caret rectangle still gets the candidates beside its caret.
TEST(InputMethod, TheCaretRectangleIsNeverEmpty) {
  NestedFixture f;
  f.editor_input->text = u"ab";
  f.editor_input->sel = {{1, 1}, false};
  // The handler now answers a rectangle of width 0; the query raises it to 1 and keeps the
  // position, 1 * 10 = 10 px into the editor.
  f.editor_input->caret_width = 0;
  f.focus(&f.ed);
  f.w.draw();
  auto eb = *f.w.bounds("editor");
  EXPECT_EQ(gui::answer_input_method_query(f.w.window(), Qt::ImCursorRectangle).toRectF(),
            QRectF(eb.origin.x + 10, eb.origin.y, 1, 20));
}

// The input method keeps a composition and its candidates until it is told to reset: the
// window tells it whenever the composition ends other than by the input method's own event.
TEST(InputMethod, ACompositionTheProgramEndsResetsTheInputMethod) {
  enum class Do { Preedit, Commit, CancelEvent, HandlerDrops, FocusField };
  struct Row {
    const char* name;
    std::vector<Do> steps;
    // Resets the row expects in total. A composition the input method ends by its own event needs
    // none, while a focus move sends one even when nothing was being composed.
    uint64_t resets;
    std::vector<std::string> log;
  };
  const Row rows[] = {
      {"the input method commits", {Do::Preedit, Do::Commit}, 0, {"mark - \"ni\" -", "replace - \"你\""}},
      {"the input method cancels", {Do::Preedit, Do::CancelEvent}, 0, {"mark - \"ni\" -", "mark - \"\" -"}},
      {"the handler drops it (a click)", {Do::Preedit, Do::HandlerDrops}, 1, {"mark - \"ni\" -"}},
      {"the focus moves on", {Do::Preedit, Do::FocusField}, 1, {"mark - \"ni\" -", "mark - \"\" -"}},
      {"the focus moves on without a composition", {Do::FocusField}, 1, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    NestedFixture f;
    f.editor_input->text = u"ab";
    f.editor_input->sel = {{2, 2}, false};
    f.focus(&f.ed);
    f.w.draw();
    // Taken after the setup, whose own focus change may already have counted as a reset.
    const uint64_t before = f.w.surface().ime_resets_;
    for (Do d : r.steps) {
      switch (d) {
        case Do::Preedit: gui::apply_input_method_event(f.w.window(), *ime("ni", "", 0, 0, {})); break;
        case Do::Commit: gui::apply_input_method_event(f.w.window(), *ime("", "你", 0, 0, {})); break;
        case Do::CancelEvent: gui::apply_input_method_event(f.w.window(), *ime("", "", 0, 0, {})); break;
        // Clears the marked range behind the window's back and logs nothing. No event reports it,
        // so the draw after the step is the window's chance to notice.
        case Do::HandlerDrops: f.editor_input->marked.reset(); break;
        // The editor receives an empty mark when it loses the focus, which takes the composed
        // letters out of its text.
        case Do::FocusField: f.focus(&f.tf); break;
      }
      f.w.draw();
    }
    // One more frame without a change: the end of a composition must be reported once, not again
    // on the next draw.
    f.w.draw();
    EXPECT_EQ(f.w.surface().ime_resets_ - before, r.resets);
    EXPECT_EQ(f.log, r.log);
    EXPECT_FALSE(f.w.window().input_method_composing());
  }
}

TEST(InputMethod, SurroundingTextIsAWindowAroundTheHead) {
  NestedFixture f;
  // Long enough that the text on both sides of the head exceeds what a query returns.
  f.editor_input->text = std::u16string(3000, u'x');
  f.editor_input->sel = {{1500, 1500}, false};
  f.focus(&f.ed);
  f.w.draw();
  Window& w = f.w.window();
  // At most 1000 units on either side of the head are returned. Head 1500 gives [500, 2500), so
  // 2000 units, and the cursor is reported relative to that start: 1500 - 500 = 1000. Head 10 has
  // just 10 units before it, which gives [0, 1010) and cursor 10.
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImSurroundingText).toString().size(), 2000);
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImCursorPosition).toInt(), 1000);
  f.editor_input->sel = {{10, 10}, false};
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImSurroundingText).toString().size(), 1010);
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImCursorPosition).toInt(), 10);
}

}  // namespace

namespace {

// An entity answering the protocol through entity_input_handler: each call is one update.
struct Doc {
  FocusHandle h;
  std::string text;
  std::vector<std::string> calls;
  AnyElement render(Window&, EntityCx<Doc>& cx) {
    // The handler is built from a weak handle, so the one the window holds does not keep the
    // document alive.
    auto handler = entity_input_handler(cx.weak());
    FocusHandle fh = h;
    // The canvas exists for its paint callback, which registers the handler again with the bounds
    // of the current frame. The focus handle and the handler are captured by value because the
    // callback runs after render has returned.
    return AnyElement(div().id("doc").track_focus(h).size_full().child(
        canvas([](Bounds, Window&, App&) {}, [handler, fh](Bounds b, Window& w, App&) { w.handle_input(fh, handler, b); })
            .size_full()));
  }
  // Reports a caret at the end of the text. The size counts bytes, which equal UTF-16 units as
  // long as the text is ASCII, as it is in these tests.
  std::optional<Utf16Selection> selected_text_range(Window&, EntityCx<Doc>&) {
    return Utf16Selection{{text.size(), text.size()}, false};
  }
  std::optional<Range16> marked_text_range(Window&, EntityCx<Doc>&) { return std::nullopt; }
  std::optional<std::string> text_for_range(Range16 r, Range16& adj, Window&, EntityCx<Doc>&) {
    // Both ends are held within the text, and adj tells the caller which range the returned string
    // covers; substr would throw for a start beyond the end.
    adj = {std::min(r.start, text.size()), std::min(r.end, text.size())};
    return text.substr(adj.start, adj.length());
  }
  // Ignores the range and appends, so the final text shows directly in which order the calls
  // arrived.
  void replace_text_in_range(std::optional<Range16>, std::string_view s, Window&, EntityCx<Doc>& cx) {
    calls.push_back("replace " + std::string(s));
    text += s;
    cx.notify();
  }
  void replace_and_mark_text_in_range(std::optional<Range16>, std::string_view s, std::optional<Range16>, Window&,
                                      EntityCx<Doc>&) {
    // The composed text is logged but not stored, so "ni" does not show up in the expected "abcd".
    calls.push_back("mark " + std::string(s));
  }
  void unmark_text(Window&, EntityCx<Doc>&) {}
  std::optional<Bounds> bounds_for_range(Range16, Bounds b, Window&, EntityCx<Doc>&) { return b; }
  std::optional<size_t> character_index_for_point(Point, Window&, EntityCx<Doc>&) { return 0; }
};

// A window whose focused document holds "ab".
auto open_ime_doc(TestApp& t) {
  return t.open_window<Doc>({200, 100}, [](Window& win, App& app) {
    Doc d{app.focus_handle(), "ab", {}};
    // Focused while the window is being built, so the document has the focus from its first frame
    // on.
    win.focus(d.h);
    return app.insert_entity(std::move(d));
  });
}

TEST(InputMethod, EntityHandlerRunsEachCallAsAnUpdate) {
  TestApp t;
  auto w = open_ime_doc(t);
  w.draw();
  w.simulate_keystrokes("c");
  w.simulate_compose("ni");
  auto e = ime("", "", 0, 0, std::nullopt);
  e->setCommitString("d");
  gui::apply_input_method_event(w.window(), *e);
  EXPECT_EQ(gui::answer_input_method_query(w.window(), Qt::ImSurroundingText).toString(), QString("abcd"));
  // The root comes back as std::any, and the cast has to name exactly the stored entity type or it
  // throws.
  const Doc& d = std::any_cast<Entity<Doc>>(w.window().root_entity()).read(t.app());
  EXPECT_EQ(d.calls, (std::vector<std::string>{"replace c", "mark ni", "replace d"}));
  EXPECT_EQ(d.text, "abcd");
}

TEST(InputMethod, ACommitArrivingDuringAnUpdateIsAppliedAfterItInOrder) {
  // A nested event loop can deliver an input method's commit while an update runs, behind a
  // key that already waits: the text must neither be lost nor overtake the key.
  TestApp t;
  auto w = open_ime_doc(t);
  w.draw();
  auto doc = std::any_cast<Entity<Doc>>(w.window().root_entity());
  auto commit = ime("", "", 0, 0, std::nullopt);
  commit->setCommitString("d");
  Keystroke c = *Keystroke::parse("c");
  // The key callback is called directly here, so the text the key types is filled in by hand.
  c.key_char = "c";
  gui::testing::TestWindowSurface& platform = w.surface();
  // While this update runs the document is in use, so neither the key nor the commit can be
  // applied to it yet.
  doc.update(t.app(), [&](Doc& d, EntityCx<Doc>&) {
    platform.callbacks.key(KeyDownEvent{c, false});
    // The commit is accepted at once although its text appears later; the next line checks that
    // the document is still untouched.
    EXPECT_TRUE(platform.callbacks.input_method(commit.get()));
    EXPECT_EQ(d.text, "ab");
  });
  // Delivers what waited, the key first and the commit second, as the log below confirms.
  t.run_until_parked();
  EXPECT_EQ(doc.read(t.app()).text, "abcd");
  EXPECT_EQ(doc.read(t.app()).calls, (std::vector<std::string>{"replace c", "replace d"}));
}

}  // namespace

namespace {

// Qt asks whether text input is on when the window gains focus; the window tells it again
// whenever the keyboard moves into or out of a text place, and the stand-in input method of
// the test platform holds what it last heard.
TEST(InputMethod, TheEnabledStateFollowsTheTextPlace) {
  enum class Do { Activate, Deactivate, FocusEditor, FocusPlain, FocusRoot, Blur, HideEditor, ShowEditor, Redraw };
  struct Step {
    const char* what;
    Do d;
    bool enabled;      // what the input method believes afterwards
    uint64_t updates;  // place updates sent by this step
  };
  // The steps run on one window and build on each other, so their order matters. An inactive
  // window still sends its updates, but the input method keeps its old belief. After the
  // deactivation it goes on believing true although the focus moves to the root, and the next
  // activation makes it ask again and arrive at false.
  const Step steps[] = {
      {"active with no text place", Do::Activate, false, 0},
      {"into the editor", Do::FocusEditor, true, 1},
      {"frames without a change tell nothing", Do::Redraw, true, 0},
      {"out to an element without text", Do::FocusPlain, false, 1},
      {"back into the editor", Do::FocusEditor, true, 1},
      {"the editor leaves the frame", Do::HideEditor, false, 1},
      {"and comes back with the focus", Do::ShowEditor, true, 1},
      {"blurred", Do::Blur, false, 1},
      {"into the editor again", Do::FocusEditor, true, 1},
      {"another window takes the focus", Do::Deactivate, true, 0},
      {"the page goes elsewhere meanwhile: not heard", Do::FocusRoot, true, 1},
      {"activated again: it asks, and is told once more", Do::Activate, false, 1},
      {"inactive, the editor takes the focus", Do::Deactivate, false, 0},
      {"(not heard)", Do::FocusEditor, false, 1},
      {"activated: it hears", Do::Activate, true, 1},
  };
  NestedFixture f;
  auto& surface = f.w.surface();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The counter runs on through the whole table, so each step is judged by its difference.
    const uint64_t before = surface.ime_place_updates_;
    switch (s.d) {
      case Do::Activate: f.w.set_active(true); break;
      case Do::Deactivate: f.w.set_active(false); break;
      case Do::FocusEditor: f.focus(&f.ed); break;
      case Do::FocusPlain: f.focus(&f.tf); break;
      case Do::FocusRoot: f.focus(&f.ws); break;
      case Do::Blur: f.focus(nullptr); break;
      case Do::HideEditor:
      case Do::ShowEditor:
        // The focus handle is not touched: the editor loses its text place by missing from the
        // next frame, and gets it back when drawn again.
        f.show_editor = s.d == Do::ShowEditor;
        f.w.window().refresh();
        break;
      case Do::Redraw:
        // Two refreshes with a draw between them make more than one frame, so an update sent on
        // each redraw would be counted.
        f.w.window().refresh();
        f.w.draw();
        f.w.window().refresh();
        break;
    }
    // Lets pending frames and deferred work finish; before that the input method may not have been
    // told yet.
    f.t.run_until_parked();
    EXPECT_EQ(surface.ime_enabled_, s.enabled);
    EXPECT_EQ(surface.ime_place_updates_ - before, s.updates);
  }
}

}  // namespace
