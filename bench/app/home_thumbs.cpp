// Home miniatures. 1) One miniature record built from a 1,000-block document read from the
// library (load, reduction, image sizes), as a background build does; the reference is a plain
// load of the same document. "cold": every iteration reads a document this process has not read
// before, through a fresh read-only store; "warm": the same document again and again.
// 2) One frame of the home page showing one card whose record is cached; the references are a
// frame of the same window showing an empty document page, and the home page whose one card
// shows a blank document. "cold": the text caches are emptied
// before the frame (formula layouts stay cached); "warm": the frame before drew the same.
// Compare ratios within one run, not absolute times.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui.h"
#include "home/page.h"
#include "home/standalone.h"
#include "home/thumb_jobs.h"
#include "offscreen.h"
#include "support/library.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "text/text_system.h"

namespace {

namespace fs = std::filesystem;
using model::Block;
using model::BlockKind;
using model::RichText;

constexpr size_t BLOCKS = 1000;

// The library, with one picture that image blocks name.
struct Library : bench::Library {
  Library() {
    fs::create_directories(root / "images");
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(QColor(90, 140, 200));
    img.save(QString::fromStdString((root / "images" / "photo.png").string()), "PNG");
  }
};

RichText with_formula(const std::string& before, const std::string& latex, const std::string& after) {
  RichText t;
  t.push(before, {});
  model::Marks m;
  m.set_object(model::Inline{model::InlineKind::Math{latex}, "<equation>" + latex + "</equation>"});
  t.push("\xEF\xBF\xBC", m);
  t.push(after, {});
  return t;
}

Block table(size_t n) {
  model::Table t;
  t.widths.assign(3, 120.f);
  t.header_rows = 1;
  for (size_t r = 0; r < 4; ++r) {
    std::vector<model::TableCell> row;
    for (size_t c = 0; c < 3; ++c) {
      model::TableCell cell;
      cell.blocks.push_back(Block::paragraph("cell " + std::to_string(n) + "." + std::to_string(r * 3 + c)));
      row.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(row));
  }
  return Block(BlockKind(std::move(t)));
}

// 1,000 top-level blocks of every common kind; `seed` makes the texts of each document its own.
model::Document document(size_t seed) {
  model::Document d;
  d.title = RichText::plain("Report " + std::to_string(seed));
  const std::string tag = " #" + std::to_string(seed);
  for (size_t i = 0; d.blocks.size() < BLOCKS; ++i) {
    const std::string n = std::to_string(i) + tag;
    switch (i % 12) {
      case 0: d.blocks.emplace_back(BlockKind::Heading{uint8_t(1 + i % 3), false}, RichText::plain("Section " + n)); break;
      case 1: {
        RichText t;
        model::Marks bold;
        bold.bold = true;
        model::Marks link;
        link.set_link("https://example.org/" + n);
        t.push("Paragraph " + n + " opens with ", {});
        t.push("bold words", bold);
        t.push(", then a link ", link);
        t.push(" and ends with enough plain words to wrap on the miniature page.", {});
        d.blocks.emplace_back(BlockKind(), std::move(t));
        break;
      }
      case 2: d.blocks.emplace_back(BlockKind(), with_formula("Energy " + n + " is ", "E = mc^{2}", " for all.")); break;
      case 3: {
        Block item(BlockKind::Bulleted{}, RichText::plain("Point " + n));
        item.children.emplace_back(BlockKind::Bulleted{}, RichText::plain("Detail " + n));
        d.blocks.push_back(std::move(item));
        break;
      }
      case 4: d.blocks.emplace_back(BlockKind::Numbered{}, RichText::plain("Step " + n)); break;
      case 5: d.blocks.emplace_back(BlockKind::Checkbox{i % 24 == 5}, RichText::plain("Task " + n)); break;
      case 6: {
        BlockKind::Code code;
        code.lang = "Python";
        d.blocks.emplace_back(BlockKind(code), RichText::plain("def f" + std::to_string(i) + "(x):\n    return x * 2  # " + n));
        break;
      }
      case 7: d.blocks.push_back(table(i)); break;
      case 8: d.blocks.emplace_back(BlockKind::Quote{}, RichText::plain("Quoted " + n)); break;
      case 9: {
        BlockKind::Image img;
        img.src_key = "src";
        img.src = "images/photo.png";
        d.blocks.emplace_back(BlockKind(img));
        break;
      }
      case 10: {
        BlockKind::Callout callout;
        callout.emoji = "💡";
        Block b{BlockKind(callout)};
        b.children.push_back(Block::paragraph("Note " + n));
        d.blocks.push_back(std::move(b));
        break;
      }
      default: d.blocks.emplace_back(BlockKind::Divider{}); break;
    }
  }
  return d;
}

// ---- records ----

enum Work { kLoad, kRecord };

void records(benchmark::State& state, Work work, bool warm) {
  Library lib;
  const size_t docs = warm ? 1 : size_t(state.max_iterations);
  std::vector<std::string> ids;
  for (size_t i = 0; i < docs; ++i) ids.push_back(lib.store->create_from(document(i)).value());
  size_t next = 0, blocks = 0;
  std::optional<store::Store> warm_reader;
  if (warm) warm_reader.emplace(lib.store->tree_writer());
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& id = ids[warm ? 0 : next++];
    std::optional<store::Store> cold_reader;
    if (!warm) cold_reader.emplace(lib.store->tree_writer());
    const store::Store& reader = warm ? *warm_reader : *cold_reader;
    home::ThumbJob job{id, 0, {}};
    state.ResumeTiming();
    if (work == kLoad) {
      auto doc = reader.load(id);
      blocks = doc ? doc->blocks.size() : 0;
      benchmark::DoNotOptimize(doc);
    } else {
      auto record = home::build_job(reader, job);
      blocks = record->blocks.size();
      benchmark::DoNotOptimize(record);
    }
  }
  state.counters["blocks"] = double(blocks);
}

void BM_LoadCold(benchmark::State& s) { records(s, kLoad, false); }
void BM_LoadWarm(benchmark::State& s) { records(s, kLoad, true); }
void BM_RecordCold(benchmark::State& s) { records(s, kRecord, false); }
void BM_RecordWarm(benchmark::State& s) { records(s, kRecord, true); }

BENCHMARK(BM_LoadCold)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_RecordCold)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_LoadWarm)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_RecordWarm)->Unit(benchmark::kMillisecond)->Iterations(100);

// ---- one miniature ----

enum Shown { kEmptyPage, kBlankCard, kMiniature };

void frames(benchmark::State& state, Shown shown, bool warm) {
  Library lib;
  const std::string id = lib.store->create_from(shown == kBlankCard ? model::Document() : document(0)).value();
  gui::testing::TestApp t;
  gui::install_text_elements();
  auto w = t.open_window<home::Standalone>({1280, 800}, [&](gui::Window&, gui::App& app) {
    home::Standalone s(lib.store);
    s.side.listing = lib.store->list();
    if (shown == kEmptyPage) s.side.page = sidebar::Page::Document;
    return app.insert_entity(std::move(s));
  });
  auto handle = w.window().handle().downcast<home::Standalone>(t.app());
  // The record is built in the background and cached before anything is timed.
  t.run_until_parked();
  w.draw();
  t.run_until_parked();
  if (shown != kEmptyPage && !handle->root().read(t.app()).home.thumbs.contains(id)) {
    state.SkipWithError("the record was not cached");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    handle->update(t.app(), [](home::Standalone&, gui::Window&, gui::EntityCx<home::Standalone>& cx) { cx.notify(); });
    if (!warm) gui::text_system(t.app()).clear_caches();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    w.draw();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  bench::report_percentiles(state, ms);
}

void BM_EmptyPageCold(benchmark::State& s) { frames(s, kEmptyPage, false); }
void BM_BlankCardCold(benchmark::State& s) { frames(s, kBlankCard, false); }
void BM_MiniatureCold(benchmark::State& s) { frames(s, kMiniature, false); }
void BM_EmptyPageWarm(benchmark::State& s) { frames(s, kEmptyPage, true); }
void BM_BlankCardWarm(benchmark::State& s) { frames(s, kBlankCard, true); }
void BM_MiniatureWarm(benchmark::State& s) { frames(s, kMiniature, true); }

BENCHMARK(BM_EmptyPageCold)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_BlankCardCold)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_MiniatureCold)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_EmptyPageWarm)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_BlankCardWarm)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_MiniatureWarm)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) { return bench::run_offscreen(argc, argv); }
