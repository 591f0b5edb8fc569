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
  store::DocumentRead reader;
  std::mutex mu;
  std::condition_variable done;
  bool claimed = false;
  std::optional<Read> result;

  // Reads the whole, unless it is being read or was read.
  void run();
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
