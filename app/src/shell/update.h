#pragma once
// The updater's state as the settings controls read it, and the operations they call.
// STUB: only the state and its publication live here until the updater lands; check,
// download and install then do the real work, and progress reads the partial package file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "app.h"

namespace update {

// The announced update.
struct Manifest {
  std::string version;
  std::string url;
  std::string signature;
  uint64_t size = 0;  // package bytes
  bool operator==(const Manifest&) const = default;
};

struct Idle {};
struct NotUpdatable {};
struct Checking {};
struct UpToDate {};
struct Available {
  Manifest manifest;
};
struct Downloading {
  Manifest manifest;
};
struct Ready {
  Manifest manifest;
  std::filesystem::path package;
};
struct InstallingAtQuit {
  Manifest manifest;
};
struct Failed {
  std::string message;
};
using State = std::variant<Idle, NotUpdatable, Checking, UpToDate, Available, Downloading, Ready,
                           InstallingAtQuit, Failed>;

// A copy of the current state; idle while the application has no updater record.
State state(gui::App& app);
// Replaces the state and redraws every window.
void set_state(gui::App& app, State s);

// The downloaded share of a manifest's package, 0 to 1; 0 when its size is 0.
double progress(const Manifest& m);
// STUB: where progress() takes the downloaded byte count from until the downloader lands.
void set_downloaded_source(std::function<uint64_t(const Manifest&)> source);

// Starts a check (user-initiated or timed). STUB: refused in the states the updater refuses
// it in, otherwise a user-initiated check shows "checking"; the fetch is the updater's.
void check(bool user, gui::App& app);
// Starts downloading the announced package. STUB: moves "available" to "downloading".
void download(gui::App& app);
// Installs the ready package. STUB: does nothing.
void install(gui::App& app);

}  // namespace update
