// The emoji picker open on a callout in a headless 1000 x 800 window: a frame while the grid
// scrolls through the whole table (with the most rows a frame built), and a search keystroke
// ("a") with its frame, and the opening frame. Frames are rasterised; the first of each run
// (cold) is reported apart from the rest (warm). The reference is a frame of the same page with
// the picker closed, measured in the same run: compare ratios, not absolute times.
#include <benchmark/benchmark.h>

#include "offscreen.h"
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include <QImage>

#include "editor/emoji/emoji_picker.h"
#include "editor/render/features.h"
#include "editor/view/editor.h"
#include "editor/view/editor_keys.h"
#include "gui.h"
#include "support/group.h"
#include "testing/test_platform.h"
#include "ui/text_field.h"

namespace emoji_picker_bench {

namespace {

using editor::view::Editor;
namespace ep = editor::emoji_picker;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// One frame as the screen gets it: drawn and rasterised.
void frame(gui::testing::TestWindow& w) {
  w.draw();
  QImage img = w.image(1);
  benchmark::DoNotOptimize(img.constBits());
}

// The first (cold: glyphs and rows not built yet) apart from the rest (warm).
void report(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  state.counters["first_ms"] = ms.front();
  std::vector<double> warm(ms.begin() + 1, ms.end());
  bench::report_percentiles(state, warm);
}

struct Page {
  gui::testing::TestApp t;
  std::optional<gui::testing::TestWindow> w;
  gui::Entity<Editor> ed;
  model::BlockId callout = 0;

  explicit Page(bool open_picker) {
    // The usage record lives in a library of its own.
    const auto root = std::filesystem::temp_directory_path() / ("velto-bench-emoji-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    ::setenv("VELTO_MD_HOME", root.c_str(), 1);
    editor::keymap::bind_keys(t.app());
    input::bind_keys(t.app());
    model::Document d;
    d.title = model::RichText::plain("Emoji");
    model::BlockKind::Callout c;
    c.emoji = "💡";
    model::Block b{model::BlockKind{c}, model::RichText::plain("")};
    b.children.push_back(model::Block::paragraph("A callout"));
    d.blocks.push_back(std::move(b));
    for (int i = 0; i < 20; ++i) d.blocks.push_back(model::Block::paragraph("Paragraph " + std::to_string(i)));
    auto doc = std::make_shared<model::Document>(std::move(d));
    w.emplace(t.open_window<Editor>({1000, 800}, [&](gui::Window& win, gui::App& app) {
      ed = app.new_entity<Editor>(
          [&](Editor::Cx& cx) { return Editor(std::move(*doc), store::PageWidth::Standard, editor::render::all_features(), win, cx); });
      return ed;
    }));
    w->window().focus(ed.read(t.app()).focus_handle());
    t.run_until_parked();
    callout = ed.read(t.app()).engine().document().blocks[0].id;
    if (open_picker) {
      ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) {
        ep::toggle_emoji_picker(e, ep::EmojiTarget::callout(callout), w->window(), cx);
      });
      t.run_until_parked();
      w->draw();
    }
  }
};

// Opening the picker: the first opening shapes the grid's glyphs (cold), later ones reuse them.
void BM_PickerOpenFrame(benchmark::State& state) {
  Page p(false);
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    p.ed.update(p.t.app(), [&](Editor& e, Editor::Cx& cx) {
      ep::toggle_emoji_picker(e, ep::EmojiTarget::callout(p.callout), p.w->window(), cx);
    });
    p.t.run_until_parked();
    frame(*p.w);
    ms.push_back(since(t0));
    state.PauseTiming();
    p.ed.update(p.t.app(), [&](Editor& e, Editor::Cx& cx) {
      ep::toggle_emoji_picker(e, ep::EmojiTarget::callout(p.callout), p.w->window(), cx);
    });
    p.t.run_until_parked();
    frame(*p.w);
    state.ResumeTiming();
  }
  report(state, ms);
}

void BM_PickerScrollFrame(benchmark::State& state) {
  Page p(true);
  const float C = ep::content_height(ep::sections(""));
  std::vector<double> ms;
  float y = 0;
  size_t most_rows = 0;
  std::vector<double> draw_ms, raster_ms;
  for (auto _ : state) {
    y += 37;
    if (y > C - ep::VIEWPORT) y = 0;
    p.ed.update(p.t.app(), [&](Editor& e, Editor::Cx& cx) {
      e.menus().scroll_emoji_to(y);
      cx.notify();
    });
    auto t0 = Clock::now();
    p.w->draw();
    draw_ms.push_back(since(t0));
    auto t1 = Clock::now();
    QImage img = p.w->image(1);
    benchmark::DoNotOptimize(img.constBits());
    raster_ms.push_back(since(t1));
    ms.push_back(since(t0));
    most_rows = std::max(most_rows, ep::visible(ep::sections(""), y, true).rows.size());
  }
  report(state, ms);
  // Where a warm frame goes: building and painting the tree, or rasterising it.
  std::sort(draw_ms.begin(), draw_ms.end());
  std::sort(raster_ms.begin(), raster_ms.end());
  state.counters["draw_p50_ms"] = draw_ms[draw_ms.size() / 2];
  state.counters["raster_p50_ms"] = raster_ms[raster_ms.size() / 2];
  state.counters["most_rows"] = double(most_rows);
}

void BM_PickerSearchKeystroke(benchmark::State& state) {
  Page p(true);
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    p.w->simulate_input("a");
    p.t.run_until_parked();
    frame(*p.w);
    ms.push_back(since(t0));
    state.PauseTiming();
    p.w->simulate_keystrokes("backspace");
    p.t.run_until_parked();
    state.ResumeTiming();
  }
  report(state, ms);
}

// Reference: the same page redrawn with the picker closed.
void BM_ReferencePageFrame(benchmark::State& state) {
  Page p(false);
  std::vector<double> ms;
  for (auto _ : state) {
    p.ed.update(p.t.app(), [&](Editor&, Editor::Cx& cx) { cx.notify(); });
    auto t0 = Clock::now();
    frame(*p.w);
    ms.push_back(since(t0));
  }
  report(state, ms);
}

}  // namespace

void add() {
  BENCHMARK(BM_PickerOpenFrame)->Unit(benchmark::kMillisecond)->Iterations(30);
  BENCHMARK(BM_PickerScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(300);
  BENCHMARK(BM_PickerSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(100);
  BENCHMARK(BM_ReferencePageFrame)->Unit(benchmark::kMillisecond)->Iterations(300);
}

}  // namespace emoji_picker_bench

VELTO_BENCH_GROUP(emoji_picker, emoji_picker_bench::add, bench::run_offscreen)
