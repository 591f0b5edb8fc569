#pragma once
// The web engine behind printing: an off-screen page of Qt WebEngine lays out the printable
// page, served from memory under its own scheme, with scripts and local files off and web
// addresses blocked unless web pictures are allowed; then prints it to a PDF file or through
// the print dialog. The program loads this library at its first job (shell/printing_loader.h);
// its printing tests link it. The engine itself starts at the first job.
#include <QPageRanges>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export/printing.h"

class QByteArray;
class QPrinter;

namespace printing_web {

struct Options {
  std::chrono::milliseconds load_limit = printing::LOAD_LIMIT;
  std::chrono::milliseconds settle{300};  // after loading, before printing
  std::chrono::milliseconds server_limit = printing::SERVER_LIMIT;
  std::string server;  // the print server; empty: the one the print system is set to
};

// Before the application object exists: registers the page scheme and the shared graphics
// contexts the engine needs (and, run as root, lets the engine start without its sandbox).
void prepare();
// The same for this library loaded after the application object exists (the program loads it
// at the first job): the page scheme and the sandbox, before the engine starts (the shared
// graphics context is the engine's own set-up, run by the library's entry point).
void prepare_loaded();
// Makes this the engine of printing::run.
void install(Options options = {});
// One job now; `done` is called once, later, on the main thread. A print first asks the print
// server whether it answers (its dialog would wait for it on the main thread) and opens the
// dialog while the page loads; the pages go out once the dialog is confirmed and the page is in.
void run(printing::Request request, std::function<void(printing::Outcome)> done, Options options);
// Pages of jobs still alive (none once every job has ended).
int live_pages();
// Whether the engine has started (at the first job: that job's page comes in a later turn).
bool engine_started();
// Starts the engine now (its threads and helper processes), before any job needs it, in an idle
// moment; then, each in a turn of its own, meets what the first print or export would meet for
// the first time on the window's thread: a first page (dropped once loaded) and, unless the
// print server keeps silent, the print plugin, the printers and a print dialog made and drawn
// off screen (never shown, then dropped). Nothing when the engine has started already.
void start_engine(Options options = {});
// Whether that warm-up has ended (tests).
bool warmed();
// Its print dialog part: asks the print server off the main thread and, unless it keeps silent
// or a job is under way, makes the printer and a print dialog and draws it off screen, each in a
// turn of its own, then drops them; `done` then, on the main thread.
void warm_print_dialog(Options options, std::function<void()> done);
// The print system's job options for the choices left on a printer by the print dialog: paper,
// copies and collation, sides, page order and the printer's own settings.
std::vector<std::pair<std::string, std::string>> job_options(const QPrinter& printer);
// Forgets the choices of the dialogs confirmed so far (tests).
void forget_choices();

// A paper a printer offers: the printer's own name for it and its size in points.
struct Paper {
  std::string key;
  QSizeF points;
};
// Which of a printer's papers stands for the one wanted: the one of the same name, else one of
// the same size within half a point (another printer's name for it); none when it has no such paper.
std::optional<size_t> printer_paper(const Paper& wanted, const std::vector<Paper>& offered);

// The list typed in the print dialog's Pages field: pages and ranges ("1,4", "2-5, 8") from 1;
// none for anything else.
std::optional<QPageRanges> page_list(const QString& text);

// How the print server answered a short request within the options' limit.
enum class Server : uint8_t { Answers, Absent, Silent };
Server ask_server(const Options& options);

// A job the print system did not take: the words for the person, and the reason for the log.
struct Failure {
  std::string message;
  std::string reason;
};
// Sends a PDF to a printer as one job (blocks; off the main thread); none when it was taken. A
// server that keeps silent for the options' limit at any step ends it. Once `stop` is set, no
// job is made, and one already made is cancelled on the print server.
std::optional<Failure> send(const std::string& printer, const std::string& title,
                            const std::vector<std::pair<std::string, std::string>>& job_options, const QByteArray& pdf,
                            const Options& options, const std::atomic<bool>* stop = nullptr);

}  // namespace printing_web
