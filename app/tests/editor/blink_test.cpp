// The caret blink on the manual clock, and picking an image file.
#include <QBuffer>
#include <QImage>
#include <fstream>

#include "editor/media/images.h"
#include "base/folders.h"
#include "fixture.h"

namespace ed_test {
namespace {

using namespace std::chrono_literals;

// Checks two editor behaviours that depend on timing: the caret's blink and the insertion of a
// picked picture. The blink tests move a manual clock and read caret_visible, which flips every
// 500 ms, restarts visible on a keystroke and stands still without the focus. The picture tests
// queue the dialog's answer before calling pick_image and then run the pending work, because the
// answer is handled later and not inside the call. They then look at the blocks, the selection,
// the toast and the change events.
TEST_F(EditorTest, CaretBlinksHalfASecondAfterTheLastKeystroke) {
  open(doc("T", {para("ab")}));
  caret(top(0), 1);
  type("x");
  EXPECT_TRUE(get().interaction().caret_visible);
  t.advance_clock(400ms);
  type("y");
  // 800 ms have passed since "x" but only 400 since "y". Without a restart on the second keystroke
  // the caret would be hidden here.
  t.advance_clock(400ms);
  EXPECT_TRUE(get().interaction().caret_visible) << "typing keeps it solid";
  t.advance_clock(100ms);
  EXPECT_FALSE(get().interaction().caret_visible) << "hidden 500 ms after the last keystroke";
  t.advance_clock(500ms);
  EXPECT_TRUE(get().interaction().caret_visible);

  // Without the focus the phase freezes; coming back restarts it visible.
  gui::FocusHandle other = t.app().focus_handle();
  w->window().focus(other);
  t.advance_clock(500ms);
  // A running blink would hide the caret at this point, so this is the check that shows the phase
  // is frozen.
  EXPECT_TRUE(get().interaction().caret_visible);
  t.advance_clock(1500ms);
  EXPECT_TRUE(get().interaction().caret_visible);
  w->window().focus(get().focus_handle());
  // The test restarts the blink itself after giving the focus back, and the next 500 ms count from
  // here.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.restart_blink(win, cx); });
  t.advance_clock(500ms);
  EXPECT_FALSE(get().interaction().caret_visible);
}

TEST_F(EditorTest, NoBlinkEvenWithAnEmptyValue) {
  ::setenv("TPX_NOBLINK", "", 1);
  open(doc("T", {para("ab")}));
  // The variable counts as set even when empty, and it is set before the editor opens. This flag
  // tells a stopped blink from a running one: after 2000 ms a running one would have flipped four
  // times and be visible again.
  EXPECT_FALSE(get().testing().blinking);
  t.advance_clock(2000ms);
  EXPECT_TRUE(get().interaction().caret_visible);
  ::unsetenv("TPX_NOBLINK");
}

class PickImage : public EditorTest {
 protected:
  // Writes under the library's root, the folder the second dialog is later expected to start in.
  // The temporary stream closes at the end of its statement, so the file is complete when its path
  // is returned.
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    std::filesystem::path p = library.root / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // Encodes a real 4 by 4 picture. The length is passed explicitly because PNG data contains zero
  // bytes, which would cut the string short.
  static std::string png() {
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return std::string(bytes.constData(), size_t(bytes.size()));
  }
  // A path stands for a chosen file and no value for a cancelled dialog. The answer has to be
  // queued before the dialog is asked for.
  void pick(std::optional<std::filesystem::path> path) {
    if (path) t.platform().dialogs_.answer_next(std::vector<std::filesystem::path>{*path});
    else t.platform().dialogs_.answer_next(std::nullopt);
    act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.pick_image(win, cx); });
    t.run_until_parked();
  }
};

TEST_F(PickImage, ReplacesAnEmptyParagraphOrFollowsTheBlock) {
  open(doc("T", {para("")}));
  caret(top(0), 0);
  pick(write("a.png", png()));
  ASSERT_EQ(t.platform().dialogs_.path_prompts().size(), 1u);
  const auto& prompt = t.platform().dialogs_.path_prompts()[0];
  EXPECT_EQ(prompt.prompt, "插入图片");
  EXPECT_TRUE(prompt.files);
  EXPECT_FALSE(prompt.directories);
  EXPECT_FALSE(prompt.multiple);
  // Pictures the store takes first, every file as a choice; the pictures folder to start in.
  ASSERT_EQ(prompt.filters.size(), 2u);
  for (const char* ext : {"png", "jpg", "jpeg", "gif", "webp", "bmp"})
    EXPECT_NE(std::find(prompt.filters[0].extensions.begin(), prompt.filters[0].extensions.end(), ext),
              prompt.filters[0].extensions.end())
        << ext;
  EXPECT_EQ(prompt.filters[1].extensions, std::vector<std::string>{"*"});
  EXPECT_EQ(prompt.start_dir, base::pictures_dir());
  // The picture takes the place of the empty paragraph, and a paragraph follows it to hold the
  // caret.
  ASSERT_EQ(core().document().blocks.size(), 2u);
  EXPECT_EQ(core().document().blocks[0].kind.tag(), K::Tag::Image);
  EXPECT_EQ(core().document().blocks[1].kind.tag(), K::Tag::Paragraph);
  EXPECT_EQ(core().selection().head, (editor::core::Pos{top(1), 0}));
  EXPECT_EQ(changed_events(), 1u);

  type("text");
  // The caret stands in the middle of "text", yet the paragraph is not split: the picture goes
  // after it, followed by a new paragraph, which makes four blocks.
  caret(top(1), 2);
  // The upper-case extension shows that the format check ignores case.
  pick(write("b.PNG", png()));
  EXPECT_EQ(t.platform().dialogs_.path_prompts().back().start_dir, library.root)
      << "the next panel starts in the folder last chosen from";
  ASSERT_EQ(core().document().blocks.size(), 4u);
  EXPECT_EQ(text_of(top(1)), "text");
  EXPECT_EQ(core().document().blocks[2].kind.tag(), K::Tag::Image) << "after the non-empty block";
  EXPECT_EQ(core().selection().head, (editor::core::Pos{top(3), 0}));
}

TEST_F(PickImage, FailuresChangeNothing) {
  open(doc("T", {para("")}));
  caret(top(0), 0);
  // A cancelled dialog, a missing file and a folder all end quietly, while a file of the wrong
  // kind or size below gets a message.
  pick(std::nullopt);
  pick(library.root / "missing.png");
  pick(library.root);  // a folder
  EXPECT_EQ(core().document().blocks.size(), 1u);
  EXPECT_FALSE(get().toast()) << "nothing is shown for these";

  pick(write("notes.txt", "hello"));
  EXPECT_EQ(core().document().blocks.size(), 1u);
  ASSERT_TRUE(get().toast());
  EXPECT_EQ(get().toast()->message, "图片格式仅支持 jpeg、jpg、png、gif、webp、bmp");

  std::filesystem::path big = library.root / "big.png";
  {
    std::ofstream out(big, std::ios::binary);
    // Seeking to the limit and writing one byte gives a file one byte too large without writing
    // all its content. The inner block closes it before it is picked.
    out.seekp(std::streamoff(editor::image::MAX_PICTURE_BYTES));
    out.put('x');
  }
  pick(big);
  EXPECT_EQ(get().toast()->message, "上传图片大小不能超过 20 MB") << "refused before reading";
  EXPECT_EQ(core().document().blocks.size(), 1u);
  EXPECT_EQ(changed_events(), 0u);
}

TEST_F(PickImage, AClosedEditorIgnoresTheAnswer) {
  open(doc("T", {para("")}));
  caret(top(0), 0);
  t.platform().dialogs_.answer_next(std::vector<std::filesystem::path>{write("a.png", png())});
  // Nothing runs the pending work yet, so the answer is still waiting when the window closes.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.pick_image(win, cx); });
  // The window goes before the answer is handled.
  ed = {};
  // The test's own handle to the editor is dropped just before, so it does not keep the editor
  // alive. The test passes if handling the late answer does not crash.
  t.app().close_window(w->id());
  t.run_until_parked();
  SUCCEED();
}

}  // namespace
}  // namespace ed_test
