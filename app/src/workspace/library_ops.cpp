// Library operations whose file work may be long (deleting, moving, restoring and purging
// many documents): the work runs on a writer copy of the store on another thread, one
// operation at a time per window, and the window takes the result when it is done. The window
// stays usable meanwhile; what writes the library waits for the work, and says so.
#include <algorithm>
#include <chrono>

#include "base/localize.h"
#include "library/tree.h"
#include "workspace/actions.h"
#include "workspace/workspace.h"

namespace app {

namespace {

using namespace std::chrono_literals;

constexpr gui::Duration PROGRESS_TICK = 250ms;
// Work shorter than this shows no progress.
constexpr int QUIET_TICKS = 2;
// How often a window that waits for another window's library work looks whether it is over.
constexpr gui::Duration OTHER_WORK_POLL = 50ms;

}  // namespace

bool Workspace::library_busy() const { return library_.file_history.busy || library_.store.working(); }

bool Workspace::open_document_held() const {
  return library_.work && library_.open_id && library_.work->ids.contains(*library_.open_id);
}

bool Workspace::saves_under_way() const {
  if (saving_.unsaved) return true;
  return std::any_of(saving_.jobs.begin(), saving_.jobs.end(),
                     [](const std::shared_ptr<save_queue::Job>& j) { return !j->finished(); });
}

// Looks again for the end of another window's library work, then runs what waited here.
void Workspace::poll_other_work(Cx& cx) {
  if (library_.other_work) return;
  library_.other_work = cx.spawn_after(OTHER_WORK_POLL, [wid = windows_.window](Workspace& me, Cx& c) {
    if (gui::Window* w = c.app().window(wid)) me.run_waiting(*w, c);
  });
}

bool Workspace::wait_for_library(PendingAction op, Cx& cx) {
  if (!library_busy()) return false;
  library_.waiting_ops.push_back(std::move(op));
  // A row menu's choice is taken: left open, the menu would invite a second press, which
  // would wait too and undo the first (a star or a pin toggles).
  menus_.row_menu.reset();
  // Another window's work ends there: this window looks for its end.
  if (!library_.file_history.busy) poll_other_work(cx);
  show_work_state(cx);
  return true;
}

void Workspace::run_waiting(gui::Window& window, Cx& cx) {
  library_.other_work.reset();
  if (library_.ending != Ending::None) {
    // Asked to end: nothing that waited starts. A quit polls for the end of all work itself.
    library_.waiting_ops.clear();
    library_.typed_ahead.reset();
    library_.file_history.queue.clear();
    if (library_.ending != Ending::Close) return;
    if (library_.work || (library_.store.working() && saves_under_way())) {
      poll_other_work(cx);
    } else if (auto handle = window.handle().downcast<Workspace>(cx.app())) {
      library_.ending = Ending::None;
      close_window(cx.app(), *handle);
    }
    return;
  }
  // Operations first, in the order asked for, then undo requests; keys typed for a document
  // that waited reach it before anything after it runs (its hand-over runs this again).
  while (!library_busy() && !library_.handing_over && !library_.waiting_ops.empty()) {
    PendingAction next = std::move(library_.waiting_ops.front());
    library_.waiting_ops.pop_front();
    next(*this, window, cx);
  }
  if (library_.handing_over) return;
  // Read after what waited has written.
  if (library_.relist_when_idle && !library_busy()) {
    library_.relist_when_idle = false;
    relist_later(cx);
  }
  // What waits for another window's work looks again for its end.
  if ((!library_.waiting_ops.empty() || library_.relist_when_idle) && !library_.file_history.busy && library_busy())
    poll_other_work(cx);
  run_file_history(window, cx);
}

bool Workspace::finish_library_first(Ending ending, Cx& cx) {
  // What has not started does not start.
  library_.waiting_ops.clear();
  library_.typed_ahead.reset();
  library_.file_history.queue.clear();
  if (!library_.work && library_.file_history.busy) {
    // Only waiting for a tree move to be written, which needs no step of its own.
    library_.history_task.reset();
    library_.file_history.busy = false;
  }
  // A window with nothing unwritten need not wait for another window's work.
  const bool wait = library_.work || (library_.store.working() && saves_under_way());
  if (!wait) {
    library_.ending = Ending::None;
    return false;
  }
  library_.ending = ending;
  if (!library_.work) poll_other_work(cx);
  show_work_state(cx);
  return true;
}

void Workspace::stop_library_work() {
  if (library_.work && library_.work->stop) library_.work->stop->store(true);
}

gui::Task Workspace::progress_task(Cx& cx) {
  auto ticks = std::make_shared<int>(0);
  return cx.app().interval(PROGRESS_TICK, [weak = cx.weak(), ticks](gui::App& app) {
    if (++*ticks < QUIET_TICKS) return true;
    return weak.update(app, [&](Workspace& ws, Cx& c) { ws.show_work_state(c); });
  });
}

void Workspace::show_work_state(Cx& cx) {
  std::string text;
  if (const RunningWork* w = library_.work ? &*library_.work : nullptr) {
    text = settings::localize(w->progress);
    const size_t done = w->done ? w->done->load(std::memory_order_relaxed) : 0;
    const size_t total = w->total_later ? w->total_later->load(std::memory_order_relaxed) : w->total;
    if (total > 1) text += " " + std::to_string(std::min(done, total)) + "/" + std::to_string(total);
  } else {
    text = settings::localized("正在等待文档库操作完成…");
  }
  if (const size_t waiting = library_.waiting_ops.size() + library_.file_history.queue.size(); waiting > 0)
    text += std::string(settings::localized("；")) + settings::counted(waiting, "{} 项操作等待中");
  if (library_.typed_ahead && !library_.typed_ahead->keys.empty())
    text += std::string(settings::localized("；")) + settings::localized("键入的内容将在文档打开后写入");
  if (library_.ending == Ending::Quit) text += std::string(settings::localized("；")) + settings::localized("完成后退出");
  if (library_.ending == Ending::Close)
    text += std::string(settings::localized("；")) + settings::localized("完成后关闭窗口");
  show_toast_kind(ui::ToastKind::Info, text, cx);
}

void Workspace::run_library_op(const char* progress, size_t total, bool listing, std::unordered_set<std::string> ids,
                               LibraryWork work, gui::Window& window, Cx& cx) {
  library_.file_history.busy = true;
  auto writer = std::make_shared<store::Store>(listing ? library_.store.lister() : library_.store.tree_writer());
  auto done = std::make_shared<std::atomic<size_t>>(0);
  library_.work = RunningWork{progress, total, done, std::move(ids), nullptr, nullptr};
  library_.op_progress = progress_task(cx);
  // Counts for every window until the result is here (or the window is gone and the work over).
  std::shared_ptr<shared_store::SharedStore::Work> token = library_.store.begin_work();
  library_.op_task = cx.app().background<LibraryApply>(
      [writer, done, work = std::move(work)](gui::StopToken) { return work(*writer, *done); },
      [weak = cx.weak(), wid = window.id(), writer, token](LibraryApply apply, gui::App& app) mutable {
        token.reset();
        // A window closed meanwhile leaves the files as the work left them and says nothing.
        weak.update(app, [&](Workspace& ws, Cx& c) {
          ws.library_.op_progress.reset();
          ws.library_.work.reset();
          ws.library_.file_history.busy = false;
          ws.library_.store.take_back(*writer, app);
          gui::Window* w = c.app().window(wid);
          if (!w) return;
          apply(ws, *w, c);
          ws.run_waiting(*w, c);
          c.notify();
        });
      },
      gui::Lane::Locking);
  cx.notify();
}

void Workspace::set_manual_order(gui::Window& window, Cx& cx) {
  if (wait_for_library([](Workspace& ws, gui::Window& w, Cx& c) { ws.set_manual_order(w, c); }, cx)) return;
  struct Outcome {
    store::Status done;
    std::vector<store::file_history::FileDelta> deltas;
    std::vector<file_history::EntryPair> entries;
    std::vector<store::Entry> fresh;
  };
  // It writes the index of every entry and reads the titles the undo step names: in a large
  // library that is longer than a frame.
  run_library_op(
      "正在设置手动排序…", 0, true, {},
      [](store::Store& writer, std::atomic<size_t>&) -> LibraryApply {
        auto out = std::make_shared<Outcome>();
        auto recorder = writer.track_file_changes();
        out->done = writer.initialize_manual_order();
        out->deltas = store::file_history::FileChanges::take(std::move(recorder));
        if (out->done) {
          out->fresh = writer.list();
          tree::sort_newest_first(out->fresh);
          // The step's rows, made here from the listing after it (the change is only of places,
          // which the pairs take from the record): a whole level's rows are thousands.
          out->entries = file_history::entries_for(out->deltas, out->fresh);
        }
        return [out](Workspace& ws, gui::Window&, Cx& c) {
          if (!out->done) {
            ws.show_toast_kind(ui::ToastKind::Error, settings::diagnostic(out->done.message()), c);
            return;
          }
          ws.take_fresh_listing(std::move(out->fresh), c);
          if (!out->deltas.empty())
            ws.library_.push_file_record(std::move(out->deltas), std::move(out->entries),
                                         std::string(localized("初始化手动排序")));
        };
      },
      window, cx);
}

void Workspace::take_fresh_listing(std::vector<store::Entry> rows, Cx& cx) {
  library_.listing_task = gui::Task();
  library_.listing_pending = false;
  library_.listing_rows_known = false;
  library_.replace_rows(std::move(rows), cx.app());
  sort(true);
  sync_sub_pages(cx.app());
  run_after_listing(cx);
  cx.notify();
}

}  // namespace app
