/*
 * Gives each test its own temporary directory with a store opened on it, and turns two
 * process-wide settings off for the test's duration. folder() and doc() write straight to the
 * store, while open() puts a window over it. with() reaches the window's host inside an update and
 * then lets queued work finish; state() goes through it first. w(), with() and state() dereference
 * w_, so open() has to come before them.
 */
#pragma once
// A sidebar window over a fresh library in a temporary folder, driven headless.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/localize.h"
#include "gui.h"
#include "prefs/prefs.h"
#include "sidebar/ops.h"
#include "testing/sidebar/standalone.h"
#include "testing/test_platform.h"

class SidebarWindow : public ::testing::Test {
 public:
  void SetUp() override {
    char templ[] = "/tmp/velto-sidebar-XXXXXX";
    // mkdtemp writes the final name into the array, which is why it is a local array and is read
    // only afterwards.
    ASSERT_NE(::mkdtemp(templ), nullptr);
    root_ = templ;
    auto opened = store::Store::open_at(root_);
    ASSERT_TRUE(opened) << opened.error().message;
    store_ = std::make_shared<store::Store>(std::move(opened).value());
    // Kept so that TearDown can put them back for whatever test runs next in this process.
    english_ = settings::ENGLISH;
    motion_ = settings::MOTION_HIGH;
    settings::ENGLISH = false;
    settings::MOTION_HIGH = false;
  }
  void TearDown() override {
    settings::ENGLISH = english_;
    settings::MOTION_HIGH = motion_;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::string folder(const std::string& name, std::optional<std::string> parent = std::nullopt) {
    auto id = store_->create_folder(name, parent);
    EXPECT_TRUE(id) << id.error().message;
    return id.value();
  }
  std::string doc(std::optional<std::string> parent = std::nullopt, std::string title = "") {
    auto made = store_->create();
    EXPECT_TRUE(made) << made.error().message;
    const std::string id = made.value().first;
    // An empty title leaves the document as create() made it; otherwise the returned document is
    // titled and saved under the same id.
    if (!title.empty()) {
      model::Document d = made.value().second;
      d.title = model::RichText::plain(title);
      (void)store_->save(id, d);
    }
    if (parent) (void)store_->set_parent(id, parent);
    return id;
  }

  void open(gui::Size size = {1200, 800}) {
    auto s = store_;
    // A second call replaces the window held here, so one test can go through several windows over
    // one store.
    w_.emplace(t_.open_window<sidebar::Standalone>(
        size, [s](gui::Window&, gui::App& app) { return app.insert_entity(sidebar::Standalone(s)); }));
  }
  gui::testing::TestWindow& w() { return *w_; }

  // Runs f on the window's host inside an update.
  void with(const std::function<void(sidebar::Host&)>& f) {
    auto handle = w().window().handle().downcast<sidebar::Standalone>(t_.app());
    ASSERT_TRUE(handle);
    handle->update(t_.app(), [&](sidebar::Standalone& s, gui::Window& win, gui::EntityCx<sidebar::Standalone>& cx) {
      // The host lives only for this update, so f must not keep a reference to it.
      sidebar::StandaloneHost h(s, win, cx);
      f(h);
    });
    t_.run_until_parked();
  }
  sidebar::Standalone& state() {
    sidebar::Standalone* out = nullptr;
    // The empty update flushes queued work first, so the state read below is current.
    with([&](sidebar::Host&) {});
    auto handle = w().window().handle().downcast<sidebar::Standalone>(t_.app());
    handle->update(t_.app(), [&](sidebar::Standalone& s, gui::Window&, gui::EntityCx<sidebar::Standalone>&) { out = &s; });
    return *out;
  }

  gui::testing::TestApp t_;
  // Declared after t_, so it is destroyed before the app that owns the window.
  std::optional<gui::testing::TestWindow> w_;
  std::filesystem::path root_;
  std::shared_ptr<store::Store> store_;
  bool english_ = false;
  bool motion_ = false;
};
