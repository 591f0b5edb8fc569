#include "shell/printing_web.h"

#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>

namespace printing_web {

namespace {

constexpr char SCHEME[] = "velto-print";
// The printable width of an A4 page less its margins, at 96 pixels per 72 points.
constexpr int LAYOUT_WIDTH = 666;
constexpr int LAYOUT_HEIGHT = 1000;

std::atomic<bool> allow_remote{false};
std::atomic<int> pages_alive{0};

// Pages waiting to be served, by their path. Main thread only.
std::map<QString, QByteArray>& served() {
  static std::map<QString, QByteArray> pages;
  return pages;
}

class PageHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    auto it = served().find(job->requestUrl().path());
    if (it == served().end()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(it->second);
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/html;charset=utf-8", buffer);
  }
};

// Only the page itself and its inline data load; web addresses only while allowed.
class Gate final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    if (scheme == QLatin1String(SCHEME) || scheme == QLatin1String("data")) return;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && allow_remote.load()) return;
    info.block(true);
  }
};

// Made at the first job and kept for the program's life.
QWebEngineProfile* profile() {
  static QWebEngineProfile* p = [] {
    auto* prof = new QWebEngineProfile(QCoreApplication::instance());  // no name: nothing is stored on disk
    prof->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    prof->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    prof->installUrlSchemeHandler(SCHEME, new PageHandler(prof));
    prof->setUrlRequestInterceptor(new Gate(prof));
    QWebEngineSettings* s = prof->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    return prof;
  }();
  return p;
}

QPageLayout a4() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(48, 40, 48, 40), QPageLayout::Point);
}

// One job: its page (and view when printing), timers and the one completion.
struct Job : std::enable_shared_from_this<Job> {
  printing::Request request;
  std::function<void(printing::Outcome)> done;
  Options options;
  QString path;
  QWebEnginePage* page = nullptr;
  QWebEngineView* view = nullptr;
  QTimer* limit = nullptr;
  bool loaded = false;
  bool ended = false;

  void start() {
    static int serial = 0;
    path = QStringLiteral("/page/%1.html").arg(++serial);
    served()[path] = QByteArray::fromStdString(request.html);
    allow_remote = request.remote;
    page = new QWebEnginePage(profile());
    ++pages_alive;
    limit = new QTimer(page);
    limit->setSingleShot(true);
    auto self = shared_from_this();
    QObject::connect(limit, &QTimer::timeout, page, [self] {
      if (!self->loaded) self->end({false, false, printing::timeout_message()});
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [self](bool) {
      if (self->loaded || self->ended) return;
      self->loaded = true;
      QTimer::singleShot(self->options.settle, self->page, [self] { self->output(); });
    });
    limit->start(options.load_limit);
    QUrl url;
    url.setScheme(SCHEME);
    url.setPath(path);
    page->load(url);
  }

  void output() {
    if (ended) return;
    if (request.pdf) {
      QObject::connect(page, &QWebEnginePage::pdfPrintingFinished, page,
                       [self = shared_from_this()](const QString&, bool ok) { self->end({true, ok, {}}); });
      page->printToPdf(QString::fromStdString(request.pdf->native()), a4());
      return;
    }
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(a4());
    printer->setDocName(QString::fromStdString(request.title));
    auto* dialog = new QPrintDialog(printer.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (request.parent) {
      dialog->winId();
      if (QWindow* handle = dialog->windowHandle()) handle->setTransientParent(request.parent);
    }
    QObject::connect(dialog, &QDialog::finished, page, [self = shared_from_this(), printer](int result) {
      if (result != QDialog::Accepted) return self->end({true, false, {}});
      self->view = new QWebEngineView();
      self->view->setAttribute(Qt::WA_DontShowOnScreen);
      self->view->resize(LAYOUT_WIDTH, LAYOUT_HEIGHT);
      self->view->setPage(self->page);
      QObject::connect(self->view, &QWebEngineView::printFinished, self->view,
                       [self, printer](bool ok) { self->end({true, ok, {}}); });
      self->view->print(printer.get());
    });
    QPointer<QPrintDialog> shown(dialog);
    auto open = [shown] {
      if (shown) shown->open();
    };
    if (request.open_dialog) request.open_dialog(open);
    else open();
  }

  void end(printing::Outcome outcome) {
    if (ended) return;
    ended = true;
    served().erase(path);
    if (view) view->deleteLater();
    page->deleteLater();
    QObject::connect(page, &QObject::destroyed, [] { --pages_alive; });
    auto finish = std::move(done);
    finish(std::move(outcome));
  }
};

}  // namespace

void prepare() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  prepare_loaded();
}

void prepare_loaded() {
  // The engine refuses to start as root with its sandbox on.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QWebEngineUrlScheme scheme(SCHEME);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void install(Options options) {
  printing::set_engine([options](printing::Request request, std::function<void(printing::Outcome)> done) {
    run(std::move(request), std::move(done), options);
  });
}

void run(printing::Request request, std::function<void(printing::Outcome)> done, Options options) {
  auto job = std::make_shared<Job>();
  job->request = std::move(request);
  job->done = std::move(done);
  job->options = options;
  job->start();
}

int live_pages() { return pages_alive.load(); }

}  // namespace printing_web
