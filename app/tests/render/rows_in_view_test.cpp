// Rows in view that nothing of a frame changed are put back from their last drawing: a key
// builds the row it edits and no other, and whatever changes what a row shows (its text, the
// caret, a selection, find hits, a list number, the pointer, the theme, the width) draws it
// as a page that builds every row draws it, pixel for pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "editor/text/find.h"
#include "raster.h"
#include "render/fixture.h"
#include "themes/look.h"

namespace rows_in_view_test {

using ed_test::Editor;

class RowsInView : public render_test::PageTest {
 protected:
  gui::Size size{900, 700};

  void SetUp() override {
    PageTest::SetUp();
    std::vector<ed_test::Block> blocks;
    for (size_t i = 0; i < 60; ++i) {
      if (i >= 13 && i < 18) blocks.push_back(ed_test::of(ed_test::K::Numbered{}, "item " + std::to_string(i)));
      else if (i == 7) blocks.push_back(ed_test::of(ed_test::K::Checkbox{false}, "a thing to do"));
      else blocks.push_back(ed_test::para("Paragraph " + std::to_string(i) + " with a few words"));
    }
    open(ed_test::doc("Rows", std::move(blocks)), size);
    caret(top(3), 4);
    settle();
  }
  void TearDown() override {
    themes::sync_dark("light", false);
    PageTest::TearDown();
  }
  // Frames until the rows in view have a drawing to be put back from.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      w->window().refresh();
      draw();
    }
  }
  void move_caret(size_t block, size_t offset) {
    act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
      e.edit().collapse(editor::core::Pos{top(block), offset});
      e.changed(win, cx, false);
    });
  }
  QImage whole() { return gui::Rasterizer().render(w->window().scene(), w->window().viewport_size(), 1); }
  // The frame drawn now against the same state with every row built.
  void expect_as_built(const char* step) {
    const QImage got = whole();
    update([](Editor& e, Editor::Cx& cx) {
      e.refresh_interface();
      cx.notify();
    });
    draw();
    EXPECT_TRUE(got == whole()) << step;
    settle();
  }
};

TEST_F(RowsInView, AKeyBuildsTheRowItEditsAndPutsBackTheOthers) {
  for (const char* key : {"x", "y"}) {
    SCOPED_TRACE(key);
    const uint64_t put_back = page().put_back_rows;
    type(key);
    draw();
    EXPECT_EQ(page().rows_built, 1u);
    EXPECT_GT(page().put_back_rows - put_back, 15u);  // the page shows about twenty rows
  }
  keys("backspace");
  draw();
  EXPECT_EQ(page().rows_built, 1u);
  expect_as_built("typed");
}

TEST_F(RowsInView, WhatARowShowsChangedDrawsItAsBuilt) {
  struct Case {
    const char* name;
    std::function<void()> change;
    bool puts_back = true;  // the frame of the change puts back the rows it did not change
  };
  const Case cases[] = {
      {"text of another row, same length, edited by an action",
       [this] {
         act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
           e.edit().collapse(editor::core::Pos{top(10), 0});
           e.edit().set_head(editor::core::Pos{top(10), 9});
           e.edit().insert_text("PARAGRAPH");
           e.edit().collapse(editor::core::Pos{top(3), 4});
           e.changed(win, cx, false);
         });
       }},
      {"the caret into another row and out of its own", [this] { move_caret(12, 2); }},
      {"a selection across rows", [this] { select(top(5), 2, top(9), 3); }},
      {"the selection narrowed", [this] { select(top(5), 2, top(7), 1); }},
      {"the selection gone", [this] { move_caret(3, 4); }},
      {"find hits",
       [this] {
         update([&](Editor& e, Editor::Cx&) {
           editor::find::fields(e).find.update(t.app(), [&](input::TextField& f, input::TextField::Cx& fcx) { f.set_text("Paragraph 1", fcx); });
         });
         act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { editor::find::open_find(e, false, win, cx); });
       }},
      {"the current find hit stepped",
       [this] { act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { editor::find::step(e, true, win, cx); }); }},
      {"find closed",
       [this] { act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { editor::find::close_find(e, win, cx); }); }},
      {"the first list item turned into a paragraph renumbers the others",
       [this] {
         act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
           e.edit().turn_into({top(13)}, model::BlockKind::Paragraph{});
           e.changed(win, cx, false);
         });
       },
       false},
      {"the pointer over a row", [this] { w->move_mouse_to(gui::Point{450, 300}); }},
      {"the pointer gone", [this] { w->move_mouse_to(gui::Point{450, 690}); }},
      {"the theme", [] { themes::sync_dark("dark", false); }, false},
      {"the width", [this] { w->resize({820, 700}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The change's frame: drawn by the change itself (input, a resize) or here.
    const uint64_t put_back = page().put_back_rows;
    const uint64_t frames = w->window().frame_count();
    c.change();
    if (w->window().frame_count() == frames) draw();
    EXPECT_EQ(page().put_back_rows > put_back, c.puts_back);
    expect_as_built(c.name);
  }
}

}  // namespace rows_in_view_test
