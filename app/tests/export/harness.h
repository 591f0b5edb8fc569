#pragma once
// The standalone import and export window over a fresh library in a temporary folder (also
// the default root, where pictures go), driven headless.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/localize.h"
#include "export/commands.h"
#include "testing/export/standalone.h"
#include "support/files.h"
#include "testing/test_platform.h"

namespace harness {

// Points VELTO_MD_HOME (the default library root) at `root` while it lives.
class ScopedHome {
 public:
  explicit ScopedHome(const std::filesystem::path& root) {
    if (const char* v = std::getenv("VELTO_MD_HOME")) old_ = v;
    ::setenv("VELTO_MD_HOME", root.c_str(), 1);
  }
  ~ScopedHome() {
    if (old_)
      ::setenv("VELTO_MD_HOME", old_->c_str(), 1);
    else
      ::unsetenv("VELTO_MD_HOME");
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::optional<std::string> old_;
};

// Sets the interface language (English or Chinese) while it lives.
class ScopedEnglish {
 public:
  explicit ScopedEnglish(bool english) : old_(settings::ENGLISH) { settings::ENGLISH = english; }
  ~ScopedEnglish() { settings::ENGLISH = old_; }
  ScopedEnglish(const ScopedEnglish&) = delete;
  ScopedEnglish& operator=(const ScopedEnglish&) = delete;

 private:
  bool old_;
};

class Window : public ::testing::Test {
 public:
  void SetUp() override {
    auto opened = shared_store::SharedStore::open();
    ASSERT_TRUE(opened) << opened.message();
    store_.emplace(std::move(opened).value());
    auto s = *store_;
    w_.emplace(t_.open_window<transfer::Standalone>(
        {1000, 700}, [s](gui::Window&, gui::App& app) { return app.insert_entity(transfer::Standalone(s)); }));
    with([](transfer::Host& h) { h.reload_listing(); });
  }
  void TearDown() override {
    w_.reset();
  }

  gui::testing::TestWindow& w() { return *w_; }
  gui::FakeFileDialogs& dialogs() { return *static_cast<gui::FakeFileDialogs*>(t_.platform().dialogs()); }

  // Runs f on the window's host inside an update, then lets every task finish.
  void with(const std::function<void(transfer::Host&)>& f) {
    auto handle = w().window().handle().downcast<transfer::Standalone>(t_.app());
    ASSERT_TRUE(handle);
    handle->update(t_.app(), [&](transfer::Standalone& p, gui::Window& win, gui::EntityCx<transfer::Standalone>& cx) {
      transfer::StandaloneHost h(p, win, cx);
      f(h);
    });
    t_.run_until_parked();
  }
  transfer::Standalone& pane() {
    transfer::Standalone* out = nullptr;
    auto handle = w().window().handle().downcast<transfer::Standalone>(t_.app());
    handle->update(t_.app(), [&](transfer::Standalone& p, gui::Window&, gui::EntityCx<transfer::Standalone>&) { out = &p; });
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
  ScopedHome home_{dir / "lib"};
  ScopedEnglish chinese_{false};
  gui::testing::TestApp t_;
  std::optional<gui::testing::TestWindow> w_;
  std::optional<shared_store::SharedStore> store_;
};

}  // namespace harness
