#include "shell/printing_web.h"

#include <cups/cups.h>
#include <unistd.h>

#include <QBuffer>
#include <QChildEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPointer>
#include <QRadioButton>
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
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
std::map<QString, std::shared_ptr<const std::string>>& served() {
  static std::map<QString, std::shared_ptr<const std::string>> pages;
  return pages;
}

// A page read where it lies, never copied (pictures make it large): the buffer keeps it as long
// as the engine reads from it.
class PageBuffer final : public QBuffer {
 public:
  PageBuffer(std::shared_ptr<const std::string> text, QObject* parent)
      : QBuffer(parent), text_(std::move(text)), bytes_(QByteArray::fromRawData(text_->data(), qsizetype(text_->size()))) {
    setBuffer(&bytes_);
  }

 private:
  std::shared_ptr<const std::string> text_;
  QByteArray bytes_;
};

class PageHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    auto it = served().find(job->requestUrl().path());
    if (it == served().end()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new PageBuffer(it->second, job);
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

bool profile_made = false;

// Made at the first job and kept for the program's life.
QWebEngineProfile* profile() {
  static QWebEngineProfile* p = [] {
    profile_made = true;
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
  QString printer;  // the printer, else
  QString file;     // the file printed to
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
  else c.file = printer.outputFileName();
  c.paper = printer.pageLayout().pageSize();
  c.orientation = printer.pageLayout().orientation();
  c.copies = printer.copyCount();
  last_choices() = std::move(c);
}

Paper paper_of(const QPageSize& size) { return Paper{size.key().toStdString(), size.size(QPageSize::Point)}; }

// The papers the printer offers; none when printing to a file, which takes any paper.
QList<QPageSize> papers_of(const QPrinter& printer) {
  if (printer.outputFormat() != QPrinter::NativeFormat) return {};
  return QPrinterInfo(printer).supportedPageSizes();
}

// The printer's own paper for the wanted one; the wanted one itself for a file.
std::optional<QPageSize> paper_on(const QPrinter& printer, const QPageSize& wanted) {
  if (!wanted.isValid()) return std::nullopt;
  const QList<QPageSize> offered = papers_of(printer);
  if (offered.isEmpty()) return printer.outputFormat() == QPrinter::NativeFormat ? std::nullopt : std::optional(wanted);
  std::vector<Paper> list;
  for (const QPageSize& p : offered) list.push_back(paper_of(p));
  if (auto at = printer_paper(paper_of(wanted), list)) return offered[qsizetype(*at)];
  return std::nullopt;
}

// A new printer with our margins and the last choices, else A4 portrait, one copy.
void start_from_last(QPrinter& printer) {
  const std::optional<Choices>& last = last_choices();
  // The printer first: choosing one sets its own default paper.
  if (last && !last->printer.isEmpty()) printer.setPrinterName(last->printer);
  if (last && last->printer.isEmpty() && !last->file.isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(last->file);
  }
  QPageLayout layout = a4();
  if (last) {
    if (auto paper = paper_on(printer, last->paper)) layout.setPageSize(*paper);
    layout.setOrientation(last->orientation);
    printer.setCopyCount(last->copies);
  }
  printer.setPageLayout(layout);
}

// The print dialog, mended where the platform's own falls short: it refuses every list typed in
// its Pages field, opens on the default printer after a print to a file, and on a printer with a
// driver file both offers and, once confirmed, applies the driver's default paper rather than
// the one on the printer.
class PrintDialog final : public QPrintDialog {
 public:
  // `to_file`: the last print went to a file (the platform's dialog, made, has chosen a printer).
  PrintDialog(QPrinter* printer, bool to_file, Options options)
      : QPrintDialog(printer), options_(std::move(options)), paper_(printer->pageLayout().pageSize()), to_file_(to_file) {
    installEventFilter(this);
    for (QObject* child : children())
      if (child->isWidgetType()) child->installEventFilter(this);
  }

  // The pages typed in the Pages field of the confirmed dialog; none for all.
  std::optional<QPageRanges> pages;
  // Closed because the print server stopped answering while it was open.
  bool silent = false;

  // Confirming asks the print server about the chosen printer on the main thread, and a server
  // that stopped answering meanwhile would freeze the program for minutes: it is asked first, off
  // the main thread, and the dialog closes when it keeps silent.
  void accept() override {
    if (asking_) return;
    asking_ = true;
    QPointer<PrintDialog> self(this);
    QThreadPool::globalInstance()->start([self, options = options_] {
      const Server answer = ask_server(options);
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, answer] {
            if (!self) return;
            self->asking_ = false;
            if (answer != Server::Silent) return self->confirm();
            self->silent = true;
            self->reject();
          },
          Qt::QueuedConnection);
    });
  }

  void done(int result) override {
    // Unless the person chose the paper in the properties, it stays what the dialog offered, as
    // this printer names it.
    if (result == QDialog::Accepted && accepting_ && !properties_shown_)
      if (auto paper = paper_on(*printer(), *accepting_)) printer()->setPageSize(*paper);
    QPrintDialog::done(result);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Shown, the dialog has chosen its printer: a print to a file chooses the file again.
    if (watched == this && event->type() == QEvent::Show && std::exchange(to_file_, false))
      if (auto* printers = findChild<QComboBox*>("printers"); printers && printers->count() > 0)
        printers->setCurrentIndex(printers->count() - 1);  // the entry that prints to a file
    // The properties dialog is made while the dialog runs, below it: it shows the printer's paper.
    if (event->type() == QEvent::ChildAdded)
      if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
        child->installEventFilter(this);
    if (watched != this && event->type() == QEvent::Show && static_cast<QWidget*>(watched)->isWindow()) {
      auto* sizes = watched->findChild<QComboBox*>("pageSizeCombo");
      if (sizes && !watched->property("velto-paper").toBool()) {
        watched->setProperty("velto-paper", true);
        properties_shown_ = true;
        select_paper(*sizes, paper_);
      }
    }
    return QPrintDialog::eventFilter(watched, event);
  }

 private:
  // The platform's confirmation, with the pages typed in the Pages field taken here: its own
  // check refuses every list.
  void confirm() {
    auto* listed = findChild<QRadioButton*>("pagesRadioButton");
    auto* field = findChild<QLineEdit*>("pagesLineEdit");
    auto* all = findChild<QRadioButton*>("printAll");
    const std::optional<QPageRanges> list =
        listed && field && all && listed->isChecked() ? page_list(field->text()) : std::nullopt;
    if (list) {
      pages = list;
      all->setChecked(true);
    }
    // What the printer has as the person confirms; the platform's confirmation may replace the
    // paper with the driver's default (done() puts it back).
    accepting_ = printer()->pageLayout().pageSize();
    QPrintDialog::accept();  // its own message for what is no list
    accepting_.reset();
    if (list && isVisible()) {  // refused for another reason: as the person left it
      listed->setChecked(true);
      pages.reset();
    }
  }

  static void select_paper(QComboBox& sizes, const QPageSize& wanted) {
    if (!wanted.isValid()) return;
    std::vector<Paper> offered;
    for (int i = 0; i < sizes.count(); ++i) {
      const QPageSize size = sizes.itemData(i).value<QPageSize>();
      offered.push_back(size.isValid() ? paper_of(size) : Paper{});
    }
    if (auto at = printer_paper(paper_of(wanted), offered)) sizes.setCurrentIndex(int(*at));
  }

  Options options_;
  QPageSize paper_;  // on the printer as the dialog opened
  std::optional<QPageSize> accepting_;
  bool to_file_;
  bool properties_shown_ = false;
  bool asking_ = false;
};

// Gives up a wait on a silent server, noting that it did.
int give_up(http_t*, void* silent) {
  *static_cast<bool*>(silent) = true;
  return 0;
}

// A connection to the print server whose every wait ends after the limit.
struct Connection {
  http_t* http = nullptr;
  bool silent = false;
  std::string server;

  explicit Connection(const Options& options) {
    server = options.server.empty() ? cupsServer() : options.server;
    const auto limit = options.server_limit;
    const auto started = std::chrono::steady_clock::now();
    http = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, int(limit.count()), nullptr);
    if (!http) {
      silent = std::chrono::steady_clock::now() - started >= limit;
      return;
    }
    httpSetTimeout(http, std::chrono::duration<double>(limit).count(), give_up, &silent);
  }
  ~Connection() {
    if (http) httpClose(http);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

// Creates a job on the printer over this connection alone, as the client library's own
// cupsCreateJob does after looking the printer up: that look-up falls back to requests on
// connections of its own, which wait a minute each for a server that stopped answering. The job's
// id; 0 when refused (the reason in cupsLastErrorString).
int create_job(http_t* http, const std::string& printer, const std::string& title, int count, cups_option_t* chosen) {
  char uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   printer.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  cupsEncodeOptions2(request, count, chosen, IPP_TAG_OPERATION);
  cupsEncodeOptions2(request, count, chosen, IPP_TAG_JOB);
  ipp_t* response = cupsDoRequest(http, request, ("/printers/" + printer).c_str());
  int id = 0;
  if (response && cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
    if (ipp_attribute_t* attr = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) id = ippGetInteger(attr, 0);
  ippDelete(response);
  return id;
}

// One job: its page, timers and the one completion.
struct Job : std::enable_shared_from_this<Job> {
  printing::Request request;
  std::function<void(printing::Outcome)> done;
  Options options;
  QString path;
  QWebEnginePage* page = nullptr;
  QTimer* limit = nullptr;
  bool loaded = false;  // and settled
  bool late = false;    // the load limit passed while the dialog was open
  bool ended = false;
  QPointer<PrintDialog> dialog;
  std::shared_ptr<QPrinter> waiting;  // confirmed, waiting for the page
  // Set when the window stops the job: pages already on their way to the print server are
  // taken back there.
  std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);

  void start() {
    static int serial = 0;
    path = QStringLiteral("/page/%1.html").arg(++serial);
    served()[path] = std::make_shared<const std::string>(std::move(request.html));
    allow_remote = request.remote;
    page = new QWebEnginePage(profile());
    ++pages_alive;
    limit = new QTimer(page);
    limit->setSingleShot(true);
    auto self = shared_from_this();
    if (request.stop)
      request.stop->on_ask([weak = weak_from_this(), stopped = stopped] {
        stopped->store(true);
        if (auto job = weak.lock()) job->end({true, false, {}});
      });
    QObject::connect(limit, &QTimer::timeout, page, [self] {
      if (self->loaded) return;
      if (self->dialog && self->dialog->isVisible()) {
        self->late = true;  // told once the dialog is answered
        return;
      }
      self->time_out();
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [self](bool) {
      if (self->loaded || self->ended) return;
      QTimer::singleShot(self->options.settle, self->page, [self] {
        if (self->ended || self->loaded) return;
        self->loaded = true;
        if (self->request.pdf) return self->output_pdf();
        if (self->waiting) self->print_on(std::exchange(self->waiting, nullptr));
      });
    });
    limit->start(options.load_limit);
    QUrl url;
    url.setScheme(SCHEME);
    url.setPath(path);
    page->load(url);
    if (!request.pdf) ask_then_open();
  }

  void server_silent() {
    const std::string server = options.server.empty() ? cupsServer() : options.server;
    end({false, false, printing::silent_message(),
         "the print server at " + server + " did not answer within " + std::to_string(options.server_limit.count()) +
             " ms"});
  }

  void time_out() {
    end({false, false, printing::timeout_message(),
         "the page did not load within " + std::to_string(options.load_limit.count()) + " ms"});
  }

  void output_pdf() {
    QObject::connect(page, &QWebEnginePage::pdfPrintingFinished, page,
                     [self = shared_from_this()](const QString&, bool ok) { self->end({true, ok, {}}); });
    page->printToPdf(QString::fromStdString(request.pdf->native()), a4());
  }

  // The dialog asks the print server for its printers on the main thread: a server that keeps
  // silent would freeze the program, so it is asked first, off the main thread.
  void ask_then_open() {
    auto self = shared_from_this();
    QThreadPool::globalInstance()->start([self] {
      const Server answer = ask_server(self->options);
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, answer] {
            if (self->ended) return;
            if (answer != Server::Silent) return self->open_dialog();
            self->server_silent();
          },
          Qt::QueuedConnection);
    });
  }

  void open_dialog() {
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    start_from_last(*printer);
    printer->setDocName(QString::fromStdString(request.title));
    auto* d = new PrintDialog(printer.get(), printer->outputFormat() == QPrinter::PdfFormat, options);
    dialog = d;
    d->setAttribute(Qt::WA_DeleteOnClose);
    if (request.parent) {
      d->winId();
      if (QWindow* handle = d->windowHandle()) handle->setTransientParent(request.parent);
    }
    QObject::connect(d, &QDialog::finished, page, [self = shared_from_this(), printer, d](int result) {
      if (d->silent) return self->server_silent();
      if (result != QDialog::Accepted) return self->end({true, false, {}});
      if (d->pages) {
        printer->setPrintRange(QPrinter::PageRange);
        printer->setPageRanges(*d->pages);
      }
      remember(*printer);
      if (self->request.confirmed) self->request.confirmed();
      if (self->loaded) return self->print_on(printer);
      if (self->late) return self->time_out();
      self->waiting = printer;  // printed once the page is in, or told of the time-out
    });
    // The dialog opens a turn or more after it is made: a job ended meanwhile (stopped by the
    // window, or out of time) never shows it.
    auto open = [weak = weak_from_this(), shown = QPointer<PrintDialog>(d)] {
      auto self = weak.lock();
      if (!shown || !self || self->ended) return;
      shown->open();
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
          // hands the job back so that it ends, and is freed, on the main thread. From here the
          // job holds no other: a server that stops answering only ends this one, later.
          if (self->request.sending) self->request.sending();
          QThreadPool::globalInstance()->start([self, name = printer->printerName().toStdString(),
                                                title = printer->docName().toStdString(), options = job_options(*printer),
                                                pdf, stopped = self->stopped]() mutable {
            std::optional<Failure> failure = send(name, title, options, pdf, self->options, stopped.get());
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self = std::move(self), failure = std::move(failure)] {
                  failure ? self->end({false, false, failure->message, failure->reason}) : self->end({true, true, {}});
                },
                Qt::QueuedConnection);
          });
        },
        printer->pageLayout(), printer->pageRanges());
  }

  // A print the file did not take is told, unlike a cancelled dialog.
  void fail(std::string reason) { end({false, false, printing::failed_message(), std::move(reason)}); }

  void end(printing::Outcome outcome) {
    if (ended) return;
    ended = true;
    waiting.reset();
    // An open dialog closes; one made but not yet open goes without opening.
    if (dialog && dialog->isVisible()) dialog->reject();
    else if (dialog) dialog->deleteLater();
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
  if (request.stop && request.stop->asked()) {
    QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done)] { done({true, false, {}}); });
    return;
  }
  auto job = std::make_shared<Job>();
  job->request = std::move(request);
  job->done = std::move(done);
  job->options = options;
  if (profile_made) return job->start();
  // The engine's own start (its threads and helper processes) is a step of this thread that
  // the toolkit allows nowhere else; the page follows in a turn of its own, so that no turn
  // holds the window for both.
  (void)profile();
  QTimer::singleShot(0, QCoreApplication::instance(), [job] {
    if (job->request.stop && job->request.stop->asked()) return job->done({true, false, {}});
    job->start();
  });
}

bool engine_started() { return profile_made; }

namespace {

bool warm_ended = false;

// Between the warm-up's steps: a frame or an input that came meanwhile goes first.
constexpr std::chrono::milliseconds WARM_STEP{50};

void warm_later(std::function<void()> step) { QTimer::singleShot(WARM_STEP, QCoreApplication::instance(), std::move(step)); }

}  // namespace

// A print server that keeps silent would hold the window's thread in the printer's and the
// dialog's set-up (the first print asks it first too); a job under way meets them itself.
void warm_print_dialog(Options options, std::function<void()> done) {
  QThreadPool::globalInstance()->start([options = std::move(options), done = std::move(done)]() mutable {
    const Server answer = ask_server(options);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [answer, done = std::move(done)] {
          if (answer == Server::Silent || pages_alive.load() > 0) return done();
          auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
          warm_later([printer, done] {
            auto dialog = std::make_shared<QPrintDialog>(printer.get());
            warm_later([printer, dialog, done] {
              (void)dialog->grab();  // its style, fonts and icons, never shown
              warm_later([printer, dialog, done]() mutable {
                dialog.reset();
                done();
              });
            });
          });
        },
        Qt::QueuedConnection);
  });
}

namespace {

// A page of the page scheme, loaded and dropped: the engine's set-up of a first page and the
// start of a page process happen here instead of in the first job's turns.
void warm_page(std::function<void()> then) {
  static const QString path = QStringLiteral("/page/warm.html");
  served()[path] = std::make_shared<const std::string>("<html><body></body></html>");
  auto* page = new QWebEnginePage(profile());
  auto once = std::make_shared<std::function<void()>>(std::move(then));
  auto end = [page, once] {
    if (!*once) return;
    served().erase(path);
    page->deleteLater();
    warm_later(std::exchange(*once, nullptr));
  };
  QObject::connect(page, &QWebEnginePage::loadFinished, page, end);
  QTimer::singleShot(printing::LOAD_LIMIT, page, end);
  QUrl url;
  url.setScheme(SCHEME);
  url.setPath(path);
  page->load(url);
}

}  // namespace

void start_engine(Options options) {
  if (profile_made) return;
  (void)profile();
  warm_later([options = std::move(options)] {
    warm_page([options] { warm_print_dialog(options, [] { warm_ended = true; }); });
  });
}

bool warmed() { return warm_ended; }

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

std::optional<size_t> printer_paper(const Paper& wanted, const std::vector<Paper>& offered) {
  for (size_t i = 0; i < offered.size(); ++i)
    if (!wanted.key.empty() && offered[i].key == wanted.key) return i;
  auto near = [](const QSizeF& a, const QSizeF& b) {
    return std::abs(a.width() - b.width()) <= 0.5 && std::abs(a.height() - b.height()) <= 0.5;
  };
  for (size_t i = 0; i < offered.size(); ++i)
    if (!offered[i].points.isEmpty() && near(offered[i].points, wanted.points)) return i;
  return std::nullopt;
}

std::optional<QPageRanges> page_list(const QString& text) {
  auto number = [](QStringView part) -> std::optional<int> {
    part = part.trimmed();
    if (part.isEmpty()) return std::nullopt;
    for (QChar c : part)
      if (c < u'0' || c > u'9') return std::nullopt;
    bool ok = false;
    const int n = part.toInt(&ok);
    if (!ok || n < 1) return std::nullopt;
    return n;
  };
  QPageRanges ranges;
  for (QStringView item : QStringView(text).split(u',')) {
    const qsizetype dash = item.indexOf(u'-');
    const std::optional<int> from = number(dash < 0 ? item : item.left(dash));
    const std::optional<int> to = dash < 0 ? from : number(item.mid(dash + 1));
    if (!from || !to || *to < *from) return std::nullopt;
    ranges.addRange(*from, *to);
  }
  if (ranges.isEmpty()) return std::nullopt;
  return ranges;
}

Server ask_server(const Options& options) {
  Connection c(options);
  if (!c.http) return c.silent ? Server::Silent : Server::Absent;
  ippDelete(cupsDoRequest(c.http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
  return c.silent ? Server::Silent : Server::Answers;
}

std::optional<Failure> send(const std::string& printer, const std::string& title,
                            const std::vector<std::pair<std::string, std::string>>& job_options, const QByteArray& pdf,
                            const Options& options, const std::atomic<bool>* stop) {
  auto stopped = [stop] { return stop && stop->load(); };
  if (stopped()) return std::nullopt;
  Connection c(options);
  const std::string limit = std::to_string(options.server_limit.count()) + " ms";
  // The print system's words for why a step failed: for the person, and with the step for the log.
  auto failed = [&](const std::string& step) {
    if (c.silent)
      return Failure{printing::silent_message(), step + ": the print server at " + c.server + " did not answer within " + limit};
    const char* why = cupsLastErrorString();
    const std::string words = why && *why ? why : "";
    return Failure{printing::failed_message(words), step + ": " + (words.empty() ? "no reason given" : words)};
  };
  if (!c.http) {
    if (c.silent) return failed("connecting");
    return Failure{printing::failed_message(), "connecting to the print server at " + c.server + ": " + std::strerror(errno)};
  }
  cups_option_t* chosen = nullptr;
  int count = 0;
  for (const auto& [name, value] : job_options) count = cupsAddOption(name.c_str(), value.c_str(), count, &chosen);
  std::optional<Failure> failure;
  const int id = create_job(c.http, printer, title, count, chosen);
  const std::string job = "job " + std::to_string(id);
  if (id <= 0) {
    failure = failed("creating the job on " + printer);
  } else if (cupsStartDocument(c.http, printer.c_str(), id, title.c_str(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
    failure = failed("starting " + job + " on " + printer);
  } else {
    const bool sent =
        cupsWriteRequestData(c.http, pdf.constData(), static_cast<size_t>(pdf.size())) == HTTP_STATUS_CONTINUE;
    if (!sent) failure = failed("sending " + job + " to " + printer);
    // A silent server is not waited for again.
    if (!c.silent && cupsFinishDocument(c.http, printer.c_str()) != IPP_STATUS_OK && !failure)
      failure = failed("finishing " + job + " on " + printer);
    if ((!sent || stopped()) && !c.silent) cupsCancelJob2(c.http, printer.c_str(), id, 0);
  }
  cupsFreeOptions(count, chosen);
  return failure;
}

}  // namespace printing_web
