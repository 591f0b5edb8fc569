#pragma once
// A window that shows the import button with its menu, the Markdown export dialog and the
// document-information popover over a library of its own: the example program and the tests
// drive it. The window's other operations (opening, history, toasts) are recorded instead.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "element.h"
#include "export/host.h"

namespace transfer {

struct RecordedStep {
  std::string label;
  std::vector<store::file_history::FileDelta> deltas;
};

struct Standalone {
  explicit Standalone(shared_store::SharedStore s) : store(std::move(s)) {}

  shared_store::SharedStore store;
  std::vector<store::Entry> listing;
  ImportMenuState import_menu;
  std::optional<ExportDialog> export_dialog;
  std::optional<docinfo::Info> doc_info;
  ImportQueue imports;
  std::optional<std::string> open_id;
  std::optional<model::Document> open_doc;
  bool save_fails = false;
  std::optional<Action> parked;
  std::vector<RecordedStep> steps;
  std::vector<std::pair<ui::ToastKind, std::string>> toasts;
  // The shown toast tells of work under way, and its "取消" when it has one.
  bool lasting = false;
  std::function<void(gui::App&)> cancel;
  std::vector<std::string> calls;  // "open x", "reveal x", "close-menus", "focus", "hide-toast"

  gui::AnyElement render(gui::Window& window, gui::EntityCx<Standalone>& cx);
};

// The Host over a Standalone window for the length of one update.
class StandaloneHost final : public Host {
 public:
  StandaloneHost(Standalone& s, gui::Window& w, gui::EntityCx<Standalone>& cx) : s_(s), w_(w), cx_(cx) {}
  ImportMenuState& import_menu() override { return s_.import_menu; }
  std::optional<ExportDialog>& export_dialog() override { return s_.export_dialog; }
  std::optional<docinfo::Info>& doc_info() override { return s_.doc_info; }
  ImportQueue& imports() override { return s_.imports; }
  const std::vector<store::Entry>& listing() override { return s_.listing; }
  shared_store::SharedStore& store() override { return s_.store; }
  std::optional<std::string> open_id() override { return s_.open_id; }
  std::optional<model::Document> open_document() override { return s_.open_doc; }
  gui::App& app() override { return cx_.app(); }
  gui::Window& window() override { return w_; }
  Binder binder() override;
  void notify() override { cx_.notify(); }
  bool flush() override { return !s_.save_fails; }
  void park(Action action) override { s_.parked = std::move(action); }
  std::optional<model::Document> doc_of(const std::string& id) override;
  void push_file_record(std::vector<store::file_history::FileDelta> deltas, std::vector<file_history::EntryPair>,
                        std::string label) override {
    s_.steps.push_back({std::move(label), std::move(deltas)});
  }
  void reload_listing() override { s_.listing = s_.store.list(); }
  void take_listing(std::vector<store::Entry> rows) override { s_.listing = std::move(rows); }
  void try_open(const std::string& id) override { s_.calls.push_back("open " + id); }
  void reveal_in_tree(const std::string& id) override { s_.calls.push_back("reveal " + id); }
  void show_toast(ui::ToastKind kind, std::string text) override {
    s_.toasts.emplace_back(kind, std::move(text));
    s_.lasting = false;
    s_.cancel = nullptr;
  }
  void show_progress(std::string text, std::function<void(gui::App&)> cancel) override {
    s_.toasts.emplace_back(ui::ToastKind::Info, std::move(text));
    s_.lasting = true;
    s_.cancel = std::move(cancel);
  }
  void hide_toast() override {
    s_.calls.push_back("hide-toast");
    s_.lasting = false;
    s_.cancel = nullptr;
  }
  void close_menus() override { s_.calls.push_back("close-menus"); }
  void focus_root() override { s_.calls.push_back("focus"); }

 private:
  Standalone& s_;
  gui::Window& w_;
  gui::EntityCx<Standalone>& cx_;
};

}  // namespace transfer
