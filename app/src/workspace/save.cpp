// Saving without a save command: a write 500 ms after the latest edit and at most 2 s after
// the first unwritten one, the synchronous flush before anything that leaves the document,
// and the three ways out of a failed write.
#include <chrono>

#include "settings/settings.h"
#include "workspace/workspace.h"

namespace app {

namespace {

using editor::view::Editor;
using namespace std::chrono_literals;

constexpr gui::Duration kQuiet = 500ms;
constexpr gui::Duration kLongest = 2s;

}  // namespace

void Workspace::schedule_save(gui::Window&, Cx& cx) {
  save_status = SaveStatus{SaveStatus::Kind::Pending, {}};
  const gui::Instant now = cx.app().now();
  if (!unsaved || !first_unsaved) first_unsaved = now;
  unsaved = true;
  const gui::Duration elapsed = now - *first_unsaved;
  const gui::Duration left = elapsed >= kLongest ? gui::Duration::zero() : kLongest - elapsed;
  const gui::Duration delay = std::min(left, kQuiet);
  if (open_id && editor) {
    // Lists show a changed title before the write.
    if (store::Entry* e = entry(*open_id)) e->title = editor->read(cx.app()).core.doc.title.plain_text();
  }
  save_task = cx.spawn_after(delay, [](Workspace& ws, Cx& c) { ws.flush(c); });
  cx.notify();
}

bool Workspace::flush(Cx& cx) {
  save_task.reset();
  if (!unsaved) return true;
  if (!open_id || !editor) {
    unsaved = false;
    return true;
  }
  const model::Document& doc = editor->read(cx.app()).core.doc;
  auto saved = store.save(*open_id, doc);
  if (!saved) {
    const std::string message = settings::diagnostic(saved.message());
    save_status = SaveStatus::failed((settings::ENGLISH ? "Could not save: " : "保存失败：") + message);
    first_unsaved = cx.app().now();
    show_toast_kind(ui::ToastKind::Error, save_status.text, cx);
    cx.notify();
    return false;
  }
  if (store::Entry* e = entry(*open_id)) {
    e->title = doc.title.plain_text();
    e->icon = doc.icon;
    e->text = std::make_shared<const std::string>(doc.plain_text());
    e->reminders = doc.reminders();
    e->links = doc.doc_links();
    e->meta = saved.value();
  }
  save_status = SaveStatus{SaveStatus::Kind::Saved, {}};
  unsaved = false;
  sort();
  first_unsaved.reset();
  sync_links(cx.app());
  cx.notify();
  return true;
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
  std::string title = copy.title.plain_text() + (settings::ENGLISH ? " (recovered copy)" : "（恢复副本）");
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
