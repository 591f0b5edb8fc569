// The library undo history of a window: records, the steps that undo and redo them on a
// writer copy of the store in the background, and the window's listing kept in step meanwhile.
#include "library/history.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/localize.h"
#include "workspace/workspace.h"

namespace file_history {

using store::file_history::FileDelta;
using store::file_history::FileState;

std::uint64_t FileHistory::push(std::vector<FileDelta> deltas, std::vector<EntryPair> entries, std::string label,
                                std::vector<store::Entry> locals) {
  if (deltas.empty() && locals.empty()) return 0;
  const std::uint64_t s = ++serial;
  if (undo.size() >= MAX_RECORDS) undo.erase(undo.begin(), undo.begin() + static_cast<long>(undo.size() - MAX_RECORDS + 1));
  undo.push_back(Record{std::move(deltas), std::move(entries), std::move(label), s, std::move(locals)});
  redo.clear();
  active = true;
  return s;
}

Record* FileHistory::find(std::uint64_t s) {
  for (auto* list : {&undo, &redo})
    for (Record& r : *list)
      if (r.serial == s) return &r;
  return nullptr;
}

void FileHistory::forget(std::uint64_t s) {
  for (auto* list : {&undo, &redo}) std::erase_if(*list, [&](const Record& r) { return r.serial == s; });
}

namespace {

store::Entry entry_from(const std::string& id, const FileState& state, const store::Entry* base) {
  store::Entry e;
  if (base) {
    e = *base;
  } else {
    e.id = id;
  }
  e.title = state.title;
  e.meta.folder = state.folder ? std::optional<std::string>(state.title) : std::nullopt;
  e.meta.parent = state.parent;
  e.meta.order = state.order;
  e.meta.root_order = state.root_order;
  return e;
}

bool placed_differently(const FileState& a, const FileState& b) {
  return a.parent != b.parent || a.order != b.order || a.root_order != b.root_order;
}

}  // namespace

std::vector<EntryPair> entries_for(const std::vector<FileDelta>& deltas, const std::vector<store::Entry>& listing) {
  // A delete of a large folder brings a delta for each of its documents.
  std::unordered_map<std::string_view, const store::Entry*> by_id;
  by_id.reserve(listing.size());
  for (const store::Entry& e : listing) by_id.emplace(e.id, &e);
  std::vector<EntryPair> out;
  out.reserve(deltas.size());
  for (const FileDelta& d : deltas) {
    auto it = by_id.find(d.id);
    const store::Entry* base = it == by_id.end() ? nullptr : it->second;
    EntryPair pair;
    if (d.before) pair.first = entry_from(d.id, *d.before, base);
    if (d.after) pair.second = entry_from(d.id, *d.after, base);
    out.push_back(std::move(pair));
  }
  return out;
}

std::pair<std::vector<FileDelta>, std::vector<EntryPair>> diff_listings(const std::vector<store::Entry>& before,
                                                                       const std::vector<store::Entry>& after) {
  std::map<std::string, std::pair<const store::Entry*, const store::Entry*>> by_id;  // byte order
  for (const store::Entry& e : before) by_id[e.id].first = &e;
  for (const store::Entry& e : after) by_id[e.id].second = &e;
  std::pair<std::vector<FileDelta>, std::vector<EntryPair>> out;
  for (const auto& [id, sides] : by_id) {
    std::optional<FileState> was, is;
    if (sides.first) was = FileState::of(*sides.first);
    if (sides.second) is = FileState::of(*sides.second);
    if (was && is && *was == *is) continue;
    out.first.push_back(FileDelta{id, was, is});
    out.second.emplace_back(sides.first ? std::optional<store::Entry>(*sides.first) : std::nullopt,
                            sides.second ? std::optional<store::Entry>(*sides.second) : std::nullopt);
  }
  return out;
}

std::vector<std::string> affected_ids(const Record& record) {
  std::vector<std::string> out;
  for (const FileDelta& d : record.deltas)
    if (!d.before || !d.after || d.before->title != d.after->title) out.push_back(d.id);
  for (const store::Entry& e : record.locals) out.push_back(e.id);
  return out;
}

std::optional<std::string> apply_locals(store::Store& store, std::vector<store::Entry>& locals, bool redo) {
  if (locals.empty()) return std::nullopt;
  std::set<std::string> listed;
  for (const store::Entry& e : store.list())
    if (e.meta.path) listed.insert(e.id);
  for (store::Entry& e : locals) {
    if (!e.meta.path) continue;
    if (redo) {
      // Already off the list: removing it again would take a library file's path.
      if (!listed.contains(e.id)) continue;
      if (auto done = store.delete_entry(e.id, std::nullopt); !done) return done.message();
      continue;
    }
    auto id = store.open_local(*e.meta.path);
    if (!id) return id.message();
    e.id = id.value();
    // The store registers the file afresh: the marks the row had come back with it.
    if (e.meta.pinned)
      if (auto done = store.set_pinned(e.id, true); !done) return done.message();
    if (e.meta.starred)
      if (auto done = store.set_starred(e.id, true); !done) return done.message();
    if (e.meta.width != store::PageWidth::Standard)
      if (auto done = store.set_width(e.id, e.meta.width); !done) return done.message();
    if (!e.meta.catalogue_closed)
      if (auto done = store.set_catalogue(e.id, true); !done) return done.message();
    if (e.meta.refs_hidden)
      if (auto done = store.set_refs_hidden(e.id, true); !done) return done.message();
  }
  return std::nullopt;
}

void apply_to_listing(const Record& record, bool redo, std::vector<store::Entry>& listing,
                      std::set<std::string>& expanded) {
  // Rows are found through maps and removed in one pass: a step may touch thousands.
  std::unordered_map<std::string_view, size_t> at;
  at.reserve(listing.size());
  for (size_t i = 0; i < listing.size(); ++i) at.emplace(listing[i].id, i);
  std::unordered_map<std::string_view, const FileDelta*> delta_of;
  for (const FileDelta& d : record.deltas) delta_of.emplace(d.id, &d);
  std::unordered_set<std::string> removed;
  std::vector<store::Entry> added;
  for (const EntryPair& pair : record.entries) {
    const std::optional<store::Entry>& target = redo ? pair.second : pair.first;
    const std::string& id = pair.first ? pair.first->id : pair.second ? pair.second->id : std::string();
    if (id.empty()) continue;
    if (!target) {
      removed.insert(id);
      continue;
    }
    if (target->meta.parent) expanded.insert(*target->meta.parent);
    auto it = at.find(id);
    if (it == at.end()) {
      added.push_back(*target);
      continue;
    }
    auto delta = delta_of.find(id);
    if (delta == delta_of.end() || !delta->second->before || !delta->second->after) continue;
    const FileDelta& d = *delta->second;
    store::Entry& row = listing[it->second];
    if (d.before->title != d.after->title) {
      row.title = target->title;
      row.meta.folder = target->meta.folder;
    }
    if (placed_differently(*d.before, *d.after)) {
      row.meta.parent = target->meta.parent;
      row.meta.order = target->meta.order;
      row.meta.root_order = target->meta.root_order;
    }
  }
  at.clear();
  if (!removed.empty()) std::erase_if(listing, [&](const store::Entry& e) { return removed.contains(e.id); });
  for (store::Entry& e : added) listing.push_back(std::move(e));
  for (const store::Entry& e : record.locals) {
    auto it = std::find_if(listing.begin(), listing.end(), [&](const store::Entry& row) { return row.id == e.id; });
    if (redo && it != listing.end()) listing.erase(it);
    if (!redo && it == listing.end()) listing.push_back(e);
  }
}

}  // namespace file_history

namespace app {

using store::file_history::FileDelta;

namespace {

// What the background step hands back: its outcome and the listing after it.
struct StepResult {
  std::optional<std::string> error;
  std::vector<store::Entry> fresh;
  std::vector<store::TrashEntry> trash;
  std::vector<store::Entry> locals;  // the record's outside files with the ids they have now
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
  const file_history::Record record = from.back();
  if (!flush(cx)) {
    h.queue.clear();
    return;
  }
  const gui::EntityId self = cx.entity().id();
  for (const std::string& id : file_history::affected_ids(record)) {
    if (document_peers(id, self, cx.app()).empty()) continue;
    show_toast_kind(ui::ToastKind::Error,
                    settings::localized("请先关闭正在编辑这些文档的其他窗口"),
                    cx);
    h.queue.clear();
    return;
  }
  h.busy = true;
  auto fallback = std::make_shared<std::vector<store::Entry>>(library_.listing);
  file_history::apply_to_listing(record, redo, library_.listing, sidebar_.expanded_folders);
  ++sidebar_.sidebar_drag.listing_revision;

  // The copy lists from what this store's listings know, and hands what it read back.
  auto writer = std::make_shared<store::Store>(library_.store.lister());
  const uint64_t serial = record.serial;
  const gui::WindowId wid = window.id();
  library_.op_progress = progress_task(redo ? "正在重做…" : "正在撤销…", 0, nullptr, cx);
  library_.history_task = cx.app().background<StepResult>(
      [writer, deltas = record.deltas, locals = record.locals, redo](gui::StopToken) mutable {
        StepResult out;
        // Outside files first: putting them back or taking them off can be repeated safely
        // when the library's part fails after them.
        out.error = file_history::apply_locals(*writer, locals, redo);
        if (!out.error && !deltas.empty())
          if (auto done = writer->apply_file_history(deltas, redo); !done) out.error = done.message();
        out.locals = std::move(locals);
        out.fresh = writer->list();
        out.trash = writer->list_trash();
        return out;
      },
      [weak = cx.weak(), wid, serial, redo, fallback, writer](StepResult r, gui::App& app) {
        // A window closed meanwhile ends the step without a word.
        weak.update(app, [&](Workspace& ws, Cx& c) {
          // A step reports only its outcome.
          writer->warnings.clear();
          ws.library_.store.take_back(*writer);
          gui::Window* w = c.app().window(wid);
          if (!w) return;
          ws.library_.trash = std::move(r.trash);
          if (file_history::Record* rec = ws.library_.file_history.find(serial)) rec->locals = std::move(r.locals);
          ws.finish_file_history(serial, redo, std::move(r.error), std::move(r.fresh), std::move(*fallback), *w, c);
        });
      });
  cx.notify();
}

void Workspace::finish_file_history(uint64_t serial, bool redo, std::optional<std::string> error,
                                    std::vector<store::Entry> fresh, std::vector<store::Entry> fallback,
                                    gui::Window& window, Cx& cx) {
  auto& h = library_.file_history;
  h.busy = false;
  library_.op_progress.reset();
  if (error) {
    library_.listing = fresh.empty() && !fallback.empty() ? std::move(fallback) : std::move(fresh);
    h.queue.clear();
    show_toast_kind(ui::ToastKind::Error, settings::diagnostic(*error), cx);
  } else {
    library_.listing = std::move(fresh);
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
