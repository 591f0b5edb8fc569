#pragma once
// A workspace window over a fresh library in a temporary folder, driven headless with the
// manual clock. Documents are made through the window's own shared store handle.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/localize.h"
#include "editor/view/editor_keys.h"
#include "gui.h"
#include "library/shared_store.h"
#include "prefs/prefs.h"
#include "store/clock.h"
#include "support/files.h"
#include "testing/test_platform.h"
#include "ui/text_field.h"
#include "workspace/actions.h"
#include "workspace/workspace.h"

namespace workspace_fixture {

using namespace std::chrono_literals;

// The key tables in start-up order: text field, editor, workspace with the mode keys.
inline void bind_all(gui::App& app) {
  input::bind_keys(app);
  editor::keymap::bind_keys(app);
  app::bind_keys(app);
}

// The document files in a folder of the library (docs or trash), by id.
inline std::set<std::string> files_in(const std::filesystem::path& dir) {
  std::set<std::string> out;
  if (!std::filesystem::is_directory(dir)) return out;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    const std::string ext = f.path().extension().string();
    if (ext == ".xml" || ext == ".md") out.insert(f.path().stem().string());
  }
  return out;
}

class WorkspaceWindow : public ::testing::Test {
 public:
  void SetUp() override {
    settings::set_languages_source([] { return std::vector<std::string>{"zh-CN"}; });
    auto opened = store::Store::open_at(root());
    ASSERT_TRUE(opened) << opened.message();
    t_.app().set_global(shared_store::SharedStore(std::move(opened).value()));
  }
  void TearDown() override {
    settings::set_languages_source({});
    settings::ENGLISH = true;
  }

  std::filesystem::path root() const { return dir_ / "lib"; }
  shared_store::SharedStore& shared() { return t_.app().global<shared_store::SharedStore>(); }

  // A document with a title and one paragraph, modified at `secs` (Unix seconds).
  std::string doc(std::string title, std::optional<std::string> parent = std::nullopt, uint64_t secs = 1700000000) {
    store::ScopedClock at(secs);
    auto made = shared().create();
    EXPECT_TRUE(made) << made.message();
    const std::string id = made.value().first;
    model::Document d = made.value().second;
    d.title = model::RichText::plain(title);
    EXPECT_TRUE(shared().save(id, d));
    if (parent) {
      EXPECT_TRUE(shared().set_parent(id, parent));
    }
    return id;
  }
  std::string folder(const std::string& name, std::optional<std::string> parent = std::nullopt) {
    store::ScopedClock at(1600000000);
    auto id = shared().create_folder(name, parent);
    EXPECT_TRUE(id) << id.message();
    return id.value();
  }

  void open(gui::Size size = {1280, 800}) {
    w_.emplace(t_.open_window<app::Workspace>(size, [](gui::Window& w, gui::App& a) {
      return app::Workspace::build_window(false, std::nullopt, w, a);
    }));
    settings::ENGLISH = false;
    w_->draw();
  }
  gui::testing::TestWindow& w() { return *w_; }

  // Runs f on the window's workspace inside an update, then lets the window settle.
  void with(const std::function<void(app::Workspace&, gui::Window&, app::Workspace::Cx&)>& f) {
    auto handle = w().window().handle().downcast<app::Workspace>(t_.app());
    ASSERT_TRUE(handle);
    handle->update(t_.app(), f);
    t_.run_until_parked();
  }
  // Runs f on the window's workspace and returns before anything the update started has run.
  void start(const std::function<void(app::Workspace&, gui::Window&, app::Workspace::Cx&)>& f) {
    auto handle = w().window().handle().downcast<app::Workspace>(t_.app());
    ASSERT_TRUE(handle);
    handle->update(t_.app(), f);
  }
  // Takes the work waiting for another thread out of the platform's hands, and gives it back.
  std::deque<std::function<void()>> hold() { return std::exchange(t_.platform().background_, {}); }
  void release(std::deque<std::function<void()>> jobs) {
    for (auto& j : jobs) t_.platform().background_.push_back(std::move(j));
    t_.run_until_parked();
  }
  app::Workspace& ws() {
    app::Workspace* out = nullptr;
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) { out = &s; });
    return *out;
  }
  bool closed() { return t_.app().windows().empty(); }

  // Puts the caret at the start of the open document's first block.
  void caret_to_body() {
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
      ASSERT_TRUE(s.pages().editor);
      s.pages().editor->update(t_.app(), [](editor::view::Editor& ed, editor::view::Editor::Cx&) {
        ASSERT_FALSE(ed.engine().document().blocks.empty());
        ed.edit().collapse(editor::core::Pos{ed.edit().document().blocks.front().id, 0});
      });
    });
  }
  // Types into the focused editor.
  void type(std::string_view text) {
    w().simulate_input(text);
    t_.run_until_parked();
  }
  // What another program does: the open document's file gets other text.
  void change_on_disk(const std::string& id) {
    const auto path = shared().tree_writer().path(id);
    test_files::write(path, test_files::read(path) + "\nchanged elsewhere\n");
  }

  gui::testing::TestApp t_;

 private:
  test_files::TempDir dir_;
  test_files::ScopedEnv home_{"VELTO_MD_HOME", (dir_ / "lib").string()};
  std::optional<gui::testing::TestWindow> w_;
};

}  // namespace workspace_fixture
