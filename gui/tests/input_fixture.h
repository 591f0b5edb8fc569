/*
 * Records what a text field, its listeners and its actions are told, in one log, so that tests can
 * check the order across text calls, keys and actions. The fixture opens a test window whose view
 * is rebuilt from the fixture's current fields on each frame. During painting the editor's canvas
 * registers the recording handler with the window, which then routes typed and composed text to it
 * while the editor has the focus. Tests set the handler's text and selection directly, move the
 * focus, draw, send input and compare the log.
 */
#pragma once
// A recording text-input handler and a nested Workspace > Editor / TextField view, shared by the
// keyboard, focus and input-method tests.
#include <QString>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace gui_test {

// Half-open notation, so an empty range stays visible: 2,2 prints as "[2,2)" and no range as "-".
inline std::string range_str(const std::optional<Range16>& r) {
  return r ? "[" + std::to_string(r->start) + "," + std::to_string(r->end) + ")" : "-";
}

// Text kept as UTF-16; every call is logged.
struct RecordingHandler final : InputHandler {
  // Not owned: the vector has to outlive the handler and stay at its address.
  std::vector<std::string>* log;
  std::u16string text;
  Utf16Selection sel;
  std::optional<Range16> marked;
  float caret_width = 2;
  explicit RecordingHandler(std::vector<std::string>* l) : log(l) {}

  static std::u16string u16(std::string_view s) {
    QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
    // The pointer belongs to q, so the units are copied before it goes away; the explicit length
    // keeps embedded zeros.
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), size_t(q.size()));
  }
  static std::string u8(const std::u16string& s) {
    return QString::fromUtf16(s.data(), qsizetype(s.size())).toStdString();
  }
  std::optional<Utf16Selection> selected_text_range(Window&, App&) override { return sel; }
  std::optional<Range16> marked_text_range(Window&, App&) override { return marked; }
  std::optional<std::string> text_for_range(Range16 r, Range16& adjusted, Window&, App&) override {
    // Both ends are held within the text, and adjusted reports the range that was really read.
    adjusted = {std::min(r.start, text.size()), std::min(r.end, text.size())};
    return u8(text.substr(adjusted.start, adjusted.end - adjusted.start));
  }
  // Leaves an empty selection behind the inserted text: replacing [1,2) of "ab" by one character
  // puts the caret at 2. The start must not exceed the text's length, or replace throws.
  void splice(Range16 r, const std::u16string& s) {
    text.replace(r.start, r.end - r.start, s);
    size_t at = r.start + s.size();
    sel = {{at, at}, false};
  }
  void replace_text_in_range(std::optional<Range16> r, std::string_view s, Window&, App&) override {
    log->push_back("replace " + range_str(r) + " \"" + std::string(s) + "\"");
    // An explicit range wins over the marked one, and that over the selection. This is how a
    // commit without a range replaces the composition. The range is copied because splice changes
    // the selection.
    Range16 at = r ? *r : (marked ? *marked : sel.range);
    splice(at, u16(s));
    marked.reset();
  }
  void replace_and_mark_text_in_range(std::optional<Range16> r, std::string_view s, std::optional<Range16> in_new, Window&,
                                      App&) override {
    log->push_back("mark " + range_str(r) + " \"" + std::string(s) + "\" " + range_str(in_new));
    Range16 at = r ? *r : (marked ? *marked : sel.range);
    auto u = u16(s);
    splice(at, u);
    // An empty string ends the composition instead of leaving an empty marked range, which would
    // still count as one.
    marked = u.empty() ? std::nullopt : std::optional(Range16{at.start, at.start + u.size()});
    // The new selection is relative to the inserted text: composing at 2 with 2,2 gives 4,4. It
    // has to follow splice, which sets the caret itself.
    if (in_new) sel = {{at.start + in_new->start, at.start + in_new->end}, false};
  }
  void unmark_text(Window&, App&) override {
    log->push_back("unmark");
    marked.reset();
  }
  std::optional<Bounds> bounds_for_range(Range16 r, Bounds eb, Window&, App&) override {
    // Ten pixels per UTF-16 unit; the end of the range is ignored, so the answer is the caret at
    // its start.
    return Bounds{eb.origin.x + 10.f * float(r.start), eb.origin.y, caret_width, 20};
  }
  std::optional<size_t> character_index_for_point(Point p, Window&, App&) override { return size_t(p.x / 10); }
};

// Workspace (root) > Editor and TextField, each tracking a handle; listeners log what they take.
struct NestedFixture {
  TestApp t;
  std::vector<std::string> log;
  FocusHandle ws, ed, tf;
  std::shared_ptr<RecordingHandler> editor_input = std::make_shared<RecordingHandler>(&log);
  bool show_editor = true;
  // Declared last on purpose: its initializer opens the window, and the view built there uses the
  // app, the log, the focus handles, the handler and show_editor, which must exist by then.
  TestWindow w;

  static ActionId a(const char* n) { return action(n); }

  NestedFixture() : w(open()) {}

  TestWindow open() {
    App& app = t.app();
    ws = app.focus_handle();
    ed = app.focus_handle();
    tf = app.focus_handle();
    // The view captures this and reads the fields on each frame, so a changed show_editor takes
    // effect with the next draw, and the fixture must stay at its address.
    return open_fn(t, {400, 300}, [this](Window& win, App&) {
      auto logger = [this](std::string s) { return [this, s](const ActionId&, Window&, App&) { log.push_back(s); }; };
      auto editor = div().id("editor").key_context("Editor").track_focus(ed).w(px(200)).h(px(100))
          .on_action(a("editor::Bold"), logger("editor Bold"))
          .on_action(a("editor::Amp"), logger("editor Amp"))
          .on_key_down([this](const KeyDownEvent& e, Window&, App&) {
            // Just these two keys are logged, so tests that type letters see nothing but text
            // calls.
            if (e.keystroke.key == "f5" || e.keystroke.key == "f6")
              log.push_back("editor key " + e.keystroke.key + std::string(e.is_held ? " held" : ""));
          })
          .on_key_up([this](const KeyUpEvent& e, Window&, App&) {
            if (e.keystroke.key == "f5") log.push_back("editor up f5");
          })
          .child(canvas([](Bounds, Window&, App&) {},
                        [this](Bounds b, Window& w2, App&) { w2.handle_input(ed, editor_input, b); }).size_full());
      auto field = div().id("field").key_context("TextField").track_focus(tf).w(px(200)).h(px(30))
          .on_action(a("field::Swallow"), [this](const ActionId&, Window& w2, App&) {
            log.push_back("field Swallow");
            w2.propagate();
          });
      (void)win;
      // Capture listeners run on the way from the root inwards, so stopping here keeps Undo and
      // escape from the elements below.
      return AnyElement(div().id("ws").key_context("Workspace").track_focus(ws).size_full()
          .capture_action(a("editor::Undo"), [this](const ActionId&, Window& w2, App&) {
            log.push_back("ws capture Undo");
            w2.stop_propagation();
          })
          .on_action(a("workspace::ToggleSidebar"), logger("ws ToggleSidebar"))
          .on_action(a("workspace::KSeq"), logger("ws KSeq"))
          .on_action(a("workspace::K"), logger("ws K"))
          .capture_key_down([this](const KeyDownEvent& e, Window& w2, App&) {
            if (e.keystroke.key == "escape") {
              log.push_back("ws capture key escape");
              w2.stop_propagation();
            }
            if (e.keystroke.key == "f6") {
              // A listener that draws a frame without the editor while the key is dispatched.
              show_editor = false;
              w2.draw();
            }
          })
          .child_if(show_editor, [&] { return std::move(editor); })
          .child(std::move(field)));
    });
  }

  void bind_defaults() {
    App& app = t.app();
    auto b = [](const char* keys, const char* act, std::optional<std::string> ctx) {
      auto r = KeyBinding::parse(keys, action(act), std::move(ctx));
      EXPECT_TRUE(r.ok()) << keys;
      return *r;
    };
    // The bindings overlap on purpose: cmd-b is bound in the outer and the inner context, cmd-z in
    // the root and the field, and cmd-k is both complete in itself and the start of cmd-k cmd-b.
    app.bind_keys({b("cmd-b", "workspace::ToggleSidebar", "Workspace"), b("cmd-b", "editor::Bold", "Editor"),
                   b("cmd-z", "editor::Undo", "Workspace"), b("cmd-z", "field::Swallow", "TextField"),
                   b("cmd-k cmd-b", "workspace::KSeq", "Workspace"), b("cmd-k", "workspace::K", "Workspace"),
                   b("cmd-&", "editor::Amp", "Editor"), b("cmd-q", "app::Quit", std::nullopt)});
    app.on_action(action("app::Quit"), [this](App&) { log.push_back("app Quit"); });
  }

  // Null takes the focus away altogether.
  void focus(const FocusHandle* h) {
    Window& win = w.window();
    App::Batch batch(t.app());
    if (h) win.focus(*h);
    else win.blur();
  }
};

}  // namespace gui_test
