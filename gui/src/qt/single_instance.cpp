#include "qt/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>
#include <memory>
#include <unistd.h>

namespace gui {

namespace {
constexpr std::string_view kMagic = "velto-instance 1\n";
constexpr qint64 kMaxMessage = 1 << 20;  // a peer cannot make us buffer more
}  // namespace

std::string encode_instance_message(const std::vector<std::string>& paths) {
  std::string out(kMagic);
  if (paths.empty()) return out + "reopen\n";
  for (const auto& p : paths) {
    QString abs = QFileInfo(QString::fromStdString(p)).absoluteFilePath();
    out += QUrl::fromLocalFile(abs).toString(QUrl::FullyEncoded).toStdString() + "\n";
  }
  return out;
}

std::optional<InstanceMessage> decode_instance_message(std::string_view bytes) {
  if (!bytes.starts_with(kMagic) || bytes.size() > size_t(kMaxMessage)) return std::nullopt;
  bytes.remove_prefix(kMagic.size());
  InstanceMessage m;
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
    if (line == "reopen") {
      m.reopen = true;
      continue;
    }
    QUrl url(QString::fromUtf8(line.data(), qsizetype(line.size())), QUrl::StrictMode);
    if (url.isValid() && url.isLocalFile()) m.urls.push_back(url.toString(QUrl::FullyEncoded).toStdString());
  }
  if (!m.reopen && m.urls.empty()) return std::nullopt;
  return m;
}

std::string single_instance_server_name(std::string_view app_id) {
  return std::string(app_id) + "-" + std::to_string(getuid());
}

bool single_instance(std::string_view app_id, const std::vector<std::string>& paths,
                     std::function<void(InstanceMessage)> on_message) {
  QString name = QString::fromStdString(single_instance_server_name(app_id));
  {
    QLocalSocket s;
    s.connectToServer(name);
    if (s.waitForConnected(500)) {
      std::string msg = encode_instance_message(paths);
      s.write(msg.data(), qint64(msg.size()));
      s.waitForBytesWritten(2000);
      s.disconnectFromServer();
      if (s.state() != QLocalSocket::UnconnectedState) s.waitForDisconnected(2000);
      return false;
    }
  }
  auto* server = new QLocalServer(QCoreApplication::instance());
  // Only this user may connect.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(name)) {
    // Nobody answered, so the socket is left over from a crashed run.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) return true;  // carry on without forwarding
  }
  auto handler = std::make_shared<std::function<void(InstanceMessage)>>(std::move(on_message));
  QObject::connect(server, &QLocalServer::newConnection, server, [server, handler] {
    while (QLocalSocket* c = server->nextPendingConnection()) {
      auto buf = std::make_shared<QByteArray>();
      QObject::connect(c, &QLocalSocket::readyRead, c, [c, buf] {
        buf->append(c->readAll());
        if (buf->size() > kMaxMessage) c->abort();
      });
      QObject::connect(c, &QLocalSocket::disconnected, c, [c, buf, handler] {
        buf->append(c->readAll());
        if (auto m = decode_instance_message(std::string_view(buf->constData(), size_t(buf->size())))) {
          if (*handler) (*handler)(std::move(*m));
        }
        c->deleteLater();
      });
    }
  });
  return true;
}

}  // namespace gui
