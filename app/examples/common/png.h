// What the examples share to write a window to a PNG without a display.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/test_platform.h"

namespace examples {

// Chooses Qt's offscreen platform; call it in the QGuiApplication's constructor so it runs first:
// `QGuiApplication qt(examples::offscreen(argc), argv);`
inline int& offscreen(int& argc) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return argc;
}

// Writes the window to `path`; the exit code for main (1 with a message when the file is not written).
inline int save_png(const gui::testing::TestWindow& w, const std::string& path, float scale) {
  if (w.save_png(path, scale)) return 0;
  std::fprintf(stderr, "could not write %s\n", path.c_str());
  return 1;
}

}  // namespace examples
