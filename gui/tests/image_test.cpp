// Images: fitting, the default cache on the background pool, loading and fallback slots,
// custom caches, multi-frame GIFs and the standard loader's sources.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "image.h"
#include "render_image.h"
#include "support/test_util.h"

using namespace gui_test;
using namespace std::chrono_literals;

namespace {

// Encodes a solid-colour image in memory, so most tests need no picture files. The buffer writes
// through a pointer into out, which is why out is declared first and read after the save.
std::string png(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(c);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return out.toStdString();
}

// A looping 1x1 GIF: a red frame for 100 ms, then a blue one for 100 ms.
std::string two_frame_gif() {
  const unsigned char bytes[] = {
      'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen, 2-colour table
      0xFF, 0, 0, 0, 0, 0xFF,                                  // red, blue
      0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,
      0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
      0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,
      0x3B};
  // The length is passed explicitly because the data contains zero bytes; a constructor that looks
  // for a terminator would cut the string at the first of them.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(Image, FitTable) {
  struct Case {
    ObjectFit fit;
    Size image;
    Bounds dest, source;
  };
  // The box starts at 10,10 rather than 0,0, so a result that forgets to add the origin fails.
  const Bounds box{10, 10, 100, 50};
  // Contain scales 40x40 by min(100/40, 50/40) = 1.25 to 50x50 and centres it at x = 10 + (100 -
  // 50) / 2 = 35. Cover scales by 2.5 instead, so the box shows 50 / 2.5 = 20 source rows,
  // starting at (40 - 20) / 2 = 10. ScaleDown leaves the small image at its own size but halves
  // 200x100. None crops the 200 wide image to its middle 100 columns.
  const Case cases[] = {
      {ObjectFit::Fill, {40, 40}, {10, 10, 100, 50}, {0, 0, 40, 40}},
      {ObjectFit::Contain, {40, 40}, {35, 10, 50, 50}, {0, 0, 40, 40}},
      {ObjectFit::Cover, {40, 40}, {10, 10, 100, 50}, {0, 10, 40, 20}},
      {ObjectFit::ScaleDown, {40, 40}, {40, 15, 40, 40}, {0, 0, 40, 40}},
      {ObjectFit::ScaleDown, {200, 100}, {10, 10, 100, 50}, {0, 0, 200, 100}},
      {ObjectFit::None, {200, 20}, {10, 25, 100, 20}, {50, 0, 100, 20}},
  };
  for (const auto& c : cases) {
    FittedImage f = fit_image(c.fit, c.image, box);
    EXPECT_EQ(f.dest, c.dest) << int(c.fit);
    EXPECT_EQ(f.source, c.source) << int(c.fit);
  }
}

TEST(Image, DefaultCacheDecodesInTheBackground) {
  TestApp t;
  // The assets go in before the window opens, because opening it already draws and starts the
  // loads.
  t.assets()->insert("pics/red.png", png(4, 2, Qt::red));
  t.assets()->insert("pics/bad.png", "not an image");
  auto w = open_fn(t, {200, 100}, [&](Window&, App&) {
    return AnyElement(div().flex()
                          .child(img(ImageSource::asset("pics/red.png")).id("red").size(px(40))
                                     .with_loading([] { return AnyElement(div().id("loading")); }))
                          .child(img(ImageSource::asset("pics/bad.png")).id("bad").size(px(40))
                                     .with_fallback([] { return AnyElement(div().id("broken")); }))
                          .child(img(ImageSource::asset("pics/missing.png")).id("missing")
                                     .with_fallback([] { return AnyElement(div().id("gone")); })));
  });
  // open_fn drains the background pool: the decoded image is drawn.
  EXPECT_FALSE(w.exists("loading"));
  // Bytes that do not decode and a path without an asset end the same way, in the fallback slot.
  EXPECT_TRUE(w.exists("broken"));
  EXPECT_TRUE(w.exists("gone"));
  // Pixels read as RGBA with red in the highest byte, so this is opaque red. The point is the
  // centre of the 40 px element, which a centred 4x2 picture covers.
  EXPECT_EQ(pixel(w.image(), 20, 20), 0xFF0000FFu);
  // Without a size of its own the element takes the image's.
  EXPECT_EQ(w.bounds("missing"), (Bounds{80, 0, 0, 40}));  // stretched by the row
}

TEST(Image, LoadingSlotUntilTheJobFinishes) {
  struct Recorder : ImageCache {
    // An empty answer stands for a load that is still running and brings up the loading slot; the
    // test later fills it in to play the finished job.
    int calls = 0;
    std::optional<ImageResult> answer;
    std::optional<ImageResult> load(const ImageSource&, Window&, App&) override {
      ++calls;
      return answer;
    }
  };
  TestApp t;
  auto cache = std::make_shared<Recorder>();
  auto w = open_fn(t, {100, 100}, [&](Window&, App&) {
    return AnyElement(img(ImageSource::file("/nowhere.png")).id("pic").size(px(50)).image_cache(cache)
                          .with_loading([] { return AnyElement(div().id("spinner")); }));
  });
  EXPECT_TRUE(w.exists("spinner"));
  // Counted from here, so the test does not depend on how many frames opening the window took.
  int before = cache->calls;
  w.window().refresh();
  w.draw();
  EXPECT_EQ(cache->calls, before + 1);  // asked on every frame
  auto pic = decode_image_bytes(png(2, 2, Qt::blue));
  // The result is dereferenced below, so a failed decode has to end the test here.
  ASSERT_TRUE(pic);
  cache->answer = ImageResult(*pic);
  // The recorder tells nobody that its answer changed, so the test requests the frame itself.
  w.window().refresh();
  w.draw();
  EXPECT_FALSE(w.exists("spinner"));
  EXPECT_EQ(pixel(w.image(), 25, 25), 0x0000FFFFu);
}

TEST(Image, GifFramesFollowTheClock) {
  TestApp t;
  t.assets()->insert("anim.gif", two_frame_gif());
  // Decoded once apart from the window: with a single frame the first pixel check would still
  // pass, and the later failure would look like a clock problem.
  auto decoded = decode_image_bytes(two_frame_gif());
  ASSERT_TRUE(decoded);
  ASSERT_EQ((*decoded)->frames.size(), 2u);
  auto w = open_fn(t, {40, 40}, [&](Window&, App&) {
    return AnyElement(img(ImageSource::asset("anim.gif")).id("gif").size(px(40)));
  });
  EXPECT_EQ(pixel(w.image(), 20, 20), 0xFF0000FFu);
  // 112 ms is past the 100 ms of the red frame; the next step makes 112 + 96 = 208 ms, past the
  // 200 ms loop, so red is back.
  t.advance_clock(112ms);
  EXPECT_EQ(pixel(w.image(), 20, 20), 0x0000FFFFu);
  t.advance_clock(96ms);
  EXPECT_EQ(pixel(w.image(), 20, 20), 0xFF0000FFu);
}

TEST(Image, LoaderSources) {
  auto dir = std::filesystem::temp_directory_path() / "gui_image_test";
  std::filesystem::create_directories(dir);
  auto file = dir / "g.png";
  {
    // Both streams are temporaries that close at the end of their statements, so the files are
    // complete before the first load.
    std::ofstream(file, std::ios::binary) << png(3, 5, Qt::green);
    std::ofstream(dir / "wide.png", std::ios::binary) << png(400, 100, Qt::green);
  }
  MemoryAssetSource assets;
  assets.insert("icon.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='6'><rect width='8' height='6'/></svg>");
  struct Case {
    ImageSource source;
    std::optional<Size> size;  // none: an error
  };
  // The limits apply to a 400x100 file: 100x100 gives the scale min(100/400, 100/100) = 1/4, hence
  // 100x25, and 0x50 leaves the width free and halves both sides. With 1x1 the height would come
  // to a quarter of a pixel and is held at 1.
  const Case cases[] = {
      {ImageSource::file(file), Size{3, 5}},
      {ImageSource::uri("file://" + file.string()), Size{3, 5}},
      {ImageSource::uri("https://example.com/a.png"), std::nullopt},
      {ImageSource::asset("icon.svg"), Size{16, 12}},  // twice the intrinsic size
      {ImageSource::asset("nothing.png"), std::nullopt},
      {ImageSource::file(dir / "missing.png"), std::nullopt},
      // Fitted: decoded smaller, proportions kept, never enlarged; one side alone bounds too.
      {ImageSource::file(dir / "wide.png").fitted(100, 100), Size{100, 25}},
      {ImageSource::file(dir / "wide.png").fitted(0, 50), Size{200, 50}},
      {ImageSource::file(dir / "wide.png").fitted(1000, 1000), Size{400, 100}},
      {ImageSource::file(dir / "wide.png").fitted(1, 1), Size{1, 1}},
      {ImageSource::uri("file://" + (dir / "wide.png").string()).fitted(40, 40), Size{40, 10}},
  };
  for (const auto& c : cases) {
    auto r = load_image(c.source, &assets);
    // Past this check a successful result implies an expected size, so reading c.size below is
    // valid.
    ASSERT_EQ(r.ok(), c.size.has_value()) << c.source.key();
    if (r) {
      EXPECT_EQ((*r)->size(), *c.size) << c.source.key();
    }
  }
  // A fitted source is another cache entry than the same file at its own size.
  EXPECT_NE(ImageSource::file(file).key(), ImageSource::file(file).fitted(1, 1).key());
  // Zero on both sides sets no limit, so such a source shares the cache entry of the plain file.
  EXPECT_EQ(ImageSource::file(file).fitted(0, 0).key(), ImageSource::file(file).key());
  std::filesystem::remove_all(dir);
}

}  // namespace
