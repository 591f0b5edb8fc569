/*
 * Carries out the window's import, Markdown export and document-information commands. A panel's
 * answer or a worker's result comes back through the host's binder and the window handle, so no
 * callback holds a Host across the wait. An import passes the gates in start_import, works on its
 * own Store copy in the background, then hands changes, rows and undo entries back to the window.
 * The ImportQueue of the host lets one import of the window run at a time, and next_import must
 * follow each finished one to free the turn.
 */
#include "export/commands.h"

#include <memory>
#include <tuple>
#include <utility>

#include "app.h"
#include "base/localize.h"
#include "dialogs.h"
#include "export/transfer.h"
#include "library/tree.h"
#include "window.h"

namespace transfer {

namespace {

using settings::localized;

// Each value replaces the first "{}" still left, so values go in from left to right: "{} / {}"
// with {3, 10} becomes "3 / 10". Values beyond the last placeholder are ignored, and placeholders
// beyond the last value stay in the text.
std::string fill(std::string pattern, std::initializer_list<uint64_t> values) {
  for (uint64_t v : values) {
    const size_t at = pattern.find("{}");
    if (at == std::string::npos) break;
    pattern.replace(at, 2, std::to_string(v));
  }
  return pattern;
}

// The toast after an import that kept pictures it could not store.
std::string unstored_pictures(uint64_t n) {
  if (n == 1) return settings::label("有 1 张图片未找到或无法读取，已保留其地址");
  return fill(settings::label("有 {} 张图片未找到或无法读取，已保留其地址"), {n});
}

// Runs f on the window's host once a background result is back, unless the window is gone.
template <class R>
std::function<void(R, gui::App&)> back_on(Host& host, std::function<void(Host&, R)> f) {
  // The binder and the window handle are captured instead of the Host&, which may no longer exist
  // when the result arrives. The inner lambdas refer to f and r by reference, so they have to run
  // before update returns.
  return [bind = host.binder(), window = host.window().handle(), f = std::move(f)](R r, gui::App& app) {
    window.update(app, [&](gui::Window& w, gui::App& a) { bind(a, w, [&](Host& h) { f(h, std::move(r)); }); });
  };
}

// The counterpart of back_on for panel answers. F is deduced, so a plain lambda can be passed
// without naming a result type.
template <class F>
std::function<void(std::vector<fs::path>, gui::App&)> paths_on(Host& host, F f) {
  return [bind = host.binder(), window = host.window().handle(), f = std::move(f)](std::vector<fs::path> paths,
                                                                                    gui::App& app) {
    window.update(app, [&](gui::Window& w, gui::App& a) { bind(a, w, [&](Host& h) { f(h, std::move(paths)); }); });
  };
}

// The save-first rule: false when the import waits behind the save-failed confirmation.
bool saved_first(Host& host, Action again) {
  if (host.flush()) return true;
  // The parked action is the whole command, so running it later goes through every gate of
  // start_import again.
  host.park(std::move(again));
  host.notify();
  return false;
}

// Starts the import now, or queues it behind the running one.
bool take_turn(Host& host, Action again) {
  ImportQueue& q = host.imports();
  if (q.running) {
    // A queued import has not begun any library work yet; it starts from the top when next_import
    // calls it.
    q.waiting.push_back(std::move(again));
    return false;
  }
  q.running = true;
  return true;
}

// Frees the turn and starts the import at the front of the queue. The flag is cleared first,
// because the queued command calls take_turn itself and would otherwise go straight back into the
// queue. The action is moved out and popped before the call, since the call may add to the same
// deque.
void next_import(Host& host) {
  ImportQueue& q = host.imports();
  q.running = false;
  if (!q.waiting.empty()) {
    Action next = std::move(q.waiting.front());
    q.waiting.pop_front();
    next(host);
  }
  // Then what waited for the import as library work.
  host.run_waiting();
}

// An import that changed nothing leaves no undo step, so undo never meets an empty record from
// here.
void push_step(Host& host, std::vector<store::file_history::FileDelta> changes,
               std::vector<file_history::EntryPair> entries, std::string label) {
  if (!changes.empty()) host.push_file_record(std::move(changes), std::move(entries), std::move(label));
}

// The step's rows, made on the import's thread from the listing after it: an import of
// thousands of files brings as many rows, each with the title its file gave.
std::vector<file_history::EntryPair> step_rows(const std::vector<store::file_history::FileDelta>& changes,
                                               const std::vector<store::Entry>& rows) {
  if (changes.empty()) return {};
  return file_history::entries_for(changes, rows);
}

// What the worker of a folder import hands to the window. The default kind is Empty, so an early
// return needs no further setup; count is set once a scan found files, and the outcome, rows and
// entries are filled for Done alone.
struct FolderRun {
  enum class Kind : uint8_t { Empty, TooMany, Done } kind = Kind::Empty;
  size_t count = 0;
  FolderOutcome outcome;
  std::vector<store::Entry> rows;  // the listing after it
  std::vector<file_history::EntryPair> entries;  // the undo step's rows
};

// Made wholly on the worker, so the window has only to move the parts out.
struct FilesRun {
  FilesOutcome outcome;
  std::vector<store::Entry> rows;  // the listing after it
  std::vector<file_history::EntryPair> entries;  // the undo step's rows
};

}  // namespace

std::string unstored_pictures_message(uint64_t n) { return unstored_pictures(n); }

void open_paths(gui::App& app, std::function<void(std::vector<fs::path>, gui::App&)> done) {
  gui::PathPrompt p;
  p.files = true;
  p.directories = false;
  p.multiple = true;
  p.prompt = settings::label("导入");
  p.filters = {{"Markdown", {"md", "markdown", "mark", "txt", "xml"}}};
  p.start_dir = documents_dir();
  gui::prompt_for_paths(app, std::move(p), [done = std::move(done)](auto paths, gui::App& a) {
    // A cancelled panel and an empty answer both end here without calling done.
    if (paths && !paths->empty()) done(std::move(*paths), a);
  });
}

void open_kind_paths(gui::App& app, ImportKind kind, std::function<void(std::vector<fs::path>, gui::App&)> done) {
  gui::PathPrompt p;
  p.prompt = settings::label("导入");
  switch (kind) {
    case ImportKind::Markdown:
      p.multiple = true;
      p.filters = {{"Markdown", {"md", "markdown", "mdown"}}};
      break;
    // The panel is switched from files to folders, and multiple is not turned on, as the import
    // takes a single folder.
    case ImportKind::Folder:
      p.files = false;
      p.directories = true;
      break;
    case ImportKind::Native:
      p.multiple = true;
      p.filters = {{"DocxXML", {"xml"}}};
      break;
  }
  p.start_dir = documents_dir();
  gui::prompt_for_paths(app, std::move(p), [done = std::move(done)](auto paths, gui::App& a) {
    // done receives at least one path; open_import_kind relies on this when it takes
    // paths.front().
    if (paths && !paths->empty()) done(std::move(*paths), a);
  });
}

void save_path(gui::App& app, std::string suggested, std::function<void(fs::path, gui::App&)> done) {
  // Without a known download folder the panel gets an empty start path.
  gui::prompt_for_new_path(app, download_dir().value_or(fs::path()), std::move(suggested),
                           [done = std::move(done)](std::optional<fs::path> path, gui::App& a) {
                             if (path && !path->empty()) done(std::move(*path), a);
                           });
}

void open_import(Host& host) {
  host.close_menus();
  host.notify();
  open_paths(host.app(), paths_on(host, [](Host& h, std::vector<fs::path> paths) {
               import_paths(h, std::move(paths), std::nullopt, true);
             }));
}

void open_import_kind(Host& host, ImportKind kind, std::optional<std::string> parent) {
  host.close_menus();
  host.import_menu().open.reset();
  host.notify();
  // Markdown and Native differ only in the panel's filter: both go to import_paths, and the kind
  // is not passed on.
  open_kind_paths(host.app(), kind, paths_on(host, [kind, parent](Host& h, std::vector<fs::path> paths) {
                    if (kind == ImportKind::Folder)
                      import_folder(h, paths.front(), parent, true);
                    else
                      import_paths(h, std::move(paths), parent, true);
                  }));
}

namespace {

// What the window keeps of an import under way: its counts and the flag that stops it.
struct Running {
  // The counters and the flag are shared between the worker and the window's library work, and are
  // atomic because both sides use them at the same time.
  std::shared_ptr<std::atomic<size_t>> done = std::make_shared<std::atomic<size_t>>(0);
  std::shared_ptr<std::atomic<size_t>> total = std::make_shared<std::atomic<size_t>>(0);
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  // Hands out raw pointers, so a copy of this Running must outlive the import; the worker lambdas
  // capture one by value for that.
  ImportControl control() const { return {done.get(), stop.get()}; }
};

// Starts an import as the window's library work: false when it waits for other library work,
// behind a failed save, or behind this window's running import.
bool start_import(Host& host, const Action& again, Running& running) {
  // The order matters. take_turn comes last because it sets the running flag: if a later gate
  // refused, no import would be under way to clear the flag, and later ones would queue behind
  // nothing.
  if (host.wait_for_library(again) || !saved_first(host, again) || !take_turn(host, again)) return false;
  host.begin_library_work("正在导入…", running.done, running.total, running.stop);
  return true;
}

}  // namespace

void import_paths(Host& host, std::vector<fs::path> paths, std::optional<std::string> parent, bool open) {
  // Holds its own copies of the arguments, since paths is moved into the worker further down.
  Action again = [paths, parent, open](Host& h) { import_paths(h, paths, parent, open); };
  Running running;
  if (!start_import(host, again, running)) return;
  running.total->store(paths.size());
  // The copy lists the library after the import, on its thread, from the window's parses: in
  // a large library a listing is longer than a frame.
  auto writer = std::make_shared<store::Store>(host.store().lister());
  // Counts for every window until the result is here (or the window is gone and the work over).
  std::shared_ptr<shared_store::SharedStore::Work> token = host.store().begin_work();
  // Runs after the worker has finished, so the two never use writer at the same time.
  auto done = back_on<FilesRun>(host, [open, writer](Host& h, FilesRun run) {
    h.end_library_work();
    FilesOutcome& r = run.outcome;
    push_step(h, std::move(r.changes), std::move(run.entries), localized("导入"));
    h.store().take_back(*writer, h.app());
    h.take_listing(std::move(run.rows));
    // Opening waits until the host has been given the store's changes and the new listing.
    if (r.last && open) h.try_open(*r.last);
    // One toast at most: a failure hides the count of pictures that were not stored.
    if (r.failed)
      h.show_toast(ui::ToastKind::Error, settings::label("导入失败，请检查文件格式"));
    else if (r.unstored > 0)
      h.show_toast(ui::ToastKind::Info, unstored_pictures(r.unstored));
    h.notify();
    // Comes last, because the next import makes its Store from the host's store and should start
    // from one that has taken this import back.
    next_import(h);
  });
  host.app()
      .background<FilesRun>(
          [writer, paths = std::move(paths), parent, running](gui::StopToken) {
            FilesRun run;
            run.outcome = import_files(*writer, paths, parent, running.control());
            run.rows = writer->list();
            // In the window's order already: the window then only checks it.
            tree::sort_newest_first(run.rows);
            run.entries = step_rows(run.outcome.changes, run.rows);
            return run;
          },
          [done = std::move(done), token](FilesRun r, gui::App& app) mutable {
            // Released here and not in done, which does nothing once the window is gone; the work
            // then still stops counting for the other windows.
            token.reset();
            done(std::move(r), app);
          },
          gui::Lane::Locking)
      .detach();
}

void import_folder(Host& host, fs::path path, std::optional<std::string> parent, bool open) {
  Action again = [path, parent, open](Host& h) { import_folder(h, path, parent, open); };
  Running running;
  if (!start_import(host, again, running)) return;
  auto writer = std::make_shared<store::Store>(host.store().lister());
  std::shared_ptr<shared_store::SharedStore::Work> token = host.store().begin_work();
  auto done = back_on<FolderRun>(host, [open, writer](Host& h, FolderRun run) {
    h.end_library_work();
    // Empty and TooMany leave the store, the listing and the undo history alone, as the worker
    // returned before importing anything.
    switch (run.kind) {
      case FolderRun::Kind::Empty:
        h.show_toast(ui::ToastKind::Error, localized("这个文件夹里没有 Markdown 或 XML 文件"));
        break;
      case FolderRun::Kind::TooMany:
        h.show_toast(ui::ToastKind::Error,
                     fill(localized("文件夹里有 {} 个文件，一次最多导入 {} 个"), {run.count, FOLDER_FILE_LIMIT}));
        break;
      case FolderRun::Kind::Done: {
        FolderOutcome& r = run.outcome;
        push_step(h, std::move(r.changes), std::move(run.entries), localized("导入文件夹"));
        h.store().take_back(*writer, h.app());
        h.take_listing(std::move(run.rows));
        // The imported top entry is revealed in the tree even when it is not to be opened.
        if (r.top) {
          h.reveal_in_tree(*r.top);
          if (open) h.try_open(*r.top);
        }
        if (r.failures > 0)
          h.show_toast(ui::ToastKind::Error, settings::counted(r.failures, "有 {} 个文件未能导入"));
        else if (r.unstored > 0)
          h.show_toast(ui::ToastKind::Info, unstored_pictures(r.unstored));
        break;
      }
    }
    h.notify();
    // Reached for every kind, so an empty or oversized folder also gives up its turn.
    next_import(h);
  });
  host.app()
      .background<FolderRun>(
          [writer, path = std::move(path), parent, running](gui::StopToken) {
            FolderRun run;
            auto tree = scan_folder(path, 0);
            // A scan without a result and a folder with no matching files both keep the default
            // Empty and show the same message.
            if (!tree || tree->count == 0) return run;
            run.count = tree->count;
            // A folder with exactly FOLDER_FILE_LIMIT files is still imported; one more refuses
            // the whole folder.
            if (tree->count > FOLDER_FILE_LIMIT) {
              run.kind = FolderRun::Kind::TooMany;
              return run;
            }
            // The total is known only after the scan, so it stays 0 until then, unlike in
            // import_paths.
            running.total->store(tree->count);
            run.kind = FolderRun::Kind::Done;
            run.outcome = import_scanned(*writer, *tree, parent, running.control());
            run.rows = writer->list();
            tree::sort_newest_first(run.rows);
            run.entries = step_rows(run.outcome.changes, run.rows);
            return run;
          },
          [done = std::move(done), token](FolderRun r, gui::App& app) mutable {
            token.reset();
            done(std::move(r), app);
          },
          gui::Lane::Locking)
      .detach();
}

std::vector<std::string> sub_page_titles(const std::vector<store::Entry>& listing, const std::string& id) {
  tree::Tree tree(listing);
  std::vector<std::string> titles;
  // Titles are copied out, because the tree is local to this call.
  for (const store::Entry* e : tree.children(std::string_view(id))) titles.push_back(e->title);
  return titles;
}

void open_export_md(Host& host, const std::string& id) {
  host.close_menus();
  // The dialog starts with its all-content choice off; export_markdown reads that choice when it
  // takes the dialog.
  host.export_dialog() = ExportDialog{id, false};
  host.notify();
}

bool escape(Host& host) {
  // Read before the resets, which would make it false. One call closes whichever of the three are
  // open, and the window is notified only if something was.
  const bool open = host.export_dialog() || host.doc_info() || host.import_menu().open;
  host.export_dialog().reset();
  host.doc_info().reset();
  host.import_menu().open.reset();
  if (open) host.notify();
  return open;
}

void export_markdown(Host& host) {
  // Taking the dialog out also closes it, so a second call finds none and returns.
  std::optional<ExportDialog> dialog = std::exchange(host.export_dialog(), std::nullopt);
  if (!dialog) return;
  host.notify();
  std::optional<model::Document> doc = host.doc_of(dialog->id);
  if (!doc) return;
  // The document and sub-page titles are fixed before the panel opens, so edits made while it is
  // up do not reach the file. The panel's callback and the worker share this one copy.
  auto job = std::make_shared<std::tuple<model::Document, std::vector<std::string>, bool>>(
      std::move(*doc), sub_page_titles(host.listing(), dialog->id), dialog->all);
  save_path(host.app(), file_name(std::get<0>(*job)) + ".md",
            [bind = host.binder(), window = host.window().handle(), job](fs::path target, gui::App& app) {
              // The writes happen away from the main thread; the window shows the outcome.
              auto done = [bind, window](ExportOutcome r, gui::App& a) {
                window.update(a, [&](gui::Window& w, gui::App& a2) {
                  bind(a2, w, [&](Host& h) {
                    // When everything was written and copied, no toast appears.
                    if (r.failed)
                      h.show_toast(ui::ToastKind::Error, settings::label("导出失败，请重试"));
                    else if (r.not_copied > 0)
                      h.show_toast(ui::ToastKind::Error,
                                   settings::counted(r.not_copied, "已导出，但有 {} 个图片或附件未能复制"));
                    h.notify();
                  });
                });
              };
              // An export takes no turn in the import queue and begins no library work; it writes
              // from the job alone.
              app.background<ExportOutcome>(
                     [job, target](gui::StopToken) {
                       const auto& [d, titles, all] = *job;
                       return export_markdown_to(d, titles, all, target);
                     },
                     std::move(done))
                  .detach();
            });
}

}  // namespace transfer

namespace docinfo {

void open_doc_info(transfer::Host& host) {
  (void)host.flush();  // a failure is shown by the window; the size is then what is on disk
  const std::optional<std::string> id = host.open_id();
  if (!id) return;
  const std::optional<model::Document> doc = host.open_document();
  if (!doc) return;
  const store::Entry* entry = nullptr;
  // entry points into the listing and stays null when the open document has no row there; the
  // popover then does not open.
  for (const store::Entry& e : host.listing())
    if (e.id == *id) entry = &e;
  if (!entry) return;
  // Words and characters are counted over the same text, so both include the title.
  const std::string text = counted_text(*doc);
  Info info;
  info.created = static_cast<int64_t>(entry->meta.created);
  info.modified = static_cast<int64_t>(entry->meta.modified);
  info.words = static_cast<int64_t>(word_count(text));
  info.chars = static_cast<int64_t>(char_count(text));
  info.size = static_cast<int64_t>(host.store().size_of(*id, *doc));
  host.doc_info() = info;
  host.close_menus();
  host.focus_root();
  host.notify();
}

}  // namespace docinfo
