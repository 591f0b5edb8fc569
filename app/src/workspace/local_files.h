#pragma once
// Markdown files from outside the library: the queue of paths handed in on the command line
// and by the system (a later launch forwards its files as file:// URLs), the test of what
// counts as a Markdown path, and the task that hands the queue to a window every 250 ms.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fwd.h"

class QDBusConnection;

namespace local_files {

// True for the extensions md, mdown and markdown in any letter case; a name whose only dot
// is its first character has none.
bool is_markdown_path(const std::filesystem::path& path);

// The path of a system open event's URL when it is one that is taken: "file://" (exactly,
// lower case) with an empty or "localhost" host, percent-decoded, absolute, without NUL and a
// Markdown path; none otherwise.
std::optional<std::string> markdown_path_of_url(std::string_view url);

// The one queue of incoming paths; copies share it. Main thread only.
class Incoming {
 public:
  // The command-line arguments after the program's own path: existing regular Markdown
  // files are kept, in order; anything else is dropped without a word.
  static Incoming from_args(const std::vector<std::string>& args);
  // URLs of the system's open event, as markdown_path_of_url takes them; others are dropped.
  // The file need not exist yet: the opening window reports that.
  void push_urls(std::vector<std::string> urls);
  void push(std::filesystem::path path) { items_->push_back(std::move(path)); }
  // Everything queued, leaving the queue empty.
  std::vector<std::filesystem::path> take();
  bool empty() const { return items_->empty(); }
  const std::vector<std::filesystem::path>& pending() const { return *items_; }

  // Starts the delivery task: a check at once, then every 250 ms for the life of the app.
  // Each check hands the whole queue to the active workspace window (else the first one),
  // raised, through its open_paths; with no workspace window the paths wait.
  static void deliver(Incoming queue, gui::App& app);
  // One check; true when a window took the paths.
  static bool deliver_once(Incoming& queue, gui::App& app);

 private:
  std::shared_ptr<std::vector<std::filesystem::path>> items_ = std::make_shared<std::vector<std::filesystem::path>>();
};

// Asks the desktop's file manager to show the file selected. The file is never opened.
// `failed`, when given, runs later on the main thread when no file manager answered.
void reveal_in_file_manager(const std::filesystem::path& file, std::function<void()> failed = {});
// The same over a given bus.
void reveal_in_file_manager(const std::filesystem::path& file, const QDBusConnection& bus,
                            std::function<void()> failed = {});

}  // namespace local_files
