#pragma once
// File dialogs behind an interface (a fake answers in tests) and opening URLs.
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWindow;

namespace gui {

class App;

struct FileFilter {
  std::string name;                     // "Markdown"
  std::vector<std::string> extensions;  // {"md", "markdown"}
  bool operator==(const FileFilter&) const = default;
};

struct PathPrompt {
  bool files = true, directories = false, multiple = false;
  std::string prompt;  // the accept button's label
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> start_dir;
  bool operator==(const PathPrompt&) const = default;
};

using PathsAnswer = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;
using NewPathAnswer = std::function<void(std::optional<std::filesystem::path>)>;

// Answers arrive later on the main thread; cancelling answers nothing.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual void prompt_for_paths(const PathPrompt&, QWindow* parent, PathsAnswer answer) = 0;
  virtual void prompt_for_new_path(const std::filesystem::path& start_dir, const std::string& suggested_name,
                                   QWindow* parent, NewPathAnswer answer) = 0;
};

// Records each prompt and answers from a scripted queue (none queued: cancelled).
class FakeFileDialogs final : public FileDialogs {
 public:
  struct NewPathPrompt {
    std::filesystem::path start_dir;
    std::string suggested_name;
  };
  void answer_next(std::optional<std::vector<std::filesystem::path>> paths) { answers_.push_back(std::move(paths)); }
  void prompt_for_paths(const PathPrompt& p, QWindow*, PathsAnswer answer) override;
  void prompt_for_new_path(const std::filesystem::path& start_dir, const std::string& suggested_name, QWindow*,
                           NewPathAnswer answer) override;
  const std::vector<PathPrompt>& path_prompts() const { return path_prompts_; }
  const std::vector<NewPathPrompt>& new_path_prompts() const { return new_path_prompts_; }

 private:
  std::deque<std::optional<std::vector<std::filesystem::path>>> answers_;
  std::vector<PathPrompt> path_prompts_;
  std::vector<NewPathPrompt> new_path_prompts_;
};

// The app-level calls, safe from any handler: the dialog opens between events (App::show_modal)
// and its answer arrives later on the main thread as an event of its own.
void prompt_for_paths(App& app, PathPrompt prompt,
                      std::function<void(std::optional<std::vector<std::filesystem::path>>, App&)> done);
void prompt_for_new_path(App& app, std::filesystem::path start_dir, std::string suggested_name,
                         std::function<void(std::optional<std::filesystem::path>, App&)> done);
// No shell is involved; callers filter the schemes they allow. `done`, when given, is called
// later on the main thread with false when no program took the address (no opener, or it found
// nothing to open it with).
void open_url(App& app, std::string_view url, std::function<void(bool, App&)> done = {});
// The platform's own menus and dialogs follow the program's dark look (true) or the system's.
void set_dark_popups(App& app, bool dark);
// The platform's own dialogs speak `language` (a locale name such as "zh_CN"; "en" for English).
void set_toolkit_language(App& app, std::string_view language);

}  // namespace gui
