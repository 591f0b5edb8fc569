/*
 * Hands a launch's request to a process that is already running, over a local socket.
 * single_instance() first acts as a client: it sends the text from encode_instance_message() and
 * waits for one line. If it cannot connect, it becomes the server; the bytes of a connection
 * gather in a buffer until the message is complete or the peer disconnects, then pass through
 * decode_instance_message() to the handler. The server belongs to the application object and works
 * through signals, so messages are handled only while the event loop runs.
 */
#include "qt/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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
constexpr std::string_view kEnd = "end\n";
constexpr std::string_view kLibrary = "library ";
constexpr std::string_view kDisplay = "display ";
constexpr qint64 kMaxMessage = 1 << 20;  // a peer cannot make us buffer more
constexpr qint64 kMaxAnswer = 64 << 10;

std::string file_url(const QString& path) {
  return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded).toStdString();
}

QString from_utf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A complete message from a launch that waits for the answer.
bool complete(const QByteArray& buf) {
  return buf.startsWith(QByteArray(kMagic.data(), qsizetype(kMagic.size()))) &&
         buf.endsWith(QByteArray(kEnd.data(), qsizetype(kEnd.size())));
}

// The answer as one line: no line breaks of its own.
QByteArray answer_line(std::string answer) {
  // The waiting launch cuts the answer at the first '\n', so an inner break would lose the rest:
  // "a\nb" is sent as "a b".
  for (char& c : answer)
    if (c == '\n' || c == '\r') c = ' ';
  answer += '\n';
  return QByteArray(answer.data(), qsizetype(answer.size()));
}

}  // namespace

std::string encode_instance_message(const std::vector<std::string>& paths, const std::optional<std::string>& library,
                                    const std::optional<std::string>& display) {
  std::string out(kMagic);
  if (paths.empty()) out += "reopen\n";
  for (const auto& p : paths) out += file_url(QString::fromStdString(p)) + "\n";
  if (library) out += std::string(kLibrary) + file_url(QString::fromStdString(*library)) + "\n";
  if (display)
    out += std::string(kDisplay) + QUrl::toPercentEncoding(QString::fromStdString(*display)).toStdString() + "\n";
  return out + std::string(kEnd);
}

std::optional<InstanceMessage> decode_instance_message(std::string_view bytes) {
  if (!bytes.starts_with(kMagic) || bytes.size() > size_t(kMaxMessage)) return std::nullopt;
  bytes.remove_prefix(kMagic.size());
  InstanceMessage m;
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    // A last line without a line break is still read; the view then becomes empty, which ends the
    // loop.
    bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
    if (line == "reopen") {
      m.reopen = true;
      continue;
    }
    if (line.starts_with(kLibrary)) {
      QUrl url(from_utf8(line.substr(kLibrary.size())), QUrl::StrictMode);
      if (url.isValid() && url.isLocalFile()) m.library = url.toLocalFile().toStdString();
      continue;
    }
    if (line.starts_with(kDisplay)) {
      line.remove_prefix(kDisplay.size());
      m.display = QUrl::fromPercentEncoding(QByteArray(line.data(), qsizetype(line.size()))).toStdString();
      continue;
    }
    // The closing "end" line arrives here too and is dropped, because it is not a local file URL.
    QUrl url(from_utf8(line), QUrl::StrictMode);
    if (url.isValid() && url.isLocalFile()) m.urls.push_back(url.toString(QUrl::FullyEncoded).toStdString());
  }
  // A message with neither "reopen" nor a usable path asks for nothing and is refused, even if it
  // names a library or display.
  if (!m.reopen && m.urls.empty()) return std::nullopt;
  return m;
}

std::string single_instance_server_name(std::string_view app_id) {
  return std::string(app_id) + "-" + std::to_string(getuid());
}

InstanceOutcome single_instance(std::string_view app_id, const std::vector<std::string>& paths,
                                const std::optional<std::string>& library, const std::optional<std::string>& display,
                                InstanceHandler on_message, std::chrono::milliseconds wait) {
  QString name = QString::fromStdString(single_instance_server_name(app_id));
  {
    QLocalSocket s;
    s.connectToServer(name);
    if (s.waitForConnected(500)) {
      std::string msg = encode_instance_message(paths, library, display);
      s.write(msg.data(), qint64(msg.size()));
      s.waitForBytesWritten(2000);
      // The answer is one line; a process busy for longer than `wait` still takes the message
      // once it can, unanswered.
      QByteArray answer;
      QDeadlineTimer deadline(wait);
      while (!answer.contains('\n') && answer.size() < kMaxAnswer && !deadline.hasExpired()) {
        // At least 1 ms, since the deadline may pass after the loop's own check. A false result
        // means a timeout or a closed connection, and both end the wait.
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) break;
        answer += s.readAll();
      }
      s.disconnectFromServer();
      if (s.state() != QLocalSocket::UnconnectedState) s.waitForDisconnected(2000);
      const qsizetype nl = answer.indexOf('\n');
      // Text without its line break counts as no answer, even if some bytes came.
      if (nl < 0) return {InstanceOutcome::Kind::Silent, {}};
      return {InstanceOutcome::Kind::Answered, answer.left(nl).toStdString()};
    }
  }
  auto* server = new QLocalServer(QCoreApplication::instance());
  // Only this user may connect.
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(name)) {
    // Nobody answered, so the socket is left over from a crashed run.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) return {};  // carry on without forwarding
  }
  // Shared, because the connection lambda and every `take` made from it hold the same handler.
  auto handler = std::make_shared<InstanceHandler>(std::move(on_message));
  QObject::connect(server, &QLocalServer::newConnection, server, [server, handler] {
    while (QLocalSocket* c = server->nextPendingConnection()) {
      auto buf = std::make_shared<QByteArray>();
      auto done = std::make_shared<bool>(false);
      // Handles the message once: when it is complete (and answers it), or at the end of a
      // launch that does not wait for an answer.
      auto take = [c, buf, done, handler](bool answer) {
        // The flag is set before the handler runs, so a disconnect signalled during the handler or
        // by the close below cannot deliver the message a second time.
        if (*done) return;
        *done = true;
        auto m = decode_instance_message(std::string_view(buf->constData(), size_t(buf->size())));
        std::string reply = m && *handler ? (*handler)(std::move(*m)) : std::string("refused");
        if (answer && c->state() == QLocalSocket::ConnectedState) {
          c->write(answer_line(std::move(reply)));
          c->flush();
          c->disconnectFromServer();
        }
      };
      QObject::connect(c, &QLocalSocket::readyRead, c, [c, buf, take] {
        buf->append(c->readAll());
        // abort() leads to the disconnected slot, which finds the buffer still over the limit and
        // skips the message.
        if (buf->size() > kMaxMessage) c->abort();
        else if (complete(*buf)) take(true);
      });
      QObject::connect(c, &QLocalSocket::disconnected, c, [c, buf, take] {
        // Closed by the answer: nothing is left to read.
        if (c->bytesAvailable() > 0) buf->append(c->readAll());
        if (buf->size() <= kMaxMessage) take(false);
        // Deleted later because this code runs inside a signal of the same socket.
        c->deleteLater();
      });
    }
  });
  return {};
}

}  // namespace gui
