/*
 * Holds the updater's state in one application-wide record, which set_state creates on first use.
 * check and download decide on a copy and write through set_state, so their changes also redraw
 * the windows. The byte-count source sits apart, under its own mutex.
 */
#include "shell/update.h"

#include <algorithm>
#include <mutex>

namespace update {

namespace {

// The application-wide record.
struct Record {
  State state;
};

std::mutex g_source_mutex;
std::function<uint64_t(const Manifest&)> g_downloaded;

}  // namespace

State state(gui::App& app) {
  if (!app.has_global<Record>()) return Idle{};
  return app.global<Record>().state;
}

void set_state(gui::App& app, State s) {
  if (!app.has_global<Record>()) app.set_global(Record{});
  app.global<Record>().state = std::move(s);
  app.refresh_windows();
}

double progress(const Manifest& m) {
  if (m.size == 0) return 0;
  uint64_t done = 0;
  {
    // The source runs with this lock held, so it must not call progress or set_downloaded_source
    // itself.
    std::lock_guard lock(g_source_mutex);
    if (g_downloaded) done = g_downloaded(m);
  }
  return std::min(1.0, double(done) / double(m.size));
}

void set_downloaded_source(std::function<uint64_t(const Manifest&)> source) {
  std::lock_guard lock(g_source_mutex);
  g_downloaded = std::move(source);
}

void check(bool user, gui::App& app) {
  State s = state(app);
  if (std::holds_alternative<Checking>(s) || std::holds_alternative<Downloading>(s) ||
      std::holds_alternative<Ready>(s) || std::holds_alternative<InstallingAtQuit>(s))
    return;
  if (std::holds_alternative<NotUpdatable>(s) && !user) return;
  // A timed check that gets this far leaves the state alone.
  if (user) set_state(app, Checking{});
}

void download(gui::App& app) {
  State s = state(app);
  // The pointer is into the local copy, so replacing the record cannot invalidate the manifest.
  if (auto* a = std::get_if<Available>(&s)) set_state(app, Downloading{a->manifest});
}

void install(gui::App&) {}

}  // namespace update
