// The input-method bridge: QInputMethodEvent sequences become handler calls; queries are
// answered from the focused handler in UTF-16 units; the harness simulates the same calls.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QRectF>

#include "input_fixture.h"
#include "qt/qt_ime.h"

using namespace gui_test;

namespace {

std::unique_ptr<QInputMethodEvent> ime(const QString& preedit, const QString& commit, int rstart, int rlen,
                                       std::optional<int> cursor) {
  QList<QInputMethodEvent::Attribute> attrs;
  if (cursor) attrs.append(QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, *cursor, 1));
  auto e = std::make_unique<QInputMethodEvent>(preedit, attrs);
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
    NestedFixture f;
    f.editor_input->text = u"ab";
    f.editor_input->sel = {{2, 2}, false};
    f.focus(&f.ed);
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
  f.w.simulate_compose("ni", Range16{2, 2});
  f.w.simulate_commit("你");
  f.w.simulate_input("好");
  EXPECT_EQ(f.log, (std::vector<std::string>{"mark - \"ni\" [2,2)", "replace - \"你\"", "replace - \"好\""}));
  EXPECT_EQ(RecordingHandler::u8(f.editor_input->text), "ab你好");
}

TEST(InputMethod, QueriesAnsweredFromTheFocusedHandler) {
  NestedFixture f;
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
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImCursorPosition).toInt(), 2);
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImAnchorPosition).toInt(), 4);
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImCurrentSelection).toString(), QString::fromUtf8("你好"));
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImCursorRectangle).toRectF(), QRectF(eb.origin.x + 20, eb.origin.y, 2, 20));
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImAnchorRectangle).toRectF(), QRectF(eb.origin.x + 40, eb.origin.y, 2, 20));
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImInputItemClipRectangle).toRectF(),
            QRectF(eb.origin.x, eb.origin.y, eb.size.w, eb.size.h));
  // Focus elsewhere: the handler is kept but not used.
  f.focus(&f.tf);
  EXPECT_FALSE(gui::answer_input_method_query(w, Qt::ImEnabled).toBool());
  f.w.simulate_keystrokes("a");
  EXPECT_TRUE(f.log.empty());
}

TEST(InputMethod, SurroundingTextIsAWindowAroundTheHead) {
  NestedFixture f;
  f.editor_input->text = std::u16string(3000, u'x');
  f.editor_input->sel = {{1500, 1500}, false};
  f.focus(&f.ed);
  f.w.draw();
  Window& w = f.w.window();
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImSurroundingText).toString().size(), 2000);
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImCursorPosition).toInt(), 1000);
  f.editor_input->sel = {{10, 10}, false};
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImSurroundingText).toString().size(), 1010);
  EXPECT_EQ(gui::answer_input_method_query(w, Qt::ImCursorPosition).toInt(), 10);
}

}  // namespace
