#include "qt/qt_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include "qt/qt_platform.h"

namespace gui {

QStringList qt_name_filters(const std::vector<FileFilter>& filters) {
  QStringList out;
  for (const auto& f : filters) {
    QStringList globs;
    for (const auto& e : f.extensions) globs << "*." + QString::fromStdString(e);
    out << QString::fromStdString(f.name) + " (" + globs.join(' ') + ")";
  }
  return out;
}

namespace {

QFileDialog* make_dialog(QWindow* parent) {
  auto* d = new QFileDialog();
  d->setOption(QFileDialog::DontUseNativeDialog, true);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  if (parent) {
    d->winId();  // creates the window handle so it can be made transient
    if (QWindow* h = d->windowHandle()) h->setTransientParent(parent);
  }
  return d;
}

}  // namespace

void QtFileDialogs::prompt_for_paths(const PathPrompt& p, QWindow* parent, PathsAnswer answer) {
  QFileDialog* d = make_dialog(parent);
  if (p.directories && !p.files) {
    d->setFileMode(QFileDialog::Directory);
    d->setOption(QFileDialog::ShowDirsOnly, true);
  } else {
    d->setFileMode(p.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  if (!p.prompt.empty()) d->setLabelText(QFileDialog::Accept, QString::fromStdString(p.prompt));
  if (!p.filters.empty()) d->setNameFilters(qt_name_filters(p.filters));
  if (p.start_dir) d->setDirectory(QString::fromStdString(p.start_dir->string()));
  QObject::connect(d, &QFileDialog::accepted, d, [d, answer] {
    std::vector<std::filesystem::path> out;
    for (const QString& f : d->selectedFiles()) out.emplace_back(f.toStdString());
    answer(std::move(out));
  });
  d->open();
}

void QtFileDialogs::prompt_for_new_path(const std::filesystem::path& start_dir, const std::string& suggested_name,
                                        QWindow* parent, NewPathAnswer answer) {
  QFileDialog* d = make_dialog(parent);
  d->setAcceptMode(QFileDialog::AcceptSave);
  d->setFileMode(QFileDialog::AnyFile);
  d->setDirectory(QString::fromStdString(start_dir.string()));
  d->selectFile(QString::fromStdString(suggested_name));
  QObject::connect(d, &QFileDialog::accepted, d, [d, answer] {
    auto files = d->selectedFiles();
    if (!files.isEmpty()) answer(std::filesystem::path(files.front().toStdString()));
  });
  d->open();
}

FileDialogs* QtPlatform::dialogs() {
  static QtFileDialogs dialogs;
  return &dialogs;
}

void QtPlatform::open_url(std::string_view url) {
  QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), qsizetype(url.size()))));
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
