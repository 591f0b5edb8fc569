#pragma once
// The import, export and document-information commands' view of a workspace window for the
// length of one update, and their places in the window: the layers above the page, the
// import actions and Escape.
#include "export/host.h"
#include "workspace/workspace.h"

namespace app {

class TransferHost final : public transfer::Host {
 public:
  TransferHost(Workspace& ws, gui::Window& w, Workspace::Cx& cx) : ws_(ws), w_(w), cx_(cx) {}

  transfer::ImportMenuState& import_menu() override { return ws_.menus_.import_menu; }
  std::optional<transfer::ExportDialog>& export_dialog() override { return ws_.menus_.export_dialog; }
  std::optional<docinfo::Info>& doc_info() override { return ws_.menus_.doc_info; }
  transfer::ImportQueue& imports() override { return ws_.library_.imports; }
  const std::vector<store::Entry>& listing() override { return ws_.library_.listing; }
  shared_store::SharedStore& store() override { return ws_.library_.store; }
  std::optional<std::string> open_id() override { return ws_.library_.open_id; }
  std::optional<model::Document> open_document() override;
  gui::App& app() override { return cx_.app(); }
  gui::Window& window() override { return w_; }
  transfer::Binder binder() override;
  void notify() override { cx_.notify(); }

  bool flush() override { return ws_.flush(cx_); }
  void park(transfer::Action action) override;
  std::optional<model::Document> doc_of(const std::string& id) override;
  void push_file_record(std::vector<store::file_history::FileDelta> deltas, std::vector<file_history::EntryPair> entries,
                        std::string label) override {
    ws_.library_.push_file_record(std::move(deltas), std::move(entries), std::move(label));
  }
  void reload_listing() override { ws_.reload_listing(); }
  void take_listing(std::vector<store::Entry> rows) override { ws_.take_fresh_listing(std::move(rows), cx_); }
  void try_open(const std::string& id) override { ws_.try_open(id, w_, cx_); }
  void reveal_in_tree(const std::string& id) override;
  void show_toast(ui::ToastKind kind, std::string text) override { ws_.show_toast_kind(kind, text, cx_); }
  void show_progress(std::string text, std::function<void(gui::App&)> cancel) override;
  void hide_toast() override;
  void close_menus() override;
  void focus_root() override { w_.focus(ws_.windows_.focus_handle); }
  bool wait_for_library(transfer::Action again) override;
  void begin_library_work(const char* progress, std::shared_ptr<const std::atomic<size_t>> done,
                          std::shared_ptr<const std::atomic<size_t>> total,
                          std::shared_ptr<std::atomic<bool>> stop) override;
  void end_library_work() override;
  void run_waiting() override { ws_.run_waiting(w_, cx_); }

 private:
  Workspace& ws_;
  gui::Window& w_;
  Workspace::Cx& cx_;
};

// The download sub-menu of the document `id`: "PDF" and "Markdown", each closing the menus and
// then exporting. Its elements are "<prefix>-download-menu", "<prefix>-pdf" and "<prefix>-md".
gui::Div download_menu(std::string_view prefix, const std::string& id, Workspace::Cx& cx);

// The import menu, the export dialog and the information popover above the page, while open.
gui::Div transfer_layers(gui::Div root, Workspace& ws, gui::Window& window, Workspace::Cx& cx);
// "workspace::ImportDoc", "workspace::ImportFolder" and Escape for the layers, on the root.
gui::Div transfer_actions(gui::Div root, Workspace::Cx& cx);

}  // namespace app
