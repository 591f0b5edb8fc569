/*
 * Gives each test its own library and a headless window on the home page. Tests fill the library
 * through folder() and doc(), call open(), then drive the page with w() or with() and read the
 * outcome from state(). The window shares store_ with the test, so what the page writes can be
 * checked there. w(), with() and state() need open() first, because w_ is empty until then.
 */
#pragma once
// The home page beside the sidebar over a fresh library in a temporary folder, driven headless.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/localize.h"
#include "gui.h"
#include "home/page.h"
#include "testing/home/standalone.h"
#include "testing/test_platform.h"

class HomeWindow : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it must be a writable array.
    char templ[] = "/tmp/velto-home-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    root_ = templ;
    auto opened = store::Store::open_at(root_ / "library");
    ASSERT_TRUE(opened) << opened.error().message;
    store_ = std::make_shared<store::Store>(std::move(opened).value());
    english_ = settings::ENGLISH;
    settings::ENGLISH = false;
  }
  void TearDown() override {
    settings::ENGLISH = english_;
    // The window goes before the directory that holds its library is deleted.
    w_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::string folder(const std::string& name, std::optional<std::string> parent = std::nullopt) {
    auto id = store_->create_folder(name, parent);
    EXPECT_TRUE(id) << id.error().message;
    return id.value();
  }
  std::string doc(std::string title = "", std::optional<std::string> parent = std::nullopt) {
    auto made = store_->create();
    EXPECT_TRUE(made) << made.error().message;
    const std::string id = made.value().first;
    if (!title.empty()) {
      model::Document d = made.value().second;
      d.title = model::RichText::plain(title);
      (void)store_->save(id, d);
    }
    if (parent) (void)store_->set_parent(id, parent);
    return id;
  }

  void open(gui::Size size = {1280, 800}) {
    auto s = store_;
    w_.emplace(t_.open_window<home::Standalone>(
        size, [s](gui::Window&, gui::App& app) { return app.insert_entity(home::Standalone(s)); }));
    t_.run_until_parked();
  }
  gui::testing::TestWindow& w() { return *w_; }

  // Runs f on the window's host inside an update.
  void with(const std::function<void(home::Host&)>& f) {
    // The host wraps references that are valid only during this update, so f must not keep it.
    auto handle = w().window().handle().downcast<home::Standalone>(t_.app());
    ASSERT_TRUE(handle);
    handle->update(t_.app(), [&](home::Standalone& s, gui::Window& win, gui::EntityCx<home::Standalone>& cx) {
      home::StandaloneHost h(s, win, cx);
      f(h);
    });
    t_.run_until_parked();
  }
  home::Standalone& state() {
    home::Standalone* out = nullptr;
    auto handle = w().window().handle().downcast<home::Standalone>(t_.app());
    handle->update(t_.app(), [&](home::Standalone& s, gui::Window&, gui::EntityCx<home::Standalone>&) { out = &s; });
    return *out;
  }
  // Lets springs and background builds come to rest.
  void settle(int frames = 60) {
    // Each frame finishes pending work, then moves the test clock by 16 ms; the default 60 frames
    // cover 960 ms without real waiting.
    for (int i = 0; i < frames; ++i) {
      t_.run_until_parked();
      t_.advance_clock(std::chrono::milliseconds(16));
    }
  }

  gui::testing::TestApp t_;
  std::optional<gui::testing::TestWindow> w_;
  std::filesystem::path root_;
  std::shared_ptr<store::Store> store_;
  bool english_ = false;
};
