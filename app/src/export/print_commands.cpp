#include "export/print_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>
#include <utility>

#include "app.h"
#include "base/localize.h"
#include "base/log.h"
#include "export/commands.h"
#include "export/print_page.h"
#include "export/printing.h"
#include "export/transfer.h"
#include "prefs/prefs.h"
#include "store/clock.h"
#include "store/files.h"
#include "store/paths.h"
#include "themes/theme.h"
#include "window.h"

namespace transfer {

namespace {

struct PrintJob {
  model::Document doc;
  std::vector<std::string> sub_pages;
  std::string name;  // the job title and the suggested file name's stem
  std::optional<fs::path> beside;  // the folder of a Markdown file opened where it lies
};

// A job the print system or the engine did not take, with their reason, for the log.
void log_failure(std::string_view what, const std::string& name, const printing::Outcome& o) {
  logging::warn("velto_md::printing",
                std::string(what) + " of \"" + name + "\" failed: " + (o.reason.empty() ? o.message : o.reason));
}

// Runs f on the window's host unless the window is gone.
void on_window(const Binder& bind, const gui::AnyWindowHandle& window, gui::App& app,
               const std::function<void(Host&)>& f) {
  window.update(app, [&](gui::Window& w, gui::App& a) { bind(a, w, f); });
}

std::shared_ptr<const PrintJob> take_job(Host& host, const std::string& id) {
  host.close_menus();
  host.notify();
  std::optional<model::Document> doc = host.doc_of(id);
  if (!doc) return nullptr;
  auto job = std::make_shared<PrintJob>();
  job->sub_pages = sub_page_titles(host.listing(), id);
  job->name = file_name(*doc);
  if (auto local = host.store().local_path(id)) job->beside = local->parent_path();
  job->doc = std::move(*doc);
  return job;
}

// How often a job's toast looks at how far the job got.
constexpr std::chrono::milliseconds PROGRESS_TICK{200};

// Runs `then` in a turn after the window has presented a frame drawn from now on: what the
// window's thread just changed (a toast shown or hidden) reaches the screen before its next long
// step (a dialog built and shown, a job's engine started), so that the two never hold one frame
// back. A window that is gone is not waited for.
void after_frame(gui::App& app, const gui::AnyWindowHandle& window, std::function<void(gui::App&)> then) {
  const bool open = window.update(app, [&](gui::Window& w, gui::App&) { w.after_next_present(then); });
  if (!open) app.post(std::move(then));
}

// A print or export from its command until its outcome: how far its page build got, how the
// window stops it, and the ticker that keeps its toast saying how far it got. Main thread only
// (the page build sees only `build`).
struct PrintRun {
  std::shared_ptr<html::Progress> build = std::make_shared<html::Progress>();
  std::shared_ptr<printing::Stop> stop = std::make_shared<printing::Stop>();
  bool laying_out = false;  // the page is built: the engine has it
  bool cancelled = false;   // by the person: the job ends without a word
  gui::Task ticker;
  std::string shown;  // what the toast says now
};

std::string export_text(const PrintRun& r) {
  return progress_text(PrintCommand::Export, r.build->pictures.load(), r.build->prepared.load(), r.laying_out);
}

std::string print_text(const PrintRun& r) {
  return progress_text(PrintCommand::Print, r.build->pictures.load(), r.build->prepared.load(), r.laying_out);
}

using Text = std::string (*)(const PrintRun&);

// The person stops the job from its toast: the toast goes at once and the job ends, silently
// or, given `said`, saying so.
std::function<void(gui::App&)> cancel_of(const Binder& bind, const gui::AnyWindowHandle& window,
                                         const std::weak_ptr<PrintRun>& weak, const char* said = nullptr) {
  return [bind, window, weak, said](gui::App& app) {
    auto r = weak.lock();
    if (!r || r->cancelled) return;
    r->cancelled = true;
    r->build->stop = true;
    r->ticker = gui::Task();
    r->stop->ask();
    on_window(bind, window, app, [said](Host& h) {
      if (said)
        h.show_toast(ui::ToastKind::Info, settings::label(said));
      else
        h.hide_toast();
      h.notify();
    });
  };
}

// Shows the job's toast with its "取消", and keeps it saying how far the job got.
void show_running(Host& host, const std::shared_ptr<PrintRun>& r, Text text) {
  r->shown = text(*r);
  host.show_progress(r->shown, cancel_of(host.binder(), host.window().handle(), r));
  host.notify();
  r->ticker = host.app().interval(
      PROGRESS_TICK, [bind = host.binder(), window = host.window().handle(), weak = std::weak_ptr<PrintRun>(r),
                      text](gui::App& app) {
        auto run = weak.lock();
        if (!run || run->cancelled) return false;
        std::string now = text(*run);
        if (now == run->shown) return true;
        run->shown = std::move(now);
        on_window(bind, window, app, [&](Host& h) {
          h.show_progress(run->shown, cancel_of(bind, window, weak));
          h.notify();
        });
        return true;
      });
}

// The print under way from its command until its dialog is answered or its job ends: one
// dialog at a time. Main thread only.
std::weak_ptr<PrintRun>& pending_print() {
  static std::weak_ptr<PrintRun> pending;
  return pending;
}

// A page as it was built: its text and the pictures it left out; for a PDF file, the output
// file made beside it (none when it could not be made, or the job was stopped first).
struct Built {
  std::string html;
  std::vector<std::string> unavailable;
  std::optional<fs::path> temp;
};

// Builds the page away from the main thread, and for a PDF file to `target` makes its output
// file beside it there too (a folder read and a file made: a slow disk never holds the window);
// then hands them to `then` on the main thread.
void build_then(gui::App& app, std::shared_ptr<const PrintJob> job, std::shared_ptr<html::Progress> progress,
                std::optional<fs::path> target, std::function<void(Built, gui::App&)> then) {
  app.background<Built>(
         [job, progress, target = std::move(target)](gui::StopToken) {
           Built built;
           built.html = printable_page(job->doc, job->sub_pages, job->beside, progress.get(), &built.unavailable);
           if (target && !progress->stop) built.temp = temp_beside(*target);
           return built;
         },
         std::move(then))
      .detach();
}

// The toast of a finished job: gone, or naming the pictures its page left out.
void finished(Host& h, PrintCommand command, const std::vector<std::string>& unavailable) {
  if (unavailable.empty())
    h.hide_toast();
  else
    h.show_toast(ui::ToastKind::Error, left_out_text(command, unavailable));
}

}  // namespace

std::string progress_text(PrintCommand command, size_t pictures, size_t prepared, bool laying_out) {
  const bool print = command == PrintCommand::Print;
  if (!laying_out && pictures > 0)
    return settings::filled(print ? "正在准备打印：处理图片 {}/{}" : "正在导出文档：处理图片 {}/{}",
                            {std::to_string(std::min(prepared, pictures)), std::to_string(pictures)});
  if (print) return settings::label("正在准备打印…");
  return settings::label(laying_out ? "正在导出文档：生成 PDF" : "正在导出文档");
}

std::string left_out_text(PrintCommand command, const std::vector<std::string>& names) {
  constexpr size_t NAMED = 3;
  std::string list;
  for (size_t i = 0; i < std::min(names.size(), NAMED); ++i) {
    if (i) list += settings::localize("、");
    list += names[i];
  }
  if (names.size() > NAMED) list += "…";
  const bool one = names.size() == 1;
  const char* pattern = command == PrintCommand::Print
                            ? (one ? "one\004已打印，但有 {} 张图片未能放入：{}" : "已打印，但有 {} 张图片未能放入：{}")
                            : (one ? "one\004已导出，但有 {} 张图片未能放入：{}" : "已导出，但有 {} 张图片未能放入：{}");
  return settings::filled(pattern, {std::to_string(names.size()), list});
}

std::string printable_page(const model::Document& doc, const std::vector<std::string>& sub_pages,
                           const std::optional<fs::path>& beside, html::Progress* progress,
                           std::vector<std::string>* unavailable) {
  theme::ForceLight light;
  return html::page(doc, sub_pages, store::default_root(), beside, progress, unavailable);
}

namespace {

// When this process began: an output file of ours older than that was left by one that ended
// before it could remove it, a file of a job under way is newer.
const fs::file_time_type PROCESS_START = fs::file_time_type::clock::now();

// The hidden name of an output file beside its target: a dot and the store's temporary name,
// whose uuid carries a check over the name, so that no file of the person's is taken for one.
std::string temp_name_for(const fs::path& target) {
  return "." + store::detail::new_temp_name(target.filename().native(), NAME_MAX - 1);
}

}  // namespace

bool is_output_temp(std::string_view name) {
  return name.size() > 1 && name.front() == '.' && store::detail::is_temp_name(name.substr(1));
}

void remove_stale_output(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path& p = it->path();
    if (!is_output_temp(p.filename().native())) continue;
    std::error_code e;
    // Never through a link, and never a file of a job under way.
    if (!fs::is_regular_file(fs::symlink_status(p, e)) || e) continue;
    const fs::file_time_type written = fs::last_write_time(p, e);
    if (e || written >= PROCESS_START) continue;
    fs::remove(p, e);
  }
}

std::optional<fs::path> temp_beside(const fs::path& target) {
  // What a job killed before its end left in this folder goes first.
  remove_stale_output(target.parent_path());
  // Made with the mode of any new file (0666 less the umask), which the output keeps once it
  // replaces the target.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path temp = target.parent_path() / temp_name_for(target);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return temp;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

bool place_output(const fs::path& temp, const fs::path& target) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(temp, ec);
  const bool ok = !ec && fs::is_regular_file(st) && fs::file_size(temp, ec) > 0 && !ec;
  if (ok) {
    fs::rename(temp, target, ec);
    if (!ec) return true;
  }
  fs::remove(temp, ec);
  return false;
}

void export_pdf(Host& host, const std::string& id) {
  auto job = take_job(host, id);
  if (!job) return;
  save_path(host.app(), job->name + ".pdf",
            [bind = host.binder(), window = host.window().handle(), job](fs::path target, gui::App& app) {
              auto running = std::make_shared<PrintRun>();
              QPointer<QWindow> parent;
              on_window(bind, window, app, [&](Host& h) {
                parent = h.window().native();
                show_running(h, running, export_text);
              });
              const bool remote = settings::prefs().remote_images;
              // A stopped export says nothing; any other that wrote no file says it failed, and
              // one that did names the pictures its page left out.
              auto end = [bind, window, running](gui::App& a, bool written, std::vector<std::string> unavailable) {
                running->ticker = gui::Task();
                if (running->cancelled) return;
                on_window(bind, window, a, [&](Host& h) {
                  if (written)
                    finished(h, PrintCommand::Export, unavailable);
                  else
                    h.show_toast(ui::ToastKind::Error, settings::label("导出失败，请重试"));
                  h.notify();
                });
              };
              // The job starts once the window has drawn its toast: the save panel's close
              // and the engine's start of the job are never held in one frame.
              after_frame(app, window, [=](gui::App& first) {
                build_then(first, job, running->build, target, [=](Built page, gui::App& a) {
                  const std::optional<fs::path> temp = page.temp;
                  if (running->cancelled && temp) {
                    std::error_code ec;
                    fs::remove(*temp, ec);
                  }
                  if (running->cancelled || !temp) return end(a, false, {});
                  running->laying_out = true;
                  printing::Request request{std::move(page.html), job->name, *temp, parent, remote, {}, {}, {}, running->stop};
                  printing::run(a, std::move(request), [=, unavailable = std::move(page.unavailable)](printing::Outcome o,
                                                                                                      gui::App& a2) {
                    if (!o.ran && !running->cancelled) log_failure("PDF export", job->name, o);
                    if (running->cancelled || !(o.ran && o.done && place_output(*temp, target))) {
                      std::error_code ec;
                      fs::remove(*temp, ec);
                      return end(a2, false, {});
                    }
                    end(a2, true, unavailable);
                  });
                });
              });
            });
}

void print_doc(Host& host, const std::string& id) {
  // One print dialog at a time: the command again while one is prepared or open only answers
  // that it is on its way.
  if (pending_print().lock()) {
    host.close_menus();
    host.show_toast(ui::ToastKind::Info, settings::label("正在准备打印…"));
    host.notify();
    return;
  }
  auto job = take_job(host, id);
  if (!job) return;
  auto running = std::make_shared<PrintRun>();
  pending_print() = running;
  // Answered at once: the page is built and the engine started before the dialog can open.
  show_running(host, running, print_text);
  QPointer<QWindow> parent = host.window().native();
  const bool remote = settings::prefs().remote_images;
  auto ended = [running] {
    running->ticker = gui::Task();
    if (pending_print().lock() == running) pending_print().reset();
  };
  build_then(
      host.app(), job, running->build, std::nullopt,
      [bind = host.binder(), window = host.window().handle(), job, parent, remote, running, ended](Built page,
                                                                                                  gui::App& app) {
        if (running->cancelled) return ended();
        running->laying_out = true;
        printing::Request request{std::move(page.html), job->name, std::nullopt, parent, remote, {}, {}, {}, running->stop};
        // From its opening on the dialog speaks: the preparing toast goes. The dialog opens
        // between events, as every modal window does.
        // Made, the dialog is shown once the window has drawn the toast gone: building and
        // showing it are steps of the window's thread a frame apart.
        request.open_dialog = [&app, bind, window, running, modal = app.modal_path()](std::function<void()> open) {
          running->ticker = gui::Task();
          on_window(bind, window, app, [](Host& h) {
            h.hide_toast();
            h.notify();
          });
          after_frame(app, window, [modal, open = std::move(open)](gui::App&) { modal(open); });
        };
        printing::run(
            app, std::move(request),
            [bind, window, job, running, ended, unavailable = std::move(page.unavailable)](printing::Outcome o,
                                                                                            gui::App& a) {
              ended();
              if (running->cancelled) return;
              if (!o.ran) log_failure("print", job->name, o);
              on_window(bind, window, a, [&](Host& h) {
                if (o.ran && o.done)
                  finished(h, PrintCommand::Print, unavailable);
                else if (o.ran)
                  h.hide_toast();  // the preparing toast of a cancelled print
                else
                  h.show_toast(ui::ToastKind::Error, o.message);
                h.notify();
              });
            },
            // Confirmed, the job prints: its toast says so until the outcome, and stops it.
            [bind, window, ended, weak = std::weak_ptr<PrintRun>(running)](gui::App& a) {
              ended();
              on_window(bind, window, a, [&](Host& h) {
                h.show_progress(settings::label("文档打印中"), cancel_of(bind, window, weak, "已取消打印"));
                h.notify();
              });
            });
      });
}

}  // namespace transfer
