#pragma once
// A window that shows the import button, the import menu, the export dialog and the
// document-information popover over a library of its own; the window's other operations
// are recorded instead of performed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "deferred.h"
#include "export/commands.h"
#include "export/view.h"
#include "settings/settings.h"
#include "support/files.h"
#include "testing/test_platform.h"

namespace harness {

struct Step {
  std::string label;
  std::vector<store::file_history::FileDelta> deltas;
};

struct Pane {
  explicit Pane(shared_store::SharedStore s) : store(std::move(s)) {}
  shared_store::SharedStore store;
  std::vector<store::Entry> listing;
  transfer::ImportMenuState import_menu;
  std::optional<transfer::ExportDialog> export_dialog;
  std::optional<docinfo::Info> doc_info;
  transfer::ImportQueue imports;
  std::optional<std::string> open_id;
  std::optional<model::Document> open_doc;
  bool save_fails = false;
  std::optional<transfer::Action> parked;
  std::vector<Step> steps;
  std::vector<std::pair<ui::ToastKind, std::string>> toasts;
  std::vector<std::string> calls;  // "open x", "reveal x", "close-menus", "focus"

  gui::AnyElement render(gui::Window& window, gui::EntityCx<Pane>& cx);
};

class PaneHost final : public transfer::Host {
 public:
  PaneHost(Pane& p, gui::Window& w, gui::EntityCx<Pane>& cx) : p_(p), w_(w), cx_(cx) {}
  transfer::ImportMenuState& import_menu() override { return p_.import_menu; }
  std::optional<transfer::ExportDialog>& export_dialog() override { return p_.export_dialog; }
  std::optional<docinfo::Info>& doc_info() override { return p_.doc_info; }
  transfer::ImportQueue& imports() override { return p_.imports; }
  std::vector<store::Entry>& listing() override { return p_.listing; }
  shared_store::SharedStore& store() override { return p_.store; }
  std::optional<std::string> open_id() override { return p_.open_id; }
  std::optional<model::Document> open_document() override { return p_.open_doc; }
  gui::App& app() override { return cx_.app(); }
  gui::Window& window() override { return w_; }
  transfer::Binder binder() override {
    return [weak = cx_.weak()](gui::App& app, gui::Window& w, const std::function<void(transfer::Host&)>& f) {
      weak.update(app, [&](Pane& p, gui::EntityCx<Pane>& cx) {
        PaneHost h(p, w, cx);
        f(h);
      });
    };
  }
  void notify() override { cx_.notify(); }
  bool flush() override { return !p_.save_fails; }
  void park(transfer::Action action) override { p_.parked = std::move(action); }
  std::optional<model::Document> doc_of(const std::string& id) override {
    if (id == p_.open_id) return p_.open_doc;
    auto d = p_.store.load(id);
    if (!d) return std::nullopt;
    return *d;
  }
  void push_file_record(std::vector<store::file_history::FileDelta> deltas, std::string label) override {
    p_.steps.push_back({std::move(label), std::move(deltas)});
  }
  void reload_listing() override { p_.listing = p_.store.list(); }
  void try_open(const std::string& id) override { p_.calls.push_back("open " + id); }
  void reveal_in_tree(const std::string& id) override { p_.calls.push_back("reveal " + id); }
  void show_toast(ui::ToastKind kind, std::string text) override { p_.toasts.emplace_back(kind, std::move(text)); }
  void close_menus() override { p_.calls.push_back("close-menus"); }
  void focus_root() override { p_.calls.push_back("focus"); }

 private:
  Pane& p_;
  gui::Window& w_;
  gui::EntityCx<Pane>& cx_;
};

inline gui::AnyElement Pane::render(gui::Window& window, gui::EntityCx<Pane>& cx) {
  PaneHost host(*this, window, cx);
  gui::Div root = gui::div()
                      .id("root")
                      .size_full()
                      .relative()
                      .bg(gui::rgb(0xFFFFFF))
                      .child(gui::div()
                                 .id("header")
                                 .flex()
                                 .flex_row()
                                 .justify_end()
                                 .p(16)
                                 .child(transfer::import_button(host, "home-import", std::nullopt)));
  if (auto menu = transfer::render_import_menu(host)) root = std::move(root).child(gui::deferred(std::move(*menu)).priority(2));
  if (auto dialog = transfer::render_export_md(host))
    root = std::move(root).child(gui::deferred(std::move(*dialog)).priority(3));
  if (auto info = docinfo::render_doc_info(host)) root = std::move(root).child(gui::deferred(std::move(*info)).priority(3));
  return root;
}

// A fresh library in a temporary folder (also the default root) and a window over it.
class Window : public ::testing::Test {
 public:
  void SetUp() override {
    if (const char* v = std::getenv("VELTO_MD_HOME")) old_home_ = v;
    ::setenv("VELTO_MD_HOME", (dir / "lib").c_str(), 1);
    auto opened = shared_store::SharedStore::open();
    ASSERT_TRUE(opened) << opened.message();
    store_.emplace(std::move(opened).value());
    english_ = settings::ENGLISH;
    settings::ENGLISH = false;
    auto s = *store_;
    w_.emplace(t_.open_window<Pane>({1000, 700}, [s](gui::Window&, gui::App& app) {
      return app.new_entity<Pane>([s](gui::EntityCx<Pane>&) { return Pane(s); });
    }));
    with([](transfer::Host& h) { h.reload_listing(); });
  }
  void TearDown() override {
    w_.reset();
    settings::ENGLISH = english_;
    if (old_home_)
      ::setenv("VELTO_MD_HOME", old_home_->c_str(), 1);
    else
      ::unsetenv("VELTO_MD_HOME");
  }

  gui::testing::TestWindow& w() { return *w_; }
  gui::FakeFileDialogs& dialogs() { return *static_cast<gui::FakeFileDialogs*>(t_.platform().dialogs()); }

  // Runs f on the window's host inside an update, then lets every task finish.
  void with(const std::function<void(transfer::Host&)>& f) {
    auto handle = w().window().handle().downcast<Pane>(t_.app());
    ASSERT_TRUE(handle);
    handle->update(t_.app(), [&](Pane& p, gui::Window& win, gui::EntityCx<Pane>& cx) {
      PaneHost h(p, win, cx);
      f(h);
    });
    t_.run_until_parked();
  }
  Pane& pane() {
    Pane* out = nullptr;
    auto handle = w().window().handle().downcast<Pane>(t_.app());
    handle->update(t_.app(), [&](Pane& p, gui::Window&, gui::EntityCx<Pane>&) { out = &p; });
    return *out;
  }
  void settle() {
    t_.run_until_parked();
    w().draw();
  }
  std::filesystem::path src(const std::string& name, const std::string& text) {
    test_files::write(dir / "src" / name, text);
    return dir / "src" / name;
  }

  test_files::TempDir dir;
  gui::testing::TestApp t_;
  std::optional<gui::testing::TestWindow> w_;
  std::optional<shared_store::SharedStore> store_;
  std::optional<std::string> old_home_;
  bool english_ = false;
};

}  // namespace harness
