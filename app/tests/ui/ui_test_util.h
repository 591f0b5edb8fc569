#pragma once
// Shared pieces of the UI kit tests: a host view for one element or field, and an event log.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/localize.h"
#include "gui.h"
#include "testing/test_platform.h"
#include "ui/text_field.h"

namespace ui_test {

// A window root that draws whatever its function builds.
struct Host {
  std::function<gui::AnyElement(gui::Window&)> build;
  gui::AnyElement render(gui::Window& w, gui::EntityCx<Host>&) { return build(w); }
};

inline gui::testing::TestWindow open(gui::testing::TestApp& t, gui::Size size,
                                     std::function<gui::AnyElement(gui::Window&)> build) {
  return t.open_window<Host>(size, [build](gui::Window&, gui::App& app) { return app.insert_entity(Host{build}); });
}

// Every event a field emits, in order.
struct EventLog {
  std::vector<input::TextFieldEvent> events;
  gui::Subscription sub;
  EventLog(gui::App& app, const gui::Entity<input::TextField>& f)
      : sub(app.subscribe_entity<input::TextFieldEvent>(
            f.id(), [this](const input::TextFieldEvent& e, gui::App&) { events.push_back(e); })) {}
  std::vector<input::TextFieldEvent> take() { return std::exchange(events, {}); }
};

// Sets the interface language for one test.
struct Language {
  bool old;
  explicit Language(bool english) : old(settings::ENGLISH.exchange(english)) {}
  ~Language() { settings::ENGLISH.store(old); }
};

}  // namespace ui_test
