// Opening and creating documents, the page switch and the reaction to the editor's events.
#include <algorithm>
#include <cstdio>

#include "base/localize.h"
#include "base/log.h"
#include "editor/render/features.h"
#include "editor/render/reading.h"
#include "editor/text/links.h"
#include "richtext/long_text.h"
#include "home/page.h"
#include "library/tree.h"
#include "settings/view.h"
#include "workspace/note_windows.h"
#include "workspace/sidebar_host.h"
#include "workspace/workspace.h"

namespace app {

namespace {

using editor::view::Editor;
using editor::view::EditorEvent;

// The editors of the other windows that show a document.
std::vector<gui::Entity<Editor>> peers_of(const std::string& id, gui::EntityId self, gui::App& app) {
  std::vector<gui::Entity<Editor>> out;
  for (const gui::AnyWindowHandle& any : app.windows()) {
    auto handle = any.downcast<Workspace>(app);
    if (!handle || handle->root().id() == self || app.leased(handle->root().id())) continue;
    const Workspace& other = handle->root().read(app);
    // One that shows only the start takes the whole, or a peer's, when it arrives.
    if (other.library().open_id == id && other.pages().editor && !other.pages().arriving)
      out.push_back(*other.pages().editor);
  }
  return out;
}

std::string with_message(std::string_view chinese, std::string_view error) {
  return std::string(settings::localize(chinese)) + settings::diagnostic(error);
}

// Whether two blocks read from the same text stand for the same thing, their children and
// cells too (identities aside).
bool same_shape(const model::Block& a, const model::Block& b) {
  if (a.text.text != b.text.text || a.children.size() != b.children.size()) return false;
  const auto* ta = a.kind.get_if<model::Table>();
  const auto* tb = b.kind.get_if<model::Table>();
  if (ta || tb) {
    if (!ta || !tb || ta->rows.size() != tb->rows.size()) return false;
    for (size_t r = 0; r < ta->rows.size(); ++r) {
      if (ta->rows[r].size() != tb->rows[r].size()) return false;
      for (size_t c = 0; c < ta->rows[r].size(); ++c) {
        const auto& ca = ta->rows[r][c].blocks;
        const auto& cb = tb->rows[r][c].blocks;
        if (ca.size() != cb.size()) return false;
        for (size_t i = 0; i < ca.size(); ++i)
          if (!same_shape(ca[i], cb[i])) return false;
      }
    }
  } else if (!(a.kind == b.kind)) {
    return false;
  }
  for (size_t i = 0; i < a.children.size(); ++i)
    if (!same_shape(a.children[i], b.children[i])) return false;
  return true;
}

// Whether the whole document starts with the start read before it.
bool starts_with(const model::Document& whole, const model::Document& start) {
  if (whole.title != start.title || whole.icon != start.icon || whole.cover != start.cover ||
      whole.blocks.size() < start.blocks.size())
    return false;
  for (size_t i = 0; i < start.blocks.size(); ++i)
    if (!same_shape(whole.blocks[i], start.blocks[i])) return false;
  return true;
}

// Puts the start as shown in place of the whole's first `k` blocks (the start read before it):
// its blocks' identities, so the caret stays and a press made on it lands there, and whatever
// an input method put in meanwhile.
void put_shown_start(model::Document& doc, const model::Document& shown, size_t k) {
  doc.title = shown.title;
  doc.icon = shown.icon;
  doc.cover = shown.cover;
  if (shown.blocks.size() == k) {
    std::copy(shown.blocks.begin(), shown.blocks.end(), doc.blocks.begin());
  } else {
    doc.blocks.erase(doc.blocks.begin(), doc.blocks.begin() + static_cast<std::ptrdiff_t>(k));
    doc.blocks.insert(doc.blocks.begin(), shown.blocks.begin(), shown.blocks.end());
  }
}

// The part of a large document's file read for its start: a few screens of a written document.
constexpr size_t kStartBytes = 64 * 1024;
constexpr size_t kStartBlocks = 300;

}  // namespace

void Arrival::run() {
  {
    std::lock_guard lock(mu);
    if (claimed) return;
    claimed = true;
  }
  Read got = reader.run();
  std::optional<editor::render::Arrived> ready;
  if (got) ready = make(got->doc);
  {
    std::lock_guard lock(mu);
    result.emplace(std::move(got));
    made = std::move(ready);
  }
  done.notify_all();
}

std::optional<editor::render::Arrived> Arrival::make(model::Document& doc) {
  too_long = editor::text::split_long_texts(doc);
  split = true;
  if (!starts_with(doc, start)) return std::nullopt;
  const size_t k = start.blocks.size();
  put_shown_start(doc, shown, k);
  return editor::render::make_arrived(std::move(doc), history && too_long == 0);
}

std::optional<Arrival::Read> Arrival::take(bool wait) {
  std::unique_lock lock(mu);
  if (!result && wait) {
    if (claimed) {
      done.wait(lock, [&] { return result.has_value(); });
    } else {
      // Not begun elsewhere (the threads busy): read here rather than wait for a thread.
      claimed = true;
      lock.unlock();
      Read got = reader.run();
      lock.lock();
      result.emplace(std::move(got));
    }
  }
  if (!result) return std::nullopt;
  std::optional<Read> out = std::move(result);
  result.reset();
  return out;
}

model::RichText Workspace::editable_title(const store::Meta& meta, model::RichText title) {
  if (meta.markdown && !meta.path && settings::listing_untitled(title.text)) return {};
  return title;
}

bool Workspace::try_open(const std::string& id, gui::Window& window, Cx& cx) {
  return open_document(id, window, cx, nullptr);
}

bool Workspace::open_document(const std::string& id, gui::Window& window, Cx& cx, std::string* failure) {
  if (const store::Entry* e = library_.entry(id); e && e->meta.folder) return open_folder_page(id, window, cx);
  ++library_.shown_asked;
  // The last click wins: an earlier open still waiting for library work gives way to this
  // one, unless keys were typed for it: it then opens first, and this one waits behind it.
  std::shared_ptr<TypedAhead>& earlier = library_.typed_ahead;
  if (earlier && earlier->id != id && earlier->keys.empty()) {
    earlier->dropped = true;
    earlier.reset();
  }
  // A document shown for the keys typed for it takes them on its next frame, before anything
  // asked for after it is shown.
  const bool handing = handing_over_pending();
  // Asked for again: the keys typed from now on are its own again.
  if (handing && library_.handing_over->id == id) library_.handing_over->passed = false;
  const bool waits = (handing && library_.handing_over->id != id) || ((library_busy() || handing) && earlier) ||
                     (library_busy() && library_.work && library_.work->ids.contains(id));
  if (library_.open_id == id && pages_.editor && !waits) {
    if (pages_.view != View::Document) {
      pages_.view = View::Document;
      cx.notify();
    }
    // Opening the open document again (its row, say) hands it the keyboard.
    if (!menus_.search_open) window.focus(pages_.editor->read(cx.app()).focus_handle());
    return true;
  }
  // While library work runs, an open whose flush would wait for the library lock, or of a
  // document that work is taking away or bringing back, waits for the work instead.
  if (waits || (library_busy() && saves_under_way())) {
    open_after_work(id, window, cx);
    return false;
  }
  if (!flush(cx)) {
    park([id](Workspace& ws, gui::Window& w, Cx& c) { ws.try_open(id, w, c); }, cx);
    return false;
  }

  gui::App& app = cx.app();
  const gui::EntityId self = cx.entity().id();
  const bool keep = !peers_of(id, self, app).empty();
  auto loaded = library_.store.load_for_edit(id, keep);
  if (!loaded) {
    // The page stays as it was: a failed open never shows an empty document page.
    if (failure) {
      *failure = settings::diagnostic(loaded.message());
    } else {
      show_toast_kind(ui::ToastKind::Error, with_message("无法打开文档：", loaded.message()), cx);
    }
    cx.notify();
    return false;
  }

  return show_document(id, std::move(loaded).value(), window, cx);
}

void Workspace::open_after_work(const std::string& id, gui::Window& window, Cx& cx) {
  // Nothing on screen takes what is typed from now on: it is kept for this one. (A field that
  // just closed, the search's say, is still drawn until the next frame and would take it.)
  if (!menus_.search_open) window.focus(windows_.focus_handle);
  if (library_.typed_ahead && library_.typed_ahead->id == id) {
    library_.typed_ahead->passed = false;  // asked for again: it takes keys again
    show_work_state(cx);
    return;
  }
  auto ahead = std::make_shared<TypedAhead>();
  ahead->id = id;
  if (const store::Entry* e = library_.entry(id)) ahead->title = e->title;
  for (const store::Entry* up : tree::ancestors(library_.listing, id)) ahead->within.push_back(up->id);
  library_.typed_ahead = ahead;
  wait_behind(ahead, cx);
}

void Workspace::wait_behind(const std::shared_ptr<TypedAhead>& ahead, Cx& cx) {
  PendingAction op = [ahead](Workspace& ws, gui::Window& w, Cx& c) { ws.open_typed_ahead(ahead, w, c); };
  // Behind a hand-over of keys the work is done: what waits runs once that is over.
  if (!wait_for_library(op, cx)) library_.waiting_ops.push_back(std::move(op));
}

bool Workspace::handing_over_pending() const {
  return library_.handing_over && !library_.handing_over->replaying;
}

bool Workspace::leave_waiting_open(PendingAction again, Cx& cx) {
  ++library_.shown_asked;
  std::shared_ptr<TypedAhead>& ahead = library_.typed_ahead;
  bool behind = false;
  if (ahead && ahead->keys.empty()) {
    ahead->dropped = true;
    ahead.reset();
  } else if (ahead) {
    ahead->passed = true;
    behind = true;
  }
  // The document shown for its keys is not drawn yet: what is asked for now is shown after
  // it has taken them, and the keys typed meanwhile are not its.
  const bool handing = handing_over_pending();
  if (handing) library_.handing_over->passed = true;
  if (!behind && !handing) return false;
  PendingAction op = [again = std::move(again), asked = library_.shown_asked](Workspace& ws, gui::Window& w, Cx& c) {
    if (ws.library_.shown_asked == asked) again(ws, w, c);
  };
  // Behind the open that takes the keys (which may be handing them over just now).
  if (!wait_for_library(op, cx)) library_.waiting_ops.push_back(std::move(op));
  return handing;
}

void Workspace::open_typed_ahead(const std::shared_ptr<TypedAhead>& ahead, gui::Window& window, Cx& cx) {
  if (ahead->create) {
    // Made even when something asked for later takes the screen: it was asked for.
    if (!flush(cx)) {
      park_typed_ahead(ahead, cx);
      return;
    }
    std::string error;
    // Keys typed for it name the failure with where they are kept; else it is said alone.
    std::optional<std::string> made = create_doc(ahead->at_root, cx, ahead->keys.empty() ? nullptr : &error);
    ahead->create = false;
    if (!made) {
      if (library_.typed_ahead == ahead) library_.typed_ahead.reset();
      if (!ahead->keys.empty()) keep_undelivered(*ahead, with_message("新建失败：", error), cx);
      ahead->keys.clear();
      return;
    }
    ahead->id = *made;
  }
  if (ahead->dropped) return;
  if (library_.typed_ahead == ahead) library_.typed_ahead.reset();
  // An open asked for after this one waits on; it does not count against this one.
  std::shared_ptr<TypedAhead> later = std::exchange(library_.typed_ahead, nullptr);
  // Opening it for its keys asks for nothing new: what was clicked after it still counts.
  const uint64_t asked = library_.shown_asked;
  std::string failure;
  bool shown = false;
  if (!library_.entry(ahead->id)) {
    // The work took it away: its file is no longer where the library keeps its documents.
    // The trash lists a folder's contents under the folder.
    const bool trashed = std::any_of(library_.trash.begin(), library_.trash.end(), [&](const store::TrashEntry& t) {
      return t.id == ahead->id || std::find(ahead->within.begin(), ahead->within.end(), t.id) != ahead->within.end();
    });
    failure = settings::localized(trashed ? "它已移到回收站" : "它已不在文档库中");
  } else {
    shown = open_document(ahead->id, window, cx, &failure) && library_.open_id == ahead->id && pages_.editor;
  }
  if (library_.typed_ahead && library_.typed_ahead->id == ahead->id && library_.typed_ahead != later) {
    // It waits again (other library work began): its keys wait with it, first.
    auto& again = library_.typed_ahead->keys;
    again.insert(again.begin(), ahead->keys.begin(), ahead->keys.end());
    ahead->keys.clear();
  }
  if (!library_.typed_ahead) library_.typed_ahead = std::move(later);
  library_.shown_asked = asked;
  if (!shown && saving_.pending_action && menus_.confirm) {
    // Behind a failed save: the keys wait with the open for its confirmation.
    saving_.pending_action.reset();
    park_typed_ahead(ahead, cx);
    return;
  }
  if (!shown) {
    if (!failure.empty())
      keep_undelivered(*ahead,
                       settings::filled("无法打开文档「{}」：{}", {settings::display_title(ahead->title), failure}), cx);
    ahead->keys.clear();
    // The document page lost its document to the work, and no other open waits to fill it.
    if (pages_.view == View::Document && !pages_.editor && !library_.typed_ahead) {
      open_newest(window, cx);
      library_.shown_asked = asked;
    }
    return;
  }
  if (ahead->keys.empty()) return;
  // The keys go to the editor once it has been drawn with the keyboard (which takes its text),
  // keys that come meanwhile after them, and what else waited after that; a search dialog
  // opened meanwhile has the keyboard back then.
  library_.handing_over = ahead;
  ahead->search_after = menus_.search_open;
  window.focus(pages_.editor->read(cx.app()).focus_handle());
  window.on_next_frame([weak = cx.weak(), ahead](gui::Window& w, gui::App& app) {
    app.defer([weak, wid = w.id(), ahead](gui::App& a) { hand_over_typed(weak, wid, ahead, a); });
  });
}

void Workspace::park_typed_ahead(const std::shared_ptr<TypedAhead>& ahead, Cx& cx) {
  park([ahead](Workspace& ws, gui::Window& w, Cx& c) { ws.open_typed_ahead(ahead, w, c); }, cx);
  // Given up (the question cancelled), the keys typed for it are kept, not dropped.
  saving_.on_given_up = [ahead](Workspace& ws, Cx& c) {
    if (ws.library_.typed_ahead == ahead) ws.library_.typed_ahead.reset();
    if (!ahead->keys.empty())
      ws.keep_undelivered(*ahead,
                          ahead->create ? settings::localized("未新建文档")
                                        : settings::filled("未打开文档「{}」", {settings::display_title(ahead->title)}),
                          c);
    ahead->keys.clear();
  };
}

void Workspace::keep_undelivered(const TypedAhead& ahead, const std::string& cannot, Cx& cx) {
  const std::string text = typed_text(ahead.keys);
  if (text.empty()) {
    show_toast_kind(ui::ToastKind::Error, cannot, cx);
    return;
  }
  // What was typed for it, as paragraphs under its title, where the next start takes it in.
  model::Document doc;
  doc.title = model::RichText::plain(ahead.title);
  size_t from = 0;
  for (size_t at = text.find('\n'); ; at = text.find('\n', from)) {
    doc.blocks.push_back(model::Block::paragraph(text.substr(from, at == std::string::npos ? std::string::npos : at - from)));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  auto kept = library_.store.recover_later(doc);
  if (!kept) {
    logging::write("Could not keep the keys typed for " + ahead.id + ": " + kept.message());
    show_toast_kind(ui::ToastKind::Error,
                    cannot + settings::localized("；") +
                        settings::filled("键入的内容未能保存：{}", {settings::diagnostic(kept.message())}),
                    cx);
    return;
  }
  logging::write("Keys typed for " + ahead.id + " kept at " + kept.value().string());
  show_toast_kind(ui::ToastKind::Error,
                  cannot + settings::localized("；") +
                      settings::filled("键入的内容下次启动时放入文档库，现存于 {}", {kept.value().string()}),
                  cx);
}

std::string Workspace::typed_text(const std::deque<gui::KeyDownEvent>& keys) {
  std::string out;
  for (const gui::KeyDownEvent& e : keys) {
    const gui::Keystroke& k = e.keystroke;
    if (k.mods.command || k.mods.control || k.mods.alt) continue;
    if (k.key == "enter") {
      out += '\n';
    } else if (k.key == "backspace") {
      // One character back, whole: a UTF-8 sequence's continuation bytes go with it.
      while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
      if (!out.empty()) out.pop_back();
    } else {
      out += k.key_char;
    }
  }
  return out;
}

void Workspace::open_newest(gui::Window& window, Cx& cx) {
  auto next = std::find_if(library_.listing.begin(), library_.listing.end(),
                           [](const store::Entry& e) { return !e.meta.folder; });
  if (next == library_.listing.end() || !try_open(next->id, window, cx)) pages_.view = View::Home;
}

void Workspace::hand_over_typed(const gui::WeakEntity<Workspace>& weak, gui::WindowId wid,
                                const std::shared_ptr<TypedAhead>& ahead, gui::App& app) {
  gui::Window* window = app.window(wid);
  std::optional<gui::FocusHandle> editor, back;
  if (window)
    weak.update(app, [&](Workspace& ws, Cx& cx) {
      if (ws.library_.open_id != ahead->id || !ws.pages_.editor) return;
      editor = ws.pages_.editor->read(cx.app()).focus_handle();
      if (ahead->search_after && ws.menus_.search_open) back = ws.menus_.search_field.read(cx.app()).focus_handle;
    });
  if (editor) {
    window->focus(*editor);
    ahead->replaying = true;
    while (!ahead->keys.empty()) {
      const gui::KeyDownEvent key = std::move(ahead->keys.front());
      ahead->keys.pop_front();
      window->dispatch_key(key);
    }
    ahead->replaying = false;
    if (back) window->focus(*back);
  }
  ahead->keys.clear();
  // What waited after it runs once the window has taken the document's changes (a save).
  app.defer([weak, wid, ahead](gui::App& a) {
    weak.update(a, [&](Workspace& ws, Cx& cx) {
      if (ws.library_.handing_over != ahead) return;
      ws.library_.handing_over.reset();
      if (gui::Window* w = cx.app().window(wid)) ws.run_waiting(*w, cx);
      cx.notify();
    });
  });
}

bool Workspace::show_document(const std::string& id, model::Document doc, gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  const gui::EntityId self = cx.entity().id();
  // A text too long to edit is shown read-only in parts; the file is never written back.
  const size_t too_long = editor::text::split_long_texts(doc);
  const store::Entry* row = library_.entry(id);
  if (row) doc.title = editable_title(row->meta, std::move(doc.title));
  auto created = app.new_entity<Editor>([&](Editor::Cx& ecx) {
    Editor ed(std::move(doc), row ? row->meta.width : store::PageWidth::Standard,
              editor::render::all_features(), window, ecx);
    ed.settings().outline_shown = row ? !row->meta.catalogue_closed : false;
    if (row) {
      ed.settings().markdown = row->meta.markdown;
      ed.settings().info_row = row->meta.info;
      ed.settings().doc_times = {row->meta.created, row->meta.modified};
    }
    return ed;
  });
  if ((row && row->meta.reading) || too_long)
    created.update(app, [](Editor& ed, Editor::Cx& ecx) { editor::reading::set_read_only(ed, true, ecx); });
  if (auto peers = peers_of(id, self, app); !peers.empty()) {
    const editor::core::Core& source = peers.front().read(app).engine();
    created.update(app, [&](Editor& ed, Editor::Cx& ecx) { ed.receive_document(source, ecx); });
  }
  const gui::WindowId wid = window.id();
  pages_.editor_subscription =
      cx.subscribe(created, [wid](Workspace& ws, gui::Entity<Editor>, const EditorEvent& e, Cx& c) {
        if (gui::Window* w = c.app().window(wid)) ws.on_editor_event(e, *w, c);
      });
  if (!menus_.search_open) window.focus(created.read(app).focus_handle());
  if (library_.defer_opened)
    library_.opened_unwritten = id;
  else
    note_opened(id, cx);
  if (library_.open_id && *library_.open_id != id && peers_of(*library_.open_id, self, app).empty())
    library_.store.forget_loaded(*library_.open_id);

  pages_.editor = std::move(created);
  library_.open_id = id;
  pages_.in_parts.reset();
  pages_.arriving.reset();
  pages_.arrival_task = gui::Task();
  if (!pages_.held.empty()) release_held(window, cx);
  if (too_long) show_in_parts(id, too_long, cx);
  quick_note::set_last_document(id, app);
  pages_.view = View::Document;
  library_.open_folder.reset();
  tree::reveal_in_tree(library_.listing, sidebar_.expanded_folders, id);
  saving_.save_status = SaveStatus{};
  menus_.close_menus();
  menus_.mode_menu_open = false;
  sync_links(app);
  sync_sub_pages(app);
  cx.notify();
  return true;
}

void Workspace::show_in_parts(const std::string& id, size_t too_long, Cx& cx) {
  char mb[32];
  std::snprintf(mb, sizeof mb, "%.1f", double(too_long) / 1e6);
  char limit[32];
  std::snprintf(limit, sizeof limit, "%.0f", double(editor::text::LONG_TEXT_LIMIT) / 1e6);
  pages_.in_parts = id;
  show_toast_kind(ui::ToastKind::Info,
                  settings::filled("这份文档有一段文字长达 {} MB，超出了能流畅编辑的长度（{} MB），已分段以只读方式显示；文件保持原样，不会被改写。",
                                   {mb, limit}),
                  cx);
}

bool Workspace::open_start(const std::string& id, gui::Window& window, Cx& cx) {
  auto start = library_.store.load_start(id, kStartBytes, kStartBlocks);
  if (!start) return false;
  auto arrival = std::make_shared<Arrival>();
  arrival->start = *start;
  if (!show_document(id, std::move(*start), window, cx) || library_.open_id != id) return false;
  arrival->id = id;
  arrival->editor = pages_.editor->id();
  {
    const Editor& ed = pages_.editor->read(cx.app());
    arrival->shown = ed.engine().document();
    arrival->shown_version = ed.engine().version();
    arrival->history = !ed.reading();
  }
  arrival->reader = library_.store.document_read(id);
  pages_.arriving = arrival;
  pages_.arrival_task = cx.app().background<int>(
      [arrival](gui::StopToken) {
        arrival->run();
        return 0;
      },
      [weak = cx.weak(), window = window.handle()](int, gui::App& app) {
        window.update(app, [&](gui::Window& w, gui::App& a) {
          weak.update(a, [&](Workspace& me, Cx& c) { me.take_arrival(false, w, c); });
        });
      });
  return true;
}

void Workspace::take_arrival(bool wait, gui::Window& window, Cx& cx) {
  if (!pages_.arriving) return;
  const std::shared_ptr<Arrival> arrival = pages_.arriving;
  std::optional<Arrival::Read> got = arrival->take(wait);
  if (!got) return;
  pages_.arriving.reset();
  gui::App& app = cx.app();
  const std::string& id = arrival->id;
  if (pages_.editor && pages_.editor->id() == arrival->editor && library_.open_id == id) {
    if (!*got) {
      // The start shown is not the document: it goes, and nothing is written.
      pages_.editor_subscription.reset();
      pages_.editor.reset();
      library_.open_id.reset();
      library_.store.forget_loaded(id);
      show_view(View::Home, cx);
      show_toast_kind(ui::ToastKind::Error, with_message("无法打开文档：", got->message()), cx);
    } else {
      store::DocumentRead::Read read = std::move(*got).value();
      const auto peers = peers_of(id, cx.entity().id(), app);
      // Another window that opened it meanwhile holds it, with any change made there.
      if (peers.empty()) library_.store.remember_loaded(id, read);
      // Read by the worker, it was split there and, unless it changed between the two reads,
      // made ready with the start as the editor showed it.
      std::optional<editor::render::Arrived> made = std::move(arrival->made);
      size_t too_long = arrival->too_long;
      const bool as_shown = pages_.editor->read(app).engine().version() == arrival->shown_version;
      model::Document doc;
      bool starts = false;
      size_t k = arrival->start.blocks.size();
      if (made && (!peers.empty() || !as_shown)) {
        // Not taken as made: the start's blocks as shown then give way to those shown now.
        doc = std::move(made->engine).take_document();
        made.reset();
        starts = true;
        k = arrival->shown.blocks.size();
      } else if (!made) {
        doc = std::move(read.doc);
        if (!arrival->split) too_long = editor::text::split_long_texts(doc);
        const store::Entry* row = library_.entry(id);
        if (row) doc.title = editable_title(row->meta, std::move(doc.title));
        starts = starts_with(doc, arrival->start);
      }
      pages_.editor->update(app, [&](Editor& ed, Editor::Cx& ecx) {
        if (!peers.empty()) {
          ed.receive_document(peers.front().read(app).engine(), ecx);
          return;
        }
        if (made) {
          editor::render::receive_arrived(ed, std::move(*made), ecx);
          return;
        }
        // The start as shown, then the rest. A file that changed between the two reads opens
        // as it is now.
        if (starts) put_shown_start(doc, ed.engine().document(), k);
        ed.receive_document(editor::core::Core(std::move(doc)), ecx);
      });
      if (too_long) {
        pages_.editor->update(app, [](Editor& ed, Editor::Cx& ecx) { editor::reading::set_read_only(ed, true, ecx); });
        show_in_parts(id, too_long, cx);
      }
      if (store::Entry* e = library_.edit_entry(id)) {
        const model::Document& shown = pages_.editor->read(app).engine().document();
        e->title = shown.title.text;
        e->icon = shown.icon;
      }
      sync_links(app);
    }
  }
  // The listing, which reads this file too, waited for it.
  if (library_.listing_pending && !library_.listing_task.is_pending() && !library_busy())
    read_listing_later(window, cx);
  release_held(window, cx);
  cx.notify();
}

bool Workspace::hold_input(const HeldInput& input, gui::Window& window) {
  if (const auto* key = std::get_if<gui::KeyDownEvent>(&input)) {
    if (key->keystroke.is_modifier_key() || (!pages_.arriving && pages_.held.empty())) return false;
  } else if (pages_.held.empty()) {
    // A press lands on the start shown at once: its blocks keep their identities in the whole.
    return false;
  }
  pages_.held.push_back(input);
  window.stop_propagation();
  window.prevent_default();
  return true;
}

void Workspace::release_held(gui::Window& window, Cx& cx) {
  if (pages_.held.empty()) return;
  // After the event or task that let the whole in: the keys then dispatch as typed.
  cx.app().defer([weak = cx.weak(), wid = window.id()](gui::App& a) { replay_held(weak, wid, a); });
}

void Workspace::replay_held(const gui::WeakEntity<Workspace>& weak, gui::WindowId wid, gui::App& app) {
  std::deque<HeldInput> held;
  weak.update(app, [&](Workspace& ws, Cx&) {
    // Another document arriving meanwhile keeps them for its own whole.
    if (!ws.pages_.arriving) held.swap(ws.pages_.held);
  });
  gui::Window* window = app.window(wid);
  if (!window) return;
  // What one of them starts (another large document's arrival) holds those after it again.
  for (const HeldInput& input : held) {
    if (const auto* key = std::get_if<gui::KeyDownEvent>(&input)) {
      window->dispatch_key(*key);
    } else {
      const auto& press = std::get<gui::MouseDownEvent>(input);
      window->dispatch_input(press);
      window->dispatch_input(gui::MouseUpEvent{press.button, press.position, press.modifiers, press.click_count});
    }
  }
}

void Workspace::sync_links(gui::App& app) {
  if (!pages_.editor || !library_.open_id) return;
  editor::links::Listing l = editor::links::from_listing(library_.listing, *library_.open_id);
  pages_.editor->update(app, [&](Editor& ed, Editor::Cx& ecx) {
    editor::links::set_links(ed, *library_.open_id, std::move(l.docs), std::move(l.backlinks), l.hidden, ecx);
  });
}

void Workspace::open_at(const std::string& id, size_t position, gui::Window& window, Cx& cx) {
  if (!try_open(id, window, cx) || !pages_.editor) return;
  pages_.editor->update(cx.app(), [&](Editor& ed, Editor::Cx& ecx) {
    std::optional<model::BlockId> target;
    size_t count = 0;
    ed.engine().document().for_each_block([&](const model::Block& b) {
      if (count++ == position && !target) target = b.id;
    });
    if (!target) return;
    ed.request_reveal(editor::render::Reveal{editor::render::Reveal::Kind::Block, false, *target});
    for (const editor::core::Unit& u : ed.engine().units()) {
      if (u.block != target) continue;
      ed.edit().collapse(editor::core::Pos{*target, 0});
      break;
    }
    ecx.notify();
  });
}

void Workspace::new_doc(gui::Window& window, Cx& cx) {
  if (new_after_work(false, window, cx)) return;
  if (!flush(cx)) {
    park([](Workspace& ws, gui::Window& w, Cx& c) { ws.new_doc(w, c); }, cx);
    return;
  }
  const std::optional<std::string> made = create_doc(false, cx, nullptr);
  if (made) {
    menus_.search_open = false;
    menus_.search_sel.reset();
    menus_.search_field.update(cx.app(), [](input::TextField& f, input::TextField::Cx& fcx) { f.clear(fcx); });
    try_open(*made, window, cx);
    if (pages_.editor && library_.open_id == made) window.focus(pages_.editor->read(cx.app()).focus_handle());
  }
  cx.notify();
}

void Workspace::new_root_doc(gui::Window& window, Cx& cx) {
  if (new_after_work(true, window, cx)) return;
  if (!flush(cx)) {
    park([](Workspace& ws, gui::Window& w, Cx& c) { ws.new_root_doc(w, c); }, cx);
    return;
  }
  if (const std::optional<std::string> made = create_doc(true, cx, nullptr)) try_open(*made, window, cx);
  cx.notify();
}

bool Workspace::new_after_work(bool at_root, gui::Window& window, Cx& cx) {
  if (!library_busy() && !handing_over_pending()) return false;
  // Asked for like an open: an open that waits with no key typed for it gives way, and what
  // is typed from now on is this document's.
  ++library_.shown_asked;
  if (library_.typed_ahead && library_.typed_ahead->keys.empty()) {
    library_.typed_ahead->dropped = true;
    library_.typed_ahead.reset();
  }
  // The search gives way to the new document, as it does when that is made at once.
  menus_.search_open = false;
  menus_.search_sel.reset();
  menus_.search_field.update(cx.app(), [](input::TextField& f, input::TextField::Cx& fcx) { f.clear(fcx); });
  window.focus(windows_.focus_handle);
  auto ahead = std::make_shared<TypedAhead>();
  ahead->create = true;
  ahead->at_root = at_root;
  library_.typed_ahead = ahead;
  wait_behind(ahead, cx);
  return true;
}

std::optional<std::string> Workspace::create_doc(bool at_root, Cx& cx, std::string* failure) {
  if (at_root) sidebar_.collapsed_sections[1] = false;
  auto recorder = library_.store.track_file_changes();
  std::optional<std::string> parent;
  if (!at_root && pages_.view == View::Document && library_.open_id) {
    if (const store::Entry* e = library_.entry(*library_.open_id)) parent = e->meta.parent;
  } else if (!at_root && pages_.view == View::Folder) {
    parent = library_.open_folder;
  }
  std::optional<std::string> made_id;
  std::optional<std::string> error;
  if (auto made = library_.store.create()) {
    made_id = made.value().first;
    if (parent) {
      if (auto moved = library_.store.set_parent(*made_id, parent); !moved) error = moved.message();
    }
  } else {
    error = made.message();
  }
  if (made_id) list_rows({*made_id}, cx);
  library_.remember_files(std::move(recorder), settings::localized("新建文档"));
  cx.notify();
  if (!error) return made_id;
  const std::string text = with_message("新建失败：", *error);
  saving_.save_status = SaveStatus::failed(text);
  if (failure) {
    *failure = *error;
  } else {
    // Shown on every page, not only beside a document's title.
    show_toast_kind(ui::ToastKind::Error, text, cx);
  }
  return std::nullopt;
}

void Workspace::new_folder(std::optional<std::string> parent, gui::Window& window, Cx& cx) {
  if (wait_for_library([parent](Workspace& ws, gui::Window& w, Cx& c) { ws.new_folder(parent, w, c); }, cx))
    return;
  auto recorder = library_.store.track_file_changes();
  auto made = library_.store.create_folder(settings::localized("未命名文件夹"), parent);
  if (made) {
    list_rows({made.value()}, cx);
    if (parent) sidebar_.expanded_folders.insert(*parent);
    sidebar_.collapsed_sections[1] = false;
    start_rename(made.value(), window, cx);
  } else {
    show_toast_kind(ui::ToastKind::Error, settings::diagnostic(made.message()), cx);
  }
  library_.remember_files(std::move(recorder), settings::localized("新建文件夹"));
  cx.notify();
}

bool Workspace::open_folder_page(const std::string& id, gui::Window& window, Cx& cx) {
  if (leave_waiting_open([id](Workspace& ws, gui::Window& w, Cx& c) { ws.open_folder_page(id, w, c); }, cx)) {
    window.focus(windows_.focus_handle);
    return false;
  }
  if (library_busy() && saves_under_way()) {
    wait_for_library([id](Workspace& ws, gui::Window& w, Cx& c) { ws.open_folder_page(id, w, c); }, cx);
    return false;
  }
  if (!flush(cx)) {
    park([id](Workspace& ws, gui::Window& w, Cx& c) { ws.open_folder_page(id, w, c); }, cx);
    return false;
  }
  // A folder page shows its part of the whole listing: it waits for the one read elsewhere.
  if (wait_for_listing([id](Workspace& ws, gui::Window& w, Cx& c) { ws.open_folder_page(id, w, c); }, cx))
    return false;
  if (library_.open_id) {
    if (document_peers(*library_.open_id, cx.entity().id(), cx.app()).empty())
      library_.store.forget_loaded(*library_.open_id);
    pages_.editor_subscription.reset();
    pages_.editor.reset();
    library_.open_id.reset();
  }
  if (library_.open_folder != id) {
    pages_.home.grid_scroll[home::FOLDER_PAGE] = {};
    pages_.home.list_scroll[home::FOLDER_PAGE] = {};
  }
  note_opened(id, cx);
  if (pages_.home.tab == 0 && pages_.home.sort == home::SORT_MANUAL && !library_busy()) {
    WorkspaceHost host(*this, window, cx);
    (void)home::prepare_manual_order(host);
  }
  library_.open_folder = id;
  pages_.view = View::Folder;
  pages_.home.sort_open = false;
  menus_.close_menus();
  sidebar_.expanded_folders.insert(id);
  tree::reveal_in_tree(library_.listing, sidebar_.expanded_folders, id);
  window.focus(windows_.focus_handle);
  cx.notify();
  return true;
}

void Workspace::show_view(View page, Cx& cx) {
  // The page asked for, or the document on screen, is shown again after an open that took keys.
  if (leave_waiting_open(
          [page, doc = page == View::Document ? library_.open_id : std::nullopt](Workspace& ws, gui::Window& w, Cx& c) {
            if (doc)
              ws.try_open(*doc, w, c);
            else
              ws.show_view(page, c);
          },
          cx))
    return;
  settings::cancel_shortcut_recording(pages_.settings_view, cx.app());
  pages_.settings_view.theme_menu.reset();
  // While library work holds the lock the page shows the trash as last read; the work reads
  // it again when it is done.
  if (page == View::Trash && !library_busy()) library_.trash = library_.store.list_trash();
  // The home page shows the whole listing: it waits for the one being read elsewhere.
  if (page == View::Home && wait_for_listing([](Workspace& ws, gui::Window&, Cx& c) { ws.show_view(View::Home, c); }, cx))
    return;
  pages_.view = page;
  menus_.close_menus();
  menus_.trash_menu.reset();
  pages_.home.sort_open = false;
  cx.notify();
}

std::vector<gui::Entity<Editor>> Workspace::document_peers(const std::string& id, gui::EntityId self, gui::App& app) {
  return peers_of(id, self, app);
}

void Workspace::on_editor_event(const EditorEvent& event, gui::Window& window, Cx& cx) {
  if (const auto* changed = event.get<EditorEvent::Changed>()) {
    // Undo and redo act on the document again.
    library_.file_history.active = false;
    if (changed->engine) sync_document(*changed->engine, window, cx);
    schedule_save(changed->title, cx);
  } else if (const auto* mode = event.get<EditorEvent::Mode>()) {
    set_mode(mode->read, window, cx);
  } else if (const auto* info = event.get<EditorEvent::InfoRow>()) {
    set_info_row(info->flags, cx);
  } else if (event.is<EditorEvent::Save>()) {
    // Written now, without waiting for the write: typing goes on meanwhile.
    start_save(cx);
  } else if (const auto* outline = event.get<EditorEvent::Outline>()) {
    if (!library_.open_id) return;
    if (store::Entry* e = library_.edit_entry(*library_.open_id)) e->meta.catalogue_closed = !outline->shown;
    auto store_it = [id = *library_.open_id, shown = outline->shown](Workspace& ws, gui::Window&, Cx& c) {
      if (auto stored = ws.library_.store.set_catalogue(id, shown); !stored)
        ws.show_toast_kind(ui::ToastKind::Error, fmt_failure(settings::label("目录设置保存失败："), stored.message()), c);
    };
    if (!wait_for_library(store_it, cx)) store_it(*this, window, cx);
  } else if (event.is<EditorEvent::HideRefs>()) {
    ask_refs(cx);
  } else if (const auto* open = event.get<EditorEvent::Open>()) {
    try_open(open->id, window, cx);
  } else if (const auto* at = event.get<EditorEvent::OpenAt>()) {
    open_at(at->id, at->block, window, cx);
  } else if (event.is<EditorEvent::Toast>()) {
    // The editor shows its own; one toast at a time.
    windows_.toast.reset();
    windows_.toast_task.reset();
    cx.notify();
  } else if (const auto* search = event.get<EditorEvent::Search>()) {
    open_search(window, cx);
    menus_.search_field.update(cx.app(),
                               [&](input::TextField& f, input::TextField::Cx& fcx) { f.set_text(search->text, fcx); });
    menus_.search_sel = search_results(cx.app()).empty() ? std::nullopt : std::optional<size_t>(0);
    cx.notify();
  } else if (event.is<EditorEvent::Duplicate>()) {
    if (library_.open_id) duplicate_doc(*library_.open_id, window, cx);
  }
  // The references are answered by the feature that owns them.
}

}  // namespace app
