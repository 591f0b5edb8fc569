#include "qt/qt_dialogs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "qt/qt_platform.h"

extern char** environ;

namespace gui {

QStringList qt_name_filters(const std::vector<FileFilter>& filters) {
  QStringList out;
  for (const auto& f : filters) {
    QStringList globs;
    for (const auto& e : f.extensions) globs << (e == "*" ? QString("*") : "*." + QString::fromStdString(e));
    out << QString::fromStdString(f.name) + " (" + globs.join(' ') + ")";
  }
  return out;
}

namespace {

// Frees a closed panel in a pause of the person's input. Freeing one writes the toolkit's file
// panel settings to disk on the window's thread, a synced write that a busy disk stretches to
// hundreds of ms: right after the answer it would hold the answer's first frames (an export's),
// amid typing a key. A panel is not reused instead: one that served an earlier prompt loses the
// first keys typed into it.
class FreeWhenQuiet final : public QObject {
 public:
  explicit FreeWhenQuiet(QFileDialog* panel) : QObject(panel) {
    QCoreApplication::instance()->installEventFilter(this);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      const qint64 since = input_.isValid() ? input_.elapsed() : QUIET_MS;
      if (since < QUIET_MS) return timer_.start(int(QUIET_MS - since));
      QCoreApplication::instance()->removeEventFilter(this);
      parent()->deleteLater();
    });
    timer_.start(int(QUIET_MS));
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::Wheel:
        input_.start();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static constexpr qint64 QUIET_MS = 2000;
  QTimer timer_;
  QElapsedTimer input_;
};

QFileDialog* take_panel(QWindow* parent) {
  auto* d = new QFileDialog();
  d->setOption(QFileDialog::DontUseNativeDialog, true);
  d->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  if (parent) {
    d->winId();  // creates the window handle so it can be made transient
    if (QWindow* h = d->windowHandle()) h->setTransientParent(parent);
  }
  return d;
}

// Opens the panel; `accepted` answers once, as the panel closes with Save or Open; the closed
// panel is freed in a later pause.
void open_panel(QFileDialog* d, std::function<void()> accepted) {
  QObject::connect(
      d, &QDialog::finished, d,
      [d, accepted = std::move(accepted)](int result) {
        // A completions list open as the panel closes is a window of its own: hiding the
        // panel leaves it over the window until the panel is freed.
        for (QCompleter* c : d->findChildren<QCompleter*>())
          if (QAbstractItemView* list = c->popup(); list && list->isVisible()) list->hide();
        if (result == QDialog::Accepted) accepted();
        new FreeWhenQuiet(d);
      },
      Qt::SingleShotConnection);
  d->open();
}

}  // namespace

void QtFileDialogs::prompt_for_paths(const PathPrompt& p, QWindow* parent, PathsAnswer answer) {
  QFileDialog* d = take_panel(parent);
  d->setAcceptMode(QFileDialog::AcceptOpen);
  const bool folders = p.directories && !p.files;
  d->setOption(QFileDialog::ShowDirsOnly, folders);
  d->setFileMode(folders ? QFileDialog::Directory
                         : (p.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
  d->setNameFilters(p.filters.empty() ? QStringList{QFileDialog::tr("All Files (*)")} : qt_name_filters(p.filters));
  if (p.start_dir) d->setDirectory(QString::fromStdString(p.start_dir->string()));
  // Last: what the panel sets up above puts its own label on the button.
  if (!p.prompt.empty()) d->setLabelText(QFileDialog::Accept, QString::fromStdString(p.prompt));
  open_panel(d, [d, answer] {
    std::vector<std::filesystem::path> out;
    for (const QString& f : d->selectedFiles()) out.emplace_back(f.toStdString());
    answer(std::move(out));
  });
}

void QtFileDialogs::prompt_for_new_path(const std::filesystem::path& start_dir, const std::string& suggested_name,
                                        QWindow* parent, NewPathAnswer answer) {
  QFileDialog* d = take_panel(parent);
  d->setAcceptMode(QFileDialog::AcceptSave);
  d->setOption(QFileDialog::ShowDirsOnly, false);
  d->setFileMode(QFileDialog::AnyFile);
  d->setNameFilters({QFileDialog::tr("All Files (*)")});
  d->setDirectory(QString::fromStdString(start_dir.string()));
  d->selectFile(QString::fromStdString(suggested_name));
  open_panel(d, [d, answer] {
    auto files = d->selectedFiles();
    if (!files.isEmpty()) answer(std::filesystem::path(files.front().toStdString()));
  });
}

FileDialogs* QtPlatform::dialogs() {
  static QtFileDialogs dialogs;
  return &dialogs;
}

namespace {

// Dark colours for the widgets Qt draws itself, close to the program's dark surfaces.
QPalette dark_palette() {
  QPalette p;
  const QColor window(0x2C, 0x2C, 0x2E), base(0x1F, 0x1F, 0x21), text(0xE8, 0xE8, 0xEA), dim(0x8E, 0x8E, 0x93);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x28));
  p.setColor(QPalette::ToolTipBase, window);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, dim);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3C));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(0xFF, 0x45, 0x3A));
  p.setColor(QPalette::Light, QColor(0x48, 0x48, 0x4A));
  p.setColor(QPalette::Midlight, QColor(0x3A, 0x3A, 0x3C));
  p.setColor(QPalette::Mid, QColor(0x2A, 0x2A, 0x2C));
  p.setColor(QPalette::Dark, QColor(0x1A, 0x1A, 0x1C));
  p.setColor(QPalette::Shadow, QColor(0, 0, 0));
  p.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
  p.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
  p.setColor(QPalette::Link, QColor(0x4D, 0xA3, 0xFF));
  p.setColor(QPalette::LinkVisited, QColor(0xBF, 0x8C, 0xFF));
  for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, r, QColor(0x6E, 0x6E, 0x73));
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x3A, 0x3A, 0x3C));
  return p;
}

}  // namespace

void QtPlatform::set_dark_popups(bool dark) {
  // Widgets exist only with a QApplication (the real program has one).
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // The system's palette, as it was before the first change.
  static const QPalette system = QApplication::palette();
  QApplication::setPalette(dark ? dark_palette() : system);
}

void QtPlatform::set_toolkit_language(std::string_view language) {
  // One translator at a time: the one of the language before is taken out first. Installing
  // or removing one tells every widget, so an open dialog changes language too.
  static QTranslator* installed = nullptr;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  if (language.empty() || language == "en" || language.starts_with("en_")) return;
  auto* t = new QTranslator();
  const QLocale locale(QString::fromUtf8(language.data(), qsizetype(language.size())));
  // qtbase holds the widgets' texts, the file and the print dialogs among them.
  if (!t->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return;
  }
  QCoreApplication::installTranslator(t);
  installed = t;
}

namespace {

// How long the opener's answer is waited for: one still running then has started a program
// (the generic opener runs a browser in the foreground) and counts as having taken the address.
constexpr std::chrono::seconds kOpenerAnswer{10};

// Runs xdg-open on the address; false when it is missing or reports failure.
bool run_opener(const std::string& url) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char program[] = "xdg-open";
  std::string arg = url;
  char* argv[] = {program, arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // A thread of its own reaps the opener whenever it ends, so none is left behind.
  auto status = std::make_shared<std::promise<int>>();
  std::future<int> answer = status->get_future();
  std::thread([pid, status] {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    status->set_value(st);
  }).detach();
  if (answer.wait_for(kOpenerAnswer) != std::future_status::ready) return true;
  const int st = answer.get();
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

}  // namespace

void QtPlatform::open_url(std::string_view url, std::function<void(bool)> done) {
  if (!done) {
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), qsizetype(url.size()))));
    return;
  }
  run_background([this, u = std::string(url), done = std::move(done)] {
    const bool opened = run_opener(u);
    post_to_main([done, opened] { done(opened); });
  });
}

std::vector<PlatformDisplay> QtPlatform::displays() {
  std::vector<PlatformDisplay> out;
  const auto screens = QGuiApplication::screens();
  QScreen* primary = QGuiApplication::primaryScreen();
  DisplayId id = 1;
  for (QScreen* s : screens) {
    QRect g = s->geometry(), a = s->availableGeometry();
    out.push_back({id++, Bounds{g.x(), g.y(), g.width(), g.height()}, Bounds{a.x(), a.y(), a.width(), a.height()},
                   float(s->devicePixelRatio()), s == primary});
  }
  return out;
}

}  // namespace gui
