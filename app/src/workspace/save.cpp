// Saving without a save command: a save 500 ms after the latest edit and at most 2 s after
// the first unwritten one, written off the main thread in the order asked for; the flush that
// waits for every save before anything that leaves the document; and the three ways out of a
// failed write.
#include <chrono>

#include "base/localize.h"
#include "workspace/workspace.h"

namespace app {

namespace {

using editor::view::Editor;
using namespace std::chrono_literals;

constexpr gui::Duration QUIET = 500ms;
constexpr gui::Duration LONGEST = 2s;

}  // namespace

void Workspace::mark_unsaved() {
  unsaved = true;
  ++edit_count;
}

void Workspace::schedule_save(gui::Window&, Cx& cx) {
  save_status = SaveStatus{SaveStatus::Kind::Pending, {}};
  const gui::Instant now = cx.app().now();
  if (!unsaved || !first_unsaved) first_unsaved = now;
  mark_unsaved();
  const gui::Duration elapsed = now - *first_unsaved;
  const gui::Duration left = elapsed >= LONGEST ? gui::Duration::zero() : LONGEST - elapsed;
  const gui::Duration delay = std::min(left, QUIET);
  if (open_id && editor) {
    // Lists show a changed title before the write.
    if (store::Entry* e = entry(*open_id)) e->title = editor->read(cx.app()).core.doc.title.plain_text();
  }
  save_task = cx.spawn_after(delay, [](Workspace& ws, Cx& c) {
    ws.start_save(c);
  });
  cx.notify();
}

void Workspace::start_save(Cx& cx) {
  save_task.reset();
  if (!unsaved) return;
  if (!open_id || !editor) {
    unsaved = false;
    return;
  }
  // Only the blocks changed since the newest undo entry are copied here; the rest of the
  // work happens on the save queue.
  editor::core::SnapshotPtr doc = editor->read(cx.app()).core.copy_now();
  gui::App& app = cx.app();
  // The saves run on the background pool; their windows hear of them on the main thread.
  auto run = [&app, queue = std::weak_ptr(store.saves())](std::function<void()> work) {
    std::move(app.background<int>(
                  [work = std::move(work)](gui::StopToken) {
                    work();
                    return 0;
                  },
                  [queue](int, gui::App&) {
                    if (auto q = queue.lock()) q->notify_finished();
                  }))
        .detach();
  };
  auto notify = [weak = cx.weak(), &app] {
    weak.update(app, [](Workspace& ws, Cx& c) { ws.take_finished_saves(c); });
  };
  saving.push_back(store.saves()->submit(*open_id, edit_count, std::move(doc), run, notify));
  // The next edit starts a new 2 s spell.
  unsaved = false;
  first_unsaved.reset();
}

bool Workspace::take_save(const save_queue::Job& job, save_queue::Outcome outcome, Cx& cx) {
  if (!outcome.saved) {
    const std::string message = settings::diagnostic(outcome.saved.message());
    save_status = SaveStatus::failed(settings::pick("保存失败：", "Could not save: ") + message);
    unsaved = true;
    first_unsaved = cx.app().now();
    show_toast_kind(ui::ToastKind::Error, save_status.text, cx);
    cx.notify();
    return false;
  }
  const store::Meta& meta = outcome.saved.value();
  store.note_saved(job.id, meta);
  if (store::Entry* e = entry(job.id)) {
    e->title = std::move(outcome.title);
    e->icon = std::move(outcome.icon);
    e->text = std::move(outcome.text);
    e->reminders = std::move(outcome.reminders);
    e->links = std::move(outcome.links);
    e->meta.modified = meta.modified;
    e->meta.name = meta.name;
    e->meta.path = meta.path;
  }
  // It wrote every edit this window was handed, unless more came while it was written.
  if (job.generation == edit_count) {
    save_status = SaveStatus{SaveStatus::Kind::Saved, {}};
    unsaved = false;
    first_unsaved.reset();
  }
  sort();
  sync_links(cx.app());
  cx.notify();
  return true;
}

bool Workspace::take_finished_saves(Cx& cx) {
  bool ok = true;
  while (!saving.empty() && saving.front()->finished()) {
    std::shared_ptr<save_queue::Job> job = std::move(saving.front());
    saving.pop_front();
    if (auto outcome = job->take()) ok = take_save(*job, std::move(*outcome), cx) && ok;
  }
  return ok;
}

void Workspace::wait_for_saves(Cx& cx) {
  if (saving.empty()) return;
  store.saves()->finish_through(saving.back());
  // Other windows whose saves ran meanwhile hear of them after this update.
  cx.app().post([queue = std::weak_ptr(store.saves())](gui::App&) {
    if (auto q = queue.lock()) q->notify_finished();
  });
  take_finished_saves(cx);
}

bool Workspace::flush(Cx& cx) {
  start_save(cx);
  wait_for_saves(cx);
  return !unsaved;
}

void Workspace::park(PendingAction action, Cx& cx) {
  pending_action = std::move(action);
  confirm = Confirm{Confirm::SaveFailed{}};
  cx.notify();
}

bool Workspace::save_before(PendingAction action, Cx& cx) {
  if (flush(cx)) return true;
  park(std::move(action), cx);
  return false;
}

void Workspace::resolve_save_failed(bool retry, gui::Window& window, Cx& cx) {
  if (retry) {
    if (!flush(cx)) {
      confirm = Confirm{Confirm::SaveFailed{}};
      cx.notify();
      return;
    }
  } else {
    if (!open_id) return;
    // Saves still under way land before the disk version is read.
    wait_for_saves(cx);
    auto loaded = store.load_for_edit(*open_id, false);
    if (!loaded) {
      save_status = SaveStatus::failed(settings::diagnostic(loaded.message()));
      confirm = Confirm{Confirm::SaveFailed{}};
      cx.notify();
      return;
    }
    if (editor) {
      editor::core::Core fresh(std::move(loaded).value());
      editor->update(cx.app(), [&](Editor& ed, Editor::Cx& ecx) { ed.receive_document(fresh, ecx); });
    }
    save_task.reset();
    unsaved = false;
    save_status = SaveStatus{};
    first_unsaved.reset();
    reload_listing();
    sync_links(cx.app());
    sync_document(window, cx);
  }
  if (pending_action) {
    PendingAction action = std::move(*pending_action);
    pending_action.reset();
    action(*this, window, cx);
  }
  cx.notify();
}

void Workspace::save_failed_copy(gui::Window& window, Cx& cx) {
  if (!editor) return;
  model::Document copy = editor->read(cx.app()).core.doc;
  std::string title = copy.title.plain_text() + settings::pick("（恢复副本）", " (recovered copy)");
  copy.title = model::RichText::plain(title);
  auto made = store.create_from(copy);
  if (!made) {
    save_status = SaveStatus::failed(settings::diagnostic(made.message()));
    confirm = Confirm{Confirm::SaveFailed{}};
    cx.notify();
    return;
  }
  reload_listing();
  confirm.reset();
  resolve_save_failed(false, window, cx);
}

}  // namespace app
