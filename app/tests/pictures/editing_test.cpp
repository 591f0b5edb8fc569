// Image blocks in the editor: the display-size rule, the toolbar's size and place,
// resizing, cropping with its rounding and undo, resetting, and the error boxes.
#include <sys/stat.h>

#include "editor/media/image_el.h"
#include "pictures/fixture.h"
#include "editor/media/image_ui.h"

namespace editing_test {

using namespace editor::image;
using Ed = ed_test::Editor;

// A crop holds left, top, right and bottom as fractions of the picture. Stored 2000 × 1000 in a
// 700 column scales by 0.35 to 700 × 350. The 32 px minimum wins even over a 10 px column, and it
// applies to the width alone: 400 × 200 becomes 32 × 16. A stored width without a height or a
// natural size gives no ratio, so the default 480 × 270 is used.
TEST(ImageGeometry, StoredSizesThenCroppedNaturalSizeThenDefault) {
  using P = std::pair<float, float>;
  struct Case {
    std::string name;
    std::optional<float> w, h;
    std::optional<Crop> crop;
    std::optional<P> natural;
    float available;
    // The first pair is the visible, cropped box; the second is the whole picture at the same
    // scale. With the right half cropped away, 400 × 200 shows as 200 × 200 while the full size
    // stays 400 × 200.
    float dw, dh, fw, fh;
  } cases[] = {
      {"nothing known", {}, {}, {}, {}, 700, 480, 270, 480, 270},
      {"nothing known, narrow column", {}, {}, {}, {}, 240, 240, 135, 240, 135},
      {"stored width only, size unknown", 300.f, {}, {}, {}, 700, 480, 270, 480, 270},
      {"natural size", {}, {}, {}, P{400, 200}, 700, 400, 200, 400, 200},
      {"stored width scales natural ratio", 200.f, {}, {}, P{400, 200}, 700, 200, 100, 200, 100},
      {"2000 wide in a 700 column", 2000.f, 1000.f, {}, {}, 700, 700, 350, 700, 350},
      {"never below 32", {}, {}, {}, P{400, 200}, 10, 32, 16, 32, 16},
      {"crop halves the width", {}, {}, Crop{0, 0, 0.5f, 1}, P{400, 200}, 700, 200, 200, 400, 200},
      {"unusable crop is ignored", {}, {}, Crop{0.5f, 0, 0.5f, 1}, P{400, 200}, 700, 400, 200, 400, 200},
  };
  for (const auto& c : cases) {
    Geometry g = geometry(c.w, c.h, c.crop, c.natural, c.available);
    EXPECT_FLOAT_EQ(g.width, c.dw) << c.name;
    EXPECT_FLOAT_EQ(g.height, c.dh) << c.name;
    EXPECT_FLOAT_EQ(g.full_width, c.fw) << c.name;
    EXPECT_FLOAT_EQ(g.full_height, c.fh) << c.name;
  }
}

// The x is centred on the image, then kept 8 px inside the viewport: an image centred at 80 would
// put the bar at 80 - 110 = -30, so it moves to 100 + 8 = 108. Above means 50 px over the image;
// at image top 80 that is 30, beyond the viewport top of 40, so the bar goes to the bottom edge
// plus 8, 188. In the 200 px viewport the bounds cross (108 and 72) and the right one decides.
TEST(ImageToolbar, WidthAndPlaceAboveOrBelowTheImage) {
  EXPECT_EQ(toolbar_width(true, true), 220.f);
  EXPECT_EQ(toolbar_width(true, false), 188.f);
  EXPECT_EQ(toolbar_width(false, false), 147.f);
  const gui::Bounds vp{{100, 40}, {800, 600}};
  struct Case {
    std::string name;
    gui::Bounds image;
    gui::Bounds viewport;
    gui::Point at;
  } cases[] = {
      {"50 px above, centred", {{300, 200}, {400, 100}}, vp, {500 - 110, 150}},
      {"too close to the top: 8 px below", {{300, 80}, {400, 100}}, vp, {390, 188}},
      {"left edge", {{60, 200}, {40, 40}}, vp, {108, 150}},
      {"right edge", {{880, 200}, {40, 40}}, vp, {900 - 220 - 8, 150}},
      {"narrow viewport: the right bound wins", {{100, 200}, {40, 40}}, {{100, 40}, {200, 600}}, {300 - 220 - 8, 150}},
  };
  for (const auto& c : cases) {
    gui::Point p = toolbar_place(c.image, c.viewport, 220);
    EXPECT_FLOAT_EQ(p.x, c.at.x) << c.name;
    EXPECT_FLOAT_EQ(p.y, c.at.y) << c.name;
  }
}

class Editing : public pictures_test::ImageEditorTest {};

// All drags start from a width of 200 at x = 500. A centred image grows on both sides, so 30 px of
// travel gives 200 + 2 × 30 = 260; the others give 230. The left handle counts travel with the
// opposite sign.
TEST_F(Editing, ResizeFollowsThePointerTwiceForCentredImages) {
  std::string src = picture("a.png", 400, 200);
  struct Case {
    std::string name;
    model::Align align;
    bool left;
    float travel;
    float width;
  } cases[] = {
      {"centred grows by twice the travel", model::Align::Center, false, 30, 260},
      {"unaligned by the travel", model::Align::None, false, 30, 230},
      {"right aligned by the travel", model::Align::Right, false, 30, 230},
      {"left handle dragged left grows", model::Align::None, true, -30, 230},
      {"never below 32", model::Align::None, false, -500, 32},
      {"never beyond the column", model::Align::None, false, 5000, 700},
  };
  for (const auto& c : cases) {
    open(ed_test::doc("t", {image(src, 200.f, 100.f, c.align)}));
    // The column width that limits the drag, set by hand so that the last case stops at 700
    // whatever the window's layout gives.
    update([&](Ed& e, Ed::Cx&) { editor::image::ui(e).widths[id(0)] = 700; });
    const size_t before = undo_steps();
    act([&](Ed& e, gui::Window& w, Ed::Cx& cx) {
      start_resize(e, id(0), c.left, gui::CursorStyle::ResizeNwse, 500, w, cx);
      // Two moves show that travel counts from the press and not from the previous move: adding 15
      // and 30 would end at 245 instead of 230. They also have to share one undo step.
      resize_to(e, 500 + c.travel / 2, cx);
      resize_to(e, 500 + c.travel, cx);
    });
    EXPECT_FLOAT_EQ(*img(0).width, c.width) << c.name;
    EXPECT_FLOAT_EQ(*img(0).height, c.width / 2) << c.name;
    EXPECT_EQ(undo_steps(), before + 1) << c.name;  // one step for the whole drag
    // Cleared after the moves, so the single change event counted below comes from ending the
    // drag.
    events.clear();
    act([&](Ed& e, gui::Window&, Ed::Cx& cx) { end_resize(e, cx); });
    EXPECT_EQ(changed_events(), 1u) << c.name;
  }
  // A drag that ends where it began changes nothing.
  open(ed_test::doc("t", {image(src, 200.f, 100.f)}));
  const size_t before = undo_steps();
  act([&](Ed& e, gui::Window& w, Ed::Cx& cx) {
    start_resize(e, id(0), false, gui::CursorStyle::ResizeNwse, 500, w, cx);
    // A travel of 0.3 px has to count as no change, leaving neither an undo step nor an event.
    resize_to(e, 500.3f, cx);
    end_resize(e, cx);
  });
  EXPECT_EQ(undo_steps(), before);
  EXPECT_EQ(changed_events(), 0u);
}

TEST_F(Editing, SaveCropRoundsToFourDecimalsAndSkipsUnchangedCrops) {
  std::string src = picture("a.png", 400, 200);
  open(ed_test::doc("t", {image(src)}));
  update([&](Ed& e, Ed::Cx&) { editor::image::ui(e).widths[id(0)] = 700; });
  act([&](Ed& e, gui::Window& w, Ed::Cx& cx) { crop_action(e, id(0), w, cx); });
  ASSERT_TRUE(editor::image::ui(get()).crop_edit);
  // A picture without a crop enters crop mode with the box over all of it.
  EXPECT_EQ(editor::image::ui(get()).crop_edit->rect, (Crop{0, 0, 1, 1}));

  // Unchanged: no undo step, no change.
  size_t before = undo_steps();
  act([&](Ed& e, gui::Window& w, Ed::Cx& cx) { save_crop(e, true, w, cx); });
  EXPECT_FALSE(editor::image::ui(get()).crop_edit);
  EXPECT_EQ(undo_steps(), before);
  // An untouched full box leaves the crop unset rather than storing 0, 0, 1, 1.
  EXPECT_FALSE(img(0).crop);

  act([&](Ed& e, gui::Window& w, Ed::Cx& cx) {
    crop_action(e, id(0), w, cx);
    // Chosen so that rounding shows on both sides: 0.123456 becomes 0.1235 and 0.62346 becomes
    // 0.6235. The box is then 0.5 × 0.5 of 400 × 200, hence the 200 × 100 checked below.
    editor::image::ui(e).crop_edit->rect = {0.123456f, 0.2f, 0.62346f, 0.7f};
    save_crop(e, true, w, cx);
  });
  ASSERT_TRUE(img(0).crop);
  const Crop want{0.1235f, 0.2f, 0.6235f, 0.7f};
  for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ((*img(0).crop)[i], want[i]);
  // The cropped part at the scale crop mode showed the whole picture (400 × 200 at 100 %).
  EXPECT_NEAR(*img(0).width, 200.f, 0.01f);
  EXPECT_NEAR(*img(0).height, 100.f, 0.01f);
  EXPECT_EQ(undo_steps(), before + 1);
  EXPECT_EQ(core().selection().head, (editor::core::Pos{id(0), 0}));

  // Escape leaves crop mode and writes nothing.
  act([&](Ed& e, gui::Window& w, Ed::Cx& cx) {
    crop_action(e, id(0), w, cx);
    // The full box would remove the stored crop if it were saved, so the crop surviving proves
    // that Escape wrote nothing.
    editor::image::ui(e).crop_edit->rect = {0, 0, 1, 1};
  });
  keys("escape");
  EXPECT_FALSE(editor::image::ui(get()).crop_edit);
  EXPECT_TRUE(img(0).crop);

  // A box over the whole picture removes the crop.
  act([&](Ed& e, gui::Window& w, Ed::Cx& cx) {
    crop_action(e, id(0), w, cx);
    editor::image::ui(e).crop_edit->rect = {0, 0, 1, 1};
    save_crop(e, false, w, cx);
  });
  EXPECT_FALSE(img(0).crop);
}

// Areas 0 and 9 move the whole box, 4 is the bottom-right corner, 5 the left edge and 6 the right
// edge. The 32 px minimum is 32 / 400 = 0.08 of the width, so the right edge stops at 0.33. With
// shift, 40 px makes the box 240 wide and so 120 high, centred at 0.2 to 0.8. In the last case 100
// × 160 would become 200 × 320, taller than the picture, so the box keeps its start value.
TEST_F(Editing, CropDragsKeepTheBoxInsideAndAtLeast32Pixels) {
  std::string src = picture("a.png", 400, 200);
  open(ed_test::doc("t", {image(src)}));
  update([&](Ed& e, Ed::Cx&) { editor::image::ui(e).widths[id(0)] = 700; });
  struct Case {
    std::string name;
    int area;
    gui::Point to;
    bool shift;
    Crop rect;
    Crop start = {0.25f, 0.25f, 0.75f, 0.75f};
  } cases[] = {
      // The box starts at (100, 50, 200, 100) in a 400 × 200 picture; the press is at (0, 0).
      {"move clamps at the right", 0, {500, 0}, false, {0.5f, 0.25f, 1, 0.75f}},
      {"move clamps at the top", 9, {0, -500}, false, {0.25f, 0, 0.75f, 0.5f}},
      {"right edge keeps 32 px", 6, {-500, 0}, false, {0.25f, 0.25f, 0.33f, 0.75f}},
      {"left edge stops at 0", 5, {-500, 0}, false, {0, 0.25f, 0.75f, 0.75f}},
      {"bottom-right corner", 4, {40, 20}, false, {0.25f, 0.25f, 0.85f, 0.85f}},
      {"shift on a side keeps the ratio, centred", 6, {40, 0}, true, {0.25f, 0.2f, 0.85f, 0.8f}},
      {"shift step leaving the picture is dropped", 6, {100, 0}, true, {0.25f, 0.1f, 0.5f, 0.9f}, {0.25f, 0.1f, 0.5f, 0.9f}},
  };
  for (const auto& c : cases) {
    act([&](Ed& e, gui::Window& w, Ed::Cx& cx) {
      // No case ends its drag, so the crop state is dropped before the next one begins.
      editor::image::ui(e).crop_edit.reset();
      crop_action(e, id(0), w, cx);
      // The start box has to be in place before the press, because the expected results count from
      // it.
      editor::image::ui(e).crop_edit->rect = c.start;
      press_crop_area(e, c.area, {0, 0}, 1, w, cx);
      crop_drag_to(e, c.shift, c.to, cx);
    });
    const Crop& r = editor::image::ui(get()).crop_edit->rect;
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(r[i], c.rect[i], 1e-4) << c.name << " " << i;
  }
}

// How a pointer drag may end where the pointer last was, outside the window.
struct DragEnd {
  const char* name;
  std::function<void(gui::testing::TestWindow&, gui::Point)> end;
};
// Shared by the resize and the crop test below: each way of ending has to stop the drag and keep
// the size or box it had reached.
const DragEnd DRAG_ENDS[] = {
    {"release outside the window", [](gui::testing::TestWindow& w, gui::Point at) { w.mouse_up_at(at); }},
    {"right button released",
     [](gui::testing::TestWindow& w, gui::Point at) { w.mouse_up_at(at, gui::MouseButton::Right); }},
    {"release lost: a move without the button",
     [](gui::testing::TestWindow& w, gui::Point at) {
       // Dispatched directly with no button held, so no release arrives and the move itself has to
       // end the drag. The draw then refreshes the frame in which the tests look for the drag
       // layer.
       w.window().dispatch_input(gui::MouseMoveEvent{at, std::nullopt, {}});
       w.draw();
     }},
};

// Runs the drag through real pointer events, unlike the resize test above, which calls the drag
// functions directly.
TEST_F(Editing, AResizeDragFollowsThePointerOffThePictureAndEndsAnywhere) {
  std::string src = picture("a.png", 400, 200);
  for (const DragEnd& c : DRAG_ENDS) {
    open(ed_test::doc("t", {ed_test::para("above"), image(src, 200.f, 100.f)}));
    select(1);
    w->draw();
    // Multiplying the block id by 4 leaves the numbers 0 to 3 for the handles of one picture, so
    // ids of different blocks never meet. The crop grabs use a step of 16 for the same reason.
    const gui::ElementId handle("img-handle", int64_t(id(1)) * 4);  // bottom right
    ASSERT_TRUE(w->exists(handle)) << c.name;
    const gui::Point press = w->bounds(handle)->center();
    events.clear();
    w->mouse_down_at(press);
    ASSERT_TRUE(editor::image::ui(get()).resize) << c.name;
    EXPECT_TRUE(w->exists("image-drag-layer")) << c.name;
    // Far below the picture, then above the window.
    w->move_mouse_to({press.x + 20, press.y + 300});
    // Only the horizontal travel counts: 20 px gives 220, and the 300 px downwards change nothing.
    EXPECT_FLOAT_EQ(*img(1).width, 220.f) << c.name;
    const gui::Point outside{press.x + 40, -30};
    w->move_mouse_to(outside);
    EXPECT_FLOAT_EQ(*img(1).width, 240.f) << c.name;
    c.end(*w, outside);
    EXPECT_FALSE(editor::image::ui(get()).resize) << c.name;
    EXPECT_FALSE(w->exists("image-drag-layer")) << c.name;
    // The drag ends at the point of the last move, so the size must stay at 200 + 40 = 240, with
    // the height following the 2:1 ratio.
    EXPECT_FLOAT_EQ(*img(1).width, 240.f) << c.name;
    EXPECT_FLOAT_EQ(*img(1).height, 120.f) << c.name;
    EXPECT_EQ(undo_steps(), 1u) << c.name;
    EXPECT_EQ(changed_events(), 1u) << c.name;
    // Later moves leave the picture alone.
    w->move_mouse_to({press.x + 90, press.y});
    EXPECT_FLOAT_EQ(*img(1).width, 240.f) << c.name;
  }
}

TEST_F(Editing, ACropDragEndsAnywhereAndEscapeDropsTheCrop) {
  std::string src = picture("a.png", 400, 200);
  open(ed_test::doc("t", {ed_test::para("above"), image(src, 400.f, 200.f)}));
  select(1);  // crop mode lasts while the caret stays on the picture
  for (const DragEnd& c : DRAG_ENDS) {
    act([&](Ed& e, gui::Window& win, Ed::Cx& cx) {
      // Ending a drag leaves crop mode on with its changed box, so each round starts again from
      // the full picture.
      editor::image::ui(e).crop_edit.reset();
      crop_action(e, id(1), win, cx);
    });
    w->draw();
    // The added 4 is the area number of the bottom-right corner, as in the crop drag cases above.
    const gui::ElementId corner("crop-grab", int64_t(id(1)) * 16 + 4);  // bottom right
    ASSERT_TRUE(w->exists(corner)) << c.name;
    const gui::Point press = w->bounds(corner)->center();
    w->mouse_down_at(press);
    EXPECT_EQ(editor::image::ui(get()).crop_edit->drag, CropEdit::Drag::Handle) << c.name;
    // 100 px left and below the window: the bottom edge stops at the picture's.
    const gui::Point outside{press.x - 100, 900};
    w->move_mouse_to(outside);
    // 100 of 400 px to the left takes the right edge from 1 to 0.75.
    EXPECT_NEAR(editor::image::ui(get()).crop_edit->rect[2], 0.75f, 1e-3) << c.name;
    EXPECT_NEAR(editor::image::ui(get()).crop_edit->rect[3], 1.f, 1e-3) << c.name;
    c.end(*w, outside);
    // The end of a drag stops only the dragging; the box stays open for further changes until it
    // is saved or dropped.
    ASSERT_TRUE(editor::image::ui(get()).crop_edit) << c.name;
    EXPECT_EQ(editor::image::ui(get()).crop_edit->drag, CropEdit::Drag::Idle) << c.name;
    w->move_mouse_to({press.x - 200, press.y});
    EXPECT_NEAR(editor::image::ui(get()).crop_edit->rect[2], 0.75f, 1e-3) << c.name;
  }
  // Escape in the middle of a drag leaves crop mode without writing, and the drag with it.
  act([&](Ed& e, gui::Window& win, Ed::Cx& cx) {
    editor::image::ui(e).crop_edit.reset();
    crop_action(e, id(1), win, cx);
  });
  w->draw();
  const gui::Point press = w->bounds(gui::ElementId("crop-grab", int64_t(id(1)) * 16 + 4))->center();
  w->mouse_down_at(press);
  w->move_mouse_to({press.x - 100, press.y});
  keys("escape");
  EXPECT_FALSE(editor::image::ui(get()).crop_edit);
  // The button is still down after Escape, so a late move and the release have to find no crop
  // state and do no harm.
  w->move_mouse_to({press.x - 150, press.y});
  w->mouse_up_at({-50, -50});
  EXPECT_FALSE(img(1).crop.has_value());
  // Counts the whole test: none of the drags above was saved, so none may leave an undo step.
  EXPECT_EQ(undo_steps(), 0u);
  EXPECT_FALSE(w->exists("image-drag-layer"));
}

// The crop shows half of each side at 100 × 50, so the whole picture at that scale is 100 / 0.5 =
// 200 by 50 / 0.5 = 100. The second image has no crop and must keep its stored width.
TEST_F(Editing, ResetShowsTheWholePictureAtTheCroppedScale) {
  std::string src = picture("a.png", 400, 200);
  open(ed_test::doc("t", {image(src, 100.f, 50.f, model::Align::None, Crop{0, 0, 0.5f, 0.5f}), image(src, 100.f)}));
  act([&](Ed& e, gui::Window& w, Ed::Cx& cx) { reset_action(e, id(0), w, cx); });
  EXPECT_FALSE(img(0).crop);
  EXPECT_FLOAT_EQ(*img(0).width, 200.f);
  EXPECT_FLOAT_EQ(*img(0).height, 100.f);
  // Nothing to reset: nothing written.
  const size_t before = undo_steps();
  act([&](Ed& e, gui::Window& w, Ed::Cx& cx) { reset_action(e, id(1), w, cx); });
  EXPECT_EQ(undo_steps(), before);
  EXPECT_FLOAT_EQ(*img(1).width, 100.f);
}

TEST_F(Editing, ToolbarShowsOverTheSelectedImage) {
  std::string src = picture("a.png", 400, 200);
  open(ed_test::doc("t", {ed_test::para("above"), image(src, 200.f, 100.f, model::Align::None, Crop{0, 0, 0.5f, 1}),
                          image(library.root.string() + "/gone.png")}),
       {900, 700});
  EXPECT_FALSE(w->exists("image-toolbar"));
  select(1);
  w->draw();
  // Lets the background work finish first, since the buttons offered depend on whether the picture
  // could be loaded.
  t.run_until_parked();
  ASSERT_TRUE(w->exists("image-toolbar"));
  EXPECT_TRUE(w->exists("itb-crop"));
  EXPECT_TRUE(w->exists("itb-reset"));
  auto bar = *w->bounds("image-toolbar");
  auto box = *w->bounds(gui::ElementId("image-box", int64_t(id(1))));
  // The width for crop and reset together; without both, as for the missing picture below, it is
  // 147.
  EXPECT_FLOAT_EQ(bar.size.w, 220.f);
  EXPECT_FLOAT_EQ(bar.top(), box.top() - 50);
  // A missing picture offers no crop or reset.
  select(2);
  w->draw();
  t.run_until_parked();
  ASSERT_TRUE(w->exists("image-toolbar"));
  EXPECT_FALSE(w->exists("itb-crop"));
  EXPECT_FLOAT_EQ(w->bounds("image-toolbar")->size.w, 147.f);
  EXPECT_TRUE(w->exists("itb-center"));
  // The press alone is enough, with no release, and alignment works even though the picture is
  // missing.
  w->mouse_down("itb-center");
  t.run_until_parked();
  EXPECT_EQ(core().document().blocks[2].align, model::Align::Center);
}

TEST_F(Editing, BadSourcesShowTheirBoxesWithoutBlocking) {
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // open would hang the test.
  ASSERT_EQ(::mkfifo((library.root / "pipe.png").c_str(), 0600), 0);
  // Only a header claiming 30000 × 30000 pixels; at 4 bytes each, decoding it would need about 3.6
  // GB.
  std::ofstream(library.root / "bomb.png", std::ios::binary) << pictures_test::png_header(30000, 30000);
  std::ofstream(library.root / "text.png", std::ios::binary) << "not a picture";
  struct Case {
    std::string src;
    std::string text;
  } cases[] = {
      {(library.root / "pipe.png").string(), "加载失败，"},
      {(library.root / "bomb.png").string(), "加载失败，"},
      {(library.root / "text.png").string(), "加载失败，"},
      {(library.root / "missing.png").string(), "文件不存在"},
      {"bare-name.png", "加载失败，"},
      {"data:image/png;base64,AAAA", "加载失败，"},
  };
  for (const auto& c : cases) {
    // 300 × 200 is large enough that the error box keeps its text; smaller boxes drop parts of it,
    // as the ErrorBox test shows.
    open(ed_test::doc("t", {image(c.src, 300.f, 200.f)}));
    t.run_until_parked();
    w->draw();
    auto texts = w->texts(gui::ElementId("image-box", int64_t(id(0))));
    // Looks for one whole piece of text, because the first part of the message and the retry part
    // are separate pieces.
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.text), texts.end()) << c.src;
  }
}

// The "|" separates the lead text from the action. A picture not yet downloaded falls back to the
// shorter failure text at 200 px. The lead still fits at a width of 163 and is gone at 162,
// leaving an empty part before the "|"; in the smallest box nothing is left.
TEST(ErrorBox, DropsPartsOfItsMessageBySize) {
  struct Case {
    bool missing, not_downloaded;
    float w, h;
    std::string message;
  } cases[] = {
      {true, false, 100, 100, "文件不存在"},
      {true, false, 50, 100, ""},
      {false, true, 300, 100, "未自动下载网络图片，|点击加载"},
      {false, true, 200, 100, "加载失败，|点击重试"},
      {false, false, 163, 59, "加载失败，|点击重试"},
      {false, false, 162, 59, "|点击重试"},
      {false, false, 59, 58, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_message(c.missing, c.not_downloaded, c.w, c.h, false), c.message) << c.w << "x" << c.h;
  // The last argument switches to the English texts, which are split at the same "|".
  EXPECT_EQ(error_message(false, true, 300, 100, true), "Web image not downloaded. |Load");
  EXPECT_EQ(error_message(false, false, 200, 100, true), "Could not load. |Retry");
}

}  // namespace editing_test
