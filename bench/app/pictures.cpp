// Pictures in the editor. 1) A keystroke up to its rasterised frame in a 10,000-block document
// holding 300 image blocks whose pictures are all decoded in the shared cache; the reference is
// the same keystroke in a 10-block document without pictures, in the same run (compare ratios).
// 2) Memory after drawing 300 pictures of 2000 × 2000 one screen at a time and one sweep with
// none of them on screen: the cache's decoded bytes and the process's resident size.
// 3) One picture of 4, 60 and 100 megapixels decoded as the page draws it, 1400 pixels wide (the
// 4-megapixel one whole, as pictures that small decode: the reference, in the same run): the
// time, the bytes the decode holds, and how far the resident size rose while decoding. The first
// round reads the file and touches its pages for the first time: first_ms is the cold figure,
// the percentiles the warm ones.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "editor/media/doc_images.h"
#include "editor/view/editor.h"
#include "editor/view/editor_keys.h"
#include "gui.h"
#include "offscreen.h"
#include "render_image.h"
#include "support/editor_window.h"
#include "support/group.h"
#include "testing/pictures/large_png.h"
#include "testing/test_platform.h"

namespace pictures_bench {

namespace {

namespace fs = std::filesystem;
using editor::view::Editor;

fs::path scratch() {
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("velto-pictures-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    ::setenv("VELTO_MD_HOME", d.c_str(), 1);
    return d;
  }();
  return dir;
}

// n copies of one w × h PNG under different names.
std::vector<std::string> pictures(size_t n, int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(QColor(90, 140, 200));
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    fs::path p = scratch() / ("p" + std::to_string(w) + "-" + std::to_string(i) + ".png");
    if (!fs::exists(p)) std::ofstream(p, std::ios::binary).write(bytes.constData(), bytes.size());
    out.push_back(p.string());
  }
  return out;
}

model::Document make_doc(size_t blocks, size_t images) {
  model::Document d;
  d.title = model::RichText::plain("Pictures");
  std::vector<std::string> pics = pictures(images, 160, 120);
  const size_t every = images ? blocks / images : 0;
  for (size_t i = 0; i < blocks; ++i) {
    if (every && i % every == every / 2 && i / every < images) {
      model::BlockKind::Image img;
      img.src_key = "src";
      img.src = pics[i / every];
      d.blocks.push_back(model::Block(model::BlockKind(std::move(img))));
      continue;
    }
    d.blocks.push_back(model::Block::paragraph("Paragraph " + std::to_string(i) +
                                               " with enough words to wrap once the page is narrow, and more."));
  }
  return d;
}

struct Page : bench::EditorWindow {
  Page(size_t blocks, size_t images) {
    editor::image::reset_pictures_for_tests();
    editor::image::init_pictures(t.app());
    open(make_doc(blocks, images));
    // Every picture decoded once, as scrolling through the document would.
    auto cache = editor::image::pictures();
    ed.read(t.app()).engine().document().for_each_block([&](const model::Block& b) {
      if (auto* i = b.kind.get_if<model::BlockKind::Image>())
        (void)cache->load(gui::ImageSource::file(i->src), w->window(), t.app());
    });
    t.run_until_parked();
    caret_at(blocks / 2 + 1, 5);
    t.run_until_parked();
  }
  ~Page() { editor::image::reset_pictures_for_tests(); }
};

void BM_KeystrokeWithPictures(benchmark::State& state) {
  const size_t blocks = size_t(state.range(0)), images = size_t(state.range(1));
  Page page(blocks, images);
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    page.w->simulate_input("a");
    page.t.run_until_parked();
    QImage img = page.w->image(1);
    benchmark::DoNotOptimize(img.constBits());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
    state.PauseTiming();
    page.w->simulate_keystrokes("backspace");
    page.t.run_until_parked();
    state.ResumeTiming();
  }
  bench::report_times(state, ms);
}

double rss_mb() {
  std::ifstream in("/proc/self/statm");
  size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1e6;
}

struct Blank {
  gui::AnyElement render(gui::Window&, gui::EntityCx<Blank>&) { return gui::AnyElement(gui::div()); }
};

void BM_ScrollThroughLargePictures(benchmark::State& state) {
  std::vector<std::string> pics = pictures(300, 2000, 2000);
  for (auto _ : state) {
    gui::testing::TestApp t;
    auto w = t.open_window<Blank>({1280, 800}, [](gui::Window&, gui::App& app) { return app.insert_entity(Blank{}); });
    auto cache = std::make_shared<editor::image::DocImages>();
    // One screen shows three pictures; each frame moves one picture further.
    for (size_t i = 0; i < pics.size(); ++i) {
      t.platform().clock_.set(t.now() + std::chrono::milliseconds(16));
      editor::image::stamp_frame(w.window().id(), t.now());
      for (size_t k = i; k < std::min(i + 3, pics.size()); ++k)
        (void)cache->load(gui::ImageSource::file(pics[k]), w.window(), t.app());
      t.run_until_parked();
      if (i % 4 == 3) cache->sweep(t.app());  // a sweep every 2 s of scrolling
    }
    t.platform().clock_.set(t.now() + std::chrono::milliseconds(16));
    editor::image::stamp_frame(w.window().id(), t.now());
    cache->sweep(t.app());
    state.counters["offscreen_mib"] = double(cache->bytes()) / (1 << 20);
    state.counters["rss_mb"] = rss_mb();
    state.counters["pictures_kept"] = double(cache->slots());
  }
}

// The peak resident size since the last reset_peak, in MB.
double peak_mb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1e3;
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_LargePictureAtPageSize(benchmark::State& state) {
  const double megapixels = double(state.range(0));
  const uint32_t side = uint32_t(std::lround(std::sqrt(megapixels * 1e6)));
  const fs::path file = scratch() / ("large-" + std::to_string(state.range(0)) + ".png");
  if (!fs::exists(file)) velto_testing::write_large_png(file, side, side);
  const gui::ImageSource source =
      editor::image::drawn_source(file, std::pair{float(side), float(side)}, gui::Size{1400, 1400});
  std::vector<double> ms;
  double held = 0, rise = 0;
  for (auto _ : state) {
    reset_peak();
    const double before = rss_mb();
    const auto start = std::chrono::steady_clock::now();
    auto decoded = editor::image::DocImages::safe_load(source, nullptr);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
    if (!decoded) {
      state.SkipWithError("not decoded");
      break;
    }
    held = double((*decoded)->byte_size()) / 1e6;
    rise = std::max(rise, peak_mb() - before);
  }
  state.counters["held_mb"] = held;
  state.counters["peak_rise_mb"] = rise;
  bench::report_times(state, ms);
}

}  // namespace

int run(int argc, char** argv) {
  setenv("TPX_NOBLINK", "1", 1);
  const int status = bench::run_offscreen(argc, argv);
  std::error_code ec;
  fs::remove_all(scratch(), ec);
  return status;
}

void add() {
  BENCHMARK(BM_KeystrokeWithPictures)
      ->ArgNames({"blocks", "pictures"})
      ->Args({10, 0})
      ->Args({10000, 300})
      ->UseManualTime()
      ->Iterations(300)
      ->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ScrollThroughLargePictures)->Iterations(1)->Unit(benchmark::kSecond);
  BENCHMARK(BM_LargePictureAtPageSize)
      ->ArgName("megapixels")
      ->Arg(4)
      ->Arg(60)
      ->Arg(100)
      ->UseManualTime()
      ->Iterations(8)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace pictures_bench

VELTO_BENCH_GROUP(pictures, pictures_bench::add, pictures_bench::run)
