// Shared main of the gui test programs: headless Qt before anything touches it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

#include "testing/test_platform.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  gui::testing::ScratchDataHome data_home;
  testing::InitGoogleTest(&argc, argv);
  QGuiApplication qt_app(argc, argv);
  gui::testing::set_failure_handler([](const std::string& m) { ADD_FAILURE() << m; });
  return RUN_ALL_TESTS();
}
