// Fetching a web picture into the "remote" folder: http(s) only, also for every redirect,
// at most 20 MiB and 60 s for the whole transfer; an HTTP error status fails. The body goes
// to a ".part" file that becomes the destination only once its picture header reads; each
// transfer has its own, so two of one address (two running copies of the program, or one
// abandoned by a closed application) never write into the same file.
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "editor/media/download.h"
#include "editor/media/images.h"
#include "base/sniff.h"
#include "store/files.h"

namespace editor::image {

namespace {

bool web_scheme(const QUrl& u) { return u.scheme() == "http" || u.scheme() == "https"; }

}  // namespace

bool download(const std::string& url, const std::filesystem::path& dest, const std::function<bool()>& stopped) {
  static std::atomic<uint64_t> serial{0};
  std::error_code ec;
  // The pictures' folder and the one above it (the library's "assets") are made
  // here when missing, and never used through a link.
  const std::filesystem::path folder = dest.parent_path();
  std::filesystem::create_directories(folder.parent_path().parent_path(), ec);
  if (!store::library_folder(folder.parent_path(), true) || !store::library_folder(folder, true)) return false;
  std::filesystem::path part = dest;
  part += "." + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1)) + ".part";
  int out = -1;
  bool written = true;
  auto fail = [&] {
    if (out >= 0) ::close(out);
    out = -1;
    std::filesystem::remove(part, ec);
    return false;
  };

  QUrl start(QString::fromStdString(url));
  if (!start.isValid() || !web_scheme(start) || (stopped && stopped())) return false;
  // Its own new file: never one that is there already, nor through a link.
  out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) return false;

  QNetworkAccessManager manager;
  QNetworkRequest request(start);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(10);
  QNetworkReply* reply = manager.get(request);
  QEventLoop loop;
  bool ok = true;
  size_t total = 0;
  QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& to) {
    QUrl from = reply->url();
    // Only http(s), and never from https down to http.
    if (!web_scheme(to) || (from.scheme() == "https" && to.scheme() == "http")) {
      ok = false;
      reply->abort();
      return;
    }
    Q_EMIT reply->redirectAllowed();
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
    QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toULongLong() > MAX_PICTURE_BYTES) {
      ok = false;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
    QByteArray chunk = reply->readAll();
    // A redirect's own body is not the picture.
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) return;
    total += size_t(chunk.size());
    if (total > MAX_PICTURE_BYTES) {
      ok = false;
      reply->abort();
      return;
    }
    const char* p = chunk.constData();
    for (qsizetype left = chunk.size(); left > 0 && written;) {
      ssize_t n = ::write(out, p, size_t(left));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        written = false;
        break;
      }
      p += n;
      left -= n;
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
    ok = false;
    reply->abort();
  });
  deadline.start(60'000);
  QTimer watch;
  if (stopped) {
    QObject::connect(&watch, &QTimer::timeout, reply, [&] {
      if (!stopped()) return;
      ok = false;
      reply->abort();
    });
    watch.start(100);
  }
  if (!reply->isFinished()) loop.exec();
  if (reply->error() != QNetworkReply::NoError) ok = false;
  int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 400) ok = false;
  delete reply;
  const bool closed = ::close(std::exchange(out, -1)) == 0;
  if (!ok || !written || !closed) return fail();
  if (!sniff_file(part)) return fail();
  std::filesystem::rename(part, dest, ec);
  if (ec) return fail();
  return true;
}

bool download(const std::string& url, const std::filesystem::path& dest) { return download(url, dest, {}); }

}  // namespace editor::image
