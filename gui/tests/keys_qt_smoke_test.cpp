// Smoke tests of the keyboard on the Qt platform (offscreen): synthetic QKeyEvents,
// QInputMethodEvents and clipboard round trips come out as the same gui events and handler
// calls the test platform produces.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>

#include "input_fixture.h"
#include "qt/qt_keys.h"
#include "qt/qt_platform.h"
#include "support/qt_platform.h"

using namespace gui_test;

namespace {

// Turns an event into text such as "down x 'x' held", so a mismatch prints readably and one
// comparison covers the stroke, its text and the repeat flag.
std::string describe(const KeyInput& k) {
  if (auto* d = std::get_if<KeyDownEvent>(&k))
    return "down " + d->keystroke.to_string() + " '" + d->keystroke.key_char + "'" + (d->is_held ? " held" : "");
  const auto& u = std::get<KeyUpEvent>(k);
  return "up " + u.keystroke.to_string() + " '" + u.keystroke.key_char + "'";
}

TEST(QtKeys, KeyEventsBecomeTheSimulatedKeystrokes) {
  std::vector<KeyInput> got;
  WindowCallbacks cb;
  // The callback refers to got, which is declared before the window and therefore outlives it.
  cb.key = [&](const KeyInput& k) { got.push_back(k); };
  WindowOptions o;
  // The events are sent to the window object by hand, so it need not appear on the screen.
  o.show = false;
  QtWindow win(o, std::move(cb));
  struct Row {
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    const char* simulated;  // the stroke the harness would press
  };
  // Qt's Control counts as cmd and its Meta as ctrl. A shifted symbol is traced back to its base
  // key, so "&" with shift becomes shift-7 and "?" becomes shift-/, and Backtab becomes shift-tab.
  // The keypad flag is dropped, and the control character Qt supplies for Control+B must not come
  // out as the key's text.
  const Row rows[] = {
      {Qt::Key_B, Qt::ControlModifier, "\x02", "cmd-b"},
      {Qt::Key_B, Qt::MetaModifier, "b", "ctrl-b"},
      {Qt::Key_Ampersand, Qt::ShiftModifier | Qt::ControlModifier, "&", "cmd-shift-7"},
      {Qt::Key_Question, Qt::ShiftModifier, "?", "shift-/"},
      {Qt::Key_A, Qt::ShiftModifier, "A", "shift-a"},
      {Qt::Key_Backtab, Qt::ShiftModifier, "", "shift-tab"},
      {Qt::Key_5, Qt::KeypadModifier, "5", "5"},
      {Qt::Key_Return, Qt::AltModifier, "\r", "alt-enter"},
      {Qt::Key_F5, Qt::NoModifier, "", "f5"},
      {Qt::Key_Minus, Qt::ControlModifier, "-", "cmd--"},
      {Qt::Key_Space, Qt::NoModifier, " ", "space"},
  };
  for (const auto& r : rows) {
    got.clear();
    QKeyEvent press(QEvent::KeyPress, r.key, r.mods, r.text);
    QKeyEvent release(QEvent::KeyRelease, r.key, r.mods, r.text);
    QCoreApplication::sendEvent(&win, &press);
    QCoreApplication::sendEvent(&win, &release);
    // The expected event comes from the harness's own helper, so the table needs no key text and
    // both platforms are held to the same result.
    KeyDownEvent want = key_down_for(*Keystroke::parse(r.simulated));
    // Checked before indexing: one press and one release have to arrive, no more.
    ASSERT_EQ(got.size(), 2u) << r.simulated;
    EXPECT_EQ(describe(got[0]), describe(KeyInput{want})) << r.simulated;
    EXPECT_EQ(describe(got[1]), describe(KeyInput{KeyUpEvent{want.keystroke}})) << r.simulated;
  }
  // Auto-repeat (X11 repeats as a release and a press; the key stays down) and the modifier
  // keys themselves.
  got.clear();
  // Four events are sent and three are expected: the release flagged as a repeat is swallowed,
  // since the key has not really gone up.
  QKeyEvent repeat_up(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x", true);
  QCoreApplication::sendEvent(&win, &repeat_up);
  QKeyEvent held(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x", true);
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  QKeyEvent super(QEvent::KeyPress, Qt::Key_Super_L, Qt::MetaModifier);
  QCoreApplication::sendEvent(&win, &held);
  QCoreApplication::sendEvent(&win, &ctrl);
  QCoreApplication::sendEvent(&win, &super);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(describe(got[0]), "down x 'x' held");
  EXPECT_EQ(describe(got[1]), "down cmd ''");
  EXPECT_EQ(describe(got[2]), "down ctrl ''");

  // A repeat Qt did not flag: the press comes at the time of the key's release.
  got.clear();
  // A press is taken as a repeat when its time equals that of the release before it. The release
  // at 500 is still reported, because nothing yet shows that a repeat follows; the press at 500
  // then counts as held, and the one at 900 as a new press.
  for (auto [type, time] : {std::pair{QEvent::KeyRelease, 500ul}, {QEvent::KeyPress, 500ul}, {QEvent::KeyPress, 900ul}}) {
    QKeyEvent e(type, Qt::Key_X, Qt::NoModifier, 53, 0, 0, "x");
    // The constructor takes no time, so it is set separately; the comparison of release and press
    // rests on it.
    e.setTimestamp(time);
    QCoreApplication::sendEvent(&win, &e);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(describe(got[0]), "up x 'x'");
  EXPECT_EQ(describe(got[1]), "down x 'x' held");
  EXPECT_EQ(describe(got[2]), "down x 'x'");
}

// Keys with no name type their text: any plane, joiners and clusters; never control
// characters or half a surrogate pair.
TEST(QtKeys, UnnamedKeysTypeWholeCharactersOfEveryPlane) {
  struct Row {
    int key;
    QString text;
    // The text the key should type, or none if the key must not become a keystroke at all.
    std::optional<std::string> typed;
  };
  // The text decides, not the key code: a thumb with a skin tone or a family joined by U+200D
  // stays one cluster, although the code names just its first character. The refused rows hold a
  // control character from either control range, a lone half of a surrogate pair, the two halves
  // in the wrong order, a letter followed by a delete character, which spoils the whole text, and
  // no text at all.
  const Row rows[] = {
      {0x4E2D, QString::fromUtf8("中"), "中"},
      {0xC9, QString::fromUtf8("é"), "é"},
      {0x1F600, QString::fromUtf8("😀"), "😀"},
      {0x1F3FD, QString::fromUtf8("🏽"), "🏽"},
      {0x200D, QString::fromUtf8("\u200D"), "\u200D"},
      {0x200C, QString::fromUtf8("\u200C"), "\u200C"},
      {0x1F1E8, QString::fromUtf8("🇨"), "🇨"},
      {0x2000B, QString::fromUtf8("𠀋"), "𠀋"},
      {0x1D49C, QString::fromUtf8("𝒜"), "𝒜"},
      {0x1F44D, QString::fromUtf8("👍🏽"), "👍🏽"},
      {0x1F468, QString::fromUtf8("👨‍👩‍👧"), "👨‍👩‍👧"},
      {Qt::Key_unknown, QString(QChar(0x01)), std::nullopt},
      {Qt::Key_unknown, QString(QChar(0x85)), std::nullopt},
      {Qt::Key_unknown, QString(QChar(0xD83D)), std::nullopt},
      {Qt::Key_unknown, QString(QChar(0xDE00)), std::nullopt},
      {Qt::Key_unknown, QString(QChar(0xDE00)) + QChar(0xD83D), std::nullopt},
      {Qt::Key_unknown, QString::fromUtf8("a") + QChar(0x7F), std::nullopt},
      {Qt::Key_unknown, QString(), std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text.toStdString());
    auto k = keystroke_from_qt(r.key, Qt::NoModifier, r.text);
    ASSERT_EQ(k.has_value(), r.typed.has_value());
    // The check above has made sure that none was expected either, so there is nothing to compare.
    if (!k) continue;
    // An unnamed key is identified by its text, so key and key_char are the same string.
    EXPECT_EQ(k->key_char, *r.typed);
    EXPECT_EQ(k->key, *r.typed);
    EXPECT_EQ(k->mods, Modifiers{});
  }
}

// A key another program sent to one window, handed by Qt to the focus window, reaches the
// window it was sent to; only that key, and only once.
TEST(QtKeys, KeysSentToOneWindowReachThatWindow) {
  std::vector<std::string> got;
  auto make = [&](std::string name) {
    WindowCallbacks cb;
    // The name is copied into the callback because the parameter is gone once make returns, while
    // got lives in the test and is shared by both windows.
    cb.key = [&got, name](const KeyInput& k) { got.push_back(name + " " + describe(k)); };
    WindowOptions o;
    o.show = false;
    return std::make_unique<QtWindow>(o, std::move(cb));
  };
  auto focused = make("focused");
  auto other = make("other");
  // Notes that the press at time 1000 and the release at 1001 of key code 25 were meant for the
  // other window, although Qt will deliver them to the focused one.
  note_sent_key(1000, 25, true, other.get());
  note_sent_key(1001, 25, false, other.get());
  // The first two events match the notes and are redirected. The third repeats the time 1000, but
  // its note is used up, so it stays with the focused window; the fourth has a time that was not
  // noted.
  for (auto [type, time] : {std::pair{QEvent::KeyPress, 1000ul}, {QEvent::KeyRelease, 1001ul},
                            {QEvent::KeyPress, 1000ul}, {QEvent::KeyRelease, 1002ul}}) {
    // The key code 25 has to equal the noted one. The text is a control character, yet the window
    // reports a plain "w".
    QKeyEvent e(type, Qt::Key_W, Qt::ControlModifier, 25, 0, 0, QString(QChar(0x17)));
    e.setTimestamp(time);
    QCoreApplication::sendEvent(focused.get(), &e);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"other down cmd-w 'w'", "other up cmd-w 'w'", "focused down cmd-w 'w'",
                                           "focused up cmd-w 'w'"}));
}

// The same field in a real window on the Qt platform.
struct QtField {
  std::vector<std::string> log;
  FocusHandle h;
  std::shared_ptr<RecordingHandler> input = std::make_shared<RecordingHandler>(&log);
  AnyElement render(Window&, EntityCx<QtField>&) {
    // The canvas fills the field and registers the handler while painting, so no text can arrive
    // before the first frame.
    return AnyElement(div().id("field").key_context("Editor").track_focus(h).size_full().child(
        canvas([](Bounds, Window&, App&) {}, [this](Bounds b, Window& w, App&) { w.handle_input(h, input, b); }).size_full()));
  }
};

TEST(QtKeys, RealWindowTypesComposesAndAnswersQueries) {
  auto platform = make_qt_platform();
  App app(platform);
  WindowOptions o;
  o.bounds = WindowedBounds{Bounds(0, 0, 200, 100)};
  // The field starts without a handler: one made here would keep the address of this temporary's
  // log, and the field is still to be moved into its entity.
  auto h = app.open_window<QtField>(o, [](Window&, App& a) { return a.insert_entity(QtField{{}, a.focus_handle(), nullptr}); });
  Window* w = app.window(h.id());
  ASSERT_NE(w, nullptr);
  QtField* field = nullptr;
  h.update(app, [&](QtField& f, Window& win, EntityCx<QtField>&) {
    // Now the field sits in its entity and its log has its final address, so the handler can point
    // to it.
    f.input = std::make_shared<RecordingHandler>(&f.log);
    win.focus(f.h);
    field = &f;
  });
  // Asks the window to draw at once, as no event loop runs here. That frame registers the handler
  // the following events need.
  QEvent update(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(w->native(), &update);
  ASSERT_TRUE(field->h.is_focused(*w));

  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
  QCoreApplication::sendEvent(w->native(), &a);
  // Cursor 2 with length 1 is a visible caret behind both letters, the counterpart of the 2,2
  // range given to the harness below.
  QInputMethodEvent compose("ni", {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1)});
  QCoreApplication::sendEvent(w->native(), &compose);
  QInputMethodEvent commit;
  commit.setCommitString("你");
  QCoreApplication::sendEvent(w->native(), &commit);
  // One event asks for several properties, as an input method does; the window fills in a value
  // for each.
  QInputMethodQueryEvent q(Qt::ImEnabled | Qt::ImCursorPosition | Qt::ImSurroundingText);
  QCoreApplication::sendEvent(w->native(), &q);
  EXPECT_TRUE(q.value(Qt::ImEnabled).toBool());
  // Both characters take one UTF-16 unit, so the caret behind them is at 2; counted in UTF-8 bytes
  // it would be at 4.
  EXPECT_EQ(q.value(Qt::ImCursorPosition).toInt(), 2);
  EXPECT_EQ(q.value(Qt::ImSurroundingText).toString(), QString::fromUtf8("A你"));
  std::vector<std::string> qt_log = field->log;

  // The harness, driving the same field, produces the same calls.
  TestApp t;
  auto tw = t.open_window<QtField>({200, 100}, [](Window&, App& a2) { return a2.insert_entity(QtField{{}, a2.focus_handle(), nullptr}); });
  QtField* tf = nullptr;
  // The handler is attached inside the entity here too, for the same reason of the log's address.
  std::any_cast<Entity<QtField>>(tw.window().root_entity()).update(t.app(), [&](QtField& f, EntityCx<QtField>&) {
    f.input = std::make_shared<RecordingHandler>(&f.log);
    tw.window().focus(f.h);
    tf = &f;
  });
  tw.draw();
  // Shift with the letter has to yield a capital "A", the text the Qt event above carried.
  tw.simulate_keystrokes("shift-a");
  tw.simulate_compose("ni", Range16{2, 2});
  tw.simulate_commit("你");
  EXPECT_EQ(qt_log, tf->log);
  // The literal list is checked as well, since two empty logs would also be equal.
  EXPECT_EQ(qt_log, (std::vector<std::string>{"replace - \"A\"", "mark - \"ni\" [2,2)", "replace - \"你\""}));
}

TEST(QtKeys, ClipboardRoundTripThroughThePlatform) {
  auto platform = make_qt_platform();
  App app(platform);
  // The item carries a JSON string beside its text, and the text is not ASCII, so the round trip
  // has to keep both the extra data and the encoding.
  ClipboardItem item{{ClipboardString{"段落", std::string("{\"blocks\":1}")}}};
  app.write_to_clipboard(item);
  EXPECT_EQ(app.read_from_clipboard(), item);
  TestApp t;
  t.app().write_to_clipboard(item);
  // The test platform has to hand back the same item, or tests that use its clipboard would say
  // nothing about the real one.
  EXPECT_EQ(t.app().read_from_clipboard(), app.read_from_clipboard());
}

}  // namespace
