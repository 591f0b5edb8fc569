// The real program with a second main window beside the first, both on the document opened
// last, so that an edit in one can be watched arriving in the other.
//   two_windows-example     (the library root is VELTO_MD_HOME)
#include <QGuiApplication>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "qt/qt_platform.h"
#include "base/assets.h"
#include "shell/launch_calls.h"
#include "shell/library_failure.h"
#include "base/log.h"
#include "shell/startup.h"
#include "workspace/note_windows.h"

namespace two_windows_example {

int run(int argc, char** argv) {
  auto platform = std::make_shared<gui::QtPlatform>(argc, argv);
  logging::init();
  startup::Prepared prepared = startup::prepare_library(store::Store::root_dir());
  startup::Launch state{local_files::Incoming::from_args({}), prepared.existing, std::move(prepared.failure)};
  return gui::App::run(std::move(platform), [&state](gui::App& app) {
    app.set_asset_source(std::make_shared<assets::Assets>());
    startup::launch(app, std::move(state));
    // The library is read on another thread: the second window comes once it is open.
    app.interval(std::chrono::milliseconds(50), [](gui::App& a) {
      if (startup::library_failed(a)) return false;  // the launch shows why; no second window
      if (!a.has_global<shared_store::SharedStore>()) return true;
      gui::WindowOptions options = app::main_window_options(store::Settings{}, a);
      options.bounds = gui::WindowedBounds{gui::Bounds{{960, 40}, {940, 720}}};
      startup::calls::open_root_window(a, options);
      return false;
    }).detach();
  });
}

}  // namespace two_windows_example
