#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qt/qt_dialogs.h"
#include "support/files.h"

namespace save_panel_test {

namespace fs = std::filesystem;

std::vector<QFileDialog*> panels(bool visible) {
  std::vector<QFileDialog*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() == visible) out.push_back(d);
  return out;
}

QFileDialog* open_panel() {
  auto open = panels(true);
  return open.size() == 1 ? open.front() : nullptr;
}

void take_turns() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The closed panels waiting for a pause to be freed go.
void free_kept() {
  for (QFileDialog* d : panels(false)) delete d;
}

// What a person sees of a panel as it opens.
struct Shown {
  QFileDialog::AcceptMode mode;
  QFileDialog::FileMode files;
  bool folders_only;
  QString title, button, name;
  QStringList filters;
  QString folder;
  bool operator==(const Shown&) const = default;
};

Shown shown(QFileDialog& d) {
  auto* box = d.findChild<QDialogButtonBox*>();
  QPushButton* button =
      box ? box->button(d.acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save)
          : nullptr;
  auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  return {d.acceptMode(),
          d.fileMode(),
          d.testOption(QFileDialog::ShowDirsOnly),
          d.windowTitle(),
          button ? button->text() : QString(),
          name ? name->text() : QString(),
          d.nameFilters(),
          d.directory().absolutePath()};
}

std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << "mode " << s.mode << ", files " << s.files << ", folders only " << s.folders_only << ", title \""
            << s.title.toStdString() << "\", button \"" << s.button.toStdString() << "\", name \""
            << s.name.toStdString() << "\", filters \"" << s.filters.join('|').toStdString() << "\", folder "
            << s.folder.toStdString();
}

}  // namespace save_panel_test

using namespace save_panel_test;

// A closed panel is not freed in the turns after its answer (freeing one writes the toolkit's
// panel settings to disk on the window's thread) but waits, hidden with its completions list,
// for a pause; each prompt gets a panel of its own that shows what it would alone. Each prompt
// answers once, only for its own Save or Open.
TEST(SavePanel, AClosedPanelWaitsHiddenAndTheNextPromptGetsItsOwn) {
  test_files::TempDir a, b;
  fs::create_directories(b.path() / "inner");
  struct Prompt {
    const char* what;
    std::optional<gui::PathPrompt> open;  // none: a save prompt
    fs::path save_dir;
    std::string save_name;
    bool accept;
    std::optional<fs::path> answer;
  };
  gui::PathPrompt markdown;
  markdown.multiple = true;
  markdown.prompt = "Import";
  markdown.filters = {{"Markdown", {"md", "markdown"}}};
  markdown.start_dir = b.path();
  gui::PathPrompt folder;
  folder.files = false;
  folder.directories = true;
  folder.prompt = "Choose";
  folder.start_dir = b.path() / "inner";
  gui::PathPrompt plain;
  plain.start_dir = a.path();
  const std::vector<Prompt> prompts = {
      {"save", std::nullopt, a.path(), "Printed.pdf", true, a.path() / "Printed.pdf"},
      {"open Markdown files, cancelled", markdown, {}, {}, false, std::nullopt},
      {"choose a folder", folder, {}, {}, true, b.path() / "inner"},
      {"open a file, cancelled", plain, {}, {}, false, std::nullopt},
      {"save again", std::nullopt, b.path(), "Notes.md", true, b.path() / "Notes.md"},
  };
  QWindow window;
  gui::QtFileDialogs dialogs;
  // Opens the prompt, notes what its panel shows and answers it; the answers it got.
  auto run = [&](const Prompt& p, Shown& seen, QPointer<QFileDialog>& used) {
    std::vector<fs::path> answers;
    if (p.open)
      dialogs.prompt_for_paths(*p.open, &window, [&](std::optional<std::vector<fs::path>> paths) {
        if (paths) answers.insert(answers.end(), paths->begin(), paths->end());
      });
    else
      dialogs.prompt_for_new_path(p.save_dir, p.save_name, &window,
                                  [&](std::optional<fs::path> path) { answers.push_back(path.value_or("")); });
    used = open_panel();
    if (!used) return answers;
    seen = shown(*used);
    // The name field's completions list, open as the person answers.
    QAbstractItemView* completions = nullptr;
    if (auto* name = used->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && name->completer()) {
      completions = name->completer()->popup();
      completions->show();
    }
    if (p.accept)
      static_cast<QDialog*>(used.data())->accept();
    else
      used->reject();
    take_turns();
    if (completions) EXPECT_FALSE(completions->isVisible()) << "the completions list stays over the window";
    return answers;
  };

  free_kept();
  std::vector<Shown> kept_shows;
  std::vector<QPointer<QFileDialog>> closed;
  size_t answered = 0;
  for (const Prompt& p : prompts) {
    SCOPED_TRACE(p.what);
    Shown seen{};
    QPointer<QFileDialog> used;
    const size_t before = answered;
    auto answers = run(p, seen, used);
    ASSERT_TRUE(used) << "freed in the turns after its answer";
    for (const auto& earlier : closed) EXPECT_NE(used, earlier) << "an earlier prompt's panel serves this one";
    closed.push_back(used);
    EXPECT_FALSE(used->isVisible());
    answered += answers.size();
    if (p.answer)
      EXPECT_EQ(answers, std::vector<fs::path>{*p.answer});
    else
      EXPECT_TRUE(answers.empty());
    EXPECT_EQ(answered, before + (p.answer ? 1 : 0));
    kept_shows.push_back(seen);
  }
  for (const auto& d : closed) EXPECT_TRUE(d) << "freed before a pause";

  // The same prompts, each on a new panel.
  for (size_t i = 0; i < prompts.size(); ++i) {
    SCOPED_TRACE(prompts[i].what);
    free_kept();
    Shown seen{};
    QPointer<QFileDialog> used;
    run(prompts[i], seen, used);
    EXPECT_EQ(kept_shows[i], seen);
  }
  free_kept();
}

// Two panels open at once (two windows' prompts) answer each its own, and neither is freed in
// the turns after its answer.
TEST(SavePanel, PanelsOpenAlongsideEachOtherAnswerApart) {
  test_files::TempDir dir;
  free_kept();
  QWindow one, two;
  gui::QtFileDialogs dialogs;
  int answers = 0;
  dialogs.prompt_for_new_path(dir.path(), "One.pdf", &one, [&](auto) { ++answers; });
  dialogs.prompt_for_new_path(dir.path(), "Two.pdf", &two, [&](auto) { ++answers; });
  auto open = panels(true);
  ASSERT_EQ(open.size(), 2u);
  QPointer<QFileDialog> first = open[0], second = open[1];
  static_cast<QDialog*>(first.data())->accept();
  static_cast<QDialog*>(second.data())->accept();
  take_turns();
  EXPECT_EQ(answers, 2);
  EXPECT_TRUE(first && second);
  EXPECT_EQ(panels(false).size(), 2u);
  free_kept();
}
