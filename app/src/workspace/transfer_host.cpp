/*
 * Connects import and export to a workspace window: it supplies documents, progress display and
 * postponed actions, and adds the transfer menus, dialogs and key handling to the window's root
 * element. A host lives for one update, so event handlers and parked actions keep a weak handle or
 * receive the workspace, then build a host of their own. Long library work is bracketed by
 * begin_library_work and end_library_work, which share the library's busy flag and work record.
 */
#include "workspace/transfer_host.h"

#include "deferred.h"
#include "export/commands.h"
#include "export/print_commands.h"
#include "export/view.h"
#include "sidebar/docmenu.h"
#include "ui/buttons.h"
#include "library/tree.h"

namespace app {

namespace {

// Runs f on the window's transfer host from an event handler.
template <class F>
void on_host(const gui::WeakEntity<Workspace>& weak, gui::Window& w, gui::App& app, F&& f) {
  // Once the workspace is gone, f is not run, and results it would have set keep their initial
  // values.
  weak.update(app, [&](Workspace& ws, Workspace::Cx& cx) {
    TransferHost h(ws, w, cx);
    f(h);
  });
}

}  // namespace

std::optional<model::Document> TransferHost::open_document() {
  if (!ws_.pages_.editor) return std::nullopt;
  return ws_.pages_.editor->read(cx_.app()).engine().document();
}

transfer::Binder TransferHost::binder() {
  return [weak = cx_.weak()](gui::App& app, gui::Window& w, const std::function<void(transfer::Host&)>& f) {
    on_host(weak, w, app, f);
  };
}

// The action is stored by the workspace and may run long after this host has ended, so it is
// wrapped to get a new host from the workspace, window and context of that moment.
void TransferHost::park(transfer::Action action) {
  ws_.park(
      [action = std::move(action)](Workspace& ws, gui::Window& w, Workspace::Cx& cx) {
        TransferHost h(ws, w, cx);
        action(h);
      },
      cx_);
}

// On true the action has been put off and the caller must stop; on false it goes on at once.
bool TransferHost::wait_for_library(transfer::Action again) {
  return ws_.wait_for_library(
      [again = std::move(again)](Workspace& ws, gui::Window& w, Workspace::Cx& cx) {
        TransferHost h(ws, w, cx);
        again(h);
      },
      cx_);
}

void TransferHost::begin_library_work(const char* progress, std::shared_ptr<const std::atomic<size_t>> done,
                                      std::shared_ptr<const std::atomic<size_t>> total,
                                      std::shared_ptr<std::atomic<bool>> stop) {
  // Library work like the others: undo requests and library writes wait for it.
  ws_.library_.file_history.busy = true;
  // The counters and the stop flag are shared with the code doing the work, so progress can be
  // read and a stop requested while it runs.
  ws_.library_.work = RunningWork{progress, 0, std::move(done), {}, std::move(total), std::move(stop)};
  ws_.library_.op_progress = ws_.progress_task(cx_);
  cx_.notify();
}

// Undoes begin_library_work and has to follow it on every way out, or the library stays marked
// busy. Unlike begin, it does not ask for a redraw.
void TransferHost::end_library_work() {
  ws_.library_.op_progress.reset();
  ws_.library_.work.reset();
  ws_.library_.file_history.busy = false;
}

// The document with this id as the user sees it: from the editor if it is the open one, so that
// unsaved edits are included, otherwise loaded from the store. A failed load gives nothing, and
// its message is dropped.
std::optional<model::Document> TransferHost::doc_of(const std::string& id) {
  if (id == ws_.library_.open_id && ws_.pages_.editor) {
    (void)ws_.flush(cx_);  // a failed save is shown on the page; the export takes the edits as they are
    return ws_.pages_.editor->read(cx_.app()).engine().document();
  }
  auto loaded = ws_.library_.store.load(id);
  if (!loaded) return std::nullopt;
  return std::move(loaded).value();
}

void TransferHost::reveal_in_tree(const std::string& id) {
  tree::reveal_in_tree(ws_.library_.listing, ws_.sidebar_.expanded_folders, id);
}

void TransferHost::show_progress(std::string text, std::function<void(gui::App&)> cancel) {
  std::optional<ui::ToastAction> action;
  // Without a cancel function the toast has no button.
  if (cancel) action = ui::ToastAction{"toast-cancel", "取消", std::move(cancel)};
  ws_.show_lasting_toast(text, std::move(action), cx_);
}

void TransferHost::hide_toast() {
  ws_.windows_.toast.reset();
  // The task kept for the toast is replaced along with it, so it is not held on to for a toast
  // that is gone.
  ws_.windows_.toast_task = gui::Task();
  cx_.notify();
}

void TransferHost::close_menus() { ws_.menus_.close_menus(); }

gui::Div download_menu(std::string_view prefix, const std::string& id, Workspace::Cx& cx) {
  using Command = void (*)(transfer::Host&, const std::string&);
  // The click handler takes id and run by value, because it outlives this call, while the outer
  // lambda is used only here and can take references.
  auto item = [&](std::string_view name, std::string label, Command run) {
    return docmenu::sub_item(std::string(prefix) + "-" + std::string(name), std::move(label))
        .on_click(cx.listener([id, run](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Workspace::Cx& c) {
          TransferHost host(ws, w, c);
          // The menus are closed before the command runs, so that this cannot close something the
          // command has just opened.
          host.close_menus();
          c.notify();
          run(host, id);
        }));
  };
  return ui::popover()
      .id(std::string(prefix) + "-download-menu")
      .occlude()
      .relative()
      .w(gui::px(130))
      .py(6)
      .px_(5)
      .flex_col()
      .child(item("pdf", "PDF", transfer::export_pdf))
      .child(item("md", "Markdown", transfer::open_export_md));
}

// Each layer is added only if its renderer returns one. The import menu has priority 2 and the two
// dialogs 3, which ranks an open dialog over the menu.
gui::Div transfer_layers(gui::Div root, Workspace& ws, gui::Window& window, Workspace::Cx& cx) {
  TransferHost host(ws, window, cx);
  if (auto menu = transfer::render_import_menu(host)) root = std::move(root).child(gui::deferred(std::move(*menu)).priority(2));
  if (auto dialog = transfer::render_export_md(host))
    root = std::move(root).child(gui::deferred(std::move(*dialog)).priority(3));
  if (auto info = docinfo::render_doc_info(host)) root = std::move(root).child(gui::deferred(std::move(*info)).priority(3));
  return root;
}

gui::Div transfer_actions(gui::Div root, Workspace::Cx& cx) {
  return std::move(root)
      .on_action(gui::action("workspace::ImportDoc"),
                 [weak = cx.weak()](const gui::ActionId&, gui::Window& w, gui::App& app) {
                   on_host(weak, w, app, [](transfer::Host& h) { transfer::open_import(h); });
                 })
      .on_action(gui::action("workspace::ImportFolder"),
                 [weak = cx.weak()](const gui::ActionId&, gui::Window& w, gui::App& app) {
                   on_host(weak, w, app, [](transfer::Host& h) {
                     transfer::open_import_kind(h, transfer::ImportKind::Folder, std::nullopt);
                   });
                 })
      .capture_key_down([weak = cx.weak()](const gui::KeyDownEvent& e, gui::Window& w, gui::App& app) {
        // Only a bare Escape counts; with a modifier held the key passes through untouched.
        if (e.keystroke.key != "escape" || e.keystroke.mods != gui::Modifiers{}) return;
        bool closed = false;
        on_host(weak, w, app, [&](transfer::Host& h) { closed = transfer::escape(h); });
        // The key is used up only if something was closed. Otherwise it goes on to the focused
        // element, which may have its own use for Escape.
        if (closed) w.stop_propagation();
      });
}

}  // namespace app
