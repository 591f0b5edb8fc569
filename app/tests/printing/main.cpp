// Main of the printing tests: headless Qt with widgets, because the print dialog is one, and
// the web engine's page scheme registered before the application object exists.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "shell/printing_web.h"
#include "testing/test_platform.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  gui::testing::ScratchDataHome data_home;
  testing::InitGoogleTest(&argc, argv);
  printing_web::prepare();
  QApplication qt_app(argc, argv);
  gui::testing::set_failure_handler([](const std::string& m) { ADD_FAILURE() << m; });
  return RUN_ALL_TESTS();
}
