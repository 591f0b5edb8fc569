#include "workspace/workspace.h"

#include <malloc.h>

#include <algorithm>
#include <set>
#include <utility>

#include "base/localize.h"
#include "base/log.h"
#include "editor/view/types.h"
#include "store/clock.h"
#include "library/tree.h"
#include "sidebar/motion.h"
#include "settings/changes.h"
#include "workspace/note_windows.h"
#include "sidebar/ops.h"
#include "update/update.h"
#include "workspace/actions.h"
#include "workspace/settings_host.h"
#include "workspace/sidebar_host.h"

namespace app {

float sidebar_width_for(bool shown, float stored, float viewport_width) {
  return shown ? sidebar::column_width(stored, viewport_width) : 0.f;
}

std::vector<Crumb> crumbs_of(const std::vector<const store::Entry*>& ancestors) {
  auto crumb = [](const store::Entry& e) { return Crumb{e.id, settings::display_title(e.title), e.icon}; };
  std::vector<Crumb> out;
  const size_t n = ancestors.size();
  if (n <= 2) {
    for (const store::Entry* e : ancestors) out.push_back(crumb(*e));
    return out;
  }
  out.push_back(crumb(*ancestors.front()));
  std::string hidden;
  for (size_t i = 1; i + 1 < n; ++i) {
    if (!hidden.empty()) hidden += " / ";
    hidden += settings::display_title(ancestors[i]->title);
  }
  out.push_back(Crumb{std::nullopt, std::move(hidden), std::nullopt});
  out.push_back(crumb(*ancestors.back()));
  return out;
}

Workspace::Workspace(shared_store::SharedStore s, gui::Entity<input::TextField> search,
                     gui::Entity<input::TextField> shortcuts, gui::FocusHandle focus)
    : library_(std::move(s)), menus_(std::move(search), std::move(shortcuts)), windows_(focus) {}

gui::Entity<Workspace> Workspace::build_window(bool note, std::optional<std::string> document, gui::Window& window,
                                               gui::App& app) {
  follow_menus(app);
  if (settings::reload(app)) settings::interface_changed(app);
  if (!app.has_global<shared_store::SharedStore>()) {
    auto opened = shared_store::SharedStore::open();
    if (!opened) logging::fatal("无法打开文档库 / Could not open the library", opened.message());
    app.set_global(std::move(*opened));
  }
  shared_store::SharedStore shared = app.global<shared_store::SharedStore>();

  auto search = app.new_entity<input::TextField>([&](gui::EntityCx<input::TextField>&) {
    input::TextField f("搜索", app);
    f.placeholder_color = settings::search_placeholder_color;
    return f;
  });
  auto shortcuts = app.new_entity<input::TextField>([&](gui::EntityCx<input::TextField>&) {
    input::TextField f(std::string(settings::shortcut_search_placeholder()), app);
    f.placeholder_color = settings::search_placeholder_color;
    return f;
  });

  // A large library is listed after the first frame; what that frame shows comes from the
  // index alone.
  std::optional<shared_store::SharedStore::FirstRows> first;
  if (!note && !document) {
    first = shared.first_rows(LIST_AFTER_FIRST_FRAME);
    // So is a small library whose newest document is large: its listing reads that file whole
    // too, and the document opens after the first frame.
    if (!first)
      if (auto rows = shared.first_rows(1); rows && rows->newest_bytes > OPEN_BEFORE_FIRST_FRAME) first = std::move(rows);
  }
  std::optional<std::string> open_later;
  bool rows_read = false;  // the rows the first frames show are in the listing, read

  const gui::WindowId wid = window.id();
  auto entity = app.new_entity<Workspace>([&](Cx& cx) {
    Workspace ws(shared, search, shortcuts, app.focus_handle());
    if (first) {
      ws.library_.listing = std::move(first->folders);
      ws.library_.listing_pending = true;
    } else {
      ws.library_.listing = ws.library_.store.list();
    }
    ws.windows_.note = note;
    ws.windows_.window = wid;
    ws.sidebar_.sidebar_shown = !note;

    ws.windows_.subscriptions.push_back(
        cx.subscribe(shortcuts, [](Workspace&, gui::Entity<input::TextField>, const input::TextFieldEvent& e, Cx& c) {
          if (e == input::TextFieldEvent::Changed) c.notify();
        }));
    ws.windows_.subscriptions.push_back(settings::follow_interface<Workspace>(wid, app));
    ws.windows_.subscriptions.push_back(window.observe_appearance([](gui::Window&, gui::App& a) {
      if (settings::sync_dark(a)) settings::interface_changed(a);
    }));
    ws.windows_.subscriptions.push_back(
        window.observe_bounds([note](gui::Window& w, gui::App& a) { quick_note::remember(w, note, a); }));
    ws.windows_.subscriptions.push_back(window.observe_activation([weak = cx.weak()](gui::Window& w, gui::App& a) {
      weak.update(a, [&](Workspace& me, Cx& c) { me.on_activation(w, c); });
    }));
    ws.windows_.subscriptions.push_back(cx.subscribe(
        search, [wid](Workspace& me, gui::Entity<input::TextField>, const input::TextFieldEvent& e, Cx& c) {
          if (gui::Window* w = c.app().window(wid)) me.on_search_event(e, *w, c);
        }));
    app.on_quit([weak = cx.weak()](gui::App& a) { weak.update(a, [](Workspace& me, Cx& c) { me.on_quit(c); }); });
    window.on_should_close([weak = cx.weak()](gui::Window& w, gui::App& a) {
      bool may = true;
      if (!weak.update(a, [&](Workspace& me, Cx& c) { may = me.should_close(w, c); })) return true;
      return may;
    });

    const store::Settings stored = ws.library_.store.settings();
    if (auto width = stored.sidebar_width) ws.sidebar_.sidebar_width = *width;
    // The page lays itself out at the width its last frame found: the first frame finds the
    // page's place here, or it draws the page at another width and moves it in the next.
    const gui::Size size = window.viewport_size();
    if (!note && size.w > 0 && size.h > 48) {
      if (!app.has_global<editor::render::PageViewports>()) app.set_global(editor::render::PageViewports{});
      const float sidebar = sidebar_width_for(ws.sidebar_.sidebar_shown, ws.sidebar_.sidebar_width, size.w);
      // Under the top bar (48 px, render.cpp), beside the sidebar.
      app.global<editor::render::PageViewports>().sizes.try_emplace(wid, gui::Size{size.w - sidebar, size.h - 48});
    }
    ws.pages_.home.load_view(stored);
    ws.sort();
    if (first && first->newest && !first->newest->meta.folder) {
      // A large newest document's row waits for its open, right after the first frame.
      rows_read = ws.read_first_rows(std::move(first->documents), first->newest->id,
                                     first->newest_bytes > OPEN_BEFORE_FIRST_FRAME, window.viewport_size().h);
      ws.library_.listing_rows_known = rows_read && first->newest_bytes <= OPEN_BEFORE_FIRST_FRAME;
    }
    return ws;
  });

  entity.update(app, [&](Workspace& ws, Cx& cx) {
    if (document) {
      ws.try_open(*document, window, cx);
    } else if (note) {
      ws.new_doc(window, cx);
    } else if (first && !(first->newest && !first->newest->meta.folder)) {
      // The newest is a folder (or nothing is): the listing decides.
      ws.library_.open_at_listing = true;
    } else if (first) {
      // The open document's row, so that it opens with its record's settings.
      const std::string id = first->newest->id;
      if (!rows_read) ws.library_.listing.edit().push_back(std::move(*first->newest));
      // A large file would hold the first frame back: that frame shows its start, and the whole
      // is read on another thread; when no start reads, it opens right after that frame.
      if (first->newest_bytes <= OPEN_BEFORE_FIRST_FRAME) {
        ws.open_first(id, window, cx, true);
      } else if (ws.open_first(id, window, cx, true, true)) {
        ws.library_.listing_rows_known = rows_read;
      } else {
        open_later = id;
      }
    } else if (auto first = ws.first_to_open()) {
      ws.try_open(*first, window, cx);
    } else {
      ws.pages_.view = View::Home;
    }
    ws.show_store_warnings(cx);
    ws.start_reminder_check(cx);
  });
  if (first) {
    // Neither the listing nor a large document competes with the first frame; the listing is
    // read after the open, whose change to the document's record it then reads.
    window.on_next_frame([weak = entity.downgrade(), open_later, rows_read](gui::Window& w, gui::App& a) {
      a.defer([weak, open_later, rows_read, window = w.handle()](gui::App& a2) {
        window.update(a2, [&](gui::Window& w2, gui::App& a3) {
          weak.update(a3, [&](Workspace& me, Cx& c) {
            // Before the listing, which then reads the record with it.
            me.write_opened(c);
            // Unless the person has gone elsewhere meanwhile.
            const bool opening = open_later && !me.library_.open_id && me.pages_.view == View::Document;
            if (opening) me.open_first(*open_later, w2, c);
            // Its row has the document's title now: the rows come with the document's frame.
            if (opening && rows_read && me.library_.open_id == *open_later) me.library_.listing_rows_known = true;
            // The listing reads the large document whole once more: after the frame that shows it,
            // or once the whole of the document whose start is shown is in.
            if (!me.library_.listing_pending || me.pages_.arriving) return;
            if (!opening) {
              me.read_listing_later(w2, c);
              return;
            }
            w2.on_next_frame([weak2 = c.weak()](gui::Window& w3, gui::App& a4) {
              a4.defer([weak2, window = w3.handle()](gui::App& a5) {
                window.update(a5, [&](gui::Window& w4, gui::App& a6) {
                  weak2.update(a6, [&](Workspace& me2, Cx& c2) {
                    if (me2.library_.listing_pending) me2.read_listing_later(w4, c2);
                  });
                });
              });
            });
          });
        });
      });
    });
  }
  // The main window watches the themes folder for every window.
  if (!note) settings::watch_themes(app, settings_binder(entity.downgrade(), wid));
  return entity;
}

bool Workspace::read_first_rows(std::vector<store::Entry> documents, const std::string& open_id, bool open_unread,
                                float height) {
  // Every record joins the listing, as the listing will have it, and the rows the sidebar's
  // first frame can show are read from their files: the listing read later then changes
  // nothing in view. Those are the pinned ones, the top of the tree with the open document's
  // folders open, and the local files under it. When one of them does not read (gone, or too
  // large to wait for), the listing stays as it was and the rows wait for it. With
  // `open_unread` the open document's file is not read (its open gives the row its title).
  const size_t before = library_.listing.size();
  std::vector<store::Entry>& listed = library_.listing.edit();
  listed.insert(listed.end(), std::make_move_iterator(documents.begin()), std::make_move_iterator(documents.end()));
  // The folders and the documents come each in order (see SharedStore::first_rows): put
  // together, not sorted again.
  std::inplace_merge(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(before), listed.end(),
                     tree::newer_first);
  sort();
  const size_t shown = static_cast<size_t>(std::max(height, 800.f) / sidebar_drag::PITCH) + 2;
  std::vector<std::string> ids;
  for (const store::Entry& e : library_.listing)
    if (e.meta.pinned && !e.meta.folder && ids.size() < shown) ids.push_back(e.id);
  {
    std::set<std::string> open;
    tree::reveal_in_tree(library_.listing, open, open_id);
    const tree::Tree t(library_.listing);
    const std::vector<tree::Row> rows = t.rows(open);
    for (size_t i = 0; i < rows.size() && i < shown; ++i)
      if (!rows[i].entry->meta.folder) ids.push_back(rows[i].entry->id);
    if (rows.size() < shown) {
      std::vector<const store::Entry*> locals;
      for (const store::Entry& e : library_.listing)
        if (e.meta.path) locals.push_back(&e);
      std::stable_sort(locals.begin(), locals.end(), [](const store::Entry* a, const store::Entry* b) {
        if (a->meta.opened != b->meta.opened) return a->meta.opened > b->meta.opened;
        return a->id < b->id;
      });
      for (size_t i = 0; i < locals.size() && i < shown - rows.size(); ++i) ids.push_back(locals[i]->id);
    }
  }
  std::vector<std::pair<store::Entry*, store::Entry>> read;
  for (const std::string& id : ids) {
    if (open_unread && id == open_id) continue;
    store::Entry* row = library_.edit_entry(id);
    if (!row) continue;
    auto got = library_.store.list_one(id, OPEN_BEFORE_FIRST_FRAME);
    if (!got) {
      std::vector<store::Entry>& all = library_.listing.edit();
      all.erase(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
      sort();
      return false;
    }
    read.emplace_back(row, std::move(*got));
  }
  for (auto& [row, got] : read) *row = std::move(got);
  return true;
}

void Workspace::sort(bool rows_changed) {
  auto& drag = sidebar_.sidebar_drag;
  for (const auto& m : drag.pending) sidebar::apply_tree_move(library_.listing.edit(), m);
  const bool reordered =
      library_.listing.change([](std::vector<store::Entry>& rows) { return tree::sort_newest_first(rows); });
  if (reordered) ++library_.listing_reorders;
  if (rows_changed || reordered || !drag.pending.empty()) ++drag.listing_revision;
}

void Workspace::reload_listing() {
  // A listing read here is newer than one being read elsewhere.
  library_.listing_task = gui::Task();
  library_.listing_pending = false;
  library_.listing_rows_known = false;
  library_.listing = library_.store.list();
  sort();
}

void Workspace::list_rows(const std::vector<std::string>& ids, Cx& cx) {
  bool gone = false;
  for (const std::string& id : ids) {
    std::optional<store::Entry> row = library_.store.row_of(id, ROW_READ_BYTES);
    if (store::Entry* listed = library_.edit_entry(id)) {
      if (row) {
        *listed = std::move(*row);
      } else {
        listed->id.clear();
        gone = true;
      }
    } else if (row) {
      library_.listing.edit().push_back(std::move(*row));
    }
  }
  if (gone) std::erase_if(library_.listing.edit(), [](const store::Entry& e) { return e.id.empty(); });
  sort();
  // After the event's own steps (its undo record among them): a relisting taken after a newer
  // record would be dropped.
  if (std::exchange(library_.relist_soon, true)) return;
  cx.app().defer([weak = cx.weak()](gui::App& app) {
    weak.update(app, [](Workspace& me, Cx& c) {
      me.library_.relist_soon = false;
      if (me.library_.listing_pending)
        me.library_.relist_at_listing = true;
      else if (me.library_busy())
        me.library_.relist_when_idle = true;  // the work's own listing, then this one
      else
        me.relist_later(c);
    });
  });
}

bool Workspace::wait_for_listing(std::function<void(Workspace&, gui::Window&, Cx&)> then, Cx& cx) {
  // Library work under way brings a listing of its own.
  if (!library_.listing_pending || library_busy()) return false;
  library_.after_listing.push_back(std::move(then));
  cx.notify();
  return true;
}

void Workspace::run_after_listing(Cx& cx) {
  if (std::exchange(library_.relist_at_listing, false)) relist_later(cx);
  if (library_.after_listing.empty()) return;
  gui::Window* window = cx.app().window(windows_.window);
  auto waiting = std::exchange(library_.after_listing, {});
  if (!window) return;
  for (auto& then : waiting) then(*this, *window, cx);
}

bool Workspace::open_first(const std::string& id, gui::Window& window, Cx& cx, bool before_frame, bool start) {
  // Writing the index (and its backup) of a large library would hold the first frame back.
  library_.defer_opened = before_frame;
  const bool opened = start ? open_start(id, window, cx) : try_open(id, window, cx);
  library_.defer_opened = false;
  if (!opened || !pages_.editor || library_.open_id != id) return false;
  // The row shows the document's title until the listing brings the file's.
  if (store::Entry* row = library_.edit_entry(id)) {
    const model::Document& doc = pages_.editor->read(cx.app()).engine().document();
    row->title = doc.title.text;
    row->icon = doc.icon;
  }
  return true;
}

void Workspace::write_opened(Cx& cx) {
  if (!library_.opened_unwritten) return;
  note_opened(*std::exchange(library_.opened_unwritten, std::nullopt), cx);
}

void Workspace::note_opened(const std::string& id, Cx& cx) {
  const uint64_t now = store::now();
  if (store::Entry* e = library_.edit_entry(id)) e->meta.opened = now;
  gui::App& app = cx.app();
  library_.store.opened_times()->note(id, now, [&app](std::function<void()> work) {
    std::move(app.background<int>(
                  [work = std::move(work)](gui::StopToken) {
                    work();
                    return 0;
                  },
                  [](int, gui::App&) {}, gui::Lane::Locking))
        .detach();
  });
}

void Workspace::read_listing_later(gui::Window& window, Cx& cx) {
  library_.listing_pending = true;
  auto lister = std::make_shared<store::Store>(library_.store.tree_writer());
  library_.listing_task = cx.app().background<std::vector<store::Entry>>(
      [lister](gui::StopToken) {
        std::vector<store::Entry> rows = lister->list();
        // The start's reads (every file, a large document twice: its open and this) leave
        // hundreds of megabytes freed in the allocator's arenas, kept from the system until
        // something trims them.
        ::malloc_trim(0);
        return rows;
      },
      [weak = cx.weak(), window = window.handle(), lister](std::vector<store::Entry> rows, gui::App& app) {
        // A window closed meanwhile drops the result.
        window.update(app, [&](gui::Window& w, gui::App& a) {
          weak.update(a, [&](Workspace& me, Cx& c) { me.take_listing(std::move(rows), std::move(*lister), w, c); });
        });
      },
      gui::Lane::Locking);
}

void Workspace::relist_later(Cx& cx) {
  // One at a time: the one under way holds the listing's cache, and goes again when it ends.
  if (library_.relist_task.is_pending()) {
    library_.relist_again = true;
    return;
  }
  auto lister = std::make_shared<store::Store>(library_.store.lister());
  const uint64_t serial = library_.file_history.serial;
  library_.relist_task = cx.app().background<std::vector<store::Entry>>(
      [lister](gui::StopToken) {
        std::vector<store::Entry> rows = lister->list();
        // In the window's order already: the window then only checks it.
        tree::sort_newest_first(rows);
        return rows;
      },
      [weak = cx.weak(), lister, serial](std::vector<store::Entry> rows, gui::App& app) {
        weak.update(app, [&](Workspace& me, Cx& c) {
          me.library_.store.take_back(*lister, app);
          if (std::exchange(me.library_.relist_again, false)) {
            me.relist_later(c);
            return;
          }
          // Library work started here since brings a listing of its own, newer than this one.
          if (me.library_busy() || me.library_.file_history.serial != serial || me.library_.listing_pending) return;
          me.library_.replace_rows(std::move(rows), c.app());
          me.sort();
          me.sync_links(c.app());
          c.notify();
        });
      },
      gui::Lane::Locking);
}

std::optional<std::string> Workspace::first_to_open() const {
  for (const store::Entry& row : library_.listing)
    if (!(row.meta.path && row.error)) return row.id;
  return std::nullopt;
}

void Workspace::take_listing(std::vector<store::Entry> rows, store::Store lister, gui::Window& window, Cx& cx) {
  library_.listing_pending = false;
  library_.listing_rows_known = false;
  library_.store.adopt_listing(std::move(lister));
  library_.listing = std::move(rows);
  sort();
  if (library_.open_at_listing) {
    library_.open_at_listing = false;
    // Unless the person has gone elsewhere meanwhile, the window opens what a start with the
    // listing at hand opens.
    if (!library_.open_id && pages_.view == View::Document) {
      if (auto first = first_to_open()) {
        try_open(*first, window, cx);
      } else {
        pages_.view = View::Home;
      }
    }
  }
  if (library_.open_id) tree::reveal_in_tree(library_.listing, sidebar_.expanded_folders, *library_.open_id);
  sync_links(cx.app());
  show_store_warnings(cx);
  run_after_listing(cx);
  cx.notify();
}

void Workspace::show_toast_kind(ui::ToastKind kind, std::string_view text, Cx& cx) {
  windows_.toast = WindowToast{kind, std::make_shared<const std::string>(text), cx.app().now(), false, nullptr};
  if (pages_.editor) {
    pages_.editor->update(cx.app(), [](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) {
      if (!ed.toast()) return;
      ed.hide_toast();
      ecx.notify();
    });
  }
  // Redraws when the fade begins; the element itself asks for frames while it fades.
  windows_.toast_task = cx.spawn_after(std::chrono::milliseconds(2700), [](Workspace&, Cx& c) { c.notify(); });
  cx.notify();
}

void Workspace::show_lasting_toast(std::string_view text, std::optional<ui::ToastAction> action, Cx& cx) {
  show_toast_kind(ui::ToastKind::Info, text, cx);
  windows_.toast->lasting = true;
  if (action) windows_.toast->action = std::make_shared<const ui::ToastAction>(std::move(*action));
  windows_.toast_task = gui::Task();
}

void Workspace::refresh_interface(gui::Window& window, Cx& cx) {
  if (windows_.note) window.set_title(quick_note::window_title());
  menus_.shortcut_field.update(cx.app(), [](input::TextField& f, input::TextField::Cx& fcx) {
    f.placeholder = std::string(settings::shortcut_search_placeholder());
    f.placeholder_color = settings::search_placeholder_color;
    fcx.notify();
  });
  menus_.search_field.update(cx.app(), [](input::TextField& f, input::TextField::Cx& fcx) {
    f.placeholder_color = settings::search_placeholder_color;
    fcx.notify();
  });
  if (pages_.editor) {
    pages_.editor->update(cx.app(), [](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) {
      ed.refresh_interface();
      ecx.notify();
    });
  }
}

void Workspace::show_store_warnings(Cx& cx) {
  std::vector<std::string> warnings = library_.store.take_warnings();
  if (warnings.empty()) return;
  for (std::string& w : warnings) w = settings::diagnostic(w);
  const std::string text = settings::joined(warnings);
  show_toast_kind(ui::ToastKind::Error, text, cx);
  saving_.save_status = SaveStatus::failed(text);
  cx.notify();
}

void Workspace::on_activation(gui::Window& window, Cx& cx) {
  if (window.is_active()) {
    if (library_.open_id) quick_note::set_last_document(*library_.open_id, cx.app());
    if (library_busy()) {
      // Listing now would wait for the library lock: it is read again, elsewhere, once the
      // work is done.
      library_.relist_when_idle = true;
      if (!library_.file_history.busy) run_waiting(window, cx);
    } else if (!library_.listing_pending) {
      // A listing being read elsewhere is as fresh. Read on the pool: a large library's files
      // take longer than a frame to look at.
      relist_later(cx);
    }
    sync_links(cx.app());
    cx.notify();
    update::check_if_stale(cx.app());
    return;
  }
  WorkspaceHost host(*this, window, cx);
  sidebar::end_folder_drag(host, true);
  settings::cancel_shortcut_recording(pages_.settings_view, cx.app());
  // While library work holds the lock the save is only handed over: waiting for it here
  // would hold the window.
  if (library_busy())
    start_save(cx);
  else
    flush(cx);
}

bool Workspace::should_close(gui::Window&, Cx& cx) {
  if (finish_library_first(Ending::Close, cx)) return false;
  write_opened(cx);
  library_.store.opened_times()->write_now();
  quick_note::persist(cx.app());
  settings::cancel_shortcut_recording(pages_.settings_view, cx.app());
  return save_before([](Workspace&, gui::Window& w, Cx&) { w.remove(); }, cx);
}

void Workspace::on_quit(Cx& cx) {
  write_opened(cx);
  library_.store.opened_times()->write_now();
  quick_note::persist(cx.app());
  if (flush(cx) || !pages_.editor) return;
  keep_recovery_copy(cx);
  // The copy outlives this run: the next start takes it in.
  saving_.recovery_copy.reset();
}

}  // namespace app
