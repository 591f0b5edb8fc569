#include "shell/assets.h"

#include <QFile>
#include <QString>
#include <mutex>

// The resource file is compiled into this static library; registering it from here makes
// sure the linker keeps it wherever assets are read.
static void register_assets() { Q_INIT_RESOURCE(velto_assets); }

namespace assets {

std::optional<std::string> read(std::string_view path) {
  static std::once_flag once;
  std::call_once(once, register_assets);
  QFile file(QStringLiteral(":/") + QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace assets
