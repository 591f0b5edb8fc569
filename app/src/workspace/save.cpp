// Saving without a save command: a save 500 ms after the latest edit and at most 2 s after
// the first unwritten one, written off the main thread in the order asked for; the flush that
// waits for every save before anything that leaves the document; and the three ways out of a
// failed write.
#include <chrono>

#include "base/localize.h"
#include "base/log.h"
#include "workspace/workspace.h"

namespace app {

namespace {

using editor::view::Editor;
using namespace std::chrono_literals;

constexpr gui::Duration QUIET = 500ms;
constexpr gui::Duration LONGEST = 2s;
// While a write fails for a reason that may pass (a full disk, a folder made read-only), it
// is tried again this often without waiting for an edit.
constexpr gui::Duration RETRY = 5s;

// A write refused because another program changed the file waits for the person's choice.
bool may_pass(const std::string& message) {
  return message != store::kConflictLocal && message != store::kConflictFile;
}

}  // namespace

bool Workspace::shown_in_parts() const {
  return pages_.in_parts && library_.open_id && *library_.open_id == *pages_.in_parts;
}

void Workspace::refuse_in_parts(Cx& cx) {
  show_toast_kind(ui::ToastKind::Info, settings::localized("这份文档有一段文字过长，只能阅读，改动不会保存。"), cx);
}

void Workspace::schedule_save(std::string_view title, Cx& cx) {
  // A document shown in parts is never written: its file keeps its one long text.
  if (shown_in_parts()) {
    refuse_in_parts(cx);
    return;
  }
  saving_.save_status = SaveStatus{SaveStatus::Kind::Pending, {}};
  const gui::Instant now = cx.app().now();
  if (!saving_.unsaved || !saving_.first_unsaved) saving_.first_unsaved = now;
  saving_.mark_unsaved();
  const gui::Duration elapsed = now - *saving_.first_unsaved;
  const gui::Duration left = elapsed >= LONGEST ? gui::Duration::zero() : LONGEST - elapsed;
  const gui::Duration delay = std::min(left, QUIET);
  if (library_.open_id && pages_.editor) {
    // Lists show a changed title before the write.
    // Edited only when it changes: a key that leaves the title draws no row again.
    const store::Entry* e = library_.entry(*library_.open_id);
    if (e && e->title != title) {
      library_.edit_entry(*library_.open_id)->title = title;
      ++sidebar_.sidebar_drag.listing_revision;
    }
  }
  saving_.save_task = cx.spawn_after(delay, [](Workspace& ws, Cx& c) { ws.start_save(c); });
  cx.notify();
}

void Workspace::start_save(Cx& cx, bool now) {
  saving_.save_task.reset();
  if (shown_in_parts()) saving_.unsaved = false;
  if (!saving_.unsaved) return;
  if (!library_.open_id || !pages_.editor) {
    saving_.unsaved = false;
    return;
  }
  // Never the start of a document alone: the whole comes first, with what was put in the start.
  // A save on its timer does not wait for it (it comes again); a flush reads it now.
  if (pages_.arriving) {
    if (gui::Window* w = cx.app().window(windows_.window)) take_arrival(now, *w, cx);
    if (pages_.arriving) {
      saving_.save_task = cx.spawn_after(QUIET, [](Workspace& ws, Cx& c) { ws.start_save(c); });
      return;
    }
  }
  if (open_document_held()) {
    // Library work is taking the document away or changing it: what reached it meanwhile (an
    // input method's text, say) is written once that work is over, if the document stays.
    saving_.save_task = cx.spawn_after(QUIET, [](Workspace& ws, Cx& c) { ws.start_save(c); });
    return;
  }
  // Only the blocks changed since the newest undo entry are copied here; the rest of the
  // work happens on the save queue.
  editor::core::SnapshotPtr doc = pages_.editor->read(cx.app()).engine().copy_now();
  gui::App& app = cx.app();
  // The saves run on the background pool; their windows hear of them on the main thread.
  auto run = [&app, queue = std::weak_ptr(library_.store.saves())](std::function<void()> work) {
    std::move(app.background<int>(
                  [work = std::move(work)](gui::StopToken) {
                    work();
                    return 0;
                  },
                  [queue](int, gui::App&) {
                    if (auto q = queue.lock()) q->notify_finished();
                  },
                  gui::Lane::Locking))
        .detach();
  };
  auto notify = [weak = cx.weak(), &app] {
    weak.update(app, [](Workspace& ws, Cx& c) { ws.take_finished_saves(c); });
  };
  saving_.jobs.push_back(library_.store.saves()->submit(*library_.open_id, saving_.edit_count, std::move(doc), run,
                                                        notify, app.input_gate()));
  // The next edit starts a new 2 s spell.
  saving_.unsaved = false;
  saving_.first_unsaved.reset();
}

bool Workspace::take_save(const save_queue::Job& job, save_queue::Outcome outcome, Cx& cx) {
  if (!outcome.saved) {
    const std::string message = settings::diagnostic(outcome.saved.message());
    const SaveStatus failed =
        SaveStatus::failed(std::string(settings::localized("保存失败：")) + message);
    // A retry that fails the same way says nothing new.
    const bool news = saving_.save_status != failed;
    saving_.save_status = failed;
    saving_.unsaved = true;
    saving_.first_unsaved = cx.app().now();
    if (news) show_toast_kind(ui::ToastKind::Error, saving_.save_status.text, cx);
    if (may_pass(outcome.saved.message()) && !saving_.save_task && saving_.jobs.empty())
      saving_.save_task = cx.spawn_after(RETRY, [](Workspace& ws, Cx& c) { ws.start_save(c); });
    cx.notify();
    return false;
  }
  const store::Meta& meta = outcome.saved.value();
  if (outcome.stamp) {
    // A library write's listing after this save finds the file as written, and reads none of it.
    library_.store.note_saved(job.id, meta, *outcome.stamp,
                              store::Parsed{outcome.title, outcome.icon, outcome.text, outcome.reminders,
                                            outcome.links, std::nullopt});
  } else {
    library_.store.note_saved(job.id, meta);
  }
  // Only a new title, icon, name or place shows in the rows (and other documents' miniatures).
  bool rows_changed = true;
  if (store::Entry* e = library_.edit_entry(job.id)) {
    rows_changed = e->title != outcome.title || e->icon != outcome.icon || e->meta.name != meta.name ||
                   e->meta.path != meta.path;
    e->title = std::move(outcome.title);
    e->icon = std::move(outcome.icon);
    e->text = std::move(outcome.text);
    e->reminders = std::move(outcome.reminders);
    e->links = std::move(outcome.links);
    e->meta.modified = meta.modified;
    e->meta.name = meta.name;
    e->meta.path = meta.path;
  }
  // Every window that shows the document shows the time of its last save.
  std::vector<gui::Entity<Editor>> showing = document_peers(job.id, cx.entity().id(), cx.app());
  if (pages_.editor && library_.open_id == job.id) showing.push_back(*pages_.editor);
  for (const gui::Entity<Editor>& shown : showing)
    shown.update(cx.app(), [&](Editor& ed, Editor::Cx& ecx) {
      if (ed.settings().doc_times.modified == meta.modified) return;
      ed.settings().doc_times = {ed.settings().doc_times.created, meta.modified};
      ecx.notify();
    });
  // It wrote every edit this window was handed, unless more came while it was written.
  if (job.generation == saving_.edit_count) {
    saving_.save_status = SaveStatus{SaveStatus::Kind::Saved, {}};
    saving_.unsaved = false;
    saving_.first_unsaved.reset();
    drop_recovery_copy();
  }
  sort(rows_changed);
  sync_links(cx.app());
  cx.notify();
  return true;
}

bool Workspace::take_finished_saves(Cx& cx) {
  bool ok = true;
  while (!saving_.jobs.empty() && saving_.jobs.front()->finished()) {
    std::shared_ptr<save_queue::Job> job = std::move(saving_.jobs.front());
    saving_.jobs.pop_front();
    if (auto outcome = job->take()) ok = take_save(*job, std::move(*outcome), cx) && ok;
  }
  return ok;
}

void Workspace::wait_for_saves(Cx& cx) {
  if (saving_.jobs.empty()) return;
  library_.store.saves()->finish_through(saving_.jobs.back());
  // Other windows whose saves ran meanwhile hear of them after this update.
  cx.app().post([queue = std::weak_ptr(library_.store.saves())](gui::App&) {
    if (auto q = queue.lock()) q->notify_finished();
  });
  take_finished_saves(cx);
}

bool Workspace::flush(Cx& cx) {
  start_save(cx, true);
  wait_for_saves(cx);
  return !saving_.unsaved;
}

void Workspace::park(PendingAction action, Cx& cx) {
  give_up_pending(cx);
  saving_.pending_action = std::move(action);
  menus_.confirm = Confirm{Confirm::SaveFailed{}};
  cx.notify();
}

bool Workspace::save_before(PendingAction action, Cx& cx, bool keep_copy) {
  if (flush(cx)) return true;
  if (keep_copy) keep_recovery_copy(cx);
  park(std::move(action), cx);
  return false;
}

void Workspace::keep_recovery_copy(Cx& cx) {
  if (!pages_.editor) return;
  const model::Document& doc = pages_.editor->read(cx.app()).engine().document();
  auto kept = library_.store.recover_later(doc);
  if (!kept) {
    logging::write("Could not preserve unsaved document: " + kept.message());
    return;
  }
  drop_recovery_copy();
  saving_.recovery_copy = std::move(kept).value();
  logging::write("Unsaved document preserved at " + saving_.recovery_copy->string());
}

void Workspace::drop_recovery_copy() {
  if (!saving_.recovery_copy) return;
  std::error_code ec;
  std::filesystem::remove(*saving_.recovery_copy, ec);
  saving_.recovery_copy.reset();
}

void Workspace::give_up_pending(Cx& cx) {
  saving_.pending_action.reset();
  if (auto owed = std::exchange(saving_.on_given_up, nullptr)) owed(*this, cx);
}

void Workspace::resolve_save_failed(bool retry, gui::Window& window, Cx& cx) {
  if (wait_for_library([retry](Workspace& ws, gui::Window& w, Cx& c) { ws.resolve_save_failed(retry, w, c); }, cx))
    return;
  if (retry) {
    if (!flush(cx)) {
      menus_.confirm = Confirm{Confirm::SaveFailed{}};
      cx.notify();
      return;
    }
  } else {
    if (!library_.open_id) return;
    // Saves still under way land before the disk version is read.
    wait_for_saves(cx);
    auto loaded = library_.store.load_for_edit(*library_.open_id, false);
    if (!loaded) {
      saving_.save_status = SaveStatus::failed(settings::diagnostic(loaded.message()));
      menus_.confirm = Confirm{Confirm::SaveFailed{}};
      cx.notify();
      return;
    }
    model::Document reread = std::move(loaded).value();
    if (const store::Entry* row = library_.entry(*library_.open_id))
      reread.title = editable_title(row->meta, std::move(reread.title));
    const editor::core::Core fresh(std::move(reread));
    if (pages_.editor)
      pages_.editor->update(cx.app(), [&](Editor& ed, Editor::Cx& ecx) { ed.receive_document(fresh, ecx); });
    saving_.save_task.reset();
    saving_.unsaved = false;
    saving_.save_status = SaveStatus{};
    saving_.first_unsaved.reset();
    drop_recovery_copy();  // the person chose the version on disk
    list_rows({*library_.open_id}, cx);
    sync_links(cx.app());
    if (pages_.editor) sync_document(fresh, window, cx);
  }
  if (saving_.pending_action) {
    PendingAction action = std::move(*saving_.pending_action);
    saving_.pending_action.reset();
    saving_.on_given_up = nullptr;
    action(*this, window, cx);
  }
  cx.notify();
}

void Workspace::save_failed_copy(gui::Window& window, Cx& cx) {
  if (!pages_.editor) return;
  if (wait_for_library([](Workspace& ws, gui::Window& w, Cx& c) { ws.save_failed_copy(w, c); }, cx)) {
    menus_.confirm.reset();
    return;
  }
  model::Document copy = pages_.editor->read(cx.app()).engine().document();
  std::string title = copy.title.plain_text() + settings::localized("（恢复副本）");
  copy.title = model::RichText::plain(title);
  auto made = library_.store.create_from(copy);
  if (!made) {
    saving_.save_status = SaveStatus::failed(settings::diagnostic(made.message()));
    menus_.confirm = Confirm{Confirm::SaveFailed{}};
    cx.notify();
    return;
  }
  list_rows({made.value()}, cx);
  menus_.confirm.reset();
  resolve_save_failed(false, window, cx);
}

}  // namespace app
