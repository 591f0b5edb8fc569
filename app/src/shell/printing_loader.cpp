#include "shell/printing_loader.h"

#include <dlfcn.h>

#include <string>
#include <system_error>
#include <utility>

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

// Main thread only.
struct State {
  fs::path module;
  void* handle = nullptr;
  printing::Engine engine;
  bool tried = false;
};

State& state() {
  static State s;
  return s;
}

// The engine, loading the library the first time; empty when it cannot be loaded.
const printing::Engine& engine() {
  State& s = state();
  if (s.tried) return s.engine;
  s.tried = true;
  void* handle = ::dlopen(s.module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    logging::error("velto_md::printing", "cannot load " + s.module.string() + ": " + (why ? why : "unknown error"));
    return s.engine;
  }
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, ENTRY));
  printing::Engine made;
  if (!entry || !entry(&made) || !made) {
    logging::error("velto_md::printing", s.module.string() + " has no usable printing engine");
    return s.engine;  // the library stays loaded: unloading Qt code is not safe
  }
  s.handle = handle;
  s.engine = std::move(made);
  return s.engine;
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
    s.tried = false;
  }
  printing::set_engine([](printing::Request request, std::function<void(printing::Outcome)> done) {
    const printing::Engine& e = engine();
    if (!e) return done({false, false, printing::failed_message()});
    e(std::move(request), std::move(done));
  });
}

bool loaded() { return state().handle != nullptr; }

}  // namespace printing_loader
