// Page 3: keyboard. A minimal text field built only on focus handles, key contexts, bindings
// and the input handler, inside nested "Workspace" and "Editor" contexts; a dispatch log shows
// which listener took each keystroke.
#include <QString>
#include <deque>
#include <memory>

#include "gallery.h"
#include "keymap.h"
#include "text/text_element.h"

namespace gallery {

namespace page3 {

using namespace gui;

// Registers a keyboard page made of a small text field, a log of keystrokes and a list of
// bindings. A single shared State links them: the Workspace capture listener adds a log entry for
// a key, then whichever listener, action or text input handles it calls took() to put its name on
// that entry. Edits arrive either through FieldInput or through the Backspace action, and a
// refresh then redraws from State. Setup has to create the focus handles before the first render
// uses them.
const Hsla kPage = rgb(0xF7F7F5);
const Hsla kInk = rgb(0x1F2329);
const Hsla kMuted = rgb(0x8F959E);
const Hsla kBlue = rgb(0x3370FF);
const Hsla kLine = rgb(0xDEE0E3);

// Shared by the listeners, the input handler and the renderer. Offsets are UTF-16 units, which is
// also how QString indexes, so they can be used on text without conversion.
struct State {
  QString text;                  // UTF-16, as the input method counts
  int caret = 0;                 // UTF-16 offset
  std::optional<Range16> marked;  // the composition
  // Entries are only appended or rewritten at the end; the renderer limits how many are shown.
  std::deque<std::string> log;
  FocusHandle workspace, editor;
  bool sidebar = true;

  // Names the handler of the newest keystroke. The first caller replaces "nobody" and later ones
  // are appended, so an undo that propagates reads "... -> Editor on_action editor::Undo
  // (propagates), then Workspace on_action editor::Undo".
  void took(const std::string& who) {
    // Text can arrive before any key has been logged, and back() on an empty deque is undefined.
    if (log.empty()) return;
    std::string& l = log.back();
    auto at = l.find(" -> nobody");
    if (at != std::string::npos) l.replace(at, std::string::npos, " -> " + who);
    else l += ", then " + who;
  }
};

// One instance for the whole process, made on first use. Callers copy the pointer, so their
// lambdas keep the same State alive.
std::shared_ptr<State>& state() {
  static std::shared_ptr<State> s = std::make_shared<State>();
  return s;
}

// The field's side of the input-method protocol.
struct FieldInput final : InputHandler {
  std::shared_ptr<State> s;
  explicit FieldInput(std::shared_ptr<State> st) : s(std::move(st)) {}
  // The field has no range selection, so both ends are the caret.
  std::optional<Utf16Selection> selected_text_range(Window&, App&) override {
    return Utf16Selection{{size_t(s->caret), size_t(s->caret)}, false};
  }
  std::optional<Range16> marked_text_range(Window&, App&) override { return s->marked; }
  // The requested range is in UTF-16 units but the returned text is UTF-8. adjusted reports what
  // was really read: with 5 units of text, {3, 99} becomes {3, 5} and a reversed {4, 2} becomes
  // the empty {4, 4}.
  std::optional<std::string> text_for_range(Range16 r, Range16& adjusted, Window&, App&) override {
    size_t n = size_t(s->text.size());
    adjusted = {std::min(r.start, n), std::min(std::max(r.start, r.end), n)};
    return s->text.mid(qsizetype(adjusted.start), qsizetype(adjusted.length())).toStdString();
  }
  // The common edit step. It replaces the given range, or else the current composition, or else
  // inserts at the caret. With "abc" and the caret at 1, putting "XY" gives "aXYbc" and a caret of
  // 3.
  void put(std::optional<Range16> r, std::string_view t, Window& w) {
    Range16 at = r ? *r : (s->marked ? *s->marked : Range16{size_t(s->caret), size_t(s->caret)});
    size_t n = size_t(s->text.size());
    // Start is clamped before end, since the end is then held between start and the text length.
    at.start = std::min(at.start, n);
    at.end = std::min(std::max(at.start, at.end), n);
    QString q = QString::fromUtf8(t.data(), qsizetype(t.size()));
    s->text.replace(qsizetype(at.start), qsizetype(at.length()), q);
    s->caret = int(at.start) + int(q.size());
    // The old mark no longer describes the text after an edit. A caller that is still composing
    // must set a new one after put() returns.
    s->marked.reset();
    w.refresh();
  }
  void replace_text_in_range(std::optional<Range16> r, std::string_view t, Window& w, App&) override {
    s->took("text input \"" + std::string(t) + "\"");
    put(r, t, w);
  }
  void replace_and_mark_text_in_range(std::optional<Range16> r, std::string_view t, std::optional<Range16> sel, Window& w,
                                      App&) override {
    // Taken before put(), which clears the mark and moves the caret. The fallbacks follow the same
    // order as in put().
    size_t start = r ? r->start : (s->marked ? s->marked->start : size_t(s->caret));
    put(r, t, w);
    // Counted again in UTF-16, because t.size() is in bytes: "你好" is 6 bytes but 2 units.
    size_t len = size_t(QString::fromUtf8(t.data(), qsizetype(t.size())).size());
    // Empty text leaves the field unmarked, as put() has already cleared the old mark.
    if (len) s->marked = Range16{start, start + len};
    // The selection is relative to the new text, so start 4 with sel end 2 puts the caret at 6.
    // Without it the caret stays where put() left it, after the text.
    if (sel) s->caret = int(start + sel->end);
  }
  // Ends the composition but keeps its characters in the text.
  void unmark_text(Window& w, App&) override {
    s->marked.reset();
    w.refresh();
  }
  // The answer is the whole element's bounds whatever range is asked for.
  std::optional<Bounds> bounds_for_range(Range16, Bounds b, Window&, App&) override { return b; }
  // The point is ignored, so the caret is reported for any position.
  std::optional<size_t> character_index_for_point(Point, Window&, App&) override { return size_t(s->caret); }
};

AnyElement field(const std::shared_ptr<State>& s, Window& w) {
  bool focused = s->editor.is_focused(w);
  QString before = s->text.left(s->caret), after = s->text.mid(s->caret);
  // The caret bar exists only in this display copy and never enters s->text.
  std::string shown = before.toStdString() + (focused ? "|" : "") + after.toStdString();
  if (s->marked) shown += "   (composing)";
  // A new handler is made on each render, yet a composition survives because its state lives in
  // State. The canvas below covers the field and hands this handler to the window as it paints,
  // together with the field's focus handle and bounds.
  auto input = std::make_shared<FieldInput>(s);
  FocusHandle ed = s->editor;
  return AnyElement(
      div()
          .id("field")
          .key_context("Editor")
          .track_focus(ed)
          .w(px(520))
          .h(px(44))
          .p(12)
          .flex()
          .items_center()
          .bg(rgb(0xFFFFFF))
          .border(focused ? 2 : 1)
          .border_color(focused ? kBlue : kLine)
          .rounded(6)
          .text_size(18)
          .cursor(CursorStyle::IBeam)
          .on_action(action("editor::Bold"), [s](const ActionId&, Window& win, App&) {
            s->took("Editor on_action editor::Bold");
            win.refresh();
          })
          .on_action(action("editor::Backspace"), [s](const ActionId&, Window& win, App&) {
            s->took("Editor on_action editor::Backspace");
            // At the start of the text there is nothing before the caret, so only the log changes.
            if (s->caret > 0) {
              s->text.remove(s->caret - 1, 1);
              --s->caret;
            }
            win.refresh();
          })
          .on_action(action("editor::Undo"), [s](const ActionId&, Window& win, App&) {
            s->took("Editor on_action editor::Undo (propagates)");
            // Lets the action go on to the Workspace listener for the same action, which adds its
            // own name to the log entry.
            win.propagate();
          })
          .on_key_down([s](const KeyDownEvent& e, Window& win, App&) {
            // Other keys return untouched and carry on to bindings and text input.
            if (e.keystroke.key != "escape") return;
            s->took("Editor key-down listener (stops before bindings)");
            // Stopping here keeps escape from reaching the workspace::Cancel binding while the
            // field has focus.
            win.stop_propagation();
            win.refresh();
          })
          .child(canvas([](Bounds, Window&, App&) {},
                        [input, ed](Bounds b, Window& win, App&) { win.handle_input(ed, input, b); })
                     .absolute()
                     .size_full())
          .child(div().id("field-text").child(shown.empty() ? std::string(" ") : shown)));
}

AnyElement render_page(Window& w, App& app) {
  auto s = state();
  // Start with the field focused.
  if (!w.focused_id()) w.focus(s->editor);
  std::vector<AnyElement> lines;
  // Shows the last 16 entries: with 20 logged, first is 4. The size test keeps the unsigned
  // subtraction from wrapping.
  size_t first = s->log.size() > 16 ? s->log.size() - 16 : 0;
  for (size_t i = first; i < s->log.size(); ++i)
    lines.push_back(AnyElement(div().id(ElementId("log", int64_t(i))).text_size(13).child(s->log[i])));
  std::vector<AnyElement> keys;
  for (const auto& b : app.key_bindings()) {
    std::string seq;
    for (const auto& k : b.keystrokes) seq += (seq.empty() ? "" : " ") + k.display();
    // A binding without a context, such as cmd-q, is listed as "any".
    keys.push_back(AnyElement(div().text_size(13).text_color(kMuted).child(seq + "   " + b.action.name() + "   in " +
                                                                           b.context.value_or("any"))));
  }
  std::string ctx;
  for (const auto& c : w.dispatch_contexts()) ctx += (ctx.empty() ? "" : " > ") + c;
  return AnyElement(
      div()
          .id("workspace")
          .key_context("Workspace")
          .track_focus(s->workspace)
          .size_full()
          .bg(kPage)
          .text_color(kInk)
          .p(28)
          .flex_col()
          .gap(16)
          .capture_key_down([s](const KeyDownEvent& e, Window& win, App&) {
            // Without this, holding cmd for cmd-b would add an entry of its own.
            if (e.keystroke.is_modifier_key()) return;
            // This runs in the capture phase, ahead of the handlers, so the entry exists by the
            // time one of them calls took().
            s->log.push_back(e.keystroke.display() + " -> nobody");
            win.refresh();
          })
          .on_action(action("workspace::ToggleSidebar"), [s](const ActionId&, Window& win, App&) {
            s->took("Workspace on_action workspace::ToggleSidebar");
            s->sidebar = !s->sidebar;
            win.refresh();
          })
          .on_action(action("editor::Undo"), [s](const ActionId&, Window& win, App&) {
            s->took("Workspace on_action editor::Undo");
            win.refresh();
          })
          .on_action(action("workspace::Cancel"), [s](const ActionId&, Window& win, App&) {
            s->took("Workspace on_action workspace::Cancel");
            win.refresh();
          })
          .on_action(action("workspace::ShowBindings"), [s](const ActionId&, Window& win, App&) {
            // Only the newest entry is renamed, so the entry for the first key of the sequence is
            // left alone.
            s->took("Workspace on_action workspace::ShowBindings (sequence)");
            win.refresh();
          })
          .child(div().id("title").text_size(26).font_weight(700).child("Keyboard \xE2\x80\x94 键盘与输入法"))
          .child(div().text_size(14).text_color(kMuted).child("Click the field or the page; type, or press the keys listed below. Path: " + ctx))
          .child(field(s, w))
          .child(div()
                     .flex()
                     .gap(24)
                     .flex_1()
                     .child(div()
                                .id("log-panel")
                                .flex_1()
                                .flex_col()
                                .gap(4)
                                .p(12)
                                .bg(rgb(0xFFFFFF))
                                .border(1)
                                .border_color(kLine)
                                .rounded(6)
                                .overflow_hidden()
                                .child(div().text_size(15).font_weight(600).child("Dispatch log"))
                                .children(std::move(lines)))
                     .child_if(s->sidebar, [&] {
                       // The lambda borrows locals and moves keys out, so it has to run before
                       // render_page() returns and no more than once.
                       return div()
                           .id("bindings")
                           .w(px(420))
                           .flex_col()
                           .gap(4)
                           .p(12)
                           .bg(rgb(0xFFFFFF))
                           .border(1)
                           .border_color(kLine)
                           .rounded(6)
                           .child(div().text_size(15).font_weight(600).child("Bindings"))
                           .children(std::move(keys));
                     })));
}

const bool registered = register_page(Page{
    3,
    "keyboard",
    [](App& app) {
      install_text_elements();
      auto s = state();
      s->workspace = app.focus_handle();
      s->editor = app.focus_handle();
      auto bind = [](const char* keys, const char* act, const char* ctx) {
        // The parse result is dereferenced at once, so each key string passed in must be valid. A
        // null ctx makes a binding with no context.
        return *KeyBinding::parse(keys, action(act), ctx ? std::optional<std::string>(ctx) : std::nullopt);
      };
      // cmd-b and cmd-z are each bound in both contexts, to show how nested contexts share a key:
      // cmd-b names two different actions, cmd-z the same one twice.
      app.bind_keys({bind("cmd-b", "workspace::ToggleSidebar", "Workspace"), bind("cmd-b", "editor::Bold", "Editor"),
                     bind("backspace", "editor::Backspace", "Editor"), bind("cmd-z", "editor::Undo", "Workspace"),
                     bind("cmd-z", "editor::Undo", "Editor"), bind("escape", "workspace::Cancel", "Workspace"),
                     bind("cmd-k cmd-b", "workspace::ShowBindings", "Workspace"),
                     bind("cmd-q", "app::Quit", nullptr)});
      app.on_action(action("app::Quit"), [](App& a) { a.quit(); });
    },
    render_page,
});

}  // namespace page3

}  // namespace gallery
