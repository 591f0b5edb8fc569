// The listeners on a window's root element: the window-level actions, library undo and redo
// taken before the editor sees them, the two key-down handlers that give Escape its layers,
// the press that keeps the editor's focus, and the last key-down handler, which hands the
// shown document what nothing else took.
#include <algorithm>

#include "editor/text/find.h"
#include "export/print_commands.h"
#include "settings/view.h"
#include "sidebar/ops.h"
#include "update/update.h"
#include "workspace/actions.h"
#include "workspace/settings_host.h"
#include "workspace/sidebar_host.h"
#include "workspace/transfer_host.h"

namespace app {

namespace {

using editor::view::Editor;

bool plain_escape(const gui::KeyDownEvent& e) {
  return e.keystroke.key == "escape" && e.keystroke.mods == gui::Modifiers{};
}

// Ctrl with the single letter z or y, whatever else is held: undo and redo keep queueing.
bool undo_key(const gui::KeyDownEvent& e) {
  return e.keystroke.mods.command && (e.keystroke.key == "z" || e.keystroke.key == "y");
}

// A listener that runs `f` inside an update of the window's workspace; a workspace that has
// gone lets the action go on.
template <class F>
gui::ActionHandler act(gui::WeakEntity<Workspace> weak, F f) {
  return [weak, f](const gui::ActionId&, gui::Window& w, gui::App& app) {
    if (!weak.update(app, [&](Workspace& ws, Workspace::Cx& cx) { f(ws, w, cx); })) w.propagate();
  };
}

// Library undo and redo in the capture phase: taken for the library when the last thing
// done here was a library operation or no document page is shown, and nothing that edits a
// name or searches is open.
gui::ActionHandler history_capture(gui::WeakEntity<Workspace> weak, bool redo) {
  return [weak, redo](const gui::ActionId&, gui::Window& w, gui::App& app) {
    weak.update(app, [&](Workspace& ws, Workspace::Cx& cx) {
      // A document the running work changes takes no undo of its own meanwhile.
      if (!ws.library_keys_on() && !(ws.open_document_held() && !ws.library().rename && !ws.menus().search_open))
        return;
      w.stop_propagation();
      ws.request_file_history(redo, w, cx);
    });
  };
}

}  // namespace

gui::Div Workspace::window_listeners(gui::Div root, Cx& cx) {
  auto weak = cx.weak();
  auto on = [&](std::string_view name, auto f) { root = std::move(root).on_action(gui::action(name), act(weak, f)); };

  on("workspace::CloseWindow", [](Workspace&, gui::Window& w, Cx& c) {
    if (auto handle = w.handle().downcast<Workspace>(c.app())) close_window(c.app(), *handle);
  });
  on("workspace::Minimize", [](Workspace&, gui::Window& w, Cx&) { w.minimize(); });
  on("workspace::Zoom", [](Workspace&, gui::Window& w, Cx&) { w.zoom(); });
  on("workspace::ToggleFullScreen", [](Workspace&, gui::Window& w, Cx&) { w.toggle_fullscreen(); });
  on("workspace::OpenSettings", [](Workspace& ws, gui::Window&, Cx& c) { ws.show_view(View::Settings, c); });
  on("workspace::OpenAbout", [](Workspace& ws, gui::Window& w, Cx& c) {
    SettingsHost host(ws, w, c);
    settings::open_settings(host, settings::Page::About);
  });
  on("workspace::CheckForUpdates", [](Workspace& ws, gui::Window& w, Cx& c) {
    SettingsHost host(ws, w, c);
    settings::open_settings(host, settings::Page::About);
    update::check(true, c.app());
  });
  on("workspace::GoHome", [](Workspace& ws, gui::Window&, Cx& c) { ws.show_view(View::Home, c); });
  on("workspace::NewDoc", [](Workspace& ws, gui::Window& w, Cx& c) { ws.new_doc(w, c); });
  on("workspace::OpenFile", [](Workspace& ws, gui::Window& w, Cx& c) { ws.open_file_dialog(w, c); });
  on("workspace::ToggleSidebar", [](Workspace& ws, gui::Window&, Cx& c) {
    ws.sidebar_.sidebar_shown = !ws.sidebar_.sidebar_shown;
    c.notify();
  });
  on("workspace::Print", [](Workspace& ws, gui::Window& w, Cx& c) {
    if (ws.pages_.view != View::Document || !ws.pages_.editor || !ws.library_.open_id) return;
    TransferHost t(ws, w, c);
    transfer::print_doc(t, *ws.library_.open_id);
  });
  on("workspace::FindInDoc", [](Workspace& ws, gui::Window& w, Cx& c) { ws.find_in_doc(false, w, c); });
  on("workspace::ReplaceInDoc", [](Workspace& ws, gui::Window& w, Cx& c) { ws.find_in_doc(true, w, c); });
  on("workspace::EditMode", [](Workspace& ws, gui::Window& w, Cx& c) { ws.set_mode(false, w, c); });
  on("workspace::ReadMode", [](Workspace& ws, gui::Window& w, Cx& c) { ws.set_mode(true, w, c); });
  on("workspace::ToggleShortcuts", [](Workspace& ws, gui::Window&, Cx& c) {
    ws.menus_.shortcuts_open = !ws.menus_.shortcuts_open;
    c.notify();
  });
  on("workspace::FocusSearch", [](Workspace& ws, gui::Window& w, Cx& c) {
    if (ws.menus_.search_open)
      ws.close_search(w, c);
    else
      ws.open_search(w, c);
  });

  root = std::move(root)
             .capture_action(gui::action("editor::Undo"), history_capture(weak, false))
             .capture_action(gui::action("editor::Redo"), history_capture(weak, true));

  // Presses on the document page leave the keyboard with the editor.
  root = std::move(root).capture_mouse_down(gui::MouseButton::Left, [weak](const gui::MouseDownEvent&, gui::Window& w,
                                                                           gui::App& app) {
    weak.update(app, [&](Workspace& ws, Cx& c) {
      // A press, like a key, acts on the whole document: it waits for it, then lands where it
      // was made (the start's blocks keep their identities in the whole).
      ws.take_arrival(true, w, c);
      if (ws.pages_.view == View::Document && ws.pages_.editor && ws.pages_.editor->read(c.app()).focus_handle().is_focused(w))
        w.prevent_default();
    });
  });

  root = std::move(root).capture_mouse_down(gui::MouseButton::Right, [weak](const gui::MouseDownEvent&, gui::Window& w,
                                                                            gui::App& app) {
    weak.update(app, [&](Workspace& ws, Cx& c) { ws.take_arrival(true, w, c); });
  });

  root = std::move(root).capture_key_down([weak](const gui::KeyDownEvent& e, gui::Window& w, gui::App& app) {
    weak.update(app, [&](Workspace& ws, Cx& c) {
      // A key typed while only the start of the document is in waits for the whole, then
      // lands where it was typed.
      if (!e.keystroke.is_modifier_key()) ws.take_arrival(true, w, c);
      // After a click whose document waits for library work, what is typed waits for it too.
      if (TypedAhead* kept = ws.kept_for(e, w, c.app())) {
        kept->keys.push_back(e);
        w.stop_propagation();
        // (Behind a hand-over alone no work is under way to speak of.)
        if (ws.library_busy()) ws.show_work_state(c);
        return;
      }
      SettingsHost settings_host(ws, w, c);
      // A key typed into the document on screen while an open waits for library work, or while
      // that work takes the document away or changes it, counts as a click on it: the last
      // click wins, and keys for a document the work holds wait with its open (the toast says
      // so at once), to reach it if it stays or a recovery copy if not. Further undo and redo
      // get through to the queue. Every other key works as ever.
      // (A key the window would hand the document, the keyboard at rest, is one typed into it.)
      // (Keys handed to the document they were typed for are not typed into it now.)
      bool into_document = false;
      const bool replayed = ws.library_.handing_over && ws.library_.handing_over->replaying;
      if (!replayed && (ws.open_document_held() || ws.library_.typed_ahead) && ws.pages_.view == View::Document &&
          ws.pages_.editor && ws.library_.open_id && !e.keystroke.is_modifier_key() && e.keystroke.key != "escape") {
        if (ws.pages_.editor->read(c.app()).focus_handle().contains_focused(w)) {
          into_document = true;
        } else if (ws.keyboard_at_rest(w)) {
          const gui::Keymap::Match bound = c.app().keymap().match({e.keystroke}, w.dispatch_contexts());
          into_document = !bound.pending && bound.exact.empty();
        }
      }
      if (into_document) {
        if (undo_key(e)) {
          if (settings::record_shortcut(settings_host, e)) w.stop_propagation();
          return;
        }
        const std::string id = *ws.library_.open_id;
        ws.try_open(id, w, c);
        if (TypedAhead* kept = ws.kept_for(e, w, c.app())) {
          kept->keys.push_back(e);
          w.stop_propagation();
          if (ws.library_busy()) ws.show_work_state(c);
          return;
        }
      }
      if (!plain_escape(e)) {
        if (settings::record_shortcut(settings_host, e)) w.stop_propagation();
        return;
      }
      if (ws.pages_.home.folders.drag) {
        ws.pages_.home.folders.drag.reset();
        c.notify();
        w.stop_propagation();
        return;
      }
      if (ws.sidebar_.sidebar_drag.drag) {
        WorkspaceHost host(ws, w, c);
        sidebar::end_folder_drag(host, true);
        w.stop_propagation();
        return;
      }
      if (settings::record_shortcut(settings_host, e)) {
        w.stop_propagation();
        return;
      }
      if (ws.menus_.confirm || ws.menus_.export_dialog) {
        // A close or quit that waited for a failed save is abandoned with it.
        if (ws.menus_.confirm) ws.confirm_cancel(c);
        ws.menus_.export_dialog.reset();
        w.stop_propagation();
        c.notify();
        return;
      }
      if (ws.sidebar_.batch && !ws.menus_.search_open && !ws.library_.rename) {
        if (ws.menus_.row_menu)
          ws.menus_.row_menu.reset();
        else
          ws.sidebar_.batch.reset();
        w.stop_propagation();
        c.notify();
      }
    });
  });

  root = std::move(root).on_key_down([weak](const gui::KeyDownEvent& e, gui::Window& w, gui::App& app) {
    weak.update(app, [&](Workspace& ws, Cx& c) {
      SettingsHost settings_host(ws, w, c);
      if (ws.pages_.settings_view.theme_menu && settings::theme_menu_key(settings_host, e.keystroke.key)) {
        w.stop_propagation();
        return;
      }
      if (!plain_escape(e)) return;
      if (ws.pages_.view == View::Settings) {
        if (settings::escape_key(settings_host)) w.stop_propagation();
        return;
      }
      if (ws.menus_.doc_info || ws.menus_.doc_menu_open || ws.menus_.mode_menu_open || ws.menus_.create_menu ||
          ws.menus_.status_full_open) {
        ws.menus_.doc_info.reset();
        ws.menus_.create_menu.reset();
        ws.menus_.close_doc_menu();
        ws.menus_.mode_menu_open = false;
        ws.menus_.status_full_open = false;
        w.stop_propagation();
        c.notify();
      }
    });
  });
  // Last of all: a key nothing took while the document is shown goes to the document, which
  // takes the keyboard from here on.
  root = std::move(root).on_key_down([weak](const gui::KeyDownEvent& e, gui::Window& w, gui::App& app) {
    // Escape with nothing left to close closes nothing in the document either.
    if (e.keystroke.is_modifier_key() || e.keystroke.key == "escape") return;
    std::optional<gui::FocusHandle> editor;
    weak.update(app, [&](Workspace& ws, Cx& c) {
      // A document shown for keys typed before something else was asked for takes no later ones.
      const bool passed = ws.library_.handing_over && ws.library_.handing_over->passed;
      if (!passed && ws.keys_fall_to_editor(w, c.app())) editor = ws.pages_.editor->read(c.app()).focus_handle();
    });
    if (!editor) return;
    const gui::Keymap::Match bound = app.keymap().match({e.keystroke}, w.dispatch_contexts());
    if (bound.pending || !bound.exact.empty()) return;
    w.focus(*editor);
    w.dispatch_key(e);
    // After it: the second dispatch starts its own propagation, and this one ends here.
    w.stop_propagation();
  });
  return root;
}

bool Workspace::keyboard_at_rest(const gui::Window& window) const {
  if (library_.rename || sidebar_.batch || sidebar_.sidebar_drag.drag || pages_.home.folders.drag) return false;
  if (menus_.search_open || menus_.row_menu || menus_.doc_menu_open || menus_.mode_menu_open ||
      menus_.status_full_open || menus_.shortcuts_open || menus_.trash_menu || menus_.confirm ||
      menus_.create_menu || menus_.move_dialog || menus_.import_menu.open || menus_.export_dialog ||
      menus_.doc_info)
    return false;
  // The root is on the path of everything it draws: a focused handle without it is one that
  // is no longer drawn (a field that closed).
  const std::vector<gui::FocusId> path = window.focus_path();
  return path.empty() || path.back() == windows_.focus_handle.id() ||
         std::find(path.begin(), path.end(), windows_.focus_handle.id()) == path.end();
}

bool Workspace::keys_fall_to_editor(const gui::Window& window, const gui::App& app) const {
  if (pages_.view != View::Document || !pages_.editor || !library_.open_id || open_document_held()) return false;
  if (pages_.editor->read(app).focus_handle().contains_focused(window)) return false;
  return keyboard_at_rest(window);
}

TypedAhead* Workspace::kept_for(const gui::KeyDownEvent& e, const gui::Window& window, gui::App& app) const {
  if (e.keystroke.is_modifier_key()) return nullptr;
  const std::shared_ptr<TypedAhead>& over = library_.handing_over;
  if (over && over->replaying) return nullptr;
  const std::shared_ptr<TypedAhead>& ahead = library_.typed_ahead;
  // The document is shown, not yet drawn: every key comes after the ones it is handed, unless
  // something else was asked for since (an open that waits behind it takes its own keys).
  if (over && (!ahead || ahead->passed)) return over->passed ? nullptr : over.get();
  if (!ahead || ahead->passed) return nullptr;
  // Escape closes what is open in the window, undo and redo go to the library's queue, and a
  // key bound in the window (search, new document, quit) acts at once.
  if (e.keystroke.key == "escape" || undo_key(e) || !keyboard_at_rest(window)) return nullptr;
  const gui::Keymap::Match bound = app.keymap().match({e.keystroke}, window.dispatch_contexts());
  return bound.pending || !bound.exact.empty() ? nullptr : ahead.get();
}

void Workspace::find_in_doc(bool replace, gui::Window& window, Cx& cx) {
  menus_.close_doc_menu();
  cx.notify();
  if (!pages_.editor) return;
  if (replace && library_.open_id) {
    if (const store::Entry* e = library_.entry(*library_.open_id); e && e->meta.reading) replace = false;
  }
  pages_.editor->update(cx.app(), [&](Editor& ed, Editor::Cx& ecx) {
    // Nothing in a document being read can be replaced.
    editor::find::open_find(ed, replace && !ed.reading(), window, ecx);
  });
}

}  // namespace app
