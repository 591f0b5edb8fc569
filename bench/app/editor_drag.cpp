// Dragging through the editor of a 10,000-block document, headless at 1280x800:
//  - FindDrop: the drop-target search of one pointer move over the recorded screen;
//  - BlockDrag: a block carried by its grip, one pointer move and its frame rasterised per
//    iteration, the pointer resting near the bottom edge so the page auto-scrolls under it;
//  - ScrollbarDrag: the page scrollbar's thumb dragged down, one move and its frame per iteration.
// Each reports p50 and p99 and the first (cold) frame; the reference is the same gesture over a
// 100-block document in the same run: compare ratios, not absolute times.
#include <QImage>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "editor/view/editor.h"
#include "editor/view/editor_keys.h"
#include "editor/view/block_drag.h"
#include "editor/view/scrollbar.h"
#include "gui.h"
#include "offscreen.h"
#include "support/editor_window.h"
#include "support/group.h"
#include "testing/test_platform.h"

namespace editor_drag_bench {

namespace {

using editor::view::Editor;
using Clock = std::chrono::steady_clock;

model::Document make_doc(size_t blocks) {
  model::Document d;
  d.title = model::RichText::plain("Drags");
  for (size_t i = 0; i < blocks; ++i) {
    std::string text = "Paragraph " + std::to_string(i) +
                       " with enough words to wrap once the page is narrow, and some more of them.";
    if (i % 50 == 0) d.blocks.push_back(model::Block(model::BlockKind::Heading{2, false}, model::RichText::plain(text)));
    else if (i % 7 == 3)
      d.blocks.push_back(model::Block(model::BlockKind::Bulleted{}, model::RichText::plain(text)));
    else d.blocks.push_back(model::Block::paragraph(text));
  }
  return d;
}

struct Page : bench::EditorWindow {
  explicit Page(size_t blocks) {
    open(make_doc(blocks));
    t.run_until_parked();
    frame();
  }
  const Editor& get() { return ed.read(t.app()); }
  // One frame at 60 Hz, drawn and rasterised.
  void frame() {
    t.advance_clock(std::chrono::milliseconds(16));
    w->draw();
    t.run_until_parked();
    QImage img = w->image(1);
    benchmark::DoNotOptimize(img.constBits());
  }
  // The block drawn second on the screen and a point inside it.
  std::pair<model::BlockId, gui::Point> second_block() {
    const Editor& e = get();
    const model::BlockId id = e.geometry().page.drawn->size() > 1 ? (*e.geometry().page.drawn)[1] : e.engine().document().blocks.front().id;
    const gui::Bounds b = e.geometry().block_bounds->at(id);
    return {id, gui::Point{b.left() + 4, b.top() + b.size.h / 2}};
  }
};

// The search alone, once per pointer position down the screen.
void BM_FindDrop(benchmark::State& state) {
  Page page(size_t(state.range(0)));
  auto [id, start] = page.second_block();
  const std::vector<model::BlockId> ids{id};
  const gui::Bounds v = *page.get().geometry().list.viewport_bounds();
  float y = v.top();
  for (auto _ : state) {
    y += 7;
    if (y > v.bottom()) y = v.top();
    auto t = page.get().find_drop(ids, gui::Point{start.x + 30, y});
    benchmark::DoNotOptimize(t);
  }
}

// A block carried down to the bottom edge, where the page scrolls under it every frame.
void BM_BlockDrag(benchmark::State& state) {
  Page page(size_t(state.range(0)));
  auto [id, start] = page.second_block();
  page.w->mouse_down_at(start);
  page.ed.update(page.t.app(), [&](Editor& e, Editor::Cx&) {
    e.interaction_writer().selecting = false;  // the grip's press, which the page's own press does not see
    e.press_handle(id, start);
  });
  const gui::Bounds v = *page.get().geometry().list.viewport_bounds();
  std::vector<double> ms;
  size_t i = 0;
  for (auto _ : state) {
    // Down the screen, then wobbling in the auto-scroll band at the bottom.
    const float y = std::min(start.y + 40.f * float(i), v.bottom() - 10) - float(i % 3);
    ++i;
    const auto t0 = Clock::now();
    page.w->move_mouse_to(gui::Point{start.x + 20, y});
    page.frame();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
  }
  state.counters["scrolled_px"] = page.get().geometry().list.metrics().offset;
  page.w->mouse_up_at(gui::Point{start.x + 20, v.bottom() - 10});
  bench::report_times(state, ms);
}

// The scrollbar's thumb dragged from the top to the bottom of its track.
void BM_ScrollbarDrag(benchmark::State& state) {
  Page page(size_t(state.range(0)));
  const gui::Bounds track = *page.get().geometry().list.viewport_bounds();
  auto thumb = editor::scrollbar::thumb_for(page.get().geometry().list.metrics(), track, *editor::scrollbar::state(page.get()));
  if (!thumb) {
    state.SkipWithError("nothing to scroll");
    return;
  }
  const gui::Point grip{track.right() - 4, thumb->top + 5};
  page.w->mouse_down_at(grip);
  page.t.run_until_parked();
  const float travel = track.size.h - thumb->height;
  std::vector<double> ms;
  size_t i = 0;
  for (auto _ : state) {
    const float y = grip.y + travel * float(i % 300) / 300.f;
    ++i;
    const auto t0 = Clock::now();
    page.w->move_mouse_to(gui::Point{grip.x, y});
    page.frame();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
  }
  page.w->mouse_up_at(grip);
  bench::report_times(state, ms);
}

}  // namespace

int run(int argc, char** argv) {
  setenv("TPX_NOBLINK", "1", 1);
  return bench::run_offscreen(argc, argv);
}

void add() {
  BENCHMARK(BM_FindDrop)->ArgName("blocks")->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
  BENCHMARK(BM_BlockDrag)
      ->ArgName("blocks")
      ->Arg(100)
      ->Arg(10000)
      ->UseManualTime()
      ->Iterations(300)
      ->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ScrollbarDrag)
      ->ArgName("blocks")
      ->Arg(100)
      ->Arg(10000)
      ->UseManualTime()
      ->Iterations(300)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace editor_drag_bench

VELTO_BENCH_GROUP(editor_drag, editor_drag_bench::add, editor_drag_bench::run)
