#pragma once
// The start of the process: the log and the library before the event loop, then the launch
// callback that builds the application-wide services in a fixed order and opens the main
// window; the reopen and open-URLs handlers; the main window itself.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui.h"
#include "library/local_files.h"
#include "qt/single_instance.h"
#include "store/store.h"

namespace startup {

inline constexpr std::string_view APP_ID = "com.norvane.veltomd";

// What main hands to the launch callback.
struct Launch {
  local_files::Incoming incoming;
  bool existing = false;  // the root held a library before this start
  // Why the library cannot be used, when it cannot: the launch shows only that.
  std::optional<std::string> failure;
};

// Everything after the single-instance check: log, library root and seeding, then the
// application with its launch callback. Returns when the event loop ends: non-zero when the
// library could not be opened.
int run(std::shared_ptr<gui::Platform> platform, std::vector<std::string> args);

// A later launch's message (its files, or a plain reopen), handed to the running
// application's open-URLs or reopen handler; dropped before the application runs.
void deliver(gui::InstanceMessage message);

// Log line, seeding and the `existing` flag. A root that is not a folder, or seeding that
// fails, gives the reason (also written to the log) for the launch to show.
struct Prepared {
  bool existing = false;
  std::optional<std::string> failure;
};
Prepared prepare_library(const std::filesystem::path& root);

// Registers the open-URLs, reopen and termination handlers on the application.
void register_handlers(gui::App& app, local_files::Incoming incoming);
// The launch callback.
void launch(gui::App& app, Launch state);

// Opens one main window (app::main_window_options), reading the stored size through the
// shared store handle.
gui::AnyWindowHandle open_main_window(gui::App& app);
// The application icon from the embedded PNG.
void set_app_icon(gui::App& app);
// The operating system (here: a later launch) asks for the application again: a main window
// when no window of any kind is open, nothing otherwise.
void on_reopen(gui::App& app);

}  // namespace startup
