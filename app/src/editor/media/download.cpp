// Fetching a web picture into the "remote" folder: http(s) only, also for every redirect,
// at most 20 MiB and 60 s for the whole transfer; an HTTP error status fails. The body is
// held and becomes the destination only once its picture header reads, through the library's
// atomic write: each transfer has a temporary file of its own, so two of one address (two
// running copies of the program, or one abandoned by a closed application) never write into
// the same file.
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <string>

#include "editor/media/download.h"
#include "editor/media/images.h"
#include "base/sniff.h"
#include "base/library_files.h"
#include "store/confined.h"
#include "store/store.h"

namespace editor::image {

namespace {

bool web_scheme(const QUrl& u) { return u.scheme() == "http" || u.scheme() == "https"; }

}  // namespace

bool download(const std::string& url, const std::filesystem::path& dest, const std::function<bool()>& stopped) {
  // The picture's name in the library, written from the root's descriptor: the folders on the
  // way (the library's "assets" and its "remote") are made when missing and never used
  // through a link.
  const std::filesystem::path root = store::Store::root_dir();
  const std::optional<std::string> name = library_files::name_in(root, dest);
  if (!name) return false;
  auto library = store::Confined::open(root, true);
  if (!library) return false;
  const std::string folder = std::filesystem::path(*name).parent_path().generic_string();
  if (!folder.empty() && !library->make_folder(folder)) return false;
  std::string body;

  QUrl start(QString::fromStdString(url));
  if (!start.isValid() || !web_scheme(start) || (stopped && stopped())) return false;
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
    body.append(chunk.constData(), size_t(chunk.size()));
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
  if (!ok || !sniff(body)) return false;
  // Written whole over the earlier copy or not at all; each writer has a temporary file of its
  // own, so two of one address never write into the same file.
  return bool(library->write(*name, body));
}

bool download(const std::string& url, const std::filesystem::path& dest) { return download(url, dest, {}); }

}  // namespace editor::image
