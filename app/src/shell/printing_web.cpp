#include "shell/printing_web.h"

#include <cups/cups.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "store/files.h"

namespace printing_web {

namespace {

constexpr char SCHEME[] = "velto-print";
// The print engine's property that holds the printer options chosen in the print dialog.
constexpr int CUPS_OPTIONS = 0xfe00;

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

// What the person chose in the last print dialog they confirmed: the next dialog of this
// session starts from it. Main thread only.
struct Choices {
  QString printer;  // empty: printed to a file
  QPageSize paper;
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  int copies = 1;
};
std::optional<Choices>& last_choices() {
  static std::optional<Choices> choices;
  return choices;
}

void remember(const QPrinter& printer) {
  Choices c;
  if (printer.outputFormat() == QPrinter::NativeFormat) c.printer = printer.printerName();
  c.paper = printer.pageLayout().pageSize();
  c.orientation = printer.pageLayout().orientation();
  c.copies = printer.copyCount();
  last_choices() = std::move(c);
}

// A new printer with our margins and the last choices, else A4 portrait, one copy.
void start_from_last(QPrinter& printer) {
  const std::optional<Choices>& last = last_choices();
  // The printer first: choosing one sets its own default paper.
  if (last && !last->printer.isEmpty()) printer.setPrinterName(last->printer);
  QPageLayout layout = a4();
  if (last) {
    if (last->paper.isValid()) layout.setPageSize(last->paper);
    layout.setOrientation(last->orientation);
    printer.setCopyCount(last->copies);
  }
  printer.setPageLayout(layout);
}

// A job for the print system, taken from the printer on the main thread.
struct Submission {
  QByteArray printer;
  QByteArray title;
  std::vector<std::pair<std::string, std::string>> options;
};

// The dialog's choices as the print system's job options. The pages already have the chosen
// paper size and orientation.
Submission submission(const QPrinter& printer) {
  Submission s;
  s.printer = printer.printerName().toLocal8Bit();
  s.title = printer.docName().toUtf8();
  s.options = job_options(printer);
  return s;
}

// The print system's words for its last failure on this thread.
std::string cups_reason(std::string_view step) {
  const char* why = cupsLastErrorString();
  return std::string(step) + ": " + (why && *why ? why : "no reason given");
}

// Sends the PDF to the print system as one job. Off the main thread: it waits for the server.
// None when it took the job, else why not.
std::optional<std::string> submit(const Submission& s, const QByteArray& pdf) {
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : s.options) count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
  std::optional<std::string> failure;
  const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, s.printer.constData(), s.title.constData(), count, options);
  if (id <= 0) {
    failure = cups_reason("creating the job on " + s.printer.toStdString());
  } else if (cupsStartDocument(CUPS_HTTP_DEFAULT, s.printer.constData(), id, s.title.constData(), CUPS_FORMAT_PDF,
                               1) != HTTP_STATUS_CONTINUE) {
    failure = cups_reason("starting job " + std::to_string(id) + " on " + s.printer.toStdString());
  } else {
    const bool sent =
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), static_cast<size_t>(pdf.size())) == HTTP_STATUS_CONTINUE;
    if (!sent) failure = cups_reason("sending job " + std::to_string(id) + " to " + s.printer.toStdString());
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, s.printer.constData()) != IPP_STATUS_OK && !failure)
      failure = cups_reason("finishing job " + std::to_string(id) + " on " + s.printer.toStdString());
    if (!sent) cupsCancelJob2(CUPS_HTTP_DEFAULT, s.printer.constData(), id, 0);
  }
  cupsFreeOptions(count, options);
  return failure;
}

// One job: its page, timers and the one completion.
struct Job : std::enable_shared_from_this<Job> {
  printing::Request request;
  std::function<void(printing::Outcome)> done;
  Options options;
  QString path;
  QWebEnginePage* page = nullptr;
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
      if (!self->loaded)
        self->end({false, false, printing::timeout_message(),
                   "the page did not load within " + std::to_string(self->options.load_limit.count()) + " ms"});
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
    start_from_last(*printer);
    printer->setDocName(QString::fromStdString(request.title));
    auto* dialog = new QPrintDialog(printer.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (request.parent) {
      dialog->winId();
      if (QWindow* handle = dialog->windowHandle()) handle->setTransientParent(request.parent);
    }
    QObject::connect(dialog, &QDialog::finished, page, [self = shared_from_this(), printer](int result) {
      if (result != QDialog::Accepted) return self->end({true, false, {}});
      remember(*printer);
      if (self->request.confirmed) self->request.confirmed();
      self->print_on(printer);
    });
    QPointer<QPrintDialog> shown(dialog);
    auto open = [shown] {
      if (shown) shown->open();
    };
    if (request.open_dialog) request.open_dialog(open);
    else open();
  }

  // The engine lays the page out for the paper, orientation and margins the dialog left on the
  // printer, as vector pages, the same way as a PDF file; the printer then gets those pages.
  void print_on(std::shared_ptr<QPrinter> printer) {
    if (ended) return;
    page->printToPdf(
        [self = shared_from_this(), printer](const QByteArray& pdf) {
          if (self->ended) return;
          if (pdf.isEmpty()) return self->fail("the web engine made no pages");
          if (printer->outputFormat() == QPrinter::PdfFormat) {
            const QString file = printer->outputFileName();
            if (file.isEmpty()) return self->fail("no output file was chosen");
            auto written = store::write_atomic(file.toStdString(), std::string_view(pdf.constData(), static_cast<size_t>(pdf.size())));
            return written ? self->end({true, true, {}}) : self->fail("writing " + file.toStdString() + ": " + written.message());
          }
          // The print system takes PDF as it is; its answer comes from a worker thread, which
          // hands the job back so that it ends, and is freed, on the main thread.
          Submission job = submission(*printer);
          QThreadPool::globalInstance()->start([self, job = std::move(job), pdf]() mutable {
            std::optional<std::string> failure = submit(job, pdf);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self = std::move(self), failure = std::move(failure)] {
                  failure ? self->fail(*failure) : self->end({true, true, {}});
                },
                Qt::QueuedConnection);
          });
        },
        printer->pageLayout(), printer->pageRanges());
  }

  // A print the printer or the file did not take is told, unlike a cancelled dialog.
  void fail(std::string reason) { end({false, false, printing::failed_message(), std::move(reason)}); }

  void end(printing::Outcome outcome) {
    if (ended) return;
    ended = true;
    served().erase(path);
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

std::vector<std::pair<std::string, std::string>> job_options(const QPrinter& printer) {
  std::vector<std::pair<std::string, std::string>> options;
  const QPageLayout layout = printer.pageLayout();
  options.emplace_back("media", layout.pageSize().key().toStdString());
  const int copies = printer.copyCount();
  if (copies > 1) {
    options.emplace_back("copies", std::to_string(copies));
    if (printer.collateCopies()) options.emplace_back("Collate", "True");
  }
  const bool portrait = layout.orientation() == QPageLayout::Portrait;
  switch (printer.duplex()) {
    case QPrinter::DuplexNone:
      options.emplace_back("sides", "one-sided");
      break;
    case QPrinter::DuplexAuto:
      options.emplace_back("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
      break;
    case QPrinter::DuplexLongSide:
      options.emplace_back("sides", "two-sided-long-edge");
      break;
    case QPrinter::DuplexShortSide:
      options.emplace_back("sides", "two-sided-short-edge");
      break;
  }
  options.emplace_back("outputorder", printer.pageOrder() == QPrinter::LastPageFirst ? "reverse" : "normal");
  // The printer's own settings from the dialog's properties, as name and value pairs.
  if (QPrintEngine* engine = printer.printEngine()) {
    const QStringList more = engine->property(QPrintEngine::PrintEnginePropertyKey(CUPS_OPTIONS)).toStringList();
    for (qsizetype i = 0; i + 1 < more.size(); i += 2)
      options.emplace_back(more[i].toLocal8Bit().toStdString(), more[i + 1].toLocal8Bit().toStdString());
  }
  return options;
}

void forget_choices() { last_choices().reset(); }

}  // namespace printing_web
