/*
 * Reads one entry of Qt's resource system whole and returns a copy of its bytes, or none when it
 * cannot be opened.
 */
#include "assets.h"

#include <QFile>
#include <QString>

namespace assets {

std::optional<std::string> read(std::string_view path) {
  QFile file(QStringLiteral(":/") + QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace assets
