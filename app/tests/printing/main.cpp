// Main of the printing tests: headless Qt with widgets, because the print dialog is one, and
// the web engine's page scheme registered before the application object exists.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/printing_web.h"
#include "testing/test_platform.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  gui::testing::ScratchDataHome data_home;
  // The print system these tests see is their own: a server socket that is not there and no
  // settings of the machine's or the user's (default printer, server, options), so a machine's
  // printers never reach them. Tests that want a print server start one of their own.
  std::string scratch = (std::filesystem::temp_directory_path() / "velto-printing-XXXXXX").string();
  if (!::mkdtemp(scratch.data())) return 1;
  setenv("CUPS_SERVER", (scratch + "/no-print-server.sock").c_str(), 1);
  setenv("CUPS_SERVERROOT", scratch.c_str(), 1);
  setenv("HOME", scratch.c_str(), 1);
  unsetenv("PRINTER");
  unsetenv("LPDEST");
  testing::InitGoogleTest(&argc, argv);
  printing_web::prepare();
  QApplication qt_app(argc, argv);
  gui::testing::set_failure_handler([](const std::string& m) { ADD_FAILURE() << m; });
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return result;
}
