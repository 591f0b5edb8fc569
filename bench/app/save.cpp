// The main thread's time per save while a person types, in a window that shows one large
// document: a 100,000-line Markdown file (a long notes file as another tool wrote it), a
// 10,000-block Markdown document and a 10,000-block native document (dense with every common
// block kind). Every round types a character into the open document and saves it twice:
//   after:  what the main thread does now: the copy of the document handed to the save queue,
//           and later the outcome taken into the window (the write itself runs elsewhere and
//           is not counted);
//   thread: the save's own work on its thread (serialise, check, write), for the record;
//   before: the whole save on the main thread, as the window did it before (serialise, check,
//           write, then the listing row from the document);
//   write:  the reference, the file's bytes written with the store's atomic write.
// p50 and p99 of each in ms, and the ratios of the p99s to the plain write's p50.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "base/assets.h"
#include "gui.h"
#include "library/shared_store.h"
#include "offscreen.h"
#include "prefs/prefs.h"
#include "support/dense_document.h"
#include "support/group.h"
#include "support/notes_file.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "workspace/workspace.h"

namespace save_bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::notes_file;

enum Kind { kMarkdownLines, kMarkdownBlocks, kNative };

struct Window {
  bench::PictureLibrary lib;
  gui::testing::TestApp t;
  std::optional<gui::testing::TestWindow> w;
  std::optional<gui::WindowHandle<app::Workspace>> handle;
  std::string id;

  explicit Window(Kind kind) {
    ::setenv("VELTO_MD_HOME", lib.root.c_str(), 1);
    settings::set_languages_source([] { return std::vector<std::string>{"zh-CN"}; });
    gui::install_text_elements();
    t.app().set_asset_source(std::make_shared<assets::Assets>());
    store::Store& s = *lib.store;
    switch (kind) {
      case kMarkdownLines: {
        const std::string text = notes_file(100'000);
        id = s.create_markdown(markdown::parse_file(text, "Notes"), "").value();
        std::ofstream(s.path(id), std::ios::binary) << text;
        break;
      }
      case kMarkdownBlocks: id = s.create_markdown(bench::dense_document(1, 10'000), "").value(); break;
      case kNative: id = s.create_from(bench::dense_document(1, 10'000)).value(); break;
    }
    t.app().set_global(shared_store::SharedStore(store::Store::open_at(lib.root).value()));
    w.emplace(t.open_window<app::Workspace>({1280, 800}, [](gui::Window& win, gui::App& a) {
      return app::Workspace::build_window(false, std::nullopt, win, a);
    }));
    handle = w->window().handle().downcast<app::Workspace>(t.app());
    // The caret in a paragraph half-way down.
    update([&](app::Workspace& ws, gui::Window&, app::Workspace::Cx&) {
      ws.pages().editor->update(t.app(), [](editor::view::Editor& ed, editor::view::Editor::Cx&) {
        const auto& blocks = ed.engine().document().blocks;
        std::size_t k = blocks.size() / 2;
        while (k < blocks.size() && !blocks[k].kind.is<model::BlockKind::Paragraph>()) ++k;
        ed.edit().collapse(editor::core::Pos{blocks.at(k).id, 0});
      });
    });
    t.run_until_parked();
  }
  ~Window() { settings::set_languages_source({}); }

  void update(const std::function<void(app::Workspace&, gui::Window&, app::Workspace::Cx&)>& f) {
    handle->update(t.app(), f);
  }
  void type() {
    w->simulate_input("x");
    t.run_until_parked();
  }
  // Runs the work handed to the background pool (the saves), as its threads would.
  void run_background() {
    auto& jobs = t.platform().background_;
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
  }
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * q))];
}

void saves(benchmark::State& state, Kind kind) {
  Window win(kind);
  std::vector<double> after, thread, before, write;
  // The saves as the window makes them while a person types, one after another: what each
  // keeps for the next is not undone by another writer in between.
  for (auto _ : state) {
    // After: the copy handed to the queue, then, once written, the outcome taken in.
    win.type();
    double ms = 0;
    auto start = Clock::now();
    win.update([](app::Workspace& ws, gui::Window&, app::Workspace::Cx& cx) {
      ws.testing().saving.save_task.reset();
      ws.start_save(cx);
    });
    ms += ms_since(start);
    start = Clock::now();
    win.run_background();
    thread.push_back(ms_since(start));
    start = Clock::now();
    win.t.app().global<shared_store::SharedStore>().saves()->notify_finished();
    ms += ms_since(start);
    after.push_back(ms);
    win.t.run_until_parked();

    // The reference: the file's bytes written atomically.
    std::ifstream in(win.lib.store->path(win.id), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const fs::path target = win.lib.root / "reference.bin";
    start = Clock::now();
    if (!store::write_atomic(target, bytes.str())) std::abort();
    write.push_back(ms_since(start));
  }
  for (std::size_t round = 0; round < after.size(); ++round) {
    // Before: the whole save on the main thread.
    win.type();
    auto start = Clock::now();
    start = Clock::now();
    win.update([](app::Workspace& ws, gui::Window&, app::Workspace::Cx& cx) {
      ws.testing().saving.save_task.reset();
      const model::Document& doc = ws.pages().editor->read(cx.app()).engine().document();
      auto saved = ws.testing().library.store.save(*ws.library().open_id, doc);
      if (!saved) std::abort();
      if (store::Entry* e = ws.testing().library.edit_entry(*ws.library().open_id)) {
        e->title = doc.title.plain_text();
        e->icon = doc.icon;
        e->text = std::make_shared<const std::string>(doc.plain_text());
        e->reminders = doc.reminders();
        e->links = doc.doc_links();
        e->meta = saved.value();
      }
      ws.testing().saving.unsaved = false;
      ws.sort();
      ws.sync_links(cx.app());
    });
    before.push_back(ms_since(start));
    win.t.run_until_parked();
  }
  const double write_p50 = percentile(write, 0.5);
  state.counters["after_p50_ms"] = percentile(after, 0.5);
  state.counters["after_p99_ms"] = percentile(after, 0.99);
  state.counters["thread_p50_ms"] = percentile(thread, 0.5);
  state.counters["before_p50_ms"] = percentile(before, 0.5);
  state.counters["before_p99_ms"] = percentile(before, 0.99);
  state.counters["write_p50_ms"] = write_p50;
  state.counters["after_p99_per_write"] = percentile(after, 0.99) / write_p50;
  state.counters["before_p99_per_write"] = percentile(before, 0.99) / write_p50;
}

void BM_SaveMarkdown100kLines(benchmark::State& state) { saves(state, kMarkdownLines); }
void BM_SaveMarkdown10kBlocks(benchmark::State& state) { saves(state, kMarkdownBlocks); }
void BM_SaveNative10kBlocks(benchmark::State& state) { saves(state, kNative); }

}  // namespace

void add() {
  BENCHMARK(BM_SaveMarkdown100kLines)->Iterations(30)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_SaveMarkdown10kBlocks)->Iterations(50)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_SaveNative10kBlocks)->Iterations(50)->Unit(benchmark::kMillisecond);
}

}  // namespace save_bench

VELTO_BENCH_GROUP(save, save_bench::add, bench::run_offscreen)
