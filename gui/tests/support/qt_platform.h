#pragma once
// A Qt platform for tests that need real QWindows (on the offscreen platform in CI).
#include <memory>

#include "qt/qt_platform.h"

namespace gui_test {

inline std::shared_ptr<gui::QtPlatform> make_qt_platform() {
  static int argc = 1;
  static char arg0[] = "gui_tests";
  static char* argv[] = {arg0, nullptr};
  return std::make_shared<gui::QtPlatform>(argc, argv);
}

}  // namespace gui_test
