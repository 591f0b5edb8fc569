// The image viewer: fitting, zoom limits, the wheel, pan clamping, clicks that close and drags
// that do not, stepping, the controls' timer, rotation, and saving only the crop.
#include "pictures/fixture.h"
#include "render_image.h"
#include "editor/media/image_ui.h"

namespace viewer_test {

namespace fs = std::filesystem;
using namespace editor::image;
using Ed = ed_test::Editor;
using namespace std::chrono_literals;

class Viewer : public pictures_test::ImageEditorTest {
 protected:
  void open_on(std::vector<std::pair<int, int>> sizes, size_t at, gui::Size window = {1000, 800}) {
    std::vector<ed_test::Block> blocks;
    for (size_t i = 0; i < sizes.size(); ++i)
      blocks.push_back(image(picture("p" + std::to_string(i) + ".png", sizes[i].first, sizes[i].second)));
    open(ed_test::doc("t", std::move(blocks)), window);
    act([&](Ed& e, gui::Window& win, Ed::Cx& cx) { open_lightbox(e, id(at), win, cx); });
  }
  // Dereferences an optional, so the viewer must be open; after a close, test ui(get()).lightbox
  // itself.
  const Lightbox& lb() { return *editor::image::ui(get()).lightbox; }
  void with(std::function<void(Ed&, gui::Window&, Ed::Cx&)> f) {
    act([&](Ed& e, gui::Window& win, Ed::Cx& cx) { f(e, win, cx); });
  }
};

TEST_F(Viewer, FitsByTheSizeRules) {
  // Expected values in a 1000 × 800 window. The medium case is the smaller of 0.95 × 1000 / 600 =
  // 1.58 and 0.9 × 800 / 500 = 1.44, and the large one is 0.95 × 1000 / 1200 = 0.79. The tall one
  // is 2600 high at 0.52, so a pan of (2600 - 800) / 2 = 900 brings its top to the window's top.
  struct Case {
    std::string name;
    std::pair<int, int> size;
    float zoom;
    float pan_y;
  } cases[] = {
      {"small picture capped at 2.55", {300, 200}, 2.55f, 0},
      {"medium picture capped at 2", {600, 500}, 1.44f, 0},
      {"large picture at most 1", {1200, 900}, 0.7916667f, 0},
      {"tall screenshot fitted to the width, top at the top", {1000, 5000}, 0.52f, (0.52f * 5000 - 800) / 2},
  };
  for (const auto& c : cases) {
    open_on({c.size}, 0);
    EXPECT_NEAR(lb().zoom, c.zoom, 1e-4) << c.name;
    EXPECT_NEAR(lb().pan.y, c.pan_y, 1e-2) << c.name;
    EXPECT_FALSE(lb().fit_pending) << c.name;
  }
}

TEST_F(Viewer, KeysStepZoomAndToggle) {
  open_on({{300, 200}, {300, 200}, {300, 200}}, 2);
  EXPECT_TRUE(w->texts().end() != std::find(w->texts().begin(), w->texts().end(), "3/3"));
  keys("right");  // last: nothing
  EXPECT_EQ(lb().index, 2u);
  // The turn belongs to the picture being viewed: stepping away drops it, so the next one starts
  // upright.
  keys("r left");
  EXPECT_EQ(lb().index, 1u);
  EXPECT_EQ(lb().rotation, 0);
  // From index 1 the first press reaches 0 and the second has nowhere to go.
  keys("left left");
  EXPECT_EQ(lb().index, 0u);
  // More presses than the range needs, so both loops end on the limits, 5 and 0.1.
  for (int i = 0; i < 20; ++i) keys("up");
  EXPECT_FLOAT_EQ(lb().zoom, 5.f);
  for (int i = 0; i < 40; ++i) keys("down");
  EXPECT_FLOAT_EQ(lb().zoom, 0.1f);
  // The size toggle: actual size, then fitted again; zooming clears actual size.
  keys("cmd-1");
  EXPECT_FLOAT_EQ(lb().zoom, 1.f);
  EXPECT_TRUE(w->texts().end() != std::find(w->texts().begin(), w->texts().end(), "100%"));
  keys("cmd-1");
  EXPECT_FLOAT_EQ(lb().zoom, 2.55f);
  // The first press gives actual size and "up" leaves it, so the second gives actual size again;
  // had the toggle stayed on, it would have fitted the picture to 2.55.
  keys("cmd-0 up cmd-0");
  EXPECT_FLOAT_EQ(lb().zoom, 1.f);
  keys("escape");
  // Closing takes time: the viewer only gets a closing mark here and is gone once the clock has
  // moved 300 ms.
  EXPECT_TRUE(lb().closing_at);
  t.advance_clock(300ms);
  EXPECT_FALSE(editor::image::ui(get()).lightbox);
  EXPECT_TRUE(get().focused(w->window()));
}

TEST_F(Viewer, WheelZoomsWithModifiersAndPansWithout) {
  struct Case {
    std::string name;
    gui::Modifiers mods;
    float factor;
  } cases[] = {
      {"Super (control) wheel", {.control = true}, 1.5f},
      {"Ctrl (command) wheel", {.command = true}, 1.125f},
  };
  for (const auto& c : cases) {
    open_on({{1200, 900}}, 0);
    const float before = lb().zoom;
    with([&](Ed& e, gui::Window&, Ed::Cx& cx) {
      lb_wheel(e, gui::ScrollWheelEvent{{500, 400}, gui::Pixels{{0, 50}}, c.mods}, cx);
    });
    EXPECT_NEAR(lb().zoom, before * c.factor, 1e-4) << c.name;
    // The same wheel distance back must undo the zoom, so zooming out divides by the factor: 1.5
    // up followed by 0.5 down would leave 0.75 of the start.
    with([&](Ed& e, gui::Window&, Ed::Cx& cx) {
      lb_wheel(e, gui::ScrollWheelEvent{{500, 400}, gui::Pixels{{0, -50}}, c.mods}, cx);
    });
    EXPECT_NEAR(lb().zoom, before, 1e-4) << c.name;
  }
  // At actual size a 1200 × 900 picture exceeds 1000 × 800 by 200 × 100: pans by 3 × the delta.
  open_on({{1200, 900}}, 0);
  keys("cmd-1");
  with([&](Ed& e, gui::Window&, Ed::Cx& cx) { lb_wheel(e, gui::ScrollWheelEvent{{500, 400}, gui::Pixels{{10, 0}}, {}}, cx); });
  EXPECT_FLOAT_EQ(lb().pan.x, 30.f);
  // The delta asks for 30 + 300 across and 300 down, but the pan stops at half the excess, 200 / 2
  // and 100 / 2, where the picture's edge meets the window's.
  with([&](Ed& e, gui::Window&, Ed::Cx& cx) { lb_wheel(e, gui::ScrollWheelEvent{{500, 400}, gui::Pixels{{100, 100}}, {}}, cx); });
  EXPECT_FLOAT_EQ(lb().pan.x, 100.f);
  EXPECT_FLOAT_EQ(lb().pan.y, 50.f);
}

TEST_F(Viewer, AClickClosesAndADragDoesNot) {
  struct Case {
    // Pixels moved between press and release: 3 still counts as a click, 6 as a drag.
    float travel;
    bool closes;
  } cases[] = {{0, true}, {3, true}, {6, false}};
  for (const auto& c : cases) {
    open_on({{300, 200}}, 0);
    with([&](Ed& e, gui::Window& win, Ed::Cx& cx) {
      lb_press(e, {100, 100}, cx);
      lb_move(e, {100 + c.travel, 100}, true, cx);
      lb_release(e, win, cx);
    });
    EXPECT_EQ(lb().closing_at.has_value(), c.closes) << c.travel;
    // A picture smaller than the window does not move.
    EXPECT_FLOAT_EQ(lb().pan.x, 0.f);
  }
}

TEST_F(Viewer, ControlsHideFiveSecondsAfterThePointerStops) {
  open_on({{300, 200}}, 0);
  EXPECT_FALSE(lb().chrome);
  with([&](Ed& e, gui::Window&, Ed::Cx& cx) { lb_move(e, {10, 10}, false, cx); });
  EXPECT_TRUE(lb().chrome);
  // Each pause is 4 s, under the limit, and a move starts the count again: the last comes 12 s
  // after the first, and the controls go 5 s after that.
  for (int i = 0; i < 3; ++i) {
    t.advance_clock(4s);
    with([&](Ed& e, gui::Window&, Ed::Cx& cx) { lb_move(e, {10, 10 + float(i)}, false, cx); });
    EXPECT_TRUE(lb().chrome);
  }
  t.advance_clock(5s);
  EXPECT_FALSE(lb().chrome);
}

TEST_F(Viewer, RotationSwapsTheAxesAndALateCopyIsDropped) {
  open_on({{1000, 500}, {300, 200}}, 0);
  const float fitted = lb().zoom;
  keys("r");
  EXPECT_EQ(lb().rotation, 1);
  // The frame asks for the rotated copy; "r" again before it arrives discards it.
  keys("r");
  t.run_until_parked();
  w->draw();
  t.run_until_parked();
  ASSERT_TRUE(lb().rotated);
  // Two quarter turns; 1 here would mean the copy asked for by the first "r" was kept.
  EXPECT_EQ(lb().rotated->rotation, 2);
  ASSERT_TRUE(lb().rotated->copy);
  // A half turn keeps the width of 1000, a quarter turn would have made it 500.
  EXPECT_EQ(lb().rotated->copy->size().w, 1000.f);
  keys("r r");
  t.run_until_parked();
  EXPECT_EQ(lb().rotation, 0);
  EXPECT_FLOAT_EQ(lb().zoom, fitted);
  keys("r space");
  // Turned on its side the picture is 500 × 1000, so the height decides: min(1.9, 0.72) = 0.72.
  EXPECT_NEAR(lb().zoom, std::min(0.95f * 1000 / 500, 0.9f * 800 / 1000), 1e-4);
  keys("right");
  EXPECT_EQ(lb().rotation, 0);
}

TEST_F(Viewer, SavingACroppedPictureWritesOnlyTheCrop) {
  std::string src = picture("big.png", 400, 200);
  open(ed_test::doc("t", {image(src, std::nullopt, std::nullopt, model::Align::None, Crop{0, 0, 0.5f, 0.5f}),
                          image(src)}));
  fs::path out = library.root / "out";
  fs::create_directories(out);
  // Both blocks use the same 400 × 200 file; the crop to half of each side gives 200 × 100, and
  // the block without one is saved whole.
  struct Case {
    size_t block;
    std::string name;
    QSize size;
  } cases[] = {{0, "cut.jpg", {200, 100}}, {1, "whole.png", {400, 200}}};
  for (const auto& c : cases) {
    with([&](Ed& e, gui::Window& win, Ed::Cx& cx) { open_lightbox(e, id(c.block), win, cx); });
    // Queued before the download asks for a path, so that the answer is there when the dialog
    // comes.
    t.platform().dialogs_.answer_next(std::vector<fs::path>{out / c.name});
    with([&](Ed& e, gui::Window&, Ed::Cx& cx) { lb_download(e, cx); });
    t.run_until_parked();
    EXPECT_EQ(t.platform().dialogs_.new_path_prompts().back().suggested_name, "image.png");
    EXPECT_EQ(QImage(QString::fromStdString((out / c.name).string())).size(), c.size) << c.name;
  }
  // A path in an unknown format cannot be written: the error toast says so.
  with([&](Ed& e, gui::Window& win, Ed::Cx& cx) { open_lightbox(e, id(0), win, cx); });
  t.platform().dialogs_.answer_next(std::vector<fs::path>{out / "cut.nope"});
  with([&](Ed& e, gui::Window&, Ed::Cx& cx) { lb_download(e, cx); });
  t.run_until_parked();
  ASSERT_TRUE(get().toast());
  EXPECT_EQ(get().toast()->kind, ui::ToastKind::Error);
  EXPECT_EQ(get().toast()->message, std::string(WRITE_MESSAGE));
}

}  // namespace viewer_test
