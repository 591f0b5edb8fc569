// One frame of the page: the row-list resync and its splices, the scroll anchoring, idle
// frames, settling, and the text input outside reading mode.
#include <gtest/gtest.h>

#include "render/fixture.h"
#include "editor/render/reading.h"
#include "engine/test_access.h"

namespace frame_test {

using render_test::Splice;

using ed_test::Editor;

class PageFrame : public render_test::PageTest {};

TEST_F(PageFrame, TypingSplicesOnlyItsOwnRow) {
  open(ed_test::doc("T", paragraphs(10)));
  ASSERT_EQ(get().geometry().items.size(), 12u);
  caret(top(4), 2);
  update([](Editor& e, Editor::Cx& cx) {
    cx.notify(); e.testing().page.last_splice.reset(); });
  uint64_t walks = page().row_walks;
  type("x");
  EXPECT_EQ(page().row_walks, walks) << "typing redoes the rows of its own block only";
  EXPECT_EQ(page().last_splice, (Splice{5, 6, 1})) << "p = 5 with the header, s = 6 with the footer";

  // Frames with the same inputs neither walk the rows nor splice.
  update([](Editor& e, Editor::Cx& cx) {
    cx.notify(); e.testing().page.last_splice.reset(); });
  walks = page().row_walks;
  draw();
  draw();
  EXPECT_EQ(page().row_walks, walks);
  EXPECT_FALSE(page().last_splice);

  // A change of theme re-keys every row.
  themes::GENERATION.fetch_add(1);
  draw();
  EXPECT_EQ(page().last_splice, (Splice{0, 11, 11})) << "the footer's key has no style input";
}

TEST_F(PageFrame, ScrollAnchorKeepsOrMovesTheTopRow) {
  open(ed_test::doc("T", paragraphs(60)), {900, 300});
  update([](Editor& e, Editor::Cx& cx) {
    cx.notify(); e.page_writer().list.scroll_to({20, 5}); });
  ASSERT_EQ(top_row(), (gui::ListOffset{20, 5}));

  // Deleting a block above the view leaves the top row where it is (one index up).
  update([](Editor& e, Editor::Cx& cx) {
    cx.notify();
    editor::core::TestAccess::blocks(e.edit()).erase(editor::core::TestAccess::blocks(e.edit()).begin() + 3);
    editor::core::TestAccess::count_change(e.edit());
  });
  EXPECT_EQ(top_row(), (gui::ListOffset{19, 5}));

  // Deleting the top row's block with nothing inserted shows the next row from its start.
  update([](Editor& e, Editor::Cx& cx) {
    cx.notify();
    editor::core::TestAccess::blocks(e.edit()).erase(editor::core::TestAccess::blocks(e.edit()).begin() + 18);
    editor::core::TestAccess::count_change(e.edit());
  });
  EXPECT_EQ(top_row(), (gui::ListOffset{19, 0}));
  EXPECT_EQ(get().geometry().items[19].path, (std::vector<uint32_t>{18}));
}

TEST_F(PageFrame, AnIdlePageAsksForNoFrames) {
  open(ed_test::doc("T", paragraphs(3)));
  uint64_t frames = w->frame_count();
  t.run_until_parked();
  EXPECT_EQ(w->frame_count(), frames);
  draw();
  EXPECT_EQ(w->frame_count(), frames + 1) << "a settled frame queues nothing";

  // A resized window draws the new size, then settles in exactly one more frame.
  frames = w->frame_count();
  w->resize({700, 500});
  t.run_until_parked();
  EXPECT_EQ(w->frame_count(), frames + 2);
}

// A root view that shifts the editor on every frame, so the page never settles.
struct Shifting {
  gui::Entity<Editor> editor;
  int frames = 0;
  gui::AnyElement render(gui::Window&, gui::EntityCx<Shifting>&) {
    ++frames;
    return gui::AnyElement(gui::div().size_full().pt(float(frames % 2) * 10).child(gui::AnyElement(editor)));
  }
};

TEST_F(PageFrame, APageThatKeepsMovingStopsAfterEightFramesWithALogLine) {
  gui::Entity<Shifting> host;
  testing::internal::CaptureStderr();
  auto win = t.open_window<Shifting>({900, 600}, [&](gui::Window& win, gui::App& app) {
    ed = app.new_entity<Editor>([&](Editor::Cx& cx) {
      return Editor(ed_test::doc("T", paragraphs(3)), store::PageWidth::Standard, editor::render::all_features(),
                    win, cx);
    });
    host = app.new_entity<Shifting>([&](gui::EntityCx<Shifting>&) { return Shifting{ed, 0}; });
    return host;
  });
  t.run_until_parked();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_LE(host.read(t.app()).frames, 10) << "the first frame, at most 8 asked for, and one more";
  EXPECT_NE(log.find("page still moving after 8 frames"), std::string::npos) << log;
}

TEST_F(PageFrame, ReadingModeTakesNoInputMethodText) {
  open(ed_test::doc("T", {ed_test::para("abc")}));
  caret(top(0), 3);
  update([](Editor& e, Editor::Cx& cx) {
    editor::reading::set_read_only(e, true, cx); });
  // The input method has nobody to compose into.
  EXPECT_EQ(w->window().input_handler(), nullptr);
  EXPECT_EQ(text_of(top(0)), "abc");
  update([](Editor& e, Editor::Cx& cx) {
    editor::reading::set_read_only(e, false, cx); });
  type("d");
  EXPECT_EQ(text_of(top(0)), "abcd");
}

}  // namespace frame_test
