// Pictures too large to decode at their own size: shown at the size drawn (and larger, bounded,
// in the viewer), and failures that say why.
#include "editor/media/image_el.h"
#include "editor/media/image_ui.h"
#include "pictures/fixture.h"
#include "render_image.h"

namespace large_test {

using editor::image::decode_fit;
using editor::image::DocImages;
using editor::image::MAX_FIT_PIXELS;
using Ed = ed_test::Editor;

TEST(DecodeFit, DrawnSizeRoundedUpAndBounded) {
  struct Case {
    const char* name;
    std::pair<float, float> natural;
    gui::Size drawn;
    uint32_t side;
    bool capped;  // held to the viewer's bound, so less sharp than drawn
  } cases[] = {
      {"small enough to decode whole", {4096, 4096}, {300, 300}, 0, false},
      {"unknown size", {0, 0}, {300, 300}, 0, false},
      {"60 MP drawn at 700 px", {7746, 7746}, {700, 700}, 724, false},
      {"a few pixels wider keeps the rung", {7746, 7746}, {720, 400}, 724, false},
      {"the next rung", {7746, 7746}, {725, 725}, 1024, false},
      {"drawn tiny", {12500, 8000}, {10, 6}, 256, false},
      {"drawn larger than the picture: the picture's own size", {5000, 4000}, {9000, 7200}, 5000, false},
      {"zoomed far in: bounded", {12500, 8000}, {40000, 25600}, 6270, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t side = decode_fit(c.natural, c.drawn);
    EXPECT_EQ(side, c.side);
    if (!side) continue;
    const QSize decoded =
        gui::fitted_size(QSize(int(c.natural.first), int(c.natural.second)), QSize(int(side), int(side)));
    EXPECT_LE(uint64_t(decoded.width()) * uint64_t(decoded.height()), MAX_FIT_PIXELS);
    const float wanted = std::min(std::max(c.drawn.w, c.drawn.h), std::max(c.natural.first, c.natural.second));
    if (!c.capped) { EXPECT_GE(float(std::max(decoded.width(), decoded.height())), wanted); }
  }
}

class LargePictures : public pictures_test::ImageEditorTest {
 protected:
  std::string large(const char* name, uint32_t w, uint32_t h, bool interlaced = false) {
    const auto path = library.root / name;
    pictures_test::write_large_png(path, w, h, interlaced);
    return path.string();
  }
  // What the cache holds for block i as drawn: its box on the page, decoded to fit.
  std::shared_ptr<const gui::RenderImage> drawn(size_t i, const std::string& path) {
    const gui::Bounds box = editor::image::ui(get()).bounds->at(id(i));
    const float scale = w->window().scale_factor();
    auto natural = editor::image::ui(get()).dims(path);
    auto r = editor::image::pictures()->peek(
        editor::image::drawn_source(path, natural, {box.size.w * scale, box.size.h * scale}));
    if (!r) return nullptr;
    auto* img = std::get_if<std::shared_ptr<const gui::RenderImage>>(&*r);
    return img ? *img : nullptr;
  }
  std::vector<std::string> box_texts(size_t i) { return w->texts(gui::ElementId("image-box", int64_t(id(i)))); }
};

TEST_F(LargePictures, ShownAtTheSizeDrawnAndLargerButBoundedInTheViewer) {
  // At their own size these take 240 MB and 400 MB: past the image reader's 128 MiB limit.
  const std::string square = large("60mp.png", 7746, 7746), wide = large("100mp.png", 12500, 8000);
  open(ed_test::doc("t", {image(square), image(wide, 400.f)}), {1000, 800});
  w->draw();  // the first frame asks for both
  t.run_until_parked();
  w->draw();
  for (size_t i : {0u, 1u}) {
    SCOPED_TRACE(i);
    const auto texts = box_texts(i);
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "加载失败，"), texts.end());
    const auto picture = drawn(i, i == 0 ? square : wide);
    ASSERT_TRUE(picture);
    const gui::Bounds box = editor::image::ui(get()).bounds->at(id(i));
    // At least as sharp as drawn, at most one rung (√2) beyond.
    EXPECT_GE(picture->size().w, box.size.w);
    EXPECT_LE(picture->size().w, std::ceil(box.size.w * 1.4143f * std::max(1.f, 256 / box.size.w)));
  }
  EXPECT_LT(editor::image::pictures()->bytes(), size_t(16) << 20) << "both pictures as the page draws them";

  // The viewer decodes the wide one larger, as zoomed, and never past its bound.
  const size_t page = editor::image::pictures()->bytes();
  act([&](Ed& e, gui::Window& win, Ed::Cx& cx) { editor::image::open_lightbox(e, id(1), win, cx); });
  w->draw();
  t.run_until_parked();
  w->draw();
  const size_t viewer = editor::image::pictures()->bytes() - page;
  EXPECT_GT(viewer, size_t(0));
  EXPECT_LE(viewer, MAX_FIT_PIXELS * 4);
  act([&](Ed& e, gui::Window&, Ed::Cx& cx) { editor::image::lb_zoom(e, 5, cx); });
  for (int frame = 0; frame < 3; ++frame) {
    w->draw();
    t.run_until_parked();
  }
  EXPECT_LE(editor::image::pictures()->bytes() - page, 2 * MAX_FIT_PIXELS * 4) << "the zoomed decode and the one before";
}

TEST_F(LargePictures, APictureThatCannotBeShownSaysWhy) {
  ASSERT_EQ(::mkfifo((library.root / "pipe.png").c_str(), 0600), 0);
  std::ofstream(library.root / "bomb.png", std::ios::binary) << pictures_test::png_header(30000, 30000);
  std::ofstream(library.root / "text.png", std::ios::binary) << "not a picture";
  std::ofstream(library.root / "damaged.png", std::ios::binary)
      << pictures_test::encoded(40, 30).substr(0, 60) << std::string(200, 'x');
  const std::string interlaced = large("interlaced.png", 7746, 7746, true);
  struct Case {
    std::string src;
    const char* reason;
    const char* english;
  } cases[] = {
      {(library.root / "pipe.png").string(), "文件不是可以显示的图片", "The file is not a picture that can be shown."},
      {(library.root / "text.png").string(), "文件不是可以显示的图片", "The file is not a picture that can be shown."},
      {(library.root / "bomb.png").string(), "图片超过 1 亿像素，无法显示",
       "The picture is over 100 megapixels and cannot be shown."},
      {(library.root / "damaged.png").string(), "图片已损坏，无法解码", "The picture is damaged and cannot be decoded."},
      // Interlaced, the reader cannot scale it row by row.
      {interlaced, "图片太大，无法按这种格式解码", "The picture is too large to decode in its format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    for (bool english : {false, true}) {
      settings::ENGLISH.store(english);
      open(ed_test::doc("t", {image(c.src, 300.f, 200.f)}));
      w->draw();
      t.run_until_parked();
      w->draw();
      const auto texts = box_texts(0);
      EXPECT_NE(std::find(texts.begin(), texts.end(), english ? c.english : c.reason), texts.end());
      EXPECT_NE(std::find(texts.begin(), texts.end(), english ? "Retry" : "点击重试"), texts.end());
    }
    settings::ENGLISH.store(false);
  }
  // A box too small for two lines keeps the retry alone.
  EXPECT_TRUE(editor::image::reason_shown(163, 91));
  EXPECT_FALSE(editor::image::reason_shown(300, 90));
  EXPECT_FALSE(editor::image::reason_shown(162, 200));
}

}  // namespace large_test
