#include "shell/printing_loader.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/log.h"
#include "export/printing.h"

#ifndef VELTO_PRINTING_MODULE
#define VELTO_PRINTING_MODULE "libvelto-printing.so"
#endif
#ifndef VELTO_PRINTING_MODULE_DIR
#define VELTO_PRINTING_MODULE_DIR "../lib/velto-md"
#endif

namespace printing_loader {

namespace fs = std::filesystem;

namespace {

struct Waiting {
  printing::Request request;
  std::function<void(printing::Outcome)> done;
};

// Main thread only.
struct State {
  fs::path module;
  void* handle = nullptr;
  printing::Engine engine;
  enum class Load : uint8_t { No, Loading, Done } load = Load::No;
  bool warm = false;  // the engine starts once the library is in, before any job
  uint64_t attempt = 0;  // an install starts a new one; a load of an older one is not waited for
  std::vector<Waiting> waiting;
};

State& state() {
  static State s;
  return s;
}

// On the main thread, in a later turn of its event loop.
void later(std::function<void()> f) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

void start_waiting() {
  State& s = state();
  std::vector<Waiting> jobs = std::exchange(s.waiting, {});
  for (Waiting& job : jobs) {
    if (s.engine)
      s.engine(std::move(job.request), std::move(job.done));
    else
      job.done({false, false, printing::failed_message()});
  }
}

// The library mapped on another thread comes back to the main thread: its entry sets the
// engine up here (that needs this thread), and the jobs start in a turn of their own.
void loaded(uint64_t attempt, void* handle, const std::string& why) {
  State& s = state();
  // A load asked for before the last install is not used (its library stays mapped: unloading
  // Qt code is not safe).
  if (attempt != s.attempt) return;
  s.load = State::Load::Done;
  later(start_waiting);
  if (!handle) {
    logging::error("velto_md::printing", "cannot load " + s.module.string() + ": " + why);
    return;
  }
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, ENTRY));
  printing::Engine made;
  if (!entry || !entry(&made) || !made) {
    logging::error("velto_md::printing", s.module.string() + " has no usable printing engine");
    return;
  }
  s.handle = handle;
  s.engine = std::move(made);
  if (s.warm)
    if (auto start = reinterpret_cast<Warm>(::dlsym(handle, WARM))) later(start);
}

// The graphics driver that the engine's entry sets up on the window's thread is read and linked
// here instead: a connection of this thread's own to the display asks for a frame buffer
// configuration, which loads the driver, and stays open so that the driver stays loaded.
void load_graphics_driver() {
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  void* glx = ::dlopen("libGLX.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!glx) glx = ::dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!x11 || !glx) return;
  using OpenDisplay = void* (*)(const char*);
  using DefaultScreen = int (*)(void*);
  using ChooseConfig = void* (*)(void*, int, const int*, int*);
  using Release = int (*)(void*);
  auto open = reinterpret_cast<OpenDisplay>(::dlsym(x11, "XOpenDisplay"));
  auto screen = reinterpret_cast<DefaultScreen>(::dlsym(x11, "XDefaultScreen"));
  auto release = reinterpret_cast<Release>(::dlsym(x11, "XFree"));
  auto choose = reinterpret_cast<ChooseConfig>(::dlsym(glx, "glXChooseFBConfig"));
  if (!open || !screen || !release || !choose || !std::getenv("DISPLAY")) return;
  static void* display = open(nullptr);
  if (!display) return;
  int count = 0;
  if (void* configs = choose(display, screen(display), nullptr, &count)) release(configs);
}

// Reads and links the library on another thread, then hands it to the main thread.
void start_loading() {
  State& s = state();
  s.load = State::Load::Loading;
  // Reading and linking the engine's libraries (some hundred megabytes, slow from a cold disk)
  // never holds the window's thread.
  QThreadPool::globalInstance()->start([attempt = s.attempt, module = s.module, warm = s.warm] {
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* error = handle ? nullptr : ::dlerror();
    std::string why = handle ? std::string() : std::string(error ? error : "unknown error");
    if (handle && warm) load_graphics_driver();
    later([attempt, handle, why = std::move(why)] { loaded(attempt, handle, why); });
  });
}

}  // namespace

fs::path module_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return VELTO_PRINTING_MODULE;
  fs::path dir = exe.parent_path();
  if (fs::exists(dir / VELTO_PRINTING_MODULE, ec)) return dir / VELTO_PRINTING_MODULE;
  return (dir / VELTO_PRINTING_MODULE_DIR / VELTO_PRINTING_MODULE).lexically_normal();
}

void install(fs::path module) {
  State& s = state();
  if (!s.handle) {
    s.module = std::move(module);
    s.load = State::Load::No;
    ++s.attempt;
  }
  printing::set_engine([](printing::Request request, std::function<void(printing::Outcome)> done) {
    State& st = state();
    if (st.load == State::Load::Done && st.waiting.empty()) {
      if (!st.engine) return done({false, false, printing::failed_message()});
      return st.engine(std::move(request), std::move(done));
    }
    st.waiting.push_back({std::move(request), std::move(done)});
    if (st.load == State::Load::No) start_loading();
  });
}

void warm() {
  State& s = state();
  if (s.module.empty() || s.warm) return;
  s.warm = true;
  if (s.load == State::Load::No) start_loading();
}

bool loaded() { return state().handle != nullptr; }

}  // namespace printing_loader
