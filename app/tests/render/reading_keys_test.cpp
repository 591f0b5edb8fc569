// Keys in reading mode: the page's key filter refuses editing keys with a notice, lets
// reading keys through, and E asks to switch to editing.
#include <gtest/gtest.h>

#include "render/fixture.h"
#include "editor/render/reading.h"

namespace reading_keys_test {

using ed_test::Editor;
using ed_test::EditorEvent;

class ReadingKeys : public render_test::PageTest {};

TEST_F(ReadingKeys, RefuseEditsAndSwitchOnE) {
  open(ed_test::doc("T", {ed_test::para("abc"), ed_test::para("def")}));
  // Puts the caret inside "abc", so a key that slipped past the filter would have text to change.
  caret(top(0), 1);
  update([](Editor& e, Editor::Cx& cx) {
    editor::reading::set_read_only(e, true, cx);
  });
  struct Case {
    const char* keys;
    bool notice;
    bool switches;
  };
  const Case cases[] = {
      {"a", true, false},        {"shift-e", true, false},  {"enter", true, false}, {"backspace", true, false},
      {"tab", true, false},      {"cmd-v", true, false},    {"cmd-z", true, false}, {"cmd-shift-z", true, false},
      {"cmd-c", false, false},   {"right", false, false},   {"escape", false, false}, {"ctrl-e", false, false},
      {"e", false, true},
  };
  for (const Case& c : cases) {
    // The editor and its document are shared by the cases, so the last notice is hidden and the
    // recorded events are dropped before the next key; otherwise a notice from "a" would still
    // count for "cmd-c".
    update([](Editor& e, Editor::Cx& cx) {
      e.hide_toast();
      cx.notify();
    });
    events.clear();
    keys(c.keys);
    EXPECT_EQ(get().toast().has_value(), c.notice) << c.keys;
    if (c.notice) {
      EXPECT_EQ(get().toast()->message, "当前为阅读模式，请切换为编辑模式后重试") << c.keys;
    }
    // A Mode event with read false is the request to edit. With no Mode event the flag stays
    // false, and with several the last one decides.
    bool switched = false;
    for (const EditorEvent& ev : events)
      if (auto* m = ev.get<EditorEvent::Mode>()) switched = !m->read;
    EXPECT_EQ(switched, c.switches) << c.keys;
    // Both paragraphs are compared after each key, so a failure names the first key that changed
    // the text.
    EXPECT_EQ(text_of(top(0)), "abc") << c.keys;
    EXPECT_EQ(text_of(top(1)), "def") << c.keys;
  }
}

}  // namespace reading_keys_test
