// Library operations whose file work may be long (deleting, moving, restoring and purging
// many documents): the work runs on a writer copy of the store on another thread, one
// operation at a time per window, and the window takes the result when it is done.
#include <chrono>

#include "base/localize.h"
#include "workspace/workspace.h"

namespace app {

namespace {

using namespace std::chrono_literals;

constexpr gui::Duration PROGRESS_TICK = 250ms;
// Work shorter than this shows no progress.
constexpr int QUIET_TICKS = 2;

}  // namespace

bool Workspace::wait_for_library(PendingAction op, Cx& cx) {
  if (!library_.file_history.busy) return false;
  library_.waiting_ops.push_back(std::move(op));
  cx.notify();
  return true;
}

void Workspace::run_waiting(gui::Window& window, Cx& cx) {
  // Operations first, in the order asked for, then undo requests.
  while (!library_.file_history.busy && !library_.waiting_ops.empty()) {
    PendingAction next = std::move(library_.waiting_ops.front());
    library_.waiting_ops.pop_front();
    next(*this, window, cx);
  }
  run_file_history(window, cx);
}

gui::Task Workspace::progress_task(const char* progress, size_t total, std::shared_ptr<const std::atomic<size_t>> done,
                                   Cx& cx) {
  auto ticks = std::make_shared<int>(0);
  return cx.app().interval(PROGRESS_TICK, [weak = cx.weak(), progress, total, done, ticks](gui::App& app) {
    if (++*ticks < QUIET_TICKS) return true;
    return weak.update(app, [&](Workspace& ws, Cx& c) {
      ws.show_op_progress(progress, done ? done->load(std::memory_order_relaxed) : 0, total, c);
    });
  });
}

void Workspace::show_op_progress(const char* progress, size_t done, size_t total, Cx& cx) {
  std::string text(settings::localize(progress));
  if (total > 1) text += " " + std::to_string(std::min(done, total)) + "/" + std::to_string(total);
  show_toast_kind(ui::ToastKind::Info, text, cx);
}

void Workspace::run_library_op(const char* progress, size_t total, bool listing, LibraryWork work, gui::Window& window,
                               Cx& cx) {
  library_.file_history.busy = true;
  auto writer = std::make_shared<store::Store>(listing ? library_.store.lister() : library_.store.tree_writer());
  auto done = std::make_shared<std::atomic<size_t>>(0);
  library_.op_progress = progress_task(progress, total, done, cx);
  library_.op_task = cx.app().background<LibraryApply>(
      [writer, done, work = std::move(work)](gui::StopToken) { return work(*writer, *done); },
      [weak = cx.weak(), wid = window.id(), writer](LibraryApply apply, gui::App& app) {
        // A window closed meanwhile leaves the files as the work left them and says nothing.
        weak.update(app, [&](Workspace& ws, Cx& c) {
          ws.library_.op_progress.reset();
          ws.library_.file_history.busy = false;
          ws.library_.store.take_back(*writer);
          gui::Window* w = c.app().window(wid);
          if (!w) return;
          apply(ws, *w, c);
          ws.run_waiting(*w, c);
          c.notify();
        });
      });
  cx.notify();
}

}  // namespace app
