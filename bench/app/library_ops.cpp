// Library operations on a large folder, in a window over a library of 2,000 documents (a
// folder of 1,000 and 1,000 more beside it): deleting the folder, undoing that delete,
// restoring the folder from the trash, emptying the trash that holds it, and moving 50
// documents (the most a selection holds) into another folder. Each round starts from a fresh
// library. What is measured is the longest time the main thread is held in one go from the
// request until the window shows the result (its own updates, the results taken in and the
// frames drawn); the work that runs on other threads is reported apart as thread_ms, and the
// whole operation as total_ms. Reference in the same run: the folder deleted one entry at a
// time on the main thread, as the window did before (before_ms).
// The first round (cold caches) is reported as first_ms, then p50 and p99 of all rounds.
// BM_StoreUndoCost puts the undo and redo of the folder delete against the delete itself at
// the store alone, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "base/assets.h"
#include "gui.h"
#include "library/shared_store.h"
#include "offscreen.h"
#include "prefs/prefs.h"
#include "store/records.h"
#include "support/group.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "workspace/workspace.h"

namespace library_ops_bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kInFolder = 1000, kBeside = 1000, kMoved = 50;

std::string id_of(int kind, int n) {
  char id[40];
  std::snprintf(id, sizeof id, "00000000-0000-4000-800%d-%012d", kind, n);
  return id;
}
const std::string kBox = id_of(1, 0), kOther = id_of(1, 1);

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

enum Op { kDelete, kUndoDelete, kRestore, kEmptyTrash, kMove, kDeleteBefore };

// A fresh library in a temporary folder, written directly.
fs::path write_library() {
  char templ[] = "/tmp/velto-library-ops-XXXXXX";
  fs::path root = ::mkdtemp(templ);
  fs::create_directories(root / "docs");
  store::Index index;
  for (int f = 0; f < 2; ++f) {
    store::Meta folder = store::Meta::fresh(1767225600);
    folder.folder = f == 0 ? "Box" : "Other";
    folder.root_order = uint64_t(f + 1);
    index[id_of(1, f)] = folder;
  }
  for (int n = 0; n < kInFolder + kBeside; ++n) {
    std::ofstream(root / "docs" / (id_of(2, n) + ".xml"))
        << "<title>Document " << n << "</title>\n<p>Some text of document " << n << ".</p>\n";
    store::Meta doc = store::Meta::fresh(1767225600 + uint64_t(n));
    if (n < kInFolder) {
      doc.parent = kBox;
      doc.order = uint64_t(n + 1);
    }
    index[id_of(2, n)] = doc;
  }
  std::ofstream(root / "index.json") << store::to_json(index);
  std::ofstream(root / "format.json") << store::to_json(store::FormatMarker{});
  return root;
}

// The folder and its documents as the window deletes them: the folder first, then what it holds.
std::vector<store::Deletion> box_deletion() {
  std::vector<store::Deletion> all{{kBox, std::nullopt}};
  for (int n = 0; n < kInFolder; ++n) all.push_back({id_of(2, n), kBox});
  return all;
}

// A fresh library in a temporary folder, written directly, and a window over it.
struct Window {
  fs::path root;
  gui::testing::TestApp t;
  std::optional<gui::testing::TestWindow> w;
  std::optional<gui::WindowHandle<app::Workspace>> handle;

  Window() {
    root = write_library();
    ::setenv("VELTO_MD_HOME", root.c_str(), 1);
    settings::set_languages_source([] { return std::vector<std::string>{"zh-CN"}; });
    gui::install_text_elements();
    t.app().set_asset_source(std::make_shared<assets::Assets>());
    t.app().set_global(shared_store::SharedStore(store::Store::open_at(root).value()));
    w.emplace(t.open_window<app::Workspace>({1280, 800}, [](gui::Window& win, gui::App& a) {
      return app::Workspace::build_window(false, std::nullopt, win, a);
    }));
    handle = w->window().handle().downcast<app::Workspace>(t.app());
    t.run_until_parked();
  }
  ~Window() {
    w.reset();
    settings::set_languages_source({});
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  void update(const std::function<void(app::Workspace&, gui::Window&, app::Workspace::Cx&)>& f) {
    handle->update(t.app(), f);
  }
  shared_store::SharedStore& store() { return t.app().global<shared_store::SharedStore>(); }
  // Runs everything an update started; returns the longest spell on the main thread and adds
  // the time of the work meant for other threads to `thread_ms`.
  double settle(double& thread_ms) {
    double longest = 0;
    for (;;) {
      auto jobs = std::exchange(t.platform().background_, {});
      const auto start = Clock::now();
      t.run_until_parked();  // posts and frames only: the background work is held
      longest = std::max(longest, ms_since(start));
      if (jobs.empty() && t.platform().background_.empty()) return longest;
      for (auto& job : jobs) {
        const auto at = Clock::now();
        job();
        thread_ms += ms_since(at);
      }
    }
  }
  // Asks for the operation and lets it finish: the longest main-thread spell.
  double measure(const std::function<void(app::Workspace&, gui::Window&, app::Workspace::Cx&)>& f, double& thread_ms) {
    auto start = Clock::now();
    update(f);
    double longest = ms_since(start);
    return std::max(longest, settle(thread_ms));
  }
};

void BM_LibraryOp(benchmark::State& state) {
  const Op op = static_cast<Op>(state.range(0));
  std::vector<double> ui, threads, totals;
  for (auto _ : state) {
    Window win;
    double unused = 0;
    // What the operation starts from.
    if (op == kUndoDelete)
      win.measure([](app::Workspace& ws, gui::Window& w, app::Workspace::Cx& cx) { ws.delete_docs({kBox}, w, cx); },
                  unused);
    if (op == kRestore || op == kEmptyTrash) {
      auto writer = win.store().tree_writer();
      (void)writer.delete_entries(box_deletion());
      win.update([](app::Workspace& ws, gui::Window&, app::Workspace::Cx& cx) {
        ws.reload_listing();
        ws.show_view(app::View::Trash, cx);
      });
      win.settle(unused);
    }

    double thread_ms = 0, longest = 0;
    const auto start = Clock::now();
    switch (op) {
      case kDelete:
        longest = win.measure(
            [](app::Workspace& ws, gui::Window& w, app::Workspace::Cx& cx) { ws.delete_docs({kBox}, w, cx); }, thread_ms);
        break;
      case kUndoDelete:
        longest = win.measure(
            [](app::Workspace& ws, gui::Window& w, app::Workspace::Cx& cx) { ws.request_file_history(false, w, cx); },
            thread_ms);
        break;
      case kRestore:
        longest = win.measure(
            [](app::Workspace& ws, gui::Window& w, app::Workspace::Cx& cx) { ws.restore_doc(kBox, w, cx); }, thread_ms);
        break;
      case kEmptyTrash:
        longest = win.measure([](app::Workspace& ws, gui::Window& w, app::Workspace::Cx& cx) { ws.empty_trash(w, cx); },
                              thread_ms);
        break;
      case kMove:
        longest = win.measure(
            [](app::Workspace& ws, gui::Window& w, app::Workspace::Cx& cx) {
              std::vector<std::string> ids;
              for (int n = 0; n < kMoved; ++n) ids.push_back(id_of(2, kInFolder + n));
              ws.move_docs(ids, kOther, w, cx);
            },
            thread_ms);
        break;
      case kDeleteBefore:
        // One entry at a time through the window's store, on the main thread.
        longest = win.measure(
            [](app::Workspace& ws, gui::Window&, app::Workspace::Cx&) {
              auto& s = ws.testing().library.store;
              auto recorder = s.track_file_changes();
              if (!s.delete_entry(kBox, std::nullopt)) std::abort();
              for (int n = 0; n < kInFolder; ++n)
                if (!s.delete_entry(id_of(2, n), kBox)) std::abort();
              (void)store::file_history::FileChanges::take(std::move(recorder));
            },
            thread_ms);
        break;
    }
    const double total = ms_since(start);
    state.SetIterationTime(longest / 1000);
    ui.push_back(longest);
    threads.push_back(thread_ms);
    totals.push_back(total);
    bool clean = true;
    win.update([&](app::Workspace& ws, gui::Window&, app::Workspace::Cx&) {
      clean = !ws.library().file_history.busy && !ws.saving().save_status.is_failed();
    });
    if (!clean) state.SkipWithError("the operation did not finish cleanly");
  }
  auto p50 = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  };
  state.counters["thread_ms"] = p50(threads);
  state.counters["total_ms"] = p50(totals);
  bench::report_times(state, ui);
}

// The cost of library undo and redo against the operation itself, at the store alone: the
// 1,000-document folder deleted on a writer copy as the window deletes it (100 entries under
// one hold of the lock), then that delete undone and redone on writer copies, each round on a
// fresh library. The first round (cold: the files and the index met for the first time) is
// reported apart as first_*; the others give the p50 figures (warm) and the ratios.
void BM_StoreUndoCost(benchmark::State& state) {
  std::vector<double> deletes, undos, redos;
  for (auto _ : state) {
    const fs::path root = write_library();
    auto s = store::Store::open_at(root).value();
    auto timed = [](auto&& f) {
      const auto start = Clock::now();
      f();
      return ms_since(start);
    };
    std::vector<store::file_history::FileDelta> deltas;
    deletes.push_back(timed([&] {
      auto writer = s.tree_writer();
      auto recorder = writer.track_file_changes();
      (void)writer.delete_entries(box_deletion(), 100);
      deltas = store::file_history::FileChanges::take(std::move(recorder));
    }));
    if (deltas.size() != size_t(kInFolder + 1)) state.SkipWithError("the delete did not record every entry");
    undos.push_back(timed([&] {
      if (!s.tree_writer().apply_file_history(deltas, false)) state.SkipWithError("the undo failed");
    }));
    redos.push_back(timed([&] {
      if (!s.tree_writer().apply_file_history(deltas, true)) state.SkipWithError("the redo failed");
    }));
    state.SetIterationTime(undos.back() / 1000);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  auto warm_p50 = [](std::vector<double> v) {
    if (v.size() > 1) v.erase(v.begin());
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  };
  state.counters["first_delete_ms"] = deletes.front();
  state.counters["first_undo_ms"] = undos.front();
  state.counters["first_redo_ms"] = redos.front();
  state.counters["delete_ms"] = warm_p50(deletes);
  state.counters["undo_ms"] = warm_p50(undos);
  state.counters["redo_ms"] = warm_p50(redos);
  state.counters["undo_ratio"] = warm_p50(undos) / warm_p50(deletes);
  state.counters["redo_ratio"] = warm_p50(redos) / warm_p50(deletes);
  state.counters["first_undo_ratio"] = undos.front() / deletes.front();
}

}  // namespace

void add() {
  BENCHMARK(BM_LibraryOp)
      ->ArgName("op")  // 0 delete, 1 undo delete, 2 restore, 3 empty trash, 4 move 50, 5 delete as before
      ->DenseRange(0, 5)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  BENCHMARK(BM_StoreUndoCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
}

}  // namespace library_ops_bench

VELTO_BENCH_GROUP(library_ops, library_ops_bench::add, bench::run_offscreen)
