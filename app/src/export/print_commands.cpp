#include "export/print_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

// From a print command until its dialog is answered or its job ends. Main thread only.
bool& print_pending() {
  static bool pending = false;
  return pending;
}

// Builds the page away from the main thread, then hands it to `then` on the main thread.
void build_then(gui::App& app, std::shared_ptr<const PrintJob> job, std::function<void(std::string, gui::App&)> then) {
  app.background<std::string>([job](gui::StopToken) { return printable_page(job->doc, job->sub_pages, job->beside); },
                              std::move(then))
      .detach();
}

}  // namespace

std::string printable_page(const model::Document& doc, const std::vector<std::string>& sub_pages,
                           const std::optional<fs::path>& beside) {
  theme::ForceLight light;
  return html::page(doc, sub_pages, store::default_root(), beside);
}

std::optional<fs::path> temp_beside(const fs::path& target) {
  // Made with the mode of any new file (0666 less the umask), which the output keeps once it
  // replaces the target.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path temp = target.parent_path() / ("." + target.filename().native() + "." + store::new_uuid());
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
              QPointer<QWindow> parent;
              on_window(bind, window, app, [&](Host& h) {
                parent = h.window().native();
                h.show_toast(ui::ToastKind::Info, settings::label("正在导出文档"));
                h.notify();
              });
              const bool remote = settings::prefs().remote_images;
              auto fail = [bind, window](gui::App& a) {
                on_window(bind, window, a, [](Host& h) {
                  h.show_toast(ui::ToastKind::Error, settings::label("导出失败，请重试"));
                  h.notify();
                });
              };
              build_then(app, job, [=](std::string page, gui::App& a) {
                std::optional<fs::path> temp = temp_beside(target);
                if (!temp) return fail(a);
                printing::Request request{std::move(page), job->name, *temp, parent, remote, {}, {}, {}};
                printing::run(a, std::move(request), [=](printing::Outcome o, gui::App& a2) {
                  if (!o.ran) log_failure("PDF export", job->name, o);
                  if (!(o.ran && o.done && place_output(*temp, target))) {
                    std::error_code ec;
                    fs::remove(*temp, ec);
                    return fail(a2);
                  }
                  on_window(bind, window, a2, [](Host& h) {
                    h.hide_toast();
                    h.notify();
                  });
                });
              });
            });
}

void print_doc(Host& host, const std::string& id) {
  // One print dialog at a time: the command again while one is prepared or open only answers
  // that it is on its way.
  if (print_pending()) {
    host.close_menus();
    host.show_toast(ui::ToastKind::Info, settings::label("正在准备打印…"));
    host.notify();
    return;
  }
  auto job = take_job(host, id);
  if (!job) return;
  print_pending() = true;
  // Answered at once: the page is built and the engine started before the dialog can open.
  host.show_toast(ui::ToastKind::Info, settings::label("正在准备打印…"));
  host.notify();
  QPointer<QWindow> parent = host.window().native();
  const bool remote = settings::prefs().remote_images;
  build_then(host.app(), job,
             [bind = host.binder(), window = host.window().handle(), job, parent, remote](std::string page,
                                                                                          gui::App& app) {
               printing::Request request{std::move(page), job->name, std::nullopt, parent, remote, {}, {}, {}};
               printing::run(
                   app, std::move(request),
                   [bind, window, job](printing::Outcome o, gui::App& a) {
                     print_pending() = false;
                     if (!o.ran) log_failure("print", job->name, o);
                     on_window(bind, window, a, [&](Host& h) {
                       if (o.ran)
                         h.hide_toast();  // a finished print, or the preparing toast of a cancelled one
                       else
                         h.show_toast(ui::ToastKind::Error, o.message);
                       h.notify();
                     });
                   },
                   // The printing toast waits for the person to confirm the dialog: until then
                   // nothing prints.
                   [bind, window](gui::App& a) {
                     print_pending() = false;
                     on_window(bind, window, a, [&](Host& h) {
                       h.show_toast(ui::ToastKind::Info, settings::label("文档打印中"));
                       h.notify();
                     });
                   });
             });
}

}  // namespace transfer
