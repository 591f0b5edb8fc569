/*
 * Picks the folder a file panel starts in: the standard location Qt reports, or a named folder
 * under home when Qt reports none, and home itself when that folder does not exist.
 */
#include "base/folders.h"

#include <QStandardPaths>

#include <cstdlib>
#include <system_error>

namespace base {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> user_dir(QStandardPaths::StandardLocation where, const char* fallback) {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  const QString xdg = QStandardPaths::writableLocation(where);
  const fs::path dir = xdg.isEmpty() ? fs::path(home) / fallback : fs::path(xdg.toStdString());
  // A panel asked to start in a missing folder opens in the working folder instead.
  std::error_code ec;
  // With the error code a failed check gives false instead of throwing, and so also ends at the
  // home folder.
  if (fs::is_directory(dir, ec)) return dir;
  return fs::path(home);
}

}  // namespace

std::optional<fs::path> download_dir() { return user_dir(QStandardPaths::DownloadLocation, "Downloads"); }
std::optional<fs::path> pictures_dir() { return user_dir(QStandardPaths::PicturesLocation, "Pictures"); }
std::optional<fs::path> documents_dir() { return user_dir(QStandardPaths::DocumentsLocation, "Documents"); }

}  // namespace base
