// Caption fields of code blocks and images: which rows get them, the text they show, writing
// the document as the user types, the keys that leave them and the empty caption left behind.
#include "base/localize.h"
#include "editor/view/captions.h"
#include "fixture.h"
#include "ui/text_field.h"

namespace ed_test {
namespace captions_test {

using editor::caption::captions_in;
using editor::core::Pos;
using FieldAction = input::Action;

// The default name of a code block depends on settings::ENGLISH, which is shared state. The
// language is therefore set before anything is asked for and put back to false at the end, as a
// later test that expects the Chinese labels would otherwise see English ones.
TEST(CaptionEntries, WhichBlocksShowWhat) {
  settings::ENGLISH.store(false);
  model::Block named = code("x");
  // A caption is optional, and an empty string is not the same as no value: code("x") without a
  // caption shows the default name, while this block shows an empty field.
  named.kind.get_if<model::BlockKind::Code>()->caption = "";
  model::Block captioned = image_block();
  captioned.kind.get_if<model::BlockKind::Image>()->caption = "a cat";
  model::Block q = of(K::Quote{}, "", {code("y"), image_block()});
  model::Block t = table(1, 1);
  t.kind.get_if<model::BlockKind::Table>()->rows[0][0].blocks.push_back(code("z"));
  // The code block is a child of the list item, so asking for the item itself must yield nothing,
  // unlike the quote, whose two children are both returned with it.
  model::Block item = of(K::Bulleted{}, "i", {code("c")});

  EXPECT_EQ(captions_in(code("x")).at(0).text, "代码块");
  EXPECT_EQ(captions_in(named).at(0).text, "") << "an emptied name stays empty";
  EXPECT_EQ(captions_in(image_block()).at(0).text, "");
  EXPECT_EQ(captions_in(captioned).at(0).text, "a cat");
  EXPECT_EQ(captions_in(q).size(), 2u);
  EXPECT_EQ(captions_in(t).size(), 1u) << "cells are walked";
  EXPECT_TRUE(captions_in(item).empty()) << "a list item's children are rows of their own";
  EXPECT_TRUE(captions_in(para("p")).empty());
  settings::ENGLISH.store(true);
  EXPECT_EQ(captions_in(code("x")).at(0).text, "Code block");
  settings::ENGLISH.store(false);
}

class Captions : public EditorTest {
 protected:
  // Brings the fields in line with the captions of the block as it now stands in the document.
  // Call it before field(b), which looks the entry up with at() and needs it to exist, and again
  // after a document change that the field should pick up.
  void ensure(BlockId b) {
    act([&](Editor& e, gui::Window& w, Editor::Cx& cx) {
      e.ensure_captions(captions_in(*e.engine().block(b)), w, cx);
    });
  }
  gui::Entity<input::TextField> field(BlockId b) { return editor::caption::ui(get()).fields.at(b).field; }
  const input::TextField& read(BlockId b) { return field(b).read(t.app()); }
  void focus(BlockId b) {
    w->window().focus(read(b).focus_handle);
    t.run_until_parked();
  }
  // Passes no range, so the text goes in at the field's own selection. That is why SelectAll
  // followed by an empty string clears the whole name.
  void type_in(BlockId b, std::string_view s) {
    field(b).update(t.app(), [&](input::TextField& f, input::TextField::Cx& fcx) {
      f.replace_text_in_range(std::nullopt, s, w->window(), fcx);
    });
    t.run_until_parked();
  }
  // Runs the action on the field directly instead of sending a keystroke, so key bindings play no
  // part in these tests.
  void key_in(BlockId b, FieldAction a) {
    field(b).update(t.app(), [&](input::TextField& f, input::TextField::Cx& fcx) { f.run_action(a, w->window(), fcx); });
    t.run_until_parked();
  }
};

TEST_F(Captions, CodeBlockNameField) {
  open(doc("T", {code("x = 1")}));
  BlockId b = top(0);
  ensure(b);
  EXPECT_EQ(read(b).text, "代码块");
  EXPECT_EQ(read(b).placeholder, "请输入代码块名称");
  focus(b);
  key_in(b, FieldAction::SelectAll);
  // Counted after the focus and SelectAll steps, so that the increase checked below comes from
  // clearing the name.
  size_t before = changed_events();
  type_in(b, "");
  EXPECT_EQ(block(b)->kind.get_if<model::BlockKind::Code>()->caption, std::optional<std::string>(""));
  EXPECT_GT(changed_events(), before);
  ensure(b);
  EXPECT_EQ(read(b).text, "") << "the placeholder shows";

  // The document caret is parked in the title first. Finding it at the start of the code block
  // afterwards then proves that Down moved it there.
  caret(std::nullopt, 0);
  key_in(b, FieldAction::Down);
  EXPECT_EQ(core().selection().head, (Pos{b, 0})) << "Down goes into the code";
  EXPECT_TRUE(get().focused(w->window()));
}

TEST_F(Captions, ImageCaptionTypingEnterAndUp) {
  open(doc("T", {para("before"), image_block()}));
  BlockId img = top(1);
  ensure(img);
  EXPECT_EQ(read(img).placeholder, "输入图片描述");
  // A known place in the paragraph above, offset 3, to show that typing into the caption leaves
  // the document caret alone.
  caret(top(0), 3);
  focus(img);
  size_t before = changed_events();
  type_in(img, "a");
  // A short pause between the letters. Each letter raises its own change event, yet both belong to
  // one undo step, as the second cmd-z below shows.
  advance_typing_clock(100);
  type_in(img, "b");
  EXPECT_EQ(block(img)->kind.get_if<model::BlockKind::Image>()->caption, std::optional<std::string>("ab"));
  EXPECT_EQ(changed_events(), before + 2) << "every keystroke is saved";
  EXPECT_EQ(core().selection().head, (Pos{top(0), 3})) << "the document caret stays";
  key_in(img, FieldAction::Down);
  EXPECT_TRUE(read(img).focus_handle.is_focused(w->window())) << "Down leaves an image caption alone";

  // Up leaves the caption by selecting the image as a whole block and handing focus back to the
  // editor, so the field has to be focused again before Submit.
  key_in(img, FieldAction::Up);
  EXPECT_TRUE(core().selection().block_sel);
  EXPECT_TRUE(get().focused(w->window()));

  focus(img);
  key_in(img, FieldAction::Submit);
  ASSERT_EQ(core().document().blocks.size(), 3u);
  EXPECT_EQ(core().selection().head, (Pos{top(2), 0}));

  keys("cmd-z");  // the new paragraph
  keys("cmd-z");  // the typed caption, in one step
  EXPECT_EQ(block(img)->kind.get_if<model::BlockKind::Image>()->caption, std::nullopt);
  ensure(img);
  EXPECT_EQ(read(img).text, "") << "an unfocused field follows the document";
}

TEST_F(Captions, FocusedFieldKeepsWhatIsTypedAndAnEmptyCaptionGoes) {
  model::Block im = image_block();
  // Starts from an empty caption rather than none, so that the missing value at the end shows a
  // real removal.
  im.kind.get_if<model::BlockKind::Image>()->caption = "";
  open(doc("T", {im}));
  BlockId img = top(0);
  ensure(img);
  focus(img);
  // Called by hand in place of a drawn frame. The first call records the focused field in edit;
  // the second, after focus has left, drops the empty caption and clears edit.
  act([](Editor& e, gui::Window& w, Editor::Cx& cx) { e.caption_focus_frame(w, cx); });
  EXPECT_EQ(editor::caption::ui(get()).edit, std::optional<BlockId>(img));
  type_in(img, "typed");
  // Changes the document without going through the field, so that the two disagree when ensure
  // runs.
  update([&](Editor& e, Editor::Cx&) {
    e.edit().block_mut(img)->kind.get_if<model::BlockKind::Image>()->caption = "elsewhere";
  });
  ensure(img);
  EXPECT_EQ(read(img).text, "typed") << "the user's typing is never overwritten";

  // Emptied and left: the caption goes away.
  key_in(img, FieldAction::SelectAll);
  key_in(img, FieldAction::Backspace);
  // Focus has to move away before the next caption_focus_frame call, since the caption is removed
  // on leaving the field and not on emptying it.
  w->window().focus(get().focus_handle());
  t.run_until_parked();
  act([](Editor& e, gui::Window& w, Editor::Cx& cx) { e.caption_focus_frame(w, cx); });
  EXPECT_EQ(block(img)->kind.get_if<model::BlockKind::Image>()->caption, std::nullopt);
  EXPECT_FALSE(editor::caption::ui(get()).edit);
}

}  // namespace captions_test
}  // namespace ed_test
