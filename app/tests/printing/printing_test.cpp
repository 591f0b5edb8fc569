/*
 * Drives the printing engine from HTML to a finished PDF or print job and inspects the result with
 * the pdf command-line tools. Jobs go through run_job, which waits in a local event loop for the
 * outcome; print writes straight to a file, while print_with_dialog lets a timer act as the person
 * at a real QPrintDialog. The dialog's remembered choices outlive a job, so the fixture forgets
 * them before each test. Sending to a print server is tested against FakePrintServer on a socket
 * in a temporary folder. The last two suites watch the engine's first start and depend on what ran
 * before in the process.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "base/localize.h"
#include "export/print_commands.h"
#include "printing/print_server.h"
#include "shell/printing_web.h"
#include "support/files.h"
#include "support/formula.h"

namespace printing_test {

namespace fs = std::filesystem;

// Returns what the command wrote to standard output. The exit status is dropped, so a tool that
// fails or is not installed shows up as empty or short text in the caller's own checks. Callers
// put paths in single quotes.
std::string run_command(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = ::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Runs one job through the engine and waits for its outcome (bounded, in case it never comes).
printing::Outcome run_job(printing::Request request, std::chrono::milliseconds load_limit = printing::LOAD_LIMIT,
                          printing_web::Options options = {}) {
  // Stays empty until the callback comes, which tells a job that never ended from one that failed.
  std::optional<printing::Outcome> outcome;
  QEventLoop loop;
  // The parameter wins over a load limit already set in the options.
  options.load_limit = load_limit;
  printing_web::run(std::move(request), [&](printing::Outcome o) {
    outcome = std::move(o);
    loop.quit();
  }, options);
  QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
  // The callback may come before run returns. A quit sent to a loop that is not running yet is
  // lost, so entering the loop then would mean waiting for the 120 s timer.
  if (!outcome) loop.exec();
  // Objects given to deleteLater wait for an event loop to delete them. Deleting them here lets
  // callers count live pages and dialogs right after the job.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return outcome.value_or(printing::Outcome{false, false, "no outcome"});
}

// Prints straight into a file when `pdf` is set, with no open_dialog given. With `remote` false
// the page's web addresses are blocked.
printing::Outcome print(const std::string& html, std::optional<fs::path> pdf, bool remote = false,
                        std::chrono::milliseconds load_limit = printing::LOAD_LIMIT) {
  printing::Request request;
  request.html = html;
  request.title = "test";
  request.pdf = std::move(pdf);
  request.remote = remote;
  return run_job(std::move(request), load_limit);
}

// Prints through the print dialog; `answer` is the person at the dialog, once it is open.
printing::Outcome print_with_dialog(const std::string& html, std::function<void(QPrintDialog&)> answer) {
  printing::Request request;
  request.html = html;
  request.title = "test";
  request.open_dialog = [answer = std::move(answer)](std::function<void()> open) {
    open();
    // The timer fires once control is back in the event loop, after open() has returned. Only a
    // visible dialog is answered, so one that was made but not shown counts as missing.
    QTimer::singleShot(0, [answer] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QPrintDialog*>(w); dialog && dialog->isVisible()) return answer(*dialog);
      ADD_FAILURE() << "no print dialog is open";
    });
  };
  return run_job(std::move(request));
}

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < left when blank
  int width = 0, height = 0;                      // of the page
};

// The inked area of a PDF's first page rendered at `dpi`: pixels any darker than white.
Box ink_box(const fs::path& pdf, int dpi) {
  // The tool adds ".png" to this name itself. The suffix differs from the one ink() uses, so the
  // two renderings of one PDF do not overwrite each other.
  const fs::path png = pdf.parent_path() / (pdf.stem().string() + "-box");
  run_command("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile -png '" + pdf.string() + "' '" +
              png.string() + "'");
  const QImage img(QString::fromStdString(png.string() + ".png"));
  // Starts inside out, so the first inked pixel sets all four edges. A blank page keeps right at
  // -1, below left, and so does a picture that could not be read, whose width and height are 0.
  Box box{img.width(), img.height(), -1, -1, img.width(), img.height()};
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 250) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// "W x H" of a PDF's first page in points.
std::pair<float, float> page_size(const fs::path& pdf) {
  // Gives the size after any rotation of the numbers into landscape by the page itself: an A4
  // landscape page is expected as 841.89 x 595.28. When the line cannot be read, the test is
  // marked as failed and the zeros still go back to the caller.
  const std::string info = run_command("pdfinfo '" + pdf.string() + "'");
  float w = 0, h = 0;
  const size_t at = info.find("Page size:");
  if (at == std::string::npos || std::sscanf(info.c_str() + at, "Page size: %f x %f pts", &w, &h) != 2)
    ADD_FAILURE() << info;
  return {w, h};
}

// Inked pixels of the PDF's first page at 40 dpi, below the title (the top tenth).
int ink(const fs::path& pdf) {
  // At 40 dpi an A4 page is about 468 rows high, so the loop starts at row 46 and leaves out the
  // title. The threshold of 200 is stricter than the 250 in ink_box, so faint grey edges do not
  // count as ink here.
  const fs::path png = pdf.parent_path() / (pdf.stem().string() + "-probe");
  run_command("pdftoppm -r 40 -f 1 -l 1 -singlefile -png '" + pdf.string() + "' '" + png.string() + "'");
  QImage img(QString::fromStdString(png.string() + ".png"));
  int dark = 0;
  for (int y = img.height() / 10; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 200) ++dark;
  return dark;
}

// While it lives: the windows shown, and whether a print dialog was ever among the top-level
// widgets when looked at.
class WindowsSeen final : public QObject {
 public:
  // A filter on the application object sees the events of all objects in its thread, so windows
  // made deep inside the engine are noticed too. The application must exist before this object and
  // outlive it.
  WindowsSeen() { QCoreApplication::instance()->installEventFilter(this); }
  ~WindowsSeen() override { QCoreApplication::instance()->removeEventFilter(this); }
  int shown = 0;
  bool dialog_made = false;
  // Sticky: once a dialog has been seen the answer stays true, even after the dialog is gone.
  void look() { dialog_made = dialog_made || dialogs() > 0; }
  static int dialogs() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<QPrintDialog*>(w) != nullptr;
    return n;
  }

 protected:
  // Child widgets get Show events as well, so only windows are counted. One window on screen may
  // count as a widget and again as its native window, which is why the tests compare the count
  // only with 0. Returning false lets the event go on to its receiver.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show &&
        (watched->isWindowType() || (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())))
      ++shown;
    return false;
  }
};

// Runs the event loop until `done` holds (bounded), looking at the windows after each batch.
void run_until(const std::function<bool()>& done, WindowsSeen& seen) {
  // The caller has to check its condition afterwards, because the loop also ends after 60 s
  // without it.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 60'000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Looks only between batches of events, so a dialog made and deleted within one batch would
    // not be noticed.
    seen.look();
  }
  // Flushes pending deleteLater calls, so that a dialog already given up is not counted as kept.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

using test_docs::formula;

// Gives each test a temporary folder and the same starting point. The language is set because the
// tests compare messages with their Chinese text.
class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ENGLISH = false;
    printing_web::forget_choices();  // every test starts from the first dialog's choices
  }
  test_files::TempDir dir;
};

}  // namespace printing_test

using namespace printing_test;

// Follows one document with a paragraph, a formula, code and a picture all the way to paper. The
// picture's address is relative to the library folder, which the environment variable points at,
// so it has to be set before the page is built.
TEST_F(Printing, PdfOfAFullDocument) {
  ::setenv("VELTO_MD_HOME", (dir / "lib").c_str(), 1);
  // A 4×4 red picture in the library.
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  fs::create_directories(dir / "lib/assets");
  ASSERT_TRUE(red.save(QString::fromStdString((dir / "lib/assets/red.png").string())));

  model::BlockKind::Code code;
  code.lang = "Python";
  model::BlockKind::Image image;
  image.src = "assets/red.png";
  image.width = 200.f;
  auto doc_with = [&](std::vector<model::Block> blocks) {
    model::Document d;
    d.title = model::RichText::plain("Quarterly Review");
    d.blocks = std::move(blocks);
    return d;
  };
  const model::Document full = doc_with({model::Block::paragraph("Intro text"),
                                         formula("\\begin{equation}\\int_0^1 x^2 dx = \\frac{1}{3}\\end{equation}"),
                                         model::Block(model::BlockKind(code), model::RichText::plain("print(42)")),
                                         model::Block(model::BlockKind(image))});
  const std::string page = transfer::printable_page(full, {});
  // The picture must travel inside the page as data; an address left in the page would leave the
  // engine to find the file.
  ASSERT_NE(page.find("data:image/png;base64,"), std::string::npos);

  const fs::path pdf = dir / "full.pdf";
  const printing::Outcome out = print(page, pdf);
  ASSERT_TRUE(out.ran) << out.message;
  ASSERT_TRUE(out.done);
  // The engine sets page sizes in 1/300 inch, so A4 comes out within a third of a point.
  const std::string info = run_command("pdfinfo '" + pdf.string() + "'");
  float w = 0, h = 0;
  const size_t at = info.find("Page size:");
  ASSERT_NE(at, std::string::npos) << info;
  ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %f x %f pts", &w, &h), 2) << info;
  // One engine unit is 72 / 300 = 0.24 points, so 0.35 leaves room for a size that is one unit
  // off: 595.28 points are 2480.3 units, and 2480 units are 595.2 points.
  EXPECT_NEAR(w, 595.28, 0.35);
  EXPECT_NEAR(h, 841.89, 0.35);
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  const std::string text = run_command("pdftotext '" + pdf.string() + "' -");
  EXPECT_NE(text.find("Quarterly Review"), std::string::npos) << text;
  EXPECT_NE(text.find("print(42)"), std::string::npos) << text;
  EXPECT_EQ(printing_web::live_pages(), 0);

  // The formula is drawn: below the title its page carries ink, the same page without it none.
  const fs::path with = dir / "with.pdf", without = dir / "without.pdf";
  // The two documents differ only in their one block, a formula here and an empty paragraph in the
  // next, so any ink below the title comes from the formula.
  ASSERT_TRUE(print(transfer::printable_page(doc_with({formula("\\begin{equation}\\sum_{k=1}^{n} k^2\\end{equation}")}), {}), with).done);
  ASSERT_TRUE(print(transfer::printable_page(doc_with({model::Block::paragraph("")}), {}), without).done);
  EXPECT_GT(ink(with), 40);
  EXPECT_EQ(ink(without), 0);
  ::unsetenv("VELTO_MD_HOME");
}

TEST_F(Printing, ScriptsDoNotRun) {
  const fs::path pdf = dir / "script.pdf";
  const printing::Outcome out = print(
      "<!DOCTYPE html><html><body><p>static words</p><script>document.write('SCRIPT RAN')</script></body></html>", pdf);
  ASSERT_TRUE(out.done);
  const std::string text = run_command("pdftotext '" + pdf.string() + "' -");
  // The fixed words prove that the page was loaded and printed. Without them the missing script
  // text could just mean a blank page.
  EXPECT_NE(text.find("static words"), std::string::npos) << text;
  EXPECT_EQ(text.find("SCRIPT RAN"), std::string::npos) << text;
}

TEST_F(Printing, WebAddresses) {
  // A loopback server that takes connections and never answers.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* s = silent.nextPendingConnection()) {
      ++connections;
      s->setParent(&silent);
    }
  });
  const std::string html = "<!DOCTYPE html><html><body><p>picture</p><img src=\"http://127.0.0.1:" +
                           std::to_string(silent.serverPort()) + "/x.png\"></body></html>";

  // Blocked while web pictures are off: the page loads at once without it.
  const printing::Outcome blocked = print(html, dir / "blocked.pdf", false, std::chrono::milliseconds(15'000));
  // Had the picture been requested, the silent server would have held the page until the 15 s
  // limit and the job would not be done.
  EXPECT_TRUE(blocked.done);
  EXPECT_EQ(connections, 0);

  // Allowed, the picture never comes and the job ends with the time-out, leaving no page. The
  // time-out leaves a loaded machine's web engine room to reach the server first.
  const printing::Outcome late = print(html, dir / "late.pdf", true, std::chrono::milliseconds(5'000));
  EXPECT_FALSE(late.ran);
  EXPECT_EQ(late.message, "打印超时，请稍后重试");
  // Shows that the job was really waiting for the server when the time ran out, and not for an
  // engine that had not yet got that far.
  EXPECT_GT(connections, 0);
  EXPECT_EQ(printing_web::live_pages(), 0);
  EXPECT_FALSE(fs::exists(dir / "late.pdf"));

  // Printed, the dialog opens while the page loads; confirmed after the limit has passed, the
  // job is told of the time-out then, and nothing prints.
  printing::Request request;
  request.html = html;
  request.title = "test";
  request.remote = true;
  const fs::path printed = dir / "printed-late.pdf";
  request.open_dialog = [&](std::function<void()> open) {
    open();
    // One second after the 5 s limit, so the time runs out while the dialog is still open. The job
    // has to keep that result until the person has answered.
    QTimer::singleShot(6'000, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QPrintDialog*>(w); dialog && dialog->isVisible()) {
          dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
          dialog->printer()->setOutputFileName(QString::fromStdString(printed.string()));
          return dialog->done(QDialog::Accepted);
        }
      ADD_FAILURE() << "the dialog waited for the person";
    });
  };
  // The callbacks hold references to locals of this test, which works because run_job returns only
  // after the job has ended.
  const printing::Outcome confirmed_late = run_job(std::move(request), std::chrono::milliseconds(5'000));
  EXPECT_FALSE(confirmed_late.ran);
  EXPECT_EQ(confirmed_late.message, "打印超时，请稍后重试");
  EXPECT_FALSE(fs::exists(printed));
  EXPECT_EQ(printing_web::live_pages(), 0);
}

namespace printing_test {

// A title (its rule spans the text column) and a code block with a line far wider than the
// paper, so both reach the right edge of the text column.
std::string wide_page() {
  model::Document d;
  d.title = model::RichText::plain("Printed Page");
  d.blocks = {model::Block::paragraph("Body text of the printed page."),
              model::Block(model::BlockKind(model::BlockKind::Code{}),
                           model::RichText::plain("print('" + std::string(240, 'm') + "')"))};
  return transfer::printable_page(d, {});
}

mode_t new_file_mode() {
  // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the result is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace printing_test

// Prints one wide page on five papers through the dialog and measures each result. The ink must
// stay within the margins and yet reach the right one, and on A4 portrait it must match the PDF
// written without a dialog.
TEST_F(Printing, PrintedPagesAreVectorPagesWithMarginsOnEveryPaper) {
  struct Paper {
    const char* name;
    QPageSize::PageSizeId size;
    QPageLayout::Orientation orientation;
    float width, height;  // points
  };
  const Paper papers[] = {
      {"a4", QPageSize::A4, QPageLayout::Portrait, 595.28f, 841.89f},
      {"letter", QPageSize::Letter, QPageLayout::Portrait, 612.f, 792.f},
      {"a4-landscape", QPageSize::A4, QPageLayout::Landscape, 841.89f, 595.28f},
      {"letter-landscape", QPageSize::Letter, QPageLayout::Landscape, 792.f, 612.f},
      {"a5", QPageSize::A5, QPageLayout::Portrait, 419.53f, 595.28f},
  };
  const std::string page = wide_page();
  constexpr int DPI = 144;
  constexpr double PX = DPI / 72.0;  // pixels per point
  // The margins are 48 points at the sides and 40 at top and bottom. At 144 dpi a point is 2
  // pixels, so they become 96 and 80 pixels.
  const int side = static_cast<int>(48 * PX), top = static_cast<int>(40 * PX);

  // "Download as PDF" of the same page, written beside its target first: the layout the printed
  // A4 page must have, in a file with the mode of any new file.
  const fs::path direct = dir / "direct.pdf";
  // The page goes to a temporary file first and is moved to its name only when complete, so the
  // checks on mode and layout below are made on the placed file.
  const std::optional<fs::path> temp = transfer::temp_beside(direct);
  ASSERT_TRUE(temp);
  ASSERT_TRUE(print(page, *temp).done);
  ASSERT_TRUE(transfer::place_output(*temp, direct));
  struct stat direct_st{};
  ASSERT_EQ(::stat(direct.c_str(), &direct_st), 0);
  EXPECT_EQ(direct_st.st_mode & 0777, new_file_mode());
  const Box reference = ink_box(direct, DPI);

  for (const Paper& paper : papers) {
    SCOPED_TRACE(paper.name);
    const fs::path pdf = dir / (std::string(paper.name) + ".pdf");
    const printing::Outcome out = print_with_dialog(page, [&](QPrintDialog& dialog) {
      // The choices are set on the printer itself and the dialog is ended with done(), so its own
      // fields play no part here. ThePagesFieldPrintsThePagesTyped covers the way through the
      // fields.
      QPrinter* printer = dialog.printer();
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QString::fromStdString(pdf.string()));
      printer->setPageSize(QPageSize(paper.size));
      printer->setPageOrientation(paper.orientation);
      dialog.done(QDialog::Accepted);
    });
    ASSERT_TRUE(out.ran) << out.message;
    ASSERT_TRUE(out.done);
    const auto [w, h] = page_size(pdf);
    EXPECT_NEAR(w, paper.width, 0.5);
    EXPECT_NEAR(h, paper.height, 0.5);
    // Text, not a picture of the page.
    const std::string text = run_command("pdftotext '" + pdf.string() + "' -");
    EXPECT_NE(text.find("Printed Page"), std::string::npos) << text;
    EXPECT_NE(text.find("print('mmmm"), std::string::npos) << text;
    const std::string images = run_command("pdfimages -list '" + pdf.string() + "'");
    // The tool prints two lines of heading, the column names and a rule. A page printed as a
    // picture would add a row and make this 3 or more.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;  // the table's head only

    // White margins on all four sides; the title rule and the code block end at the right one.
    const Box box = ink_box(pdf, DPI);
    // Checked first, because the starting values of a blank page, left at the full width and right
    // at -1, would pass several of the margin checks.
    ASSERT_LE(box.left, box.right) << "blank page";
    EXPECT_GE(box.left, side - 1);
    EXPECT_GE(box.top, top - 1);
    EXPECT_LE(box.right, box.width - side);
    // Together with the check before it this is a band of 4 pixels. An A4 page is about 1191
    // pixels wide, so the ink has to end between 1091 and 1095; a column laid out for narrower
    // paper would stop short of it.
    EXPECT_GE(box.right, box.width - side - 4);
    EXPECT_LE(box.bottom, box.height - top);
    // The direct PDF is A4 portrait, so only this paper can be compared with it. The bottom edge
    // is not compared.
    if (paper.size == QPageSize::A4 && paper.orientation == QPageLayout::Portrait) {
      EXPECT_NEAR(box.left, reference.left, 1);
      EXPECT_NEAR(box.right, reference.right, 1);
      EXPECT_NEAR(box.top, reference.top, 1);
    }
    struct stat st{};
    ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, new_file_mode());
  }
  EXPECT_EQ(printing_web::live_pages(), 0);
}

TEST_F(Printing, CancelledOrFailedPrintFromTheDialog) {
  // A cancelled dialog ends silently; a print to a file that cannot be written says so.
  const printing::Outcome cancelled = print_with_dialog(wide_page(), [](QPrintDialog& dialog) { dialog.reject(); });
  // Cancelling is no error: the job counts as run but not done, and has no message to show.
  EXPECT_TRUE(cancelled.ran);
  EXPECT_FALSE(cancelled.done);
  EXPECT_TRUE(cancelled.message.empty());

  // The folder "missing" is never made, so the file cannot be opened for writing.
  const fs::path nowhere = dir / "missing/printed.pdf";
  const printing::Outcome failed = print_with_dialog(wide_page(), [&](QPrintDialog& dialog) {
    dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog.printer()->setOutputFileName(QString::fromStdString(nowhere.string()));
    dialog.done(QDialog::Accepted);
  });
  EXPECT_FALSE(failed.ran);
  EXPECT_EQ(failed.message, printing::failed_message());
  EXPECT_FALSE(fs::exists(nowhere));
  EXPECT_EQ(printing_web::live_pages(), 0);
}

// Records the calls in the order they arrive. The confirmation comes when the person accepts,
// before it is known whether printing works, so a job that fails afterwards has still been
// confirmed.
TEST_F(Printing, TheDialogsConfirmationIsToldBeforeTheOutcome) {
  const fs::path written = dir / "printed.pdf";
  struct Case {
    const char* name;
    bool accept;
    fs::path file;
    std::vector<std::string> events;
  } cases[] = {
      {"confirmed", true, written, {"confirmed", "done"}},
      {"confirmed, the file not written", true, dir / "missing/printed.pdf", {"confirmed", "failed"}},
      {"cancelled", false, written, {"cancelled"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> events;
    printing::Request request;
    request.html = wide_page();
    request.title = "test";
    // Called from inside the job, before run_job returns, so its entry stands ahead of the outcome
    // added below.
    request.confirmed = [&] { events.push_back("confirmed"); };
    request.open_dialog = [&](std::function<void()> open) {
      open();
      QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* dialog = qobject_cast<QPrintDialog*>(w); dialog && dialog->isVisible()) {
            EXPECT_TRUE(events.empty()) << "nothing is confirmed while the dialog waits";
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(QString::fromStdString(c.file.string()));
            return dialog->done(c.accept ? QDialog::Accepted : QDialog::Rejected);
          }
        ADD_FAILURE() << "no print dialog is open";
      });
    };
    const printing::Outcome out = run_job(std::move(request));
    // Turns the two flags into one word: not run is a failure, run and done is a print, run but
    // not done is a cancelled dialog.
    events.push_back(!out.ran ? "failed" : out.done ? "done" : "cancelled");
    EXPECT_EQ(events, c.events);
  }
  EXPECT_EQ(printing_web::live_pages(), 0);
}

TEST(PrintJobOptions, TheDialogsChoicesReachTheJob) {
  using Options = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    std::function<void(QPrinter&)> choose;
    // Options the job must contain with exactly these values; it may hold others as well.
    Options present;
  } cases[] = {
      {"defaults", [](QPrinter&) {}, {{"media", "A4"}, {"sides", "one-sided"}, {"outputorder", "normal"}}},
      {"reverse order", [](QPrinter& p) { p.setPageOrder(QPrinter::LastPageFirst); }, {{"outputorder", "reverse"}}},
      {"copies, collated",
       [](QPrinter& p) {
         p.setCopyCount(3);
         p.setCollateCopies(true);
       },
       {{"copies", "3"}, {"Collate", "True"}}},
      {"letter", [](QPrinter& p) { p.setPageSize(QPageSize(QPageSize::Letter)); }, {{"media", "Letter"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QPrinter printer(QPrinter::HighResolution);
    // Set first, so that the expected "A4" does not depend on the default paper of the machine;
    // the letter case then replaces it.
    printer.setPageSize(QPageSize(QPageSize::A4));
    c.choose(printer);
    const Options got = printing_web::job_options(printer);
    for (const auto& option : c.present)
      EXPECT_NE(std::find(got.begin(), got.end(), option), got.end()) << option.first << "=" << option.second;
  }
}

// The loop carries the expectation from round to round, and only a confirmed round changes it. The
// second round is offered letter, landscape and 2 copies and is cancelled, so the third must be
// offered the same again and not a5 with 4 copies.
TEST_F(Printing, TheNextDialogStartsFromTheLastConfirmedChoices) {
  struct Round {
    const char* name;
    bool confirm;
    QPageSize::PageSizeId size;
    QPageLayout::Orientation orientation;
    int copies;
  } rounds[] = {
      {"letter, landscape, 2 copies", true, QPageSize::Letter, QPageLayout::Landscape, 2},
      {"a cancelled dialog changes nothing", false, QPageSize::A5, QPageLayout::Portrait, 4},
      {"a5, portrait, 1 copy", true, QPageSize::A5, QPageLayout::Portrait, 1},
  };
  // What the first dialog offers: A4, portrait, one copy.
  struct Seen {
    QPageSize::PageSizeId size = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int copies = 1;
  } expected;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.name);
    const fs::path pdf = dir / "round.pdf";
    Seen offered;
    print_with_dialog(wide_page(), [&](QPrintDialog& dialog) {
      QPrinter* printer = dialog.printer();
      // Read before anything is changed below, so these are the values the dialog opened with.
      offered = {printer->pageLayout().pageSize().id(), printer->pageLayout().orientation(), printer->copyCount()};
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QString::fromStdString(pdf.string()));
      printer->setPageSize(QPageSize(r.size));
      printer->setPageOrientation(r.orientation);
      printer->setCopyCount(r.copies);
      dialog.done(r.confirm ? QDialog::Accepted : QDialog::Rejected);
    });
    EXPECT_EQ(offered.size, expected.size);
    EXPECT_EQ(offered.orientation, expected.orientation);
    EXPECT_EQ(offered.copies, expected.copies);
    if (r.confirm) expected = {r.size, r.orientation, r.copies};
  }
  EXPECT_EQ(printing_web::live_pages(), 0);
}

TEST(PrintJobOptions, ThePaperOnARealPrintersOwnNames) {
  // A printer's papers as its driver file names them: two names for one size, and none of A5.
  using printing_web::Paper;
  const std::vector<Paper> offered = {
      {"A4", QSizeF(595, 842)}, {"AnsiA", QSizeF(612, 792)}, {"Letter", QSizeF(612, 792)}, {"Legal", QSizeF(612, 1008)}};
  // A paper with the same name wins, then the first one of the same size. "Letter" therefore gives
  // 2 although "AnsiA" at 1 is just as large, and a name the printer does not know gives 1. Sizes
  // need not be equal: 841.89 against 842 and 1008.4 against 1008 are both within half a point.
  struct Case {
    const char* name;
    Paper wanted;
    std::optional<size_t> chosen;
  } cases[] = {
      {"the same name", {"Letter", QSizeF(612, 792)}, 2},
      {"another printer's name for the size", {"na_letter_8.5x11in", QSizeF(612, 792)}, 1},
      {"A4 as the platform measures it", {"A4", QSizeF(595.28, 841.89)}, 0},
      {"a size within half a point", {"Custom.612x1008.4", QSizeF(612, 1008.4)}, 3},
      {"a paper it does not have", {"A5", QSizeF(420, 595)}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(printing_web::printer_paper(c.wanted, offered), c.chosen) << c.name;
  // A printer that offers no papers has none to choose.
  EXPECT_FALSE(printing_web::printer_paper({"A4", QSizeF(595, 842)}, {}));

  // The job names the paper as the printer does.
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QPageSize::Letter));
  const auto options = printing_web::job_options(printer);
  EXPECT_NE(std::find(options.begin(), options.end(), std::pair<std::string, std::string>("media", "Letter")),
            options.end());
}

TEST(PrintJobOptions, PageLists) {
  // Spaces are allowed around numbers, commas and dashes. Ranges come back sorted and joined where
  // they touch, so "3,1-2" is the one range 1 to 3. Pages count from 1, a range may not run
  // backwards, and a sign is refused even though it could be read as part of a number.
  struct Case {
    const char* text;
    std::vector<std::pair<int, int>> ranges;  // empty: refused
  } cases[] = {
      {"1", {{1, 1}}},
      {"1,4", {{1, 1}, {4, 4}}},
      {"2-3", {{2, 3}}},
      {" 1 , 3 - 5 ", {{1, 1}, {3, 5}}},
      {"3,1-2", {{1, 3}}},
      {"", {}},
      {"0", {}},
      {"4-2", {}},
      {"1,,2", {}},
      {"a", {}},
      {"1-", {}},
      {"+1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto list = printing_web::page_list(QString::fromUtf8(c.text));
    // The whole text is refused if one part of it is wrong, as "1,,2" shows; no partial list comes
    // back.
    if (c.ranges.empty()) {
      EXPECT_FALSE(list);
      continue;
    }
    ASSERT_TRUE(list);
    std::vector<std::pair<int, int>> got;
    for (const QPageRanges::Range& r : list->toRangeList()) got.emplace_back(r.from, r.to);
    EXPECT_EQ(got, c.ranges);
  }
}

namespace printing_test {

// A page of `n` numbered paragraphs, each a marker of its own ("Line 7.").
std::string long_page(int n) {
  model::Document d;
  d.title = model::RichText::plain("Long");
  for (int i = 1; i <= n; ++i) d.blocks.push_back(model::Block::paragraph("Line " + std::to_string(i) + "."));
  return transfer::printable_page(d, {});
}

// Reads the page count from the tool's report. When the line is missing, the test is marked as
// failed and 0 comes back.
int pages_of(const fs::path& pdf) {
  const std::string info = run_command("pdfinfo '" + pdf.string() + "'");
  int pages = 0;
  const size_t at = info.find("Pages:");
  if (at == std::string::npos || std::sscanf(info.c_str() + at, "Pages: %d", &pages) != 1) ADD_FAILURE() << info;
  return pages;
}

}  // namespace printing_test

namespace printing_test {

// Answers every message box the dialog shows (noting its text) and then cancels the dialog, until
// the dialog is gone.
void answer_message_boxes(QPrintDialog& dialog, std::vector<std::string>& told) {
  // Must be called before dialog.accept(), which does not return while a message box is open. The
  // timer still fires in the box's own event loop. It belongs to the dialog and ends with it,
  // while `told` is held by reference and has to outlive the dialog.
  auto* poll = new QTimer(&dialog);
  QObject::connect(poll, &QTimer::timeout, &dialog, [&dialog, &told] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        told.push_back(box->text().toStdString());
        box->accept();
        // Put off to a later turn, so that the message box can finish closing before the dialog
        // under it is cancelled. With the dialog as context the call is dropped if the dialog has
        // gone by then.
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
      }
  });
  poll->start(10);
}

}  // namespace printing_test

TEST_F(Printing, ThePagesFieldPrintsThePagesTyped) {
  const std::string page = long_page(140);  // four pages and more
  struct Case {
    const char* typed;
    int pages;  // printed; 0: refused with the dialog's own message
  } cases[] = {{"1", 1}, {"1,4", 2}, {"2-3", 2}, {"4-2", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const fs::path pdf = dir / "pages.pdf";
    // All cases write to the same name, so a file left by the case before could pass for this
    // one's.
    fs::remove(pdf);
    std::vector<std::string> told;
    const printing::Outcome out = print_with_dialog(page, [&](QPrintDialog& dialog) {
      // As a person fills it in: the file to print to, then the pages; then Print.
      dialog.findChild<QLineEdit*>("filename")->setText(QString::fromStdString(pdf.string()));
      // These object names come from the form of Qt's own dialog, so a Qt whose form names them
      // differently would stop the test here.
      auto* listed = dialog.findChild<QRadioButton*>("pagesRadioButton");
      auto* field = dialog.findChild<QLineEdit*>("pagesLineEdit");
      ASSERT_TRUE(listed && field);
      listed->setChecked(true);
      field->setText(QString::fromUtf8(c.typed));
      answer_message_boxes(dialog, told);
      // Goes through accept() and not done(), since the point is that the dialog reads and checks
      // its own fields. For "4-2" it shows a message instead, which the helper answers before
      // cancelling.
      dialog.accept();
    });
    // A refused list looks like a cancelled dialog in the end, run but not done, because the
    // helper rejects the dialog after the message.
    if (c.pages == 0) {
      EXPECT_EQ(told.size(), 1u) << "the dialog's own message";
      EXPECT_TRUE(out.ran);
      EXPECT_FALSE(out.done);
      continue;
    }
    EXPECT_TRUE(told.empty()) << told.front();
    ASSERT_TRUE(out.ran && out.done) << out.message << " " << out.reason;
    EXPECT_EQ(pages_of(pdf), c.pages);
    const std::string text = run_command("pdftotext '" + pdf.string() + "' -");
    if (std::string(c.typed) == "1,4") { EXPECT_EQ(text.find("Line 40."), std::string::npos) << "page 2 left out"; }
  }
}

TEST_F(Printing, APrintServerThatStopsAnsweringWhileTheDialogIsOpenClosesIt) {
  // No server as the dialog opens; one that keeps silent by the time the person confirms, which
  // the platform's dialog would wait for on the main thread for minutes.
  const fs::path socket = dir / "late.sock";
  printing_web::Options options;
  options.server = socket.string();
  options.server_limit = std::chrono::milliseconds(500);
  // Declared outside the callback that fills it, so that the server keeps running until the job
  // has ended.
  std::optional<print_server::FakePrintServer> server;
  printing::Request request;
  request.html = wide_page();
  request.title = "test";
  bool confirmed = false;
  request.confirmed = [&] { confirmed = true; };
  request.open_dialog = [&](std::function<void()> open) {
    open();
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QPrintDialog*>(w); dialog && dialog->isVisible()) {
          // Started only now: while the dialog was being opened nothing listened on this socket,
          // which does not keep the dialog from opening. From here on connections are taken but
          // get no reply.
          server.emplace(socket, print_server::FakePrintServer::Mode::Silent);
          return dialog->accept();
        }
      ADD_FAILURE() << "no print dialog is open";
    });
  };
  QElapsedTimer clock;
  clock.start();
  const printing::Outcome out = run_job(std::move(request), printing::LOAD_LIMIT, options);
  // The bound is generous next to the 500 ms limit, yet far below the minutes that a wait inside
  // the client library could take.
  EXPECT_LT(clock.elapsed(), 10'000);
  // The person did accept, but the server is asked before the choice counts as confirmed, so the
  // caller is never told that a print has begun.
  EXPECT_FALSE(confirmed);
  EXPECT_FALSE(out.ran);
  EXPECT_EQ(out.message, "打印服务器没有响应，请稍后重试");
  EXPECT_NE(out.reason.find("did not answer within 500 ms"), std::string::npos) << out.reason;
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<QPrintDialog*>(w) && w->isVisible());
  EXPECT_EQ(printing_web::live_pages(), 0);
}

TEST_F(Printing, APrintServerThatKeepsSilentEndsThePrintBeforeItsDialog) {
  print_server::FakePrintServer silent(dir / "silent.sock", print_server::FakePrintServer::Mode::Silent);
  printing_web::Options options;
  options.server = silent.server();
  options.server_limit = std::chrono::milliseconds(500);
  // Three answers are told apart: Silent for a server that takes the connection and says nothing,
  // Absent for a socket nobody listens on, and Answers for one that replies.
  EXPECT_EQ(printing_web::ask_server(options), printing_web::Server::Silent);
  printing_web::Options absent = options;
  absent.server = (dir / "nobody.sock").string();
  EXPECT_EQ(printing_web::ask_server(absent), printing_web::Server::Absent);
  print_server::FakePrintServer answering(dir / "answers.sock", print_server::FakePrintServer::Mode::TakesJobs);
  printing_web::Options answers = options;
  answers.server = answering.server();
  EXPECT_EQ(printing_web::ask_server(answers), printing_web::Server::Answers);

  printing::Request request;
  request.html = wide_page();
  request.title = "test";
  bool opened = false;
  // Only notes that it was called. It never calls the function it is given, so no dialog could
  // block the test if the job got this far.
  request.open_dialog = [&](std::function<void()>) { opened = true; };
  QElapsedTimer clock;
  clock.start();
  const printing::Outcome out = run_job(std::move(request), printing::LOAD_LIMIT, options);
  EXPECT_LT(clock.elapsed(), 10'000);
  EXPECT_FALSE(opened) << "the dialog would wait for the server on the main thread";
  EXPECT_FALSE(out.ran);
  EXPECT_EQ(out.message, "打印服务器没有响应，请稍后重试");
  EXPECT_NE(out.reason.find("did not answer within 500 ms"), std::string::npos) << out.reason;
  // The reason names the server's address, so the log tells which one kept silent.
  EXPECT_NE(out.reason.find(silent.server()), std::string::npos) << out.reason;
  EXPECT_EQ(printing_web::live_pages(), 0);
}

// The print dialog met before the first print: made and drawn off screen, never shown, then
// dropped; not made at all while the print server keeps silent (its set-up would wait for it on
// the main thread).
TEST_F(Printing, TheWarmedPrintDialogIsMadeOffScreenOnlyWhenTheServerAnswers) {
  print_server::FakePrintServer silent(dir / "silent.sock", print_server::FakePrintServer::Mode::Silent);
  struct Case {
    std::string server;
    bool made;
  };
  // An absent server is no obstacle, because connecting to it fails at once. Only one that takes
  // the connection and keeps silent must stop the dialog from being made.
  for (const Case& c : {Case{(dir / "nobody.sock").string(), true}, Case{silent.server(), false}}) {
    printing_web::Options options;
    options.server = c.server;
    options.server_limit = std::chrono::milliseconds(500);
    // Made before the warm-up starts, so that windows shown in its first turn are counted as well.
    WindowsSeen seen;
    bool done = false;
    printing_web::warm_print_dialog(options, [&] { done = true; });
    run_until([&] { return done; }, seen);
    EXPECT_TRUE(done) << c.server;
    EXPECT_EQ(seen.dialog_made, c.made) << c.server;
    EXPECT_EQ(seen.shown, 0) << c.server;
    // Whatever was made off screen must also be gone again by the time the warm-up reports that it
    // has ended.
    EXPECT_EQ(WindowsSeen::dialogs(), 0) << c.server;
  }
}

TEST(PrintServer, JobsTakenRefusedOrNeverAnswered) {
  // Set here because this suite has no fixture to do it, and the messages below are compared in
  // Chinese.
  settings::ENGLISH = false;
  test_files::TempDir dir;
  using Mode = print_server::FakePrintServer::Mode;
  const QByteArray pdf("%PDF-1.4 a printed page");
  struct Case {
    const char* name;
    std::optional<Mode> mode;  // none: no server at all
    std::optional<std::string> message;  // none: taken
    // Only a part of the reason is given, up to the server's address, which changes with the
    // temporary folder.
    const char* reason;
  } cases[] = {
      {"taken", Mode::TakesJobs, std::nullopt, ""},
      {"refused, in the printer's words", Mode::RefusesJobs, "打印失败：Out of toner today",
       "creating the job on Office: Out of toner today"},
      {"the server stops answering", Mode::StallsOnJobs, "打印服务器没有响应，请稍后重试",
       "creating the job on Office: the print server at "},
      {"the server never answers", Mode::Silent, "打印服务器没有响应，请稍后重试",
       "creating the job on Office: the print server at "},
      {"no server", std::nullopt, "打印失败，请重试", "connecting to the print server at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one case only. Its destructor removes the socket file, so the next case can use
    // the same path, and the last one, without a server, finds nothing there.
    std::optional<print_server::FakePrintServer> server;
    if (c.mode) server.emplace(dir.path() / "cups.sock", *c.mode, "Out of toner today");
    printing_web::Options options;
    options.server = (dir.path() / "cups.sock").string();
    options.server_limit = std::chrono::milliseconds(500);
    QElapsedTimer clock;
    clock.start();
    const auto failure = printing_web::send("Office", "Report", {{"media", "A4"}}, pdf, options);
    // One wait of the limit, not the client library's own minute-long ones.
    EXPECT_LT(clock.elapsed(), 5'000);
    // Used only in the failure text below, to show how far the client library got.
    std::string asked;
    if (server)
      for (int op : server->operations()) asked += " " + std::to_string(op);
    // Also protects the rest of the case: where a message is expected, `failure` is known to be
    // set from here on.
    ASSERT_EQ(failure.has_value(), c.message.has_value()) << (failure ? failure->reason : "") << " asked:" << asked;
    if (failure) {
      EXPECT_EQ(failure->message, *c.message);
      EXPECT_NE(failure->reason.find(c.reason), std::string::npos) << failure->reason;
    } else {
      using S = print_server::FakePrintServer;
      const std::vector<int> asked_for = server->operations();
      ASSERT_GE(asked_for.size(), 2u);
      // Only the last two requests are fixed, the job and then its document. The client library
      // may ask for other things first.
      EXPECT_EQ(std::vector<int>(asked_for.end() - 2, asked_for.end()), (std::vector<int>{S::CREATE_JOB, S::SEND_DOCUMENT}));
      // The server counts what follows the IPP message in the request, so this must be exactly the
      // 23 bytes of `pdf`.
      EXPECT_EQ(server->document_bytes(), size_t(pdf.size()));
    }
    if (c.mode == Mode::StallsOnJobs || c.mode == Mode::Silent) {
      EXPECT_NE(failure->reason.find("did not answer within 500 ms"), std::string::npos) << failure->reason;
    }
  }
}

// Pages whose print was stopped before they went out make no job on the print server.
TEST(PrintServer, AStoppedPrintMakesNoJob) {
  test_files::TempDir dir;
  print_server::FakePrintServer server(dir.path() / "cups.sock", print_server::FakePrintServer::Mode::TakesJobs, "");
  printing_web::Options options;
  options.server = (dir.path() / "cups.sock").string();
  options.server_limit = std::chrono::milliseconds(500);
  const std::atomic<bool> stopped{true};
  // A stopped print is no failure, so nothing comes back to report even though nothing was sent.
  EXPECT_FALSE(printing_web::send("Office", "Report", {}, QByteArray("%PDF-1.4 a page"), options, &stopped));
  // Other requests may have been made before the flag was looked at; only a created job would be
  // wrong.
  for (int op : server.operations()) EXPECT_NE(op, print_server::FakePrintServer::CREATE_JOB);
  EXPECT_EQ(server.document_bytes(), 0u);
}

TEST_F(Printing, AHeadingIsNeverLeftAloneAtTheFootOfAPage) {
  // Lengths around the one that puts the heading on the last line of the first page.
  for (int lines = 23; lines <= 27; ++lines) {
    SCOPED_TRACE(lines);
    model::Document d;
    d.title = model::RichText::plain("Sections");
    for (int i = 1; i <= lines; ++i) d.blocks.push_back(model::Block::paragraph("Body line " + std::to_string(i) + "."));
    model::BlockKind::Heading h;
    h.level = 2;
    d.blocks.push_back(model::Block(model::BlockKind(h), model::RichText::plain("Kept Heading")));
    d.blocks.push_back(model::Block::paragraph("Kept Text"));
    const fs::path pdf = dir / "sections.pdf";
    ASSERT_TRUE(print(transfer::printable_page(d, {}), pdf).done);
    const std::string first = run_command("pdftotext -f 1 -l 1 '" + pdf.string() + "' -");
    // Both may be on the first page or both on a later one. The two differ only when the heading
    // is left behind without its text, or the text without its heading.
    EXPECT_EQ(first.find("Kept Heading") != std::string::npos, first.find("Kept Text") != std::string::npos) << first;
  }
}

// A stopped job ends like a cancelled one, run but not done and without a file. The stop is tried
// at four moments: before the start, while the page loads, with the dialog open, and with the
// dialog made but not yet opened.
TEST_F(Printing, AJobTheWindowStopsEndsAtOnceAsNotDone) {
  const std::string html = "<html><body><h1>Stopped</h1></body></html>";
  // Asked before it starts: no page is ever made.
  {
    printing::Request request;
    request.html = html;
    request.pdf = dir / "before.pdf";
    // Shared between the request and its owner, who keeps a copy and can ask for the stop after
    // the request has been moved into the job.
    request.stop = std::make_shared<printing::Stop>();
    request.stop->ask();
    // Compared with the count afterwards instead of with 0, so the check is only about pages this
    // job would have made.
    const int pages = printing_web::live_pages();
    const printing::Outcome out = run_job(std::move(request));
    EXPECT_TRUE(out.ran);
    EXPECT_FALSE(out.done);
    EXPECT_EQ(printing_web::live_pages(), pages);
    EXPECT_FALSE(fs::exists(dir / "before.pdf"));
  }
  // Asked while the page loads, while the print dialog is open, and after the dialog is made
  // but before its turn to open comes: it never opens then.
  enum class When { Loading, DialogOpen, DialogWaiting };
  for (When when : {When::Loading, When::DialogOpen, When::DialogWaiting}) {
    SCOPED_TRACE(int(when));
    auto stop = std::make_shared<printing::Stop>();
    printing::Request request;
    request.html = html;
    request.title = "test";
    if (when == When::Loading) request.pdf = dir / "stopped.pdf";
    request.stop = stop;
    // True from the start where no late open() is to be waited for, so run_until returns at once
    // in those cases.
    bool turn_came = when != When::DialogWaiting;
    request.open_dialog = [stop, when, &turn_came](std::function<void()> open) {
      if (when == When::DialogOpen) {
        open();
        QTimer::singleShot(0, [stop] { stop->ask(); });
        return;
      }
      // The stop comes first and open() is called one turn later, by which time the job may have
      // ended. The call must then do nothing, and the function must still be valid to call.
      stop->ask();
      QTimer::singleShot(0, [open, &turn_came] {
        open();
        turn_came = true;
      });
    };
    // A zero timer runs in the loop inside run_job, so the stop arrives after the job has been
    // started.
    if (when == When::Loading) QTimer::singleShot(0, [stop] { stop->ask(); });
    WindowsSeen seen;
    const printing::Outcome out = run_job(std::move(request));
    // Waits for the late open() to have been called. Without this the count of windows could be
    // read before the dialog had its chance to appear.
    run_until([&] { return turn_came; }, seen);
    EXPECT_TRUE(out.ran);
    EXPECT_FALSE(out.done);
    EXPECT_FALSE(fs::exists(dir / "stopped.pdf"));
    EXPECT_EQ(printing_web::live_pages(), 0);
    if (when == When::DialogWaiting) EXPECT_EQ(seen.shown, 0) << "a stopped job's dialog never opens";
    EXPECT_EQ(WindowsSeen::dialogs(), 0) << "the dialog goes with its job";
  }
}

// Its own suite, run in a process of its own (VELTO_ALONE_SUITES): it sees the engine's first start.
TEST(PrintingEngineStart, TheEnginesStartAndTheFirstPageTakeTurnsOfTheirOwn) {
  test_files::TempDir dir;
  // In a process of its own this is false. If other tests have started the engine already, the
  // page is expected one turn earlier, which the comparison below allows for.
  const bool started = printing_web::engine_started();
  printing::Request request;
  request.html = "<html><body><h1>First</h1></body></html>";
  request.title = "test";
  request.pdf = dir.path() / "first.pdf";
  std::optional<printing::Outcome> outcome;
  QEventLoop loop;
  printing_web::run(std::move(request), [&](printing::Outcome o) {
    outcome = std::move(o);
    loop.quit();
  }, {});
  EXPECT_TRUE(printing_web::engine_started());
  EXPECT_EQ(printing_web::live_pages(), started ? 1 : 0)
      << "the engine's own start holds the window's thread for one turn, the page comes in the next";
  // One turn of the event loop, no more: the page has to exist after it.
  QCoreApplication::processEvents();
  EXPECT_EQ(printing_web::live_pages(), 1);
  QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
  // The job may have ended during the turn above, and its quit would then have come before the
  // loop was running.
  if (!outcome) loop.exec();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->done) << outcome->message;
  // A PDF begins with these five bytes, so this shows that a real file was written and not just an
  // outcome reported.
  EXPECT_EQ(run_command("head -c 5 '" + (dir.path() / "first.pdf").string() + "'"), "%PDF-");
}

// Its own suite, run in a process of its own (VELTO_ALONE_SUITES): what the engine's start meets
// after it before any job, a first page and a print dialog, is met without a window shown and
// kept; the first job then runs as ever.
TEST(PrintingWarmUp, TheEnginesStartMeetsAFirstPageAndAPrintDialogShowingAndKeepingNothing) {
  // The test means something only before the first start, so it stops here if the engine is
  // already running.
  ASSERT_FALSE(printing_web::engine_started());
  WindowsSeen seen;
  printing_web::start_engine();
  EXPECT_TRUE(printing_web::engine_started());
  // Starting the engine returns before the warm-up is over; the page and the dialog are met in
  // later turns, which run_until provides.
  EXPECT_FALSE(printing_web::warmed());
  run_until(printing_web::warmed, seen);
  ASSERT_TRUE(printing_web::warmed());
  // Proves that the dialog was really made, since otherwise the checks for no window and no dialog
  // would pass without anything having happened.
  EXPECT_TRUE(seen.dialog_made);
  EXPECT_EQ(seen.shown, 0);
  EXPECT_EQ(WindowsSeen::dialogs(), 0);
  EXPECT_EQ(printing_web::live_pages(), 0);
  test_files::TempDir dir;
  // An ordinary job after the warm-up, to show that dropping the first page and dialog left the
  // engine fit for use.
  const printing::Outcome out = print("<html><body><h1>After</h1></body></html>", dir.path() / "after.pdf");
  EXPECT_TRUE(out.done) << out.message;
  EXPECT_EQ(run_command("head -c 5 '" + (dir.path() / "after.pdf").string() + "'"), "%PDF-");
}
