#pragma once
// The saving area of a workspace window: the open document's save state, the edits not yet
// handed to a save, and the saves asked for and not yet taken.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui.h"
#include "library/save_queue.h"

namespace app {

class Workspace;

// The save state of the open document.
struct SaveStatus {
  enum class Kind : uint8_t { Clean, Pending, Saved, Failed };
  Kind kind = Kind::Clean;
  std::string text;  // what failed, for Failed only

  static SaveStatus failed(std::string text) { return {Kind::Failed, std::move(text)}; }
  bool is_failed() const { return kind == Kind::Failed; }
  bool operator==(const SaveStatus&) const = default;
};

// An operation that waits for a failed save to be resolved; runs at most once.
using PendingAction = std::function<void(Workspace&, gui::Window&, gui::EntityCx<Workspace>&)>;

struct Saving {
  SaveStatus save_status;
  // Edits not yet handed to a save (or whose save failed).
  bool unsaved = false;
  std::optional<gui::Instant> first_unsaved;
  // Counts the edits handed to this window; a save that finishes with the count it started
  // with leaves nothing unsaved.
  std::uint64_t edit_count = 0;
  // This window's saves that were asked for and whose outcome it has not taken yet, oldest
  // first (they run on the library's save queue).
  std::deque<std::shared_ptr<save_queue::Job>> jobs;
  std::optional<gui::Task> save_task;
  std::optional<PendingAction> pending_action;
  // What the waiting operation still owes if it is given up rather than run (keys typed for a
  // document it was to open go to a recovery copy).
  std::function<void(Workspace&, gui::EntityCx<Workspace>&)> on_given_up;
  // The copy of the open document written to the recovery folder when the program was asked
  // to end while its edits could not be saved; removed once they are saved or discarded.
  std::optional<std::filesystem::path> recovery_copy;

  // Marks the open document as changed (also by another window that shows it).
  void mark_unsaved() {
    unsaved = true;
    ++edit_count;
  }
};

}  // namespace app
