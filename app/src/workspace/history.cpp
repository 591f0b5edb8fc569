// The library undo history of a window: the steps that undo and redo its records (library/
// history.h) on a writer copy of the store in the background, and the window's listing kept in
// step meanwhile.
#include "library/history.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/localize.h"
#include "library/tree.h"
#include "workspace/workspace.h"

namespace app {

using store::file_history::FileDelta;

namespace {

// What the background step hands back: its outcome and the listing after it.
struct StepResult {
  std::optional<std::string> error;
  std::vector<store::Entry> fresh;
  std::vector<store::TrashEntry> trash;
  std::vector<store::Entry> locals;  // the record's outside files with the ids they have now
  std::vector<FileDelta> deltas;     // the record's, lent to the step
};

constexpr auto MOVE_WAIT = std::chrono::milliseconds(12);

}  // namespace

bool Workspace::library_keys_on() const {
  if (library_.rename || menus_.search_open) return false;
  return library_.file_history.active || pages_.view != View::Document;
}

void Workspace::request_file_history(bool redo, gui::Window& window, Cx& cx) {
  library_.file_history.queue.push_back(redo);
  run_file_history(window, cx);
}

void Workspace::run_file_history(gui::Window& window, Cx& cx) {
  auto& h = library_.file_history;
  if (h.queue.empty() || h.busy) return;
  if (library_.store.working() && saves_under_way()) {
    // The save before the step would wait for another window's work: the step waits here.
    poll_other_work(cx);
    return;
  }
  if (sidebar_.sidebar_drag.saving || !sidebar_.sidebar_drag.pending.empty()) {
    // A tree move still being written goes first.
    h.busy = true;
    library_.history_task = cx.spawn_after(MOVE_WAIT, [wid = window.id()](Workspace& ws, Cx& c) {
      ws.library_.file_history.busy = false;
      if (gui::Window* w = c.app().window(wid)) ws.run_waiting(*w, c);
    });
    cx.notify();
    return;
  }
  const bool redo = h.queue.front();
  h.queue.pop_front();
  std::vector<file_history::Record>& from = redo ? h.redo : h.undo;
  if (from.empty()) {
    h.queue.clear();
    return;
  }
  const uint64_t serial = from.back().serial;
  if (!flush(cx)) {
    h.queue.clear();
    return;
  }
  // Read in place: a step of a large operation holds thousands of rows.
  file_history::Record* found = h.find(serial);
  if (!found) {
    h.queue.clear();
    return;
  }
  file_history::Record& record = *found;
  const std::vector<std::string> affected = file_history::affected_ids(record);
  const gui::EntityId self = cx.entity().id();
  for (const std::string& id : affected) {
    if (document_peers(id, self, cx.app()).empty()) continue;
    show_toast_kind(ui::ToastKind::Error,
                    settings::localized("请先关闭正在编辑这些文档的其他窗口"),
                    cx);
    h.queue.clear();
    return;
  }
  h.busy = true;
  file_history::apply_to_listing(record, redo, library_.listing.edit(), sidebar_.expanded_folders);
  ++sidebar_.sidebar_drag.listing_revision;

  // The copy lists from what this store's listings know, and hands what it read back.
  auto writer = std::make_shared<store::Store>(library_.store.lister());
  const gui::WindowId wid = window.id();
  library_.work =
      RunningWork{redo ? "正在重做…" : "正在撤销…", 0, nullptr, {affected.begin(), affected.end()}, nullptr, nullptr};
  library_.op_progress = progress_task(cx);
  // Counts for every window until the result is here (or the window is gone and the step over).
  std::shared_ptr<shared_store::SharedStore::Work> token = library_.store.begin_work();
  // The record lends its changes to the step, which hands them back: a step of a large
  // operation would copy thousands on the window's thread.
  library_.history_task = cx.app().background<StepResult>(
      [writer, deltas = std::move(record.deltas), locals = record.locals, redo](gui::StopToken) mutable {
        StepResult out;
        // Outside files first: putting them back or taking them off can be repeated safely
        // when the library's part fails after them.
        out.error = file_history::apply_locals(*writer, locals, redo);
        if (!out.error && !deltas.empty())
          if (auto done = writer->apply_file_history(deltas, redo); !done) out.error = done.message();
        out.locals = std::move(locals);
        out.deltas = std::move(deltas);
        out.fresh = writer->list();
        // In the window's order already: the window then only checks it.
        tree::sort_newest_first(out.fresh);
        out.trash = writer->list_trash();
        return out;
      },
      [weak = cx.weak(), wid, serial, redo, writer, token](StepResult r, gui::App& app) mutable {
        token.reset();
        // A window closed meanwhile ends the step without a word.
        weak.update(app, [&](Workspace& ws, Cx& c) {
          // A step reports only its outcome.
          writer->warnings.clear();
          ws.library_.store.take_back(*writer, app);
          if (file_history::Record* rec = ws.library_.file_history.find(serial)) {
            rec->deltas = std::move(r.deltas);
            rec->locals = std::move(r.locals);
          }
          gui::Window* w = c.app().window(wid);
          if (!w) return;
          ws.library_.trash = std::move(r.trash);
          ws.finish_file_history(serial, redo, std::move(r.error), std::move(r.fresh), *w, c);
        });
      },
      gui::Lane::Locking);
  cx.notify();
}

void Workspace::finish_file_history(uint64_t serial, bool redo, std::optional<std::string> error,
                                    std::vector<store::Entry> fresh, gui::Window& window, Cx& cx) {
  auto& h = library_.file_history;
  h.busy = false;
  library_.op_progress.reset();
  library_.work.reset();
  if (error) {
    if (!fresh.empty()) {
      library_.listing = std::move(fresh);
    } else if (const file_history::Record* record = h.find(serial)) {
      // Nothing could be listed: the rows go back to where they were before the step.
      std::set<std::string> opened = sidebar_.expanded_folders;
      file_history::apply_to_listing(*record, !redo, library_.listing.edit(), opened);
    }
    h.queue.clear();
    show_toast_kind(ui::ToastKind::Error, settings::diagnostic(*error), cx);
  } else {
    library_.replace_rows(std::move(fresh), cx.app());
    std::vector<file_history::Record>& from = redo ? h.redo : h.undo;
    std::vector<file_history::Record>& to = redo ? h.undo : h.redo;
    auto it = std::find_if(from.begin(), from.end(), [&](const file_history::Record& r) { return r.serial == serial; });
    std::string label;
    if (it != from.end()) {
      label = it->label;
      to.push_back(std::move(*it));
      from.erase(it);
    }
    if (library_.open_id) {
      const store::Entry* row = library_.entry(*library_.open_id);
      if (row && pages_.editor) {
        const std::string title = row->title;
        if (auto accepted = library_.store.accept_file_title(*library_.open_id, title); !accepted)
          show_toast_kind(ui::ToastKind::Error, fmt_failure(settings::label("文档标题保存失败："), accepted.message()), cx);
        pages_.editor->update(cx.app(), [&](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) {
          ed.receive_file_title(title, ecx);
        });
      } else if (!row) {
        pages_.editor_subscription.reset();
        pages_.editor.reset();
        library_.store.forget_loaded(*library_.open_id);
        library_.open_id.reset();
        saving_.unsaved = false;
        saving_.first_unsaved.reset();
        saving_.save_task.reset();
        saving_.save_status = SaveStatus{};
        pages_.view = View::Home;
        window.focus(windows_.focus_handle);
      }
    }
    if (library_.open_folder && !library_.entry(*library_.open_folder)) {
      library_.open_folder.reset();
      if (pages_.view == View::Folder) pages_.view = View::Home;
    }
    sidebar_.batch.reset();
    menus_.row_menu.reset();
    sync_links(cx.app());
    sync_sub_pages(cx.app());
    show_toast_kind(ui::ToastKind::Success,
                    std::string(redo ? settings::localized("已重做：")
                                     : settings::localized("已撤销：")) +
                        label,
                    cx);
  }
  h.active = true;
  sort();
  run_waiting(window, cx);
  cx.notify();
}

}  // namespace app
