#include "base/folders.h"

#include <QStandardPaths>

#include <cstdlib>
#include <system_error>

namespace base {

namespace fs = std::filesystem;

std::optional<fs::path> download_dir() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  const QString xdg = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  const fs::path downloads = xdg.isEmpty() ? fs::path(home) / "Downloads" : fs::path(xdg.toStdString());
  // A panel asked to start in a missing folder opens in the working folder instead.
  std::error_code ec;
  if (fs::is_directory(downloads, ec)) return downloads;
  return fs::path(home);
}

}  // namespace base
