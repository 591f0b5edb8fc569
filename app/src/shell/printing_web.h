#pragma once
// The web engine behind printing: an off-screen page of Qt WebEngine lays out the printable
// page, served from memory under its own scheme, with scripts and local files off and web
// addresses blocked unless web pictures are allowed; then prints it to a PDF file or through
// the print dialog. The program loads this library at its first job (shell/printing_loader.h);
// its printing tests link it. The engine itself starts at the first job.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "export/printing.h"

class QPrinter;

namespace printing_web {

struct Options {
  std::chrono::milliseconds load_limit = printing::LOAD_LIMIT;
  std::chrono::milliseconds settle{300};  // after loading, before printing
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
// One job now; `done` is called once, later, on the main thread.
void run(printing::Request request, std::function<void(printing::Outcome)> done, Options options);
// Pages of jobs still alive (none once every job has ended).
int live_pages();
// The print system's job options for the choices left on a printer by the print dialog: paper,
// copies and collation, sides, page order and the printer's own settings.
std::vector<std::pair<std::string, std::string>> job_options(const QPrinter& printer);
// Forgets the choices of the dialogs confirmed so far (tests).
void forget_choices();

}  // namespace printing_web
