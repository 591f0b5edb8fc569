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
#include "library/shared_store.h"
#include "qt/single_instance.h"
#include "store/claim.h"
#include "store/store.h"
#include "workspace/local_files.h"

namespace startup {

inline constexpr std::string_view APP_ID = "com.norvane.veltomd";

// What main hands to the launch callback.
struct Launch {
  local_files::Incoming incoming;
  bool existing = false;  // the root held a library before this start
  // Why the library cannot be used, when it cannot: the launch shows only that.
  std::optional<std::string> failure;
  // What seeding set aside, said with the library's other warnings once it is open.
  std::vector<std::string> said{};
};

// Everything after the single-instance check: log, library root and seeding, then the
// application with its launch callback. Returns when the event loop ends: non-zero when the
// library could not be opened.
int run(std::shared_ptr<gui::Platform> platform, std::vector<std::string> args);

// The start still reads the library: it is being opened, or a window has yet to read its
// first listing. The printing engine's start waits for that.
bool reading_library(gui::App& app);

// What a launch is for, as a later launch and the running process compare it: the library
// root (absolute, links resolved where they exist) and the display ("xcb :0", "wayland
// wayland-0", or the platform's name).
struct Identity {
  std::string library;
  std::string display;
  bool operator==(const Identity&) const = default;
};
// This process's: the library of Store::root_dir() and the display it shows its windows on.
Identity this_launch();
// The display part of an identity from the platform's name and the environment.
std::string display_identity(std::string_view platform, const char* x_display, const char* wayland_display);

// The running process's side of a later launch: the answer it sends back ("taken", or why
// not: "library\t<its library>", "display\t<its display>", "starting", "quitting") and its
// log line. A launch for another library or display is refused (it would open nothing its
// person sees, or a document of another library); one that does not say is taken as ours.
// While a quit waits for library work to finish, nothing is taken: it would end with it.
struct Answer {
  std::string answer;
  std::string log;
  bool take = false;  // hand the files or the reopen to the application
  std::vector<std::string> files;  // the URLs taken: none brings the window forward
};
Answer answer_launch(const gui::InstanceMessage& message, const Identity& running, bool running_ready,
                     bool quitting = false);

// A later launch's message: answered and, when taken, handed to the running application's
// open-URLs or reopen handler.
std::string deliver(gui::InstanceMessage message);

// The later launch's side: the one line it prints on standard error (also written to its
// log) and its exit status, non-zero when the request was not taken.
struct HandOff {
  int status = 0;
  std::string line;
};
HandOff report_hand_off(const gui::InstanceOutcome& outcome, const Identity& mine);

// This copy's claim on the library at root (store::Claim), made first when the root is
// missing. A library another running copy holds gives `refused`: the line this copy says
// (in the interface language of that library's preferences) before it ends with status 1.
// A claim that cannot be made for another reason (a read-only library) is logged and the
// start goes on without it. What the claim set aside is said with the library's warnings.
struct Claimed {
  std::optional<store::Claim> claim;
  std::optional<std::string> refused;
};
Claimed claim_library(const std::filesystem::path& root);

// Log line, seeding and the `existing` flag. A root that is not a folder, or seeding that
// fails, gives the reason (also written to the log) for the launch to show.
struct Prepared {
  bool existing = false;
  std::optional<std::string> failure;
  std::vector<std::string> said{};  // store messages of what seeding set aside
};
Prepared prepare_library(const std::filesystem::path& root);

// Opens the library for the launch. Until it is open a request to end the program (SIGTERM,
// SIGINT, SIGHUP) ends it at once: nothing is unsaved yet, every store operation stands
// whole across a kill, and the event loop that answers such requests is not running.
store::Result<shared_store::SharedStore> open_store();

// Registers the open-URLs, reopen and termination handlers on the application.
void register_handlers(gui::App& app, local_files::Incoming incoming);
// The launch callback. The library is opened on a worker thread while a window says so
// (library_loading.h); until the first window of the library is drawn a request to end the
// program ends it at once, as during open_store.
void launch(gui::App& app, Launch state);

// Opens one main window (app::main_window_options), reading the stored size through the
// shared store handle.
// With `replaces`, that window is closed once the main window has drawn its first frame.
gui::AnyWindowHandle open_main_window(gui::App& app, std::optional<gui::AnyWindowHandle> replaces = std::nullopt);
// The application icon from the embedded PNG.
void set_app_icon(gui::App& app);
// The operating system (here: a later launch) asks for the application again: a main window
// when no window of any kind is open, nothing otherwise.
void on_reopen(gui::App& app);

}  // namespace startup
