#pragma once
// Printing and PDF output of a printable page: the page is laid out by an off-screen web
// engine and either written as an A4 PDF file or sent through the print dialog. The engine
// lives in its own library that only the program links; it installs itself here at start-up,
// and without one every job ends as not done. Jobs run one at a time, later ones wait; a
// printed job stops holding the others once its pages go to the print system, so a print
// server that stops answering never keeps the next dialog from opening.
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace gui {
class App;
}

namespace printing {

// The load limit of a page: a page still loading then ends the job with a time-out.
inline constexpr std::chrono::milliseconds LOAD_LIMIT{20'000};
// How long the print server may keep silent: before a print dialog opens (the dialog asks it
// for its printers on the main thread), and at any step of sending a job.
inline constexpr std::chrono::milliseconds SERVER_LIMIT{10'000};

// How the window that started a job stops it: asked, a job that has not started never does,
// and one under way ends at once as not done, as a cancelled dialog does. Main thread only.
class Stop {
 public:
  void ask() {
    if (asked_) return;
    asked_ = true;
    if (auto now = std::exchange(now_, nullptr)) now();
  }
  bool asked() const { return asked_; }
  // Set by the engine while the job runs: how it ends the job now (at once when already asked).
  void on_ask(std::function<void()> now) {
    if (asked_) return now();
    now_ = std::move(now);
  }

 private:
  bool asked_ = false;
  std::function<void()> now_;
};

struct Request {
  std::string html;                           // the whole page
  std::string title;                          // the print job's title
  std::optional<std::filesystem::path> pdf;   // present: write a PDF here, no dialog
  QPointer<QWindow> parent;                   // the print dialog's window, if any
  bool remote = false;                        // web addresses may load
  // Opens the print dialog: run() sets the application's modal path, so the dialog opens
  // between events, never inside an update. Empty: opened at once.
  std::function<void(std::function<void()>)> open_dialog;
  // Set by run(): the engine calls it on the main thread once the person confirms the print
  // dialog, before the pages go out; never for a PDF file or a cancelled dialog.
  std::function<void()> confirmed;
  // Set by run(): the engine calls it on the main thread when the pages go to the print
  // system; from then on the job no longer holds the jobs after it.
  std::function<void()> sending;
  std::shared_ptr<Stop> stop;  // none: the job runs to its end
};

// The job ran (`done`: the engine's own success; false when cancelled or failed), or it
// failed with a message already in the interface language.
struct Outcome {
  Outcome() = default;
  Outcome(bool ran_, bool done_, std::string message_ = {}, std::string reason_ = {})
      : ran(ran_), done(done_), message(std::move(message_)), reason(std::move(reason_)) {}
  bool ran = false;
  bool done = false;
  std::string message;
  std::string reason;  // why it failed, in the print system's or the engine's words, for the log
};

using Done = std::function<void(Outcome, gui::App&)>;
using Confirmed = std::function<void(gui::App&)>;
// Starts one job; calls its callback once, later, on the main thread.
using Engine = std::function<void(Request, std::function<void(Outcome)>)>;

// Installs the engine (replacing an earlier one); empty: none.
void set_engine(Engine engine);
bool has_engine();

// Queues the job; `done` is called once on the main thread, never from inside this call.
// `confirmed`, if given, is called the same way when the person confirms the print dialog,
// before `done`.
void run(gui::App& app, Request request, Done done, Confirmed confirmed = {});

// The time-out message in the interface language.
std::string timeout_message();
// The message of a print the printer or the output file did not take, with the print
// system's own words for why when there are any.
std::string failed_message(std::string_view why = {});
// The message of a print server that stopped answering.
std::string silent_message();

}  // namespace printing
