#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>
#include <QWindow>

#include <filesystem>
#include <optional>

#include "qt/qt_dialogs.h"
#include "support/files.h"

namespace save_panel_test {

namespace fs = std::filesystem;

QFileDialog* open_panel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

void take_turns() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace save_panel_test

using namespace save_panel_test;

// The save panel answers as it closes, and is freed in a turn of its own only after its window
// has drawn the frame that follows: the answer's first work and the window's frame come first.
// Without a window it is freed at once.
TEST(SavePanel, AClosedPanelIsFreedAfterItsWindowsNextFrame) {
  test_files::TempDir dir;
  for (bool with_window : {true, false}) {
    SCOPED_TRACE(with_window ? "with a window" : "without one");
    QWindow window;
    std::optional<fs::path> answer;
    gui::QtFileDialogs panels;
    panels.prompt_for_new_path(dir.path(), "Printed.pdf", with_window ? &window : nullptr,
                               [&](std::optional<fs::path> p) { answer = std::move(p); });
    QPointer<QFileDialog> panel = open_panel();
    ASSERT_TRUE(panel);
    static_cast<QDialog*>(panel.data())->accept();  // Save
    take_turns();
    EXPECT_EQ(answer, dir.path() / "Printed.pdf");
    if (with_window) {
      ASSERT_TRUE(panel) << "kept until the window's next frame";
      EXPECT_FALSE(panel->isVisible());
      QEvent update(QEvent::UpdateRequest);
      QCoreApplication::sendEvent(&window, &update);
      take_turns();
    }
    EXPECT_FALSE(panel);
  }
}
