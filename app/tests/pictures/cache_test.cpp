// The shared picture cache: one decode per source, at most two at once, waiting sources
// removed before their turn never decoded, late results dropped, and the sweep's choice.
#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include "editor/media/doc_images.h"
#include "pictures/support.h"
#include "render_image.h"

namespace cache_test {

using editor::image::DocImages;
using gui::ImageSource;
using namespace std::chrono_literals;

struct Blank {
  gui::AnyElement render(gui::Window&, gui::EntityCx<Blank>&) { return gui::AnyElement(gui::div()); }
};

constexpr size_t MiB = 1 << 20;

class Cache : public ::testing::Test {
 protected:
  gui::testing::TestApp t;
  gui::testing::TestWindow w =
      t.open_window<Blank>({100, 100}, [](gui::Window&, gui::App& app) { return app.insert_entity(Blank{}); });
  std::shared_ptr<DocImages> cache = std::make_shared<DocImages>();
  std::vector<std::string> decoded;  // sources in decode order
  std::map<std::string, size_t> sizes;  // bytes of the picture a source decodes to
  std::mutex decoding;                  // two decodes run at once, on other threads

  void TearDown() override { editor::image::reset_pictures_for_tests(); }
  void SetUp() override {
    cache->decoder = [this](const ImageSource& s, std::shared_ptr<const std::string>) -> DocImages::Decoded {
      std::lock_guard lock(decoding);
      decoded.push_back(s.path);
      if (s.path.starts_with("bad")) return gui::Error{"broken"};
      size_t bytes = sizes.count(s.path) ? sizes[s.path] : 64;
      auto img = std::make_shared<gui::RenderImage>();
      // One row of 4-byte pixels per KiB... a width of bytes/4 pixels.
      img->frames.push_back({QImage(int(bytes / 4 / 16), 16, QImage::Format_ARGB32), 0});
      return std::shared_ptr<const gui::RenderImage>(std::move(img));
    };
  }
  std::optional<gui::ImageResult> load(const std::string& path) {
    return cache->load(ImageSource::file(path), w.window(), t.app());
  }
  bool has_picture(const std::string& path) {
    auto r = cache->peek(ImageSource::file(path));
    return r && std::holds_alternative<std::shared_ptr<const gui::RenderImage>>(*r);
  }
  void at(gui::Duration d) { t.platform().clock_.set(t.now() + d); }
};

TEST_F(Cache, DecodesEachSourceOnceAndRemembersFailures) {
  EXPECT_FALSE(load("a"));
  EXPECT_FALSE(load("a"));
  EXPECT_FALSE(cache->peek(ImageSource::file("a")));  // still loading
  EXPECT_FALSE(cache->peek(ImageSource::file("unknown")));
  t.run_until_parked();
  EXPECT_TRUE(has_picture("a"));
  ASSERT_TRUE(load("a"));
  EXPECT_EQ(decoded, std::vector<std::string>{"a"});

  EXPECT_FALSE(load("bad"));
  t.run_until_parked();
  auto r = load("bad");
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<gui::ImageError>(*r));
  load("bad");
  EXPECT_EQ(decoded.size(), 2u);
  // After it is forgotten the next request decodes again.
  cache->forget(ImageSource::file("bad"));
  load("bad");
  t.run_until_parked();
  EXPECT_EQ(decoded.size(), 3u);
}

TEST_F(Cache, AtMostTwoDecodesRunAndARemovedWaitingSourceIsNeverDecoded) {
  for (const char* s : {"a", "b", "c", "d"}) load(s);
  EXPECT_EQ(cache->running(), 2u);
  EXPECT_EQ(cache->queued(), 2u);
  cache->forget(ImageSource::file("c"));
  t.run_until_parked();
  EXPECT_EQ(decoded, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(cache->running(), 0u);
  EXPECT_FALSE(cache->peek(ImageSource::file("c")));
}

TEST_F(Cache, ALateResultNeverOverwritesANewerRequest) {
  sizes["a"] = 4096;
  load("a");
  cache->forget(ImageSource::file("a"));
  sizes["a"] = 8192;
  load("a");  // a new slot, decoded a second time
  t.run_until_parked();
  ASSERT_EQ(decoded.size(), 2u);
  auto r = cache->peek(ImageSource::file("a"));
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<std::shared_ptr<const gui::RenderImage>>(*r)->byte_size(), 8192u);
}

TEST_F(Cache, ADecodeAtAnotherSizeStandsInUntilTheNewSizeIsReady) {
  auto at = [&](uint32_t side) { return ImageSource::file("big").fitted(side, side); };
  auto picture = [](const std::optional<gui::ImageResult>& r) {
    return r ? std::get<std::shared_ptr<const gui::RenderImage>>(*r) : nullptr;
  };
  sizes["big"] = 4096;
  EXPECT_FALSE(cache->load(at(512), w.window(), t.app())) << "nothing of that file yet";
  t.run_until_parked();
  const auto first = picture(cache->peek(at(512)));
  ASSERT_TRUE(first);
  // Resized: the 512 decode shows while the 724 one runs; then the new one, each decoded once.
  EXPECT_EQ(picture(cache->load(at(724), w.window(), t.app())), first);
  EXPECT_EQ(picture(cache->load(at(724), w.window(), t.app())), first);
  t.run_until_parked();
  EXPECT_EQ(decoded.size(), 2u);
  const auto second = picture(cache->load(at(724), w.window(), t.app()));
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  // Another file never stands in, nor does a failed decode.
  EXPECT_FALSE(cache->load(ImageSource::file("other").fitted(512, 512), w.window(), t.app()));
  load("bad");
  t.run_until_parked();
  EXPECT_FALSE(cache->load(ImageSource::file("bad").fitted(512, 512), w.window(), t.app()));
  t.run_until_parked();

  // A retry forgets the file at every size; forgetting one size keeps the others.
  cache->forget(at(724));
  EXPECT_TRUE(cache->peek(at(512)));
  EXPECT_FALSE(cache->peek(at(724)));
  cache->forget(ImageSource::file("big"));
  EXPECT_FALSE(cache->peek(at(512)));
  EXPECT_TRUE(cache->peek(ImageSource::file("other").fitted(512, 512)));
}

TEST_F(Cache, SweepEvictsOldestOffscreenPicturesBeyondTheBudget) {
  struct Case {
    std::string name;
    std::vector<size_t> mib;  // oldest first, all used within 30 s
    size_t kept;
  } cases[] = {
      {"100 MiB down to 60", std::vector<size_t>(10, 10), 6},
      {"exactly 64 MiB stays", {16, 16, 16, 16}, 4},
      {"40, 30, 10: only the 40 goes", {40, 30, 10}, 2},
  };
  for (const auto& c : cases) {
    cache = std::make_shared<DocImages>();
    SetUp();
    decoded.clear();
    std::vector<std::string> names;
    for (size_t i = 0; i < c.mib.size(); ++i) {
      names.push_back(c.name + std::to_string(i));
      sizes[names.back()] = c.mib[i] * MiB;
      load(names.back());
      t.run_until_parked();
      at(1s);
    }
    // The window draws a new frame in which none of them is requested.
    editor::image::stamp_frame(w.window().id(), t.now());
    cache->sweep(t.app());
    EXPECT_EQ(cache->slots(), c.kept) << c.name;
    // The newest stay.
    for (size_t i = 0; i < c.mib.size(); ++i)
      EXPECT_EQ(has_picture(names[i]), i >= c.mib.size() - c.kept) << c.name << " " << i;
  }
}

TEST_F(Cache, PicturesOfTheLatestFrameStayAndIdleOnesGoAfter30Seconds) {
  editor::image::stamp_frame(w.window().id(), t.now());
  load("shown");
  load("scrolled");
  t.run_until_parked();
  at(1s);
  // Next frame: only "shown" is drawn; then the window stops drawing.
  editor::image::stamp_frame(w.window().id(), t.now());
  load("shown");
  at(28s);  // 29 s since "scrolled" was used
  EXPECT_EQ(cache->sweep(t.app()), 0u);
  at(1s);  // 30 s
  EXPECT_EQ(cache->sweep(t.app()), 1u);
  EXPECT_FALSE(cache->peek(ImageSource::file("scrolled")));
  at(100s);
  EXPECT_EQ(cache->sweep(t.app()), 0u);
  EXPECT_TRUE(has_picture("shown"));
  // An eviction asks for memory relief on that sweep and the next two.
  EXPECT_EQ(cache->relief_sweeps(), 1u);
  // Closing the window makes its pictures candidates.
  t.app().close_window(w.window().id());
  t.run_until_parked();
  EXPECT_EQ(cache->sweep(t.app()), 1u);
  EXPECT_EQ(cache->relief_sweeps(), 2u);
}

TEST_F(Cache, TheStandardLoaderRefusesFifosAndPictureBombs) {
  ed_test::TempLibrary library;
  auto path = [&](const char* n) { return library.root / n; };
  ASSERT_EQ(::mkfifo(path("pipe.png").c_str(), 0600), 0);
  std::ofstream(path("bomb.png"), std::ios::binary) << pictures_test::png_header(30000, 30000);
  std::ofstream(path("ok.png"), std::ios::binary) << pictures_test::encoded(5, 4);
  for (const char* bad : {"pipe.png", "bomb.png", "missing.png"})
    EXPECT_FALSE(DocImages::safe_load(ImageSource::file(path(bad)), nullptr)) << bad;
  auto ok = DocImages::safe_load(ImageSource::file(path("ok.png")), nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)->size().w, 5.f);
}

TEST(DocPicture, LeavesTheElementAloneUntilTheCacheExists) {
  gui::testing::TestApp t;
  editor::image::reset_pictures_for_tests();
  EXPECT_FALSE(editor::image::pictures());
  editor::image::init_pictures(t.app());
  auto first = editor::image::pictures();
  editor::image::init_pictures(t.app());
  EXPECT_EQ(editor::image::pictures(), first);
  editor::image::reset_pictures_for_tests();
}

}  // namespace cache_test
