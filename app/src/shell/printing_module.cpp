// The entry point of the printing library that the program loads on demand.
#include "shell/printing_loader.h"
#include "shell/printing_web.h"

// The engine's own set-up of the graphics context it shares, which it runs by itself only when
// loaded before the application object exists (exported by the engine's library, not declared
// in its public headers). Without it the engine's first page crashes.
namespace QtWebEngineCore {
void initialize();
}

extern "C" __attribute__((visibility("default"))) bool velto_printing_engine(printing::Engine* engine) {
  static_assert(std::is_same_v<decltype(&velto_printing_engine), printing_loader::Entry>);
  QtWebEngineCore::initialize();
  printing_web::prepare_loaded();
  *engine = [](printing::Request request, std::function<void(printing::Outcome)> done) {
    printing_web::run(std::move(request), std::move(done), printing_web::Options{});
  };
  return true;
}

extern "C" __attribute__((visibility("default"))) void velto_printing_warm() {
  static_assert(std::is_same_v<decltype(&velto_printing_warm), printing_loader::Warm>);
  printing_web::start_engine();
}
