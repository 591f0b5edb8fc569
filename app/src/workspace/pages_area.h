#pragma once
// The pages area of a workspace window: which page it shows, the open document's editor and
// the state the home, folder and settings pages keep between frames.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "editor/render/arrived.h"
#include "editor/view/editor.h"
#include "gui.h"
#include "home/host.h"
#include "home/thumb_jobs.h"
#include "settings/host.h"
#include "store/store.h"

namespace app {

// The whole of a large document whose start the editor shows: read on another thread, or on
// the window's when a save must write now (whichever comes first reads it, the other waits).
struct Arrival {
  using Read = store::Result<store::DocumentRead::Read>;
  std::string id;
  gui::EntityId editor = 0;  // the editor that shows the start
  model::Document start;     // as read
  // The editor's document and engine version once it showed the start, and whether it keeps
  // an undo history: the thread that reads the whole makes it ready for that editor.
  model::Document shown;
  uint64_t shown_version = 0;
  bool history = true;
  store::DocumentRead reader;
  std::mutex mu;
  std::condition_variable done;
  bool claimed = false;
  std::optional<Read> result;
  // The whole made ready on the reading thread, when it starts with the start shown; its
  // text too long to edit, if any. Not made when the window's thread read it.
  std::optional<editor::render::Arrived> made;
  bool split = false;  // its long texts were split there
  size_t too_long = 0;

  // Reads the whole, unless it is being read or was read, and makes it ready.
  void run();
  // The whole as the editor takes it, made on the reading thread: the start's blocks as
  // shown, then the rest. None when the file no longer starts as it did (`doc` is kept).
  std::optional<editor::render::Arrived> make(model::Document& doc);
  // The whole once read, or with `wait` at once: read here, or waited for.
  std::optional<Read> take(bool wait);
};

// A key, or a press behind keys, kept while the whole of the document arrives: the window's
// thread never waits for it, and they reach the window in the order they came once it is in.
using HeldInput = std::variant<gui::KeyDownEvent, gui::MouseDownEvent>;

// The page a window shows, in this order.
enum class View : uint8_t { Document, Home, Folder, Trash, Settings };

struct Pages {
  View view = View::Document;
  View drawn = View::Document;  // the page of the last frame
  home::Home home;
  home::ThumbJobs thumb_jobs;
  // The settings view's page, scroll, theme menu and shortcut recorder.
  settings::State settings_view;
  std::optional<gui::Entity<editor::view::Editor>> editor;
  // The open document, when it holds a text too long to edit: shown read-only in parts, never
  // written back.
  std::optional<std::string> in_parts;
  std::optional<gui::Subscription> editor_subscription;  // after `editor`: dropped first
  // While the editor shows only the start of a large document, the whole being read on another
  // thread (Workspace::take_arrival).
  std::shared_ptr<Arrival> arriving;
  gui::Task arrival_task;
  // Keys typed meanwhile (and presses after them), kept for the whole.
  std::deque<HeldInput> held;
};

}  // namespace app
