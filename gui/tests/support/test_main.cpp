// Shared main of the gui test programs: headless Qt before anything touches it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::InitGoogleTest(&argc, argv);
  QGuiApplication qt_app(argc, argv);
  return RUN_ALL_TESTS();
}
