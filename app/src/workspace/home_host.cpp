// The home page's view of a workspace window: its home-screen record, the search dialog,
// import into the library, the store's manual order and settings, and the miniatures built in
// the background.
#include "export/commands.h"
#include "export/view.h"
#include "home/page.h"
#include "workspace/sidebar_host.h"
#include "workspace/transfer_host.h"

namespace app {

void WorkspaceHost::open_search() { ws_.open_search(w_, cx_); }

std::optional<gui::AnyElement> WorkspaceHost::import_button(gui::ElementId id) {
  TransferHost t(ws_, w_, cx_);
  return gui::AnyElement(transfer::import_button(t, std::move(id), std::nullopt));
}

void WorkspaceHost::import_paths(std::vector<std::filesystem::path> files, std::optional<std::string> into) {
  TransferHost t(ws_, w_, cx_);
  transfer::import_paths(t, std::move(files), std::move(into), false);
}

void WorkspaceHost::import_folder(std::filesystem::path folder, std::optional<std::string> into) {
  TransferHost t(ws_, w_, cx_);
  transfer::import_folder(t, std::move(folder), std::move(into), false);
}

std::optional<std::string> WorkspaceHost::initialize_manual_order() {
  auto done = ws_.library_.store.initialize_manual_order();
  if (!done) return done.error().message;
  return std::nullopt;
}

std::optional<std::string> WorkspaceHost::write_settings(const store::Settings& settings) {
  auto done = ws_.library_.store.save_settings(settings);
  if (!done) return done.error().message;
  return std::nullopt;
}

std::shared_ptr<const home::ThumbContent> WorkspaceHost::thumb(const store::Entry& entry) {
  return home::request_thumb(*this, ws_.pages_.thumb_jobs, entry);
}

std::optional<std::filesystem::path> WorkspaceHost::image_path(std::string_view source) {
  return ws_.library_.store.image_path(source);
}

void WorkspaceHost::start_thumb_jobs() {
  for (home::ThumbJob& job : ws_.pages_.thumb_jobs.take()) {
    // Where the file lies and how it reads, as the store knows it now; read on the pool.
    job.read = ws_.library_.store.document_read(job.id);
    std::string id = job.id;
    const uint64_t key = job.key;
    gui::Task task = cx_.app().background<std::shared_ptr<const home::ThumbContent>>(
        [job = std::move(job)](gui::StopToken) { return home::build_job(job); },
        [weak = cx_.weak(), id = std::move(id), key](std::shared_ptr<const home::ThumbContent> record, gui::App& app) {
          weak.update(app, [&](Workspace& ws, Workspace::Cx& cx) {
            ws.pages_.home.thumbs.put(id, key, std::move(record), app.now());
            ws.pages_.thumb_jobs.done(id);
            cx.notify();
          });
        });
    std::move(task).detach();
  }
}

}  // namespace app
