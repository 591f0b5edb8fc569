#include "dialogs.h"

#include <cstdlib>
#include <memory>

#include "app.h"
#include "window.h"

namespace gui {

void FakeFileDialogs::prompt_for_paths(const PathPrompt& p, QWindow*, PathsAnswer answer) {
  path_prompts_.push_back(p);
  std::optional<std::vector<std::filesystem::path>> a;
  if (!answers_.empty()) {
    a = std::move(answers_.front());
    answers_.pop_front();
  }
  if (a) answer(std::move(a));
}

void FakeFileDialogs::prompt_for_new_path(const std::filesystem::path& start_dir, const std::string& suggested_name,
                                          QWindow*, NewPathAnswer answer) {
  new_path_prompts_.push_back({start_dir, suggested_name});
  std::optional<std::vector<std::filesystem::path>> a;
  if (!answers_.empty()) {
    a = std::move(answers_.front());
    answers_.pop_front();
  }
  if (a && !a->empty()) answer(a->front());
}

namespace {

// The window the dialog belongs to: the active one when it was asked for.
std::optional<WindowId> requesting_window(App& app) {
  auto h = app.active_window();
  if (!h) return std::nullopt;
  return h->id();
}

QWindow* native_of(App& app, std::optional<WindowId> id) {
  Window* w = id ? app.window(*id) : nullptr;
  return w ? w->native() : nullptr;
}

// The answer comes back through the main loop, never inside the caller's own update.
template <class T>
std::function<void(T)> on_main(App& app, std::function<void(T, App&)> done) {
  auto life = app.life();
  Platform* platform = &app.platform();
  return [life, platform, done = std::move(done)](T value) {
    auto v = std::make_shared<T>(std::move(value));
    platform->post_to_main([life, done, v] {
      auto l = life.lock();
      if (!l) return;
      App& a = *l->app;
      a.from_platform([&a, done, v] { done(std::move(*v), a); });
    });
  };
}

// The folder of the last path a person chose in a file panel this session: the next panel
// starts there.
struct LastFolder {
  std::filesystem::path dir;
};

std::optional<std::filesystem::path> last_folder(App& app) {
  if (!app.has_global<LastFolder>() || app.global<LastFolder>().dir.empty()) return std::nullopt;
  return app.global<LastFolder>().dir;
}

void remember_folder(App& app, const std::filesystem::path& chosen, bool is_folder) {
  std::filesystem::path dir = is_folder ? chosen : chosen.parent_path();
  if (dir.empty()) return;
  app.set_global(LastFolder{std::move(dir)});
}

// Where a panel starts without a last folder or a caller's choice: the home folder.
std::optional<std::filesystem::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return std::filesystem::path(home);
}

}  // namespace

// The dialog opens between events (App::show_modal): opening it makes the platform deliver
// leave and focus events, which must not reach an update that is still running.
void prompt_for_paths(App& app, PathPrompt prompt,
                      std::function<void(std::optional<std::vector<std::filesystem::path>>, App&)> done) {
  auto parent = requesting_window(app);
  if (auto last = last_folder(app)) prompt.start_dir = *last;
  else if (!prompt.start_dir) prompt.start_dir = home_folder();
  const bool folders = prompt.directories && !prompt.files;
  auto answer = on_main<std::optional<std::vector<std::filesystem::path>>>(
      app, [folders, done = std::move(done)](std::optional<std::vector<std::filesystem::path>> paths, App& a) {
        if (paths && !paths->empty()) remember_folder(a, paths->front(), folders);
        done(std::move(paths), a);
      });
  app.show_modal([prompt = std::move(prompt), parent, answer](App& a) {
    if (FileDialogs* d = a.platform().dialogs()) d->prompt_for_paths(prompt, native_of(a, parent), answer);
  });
}

void prompt_for_new_path(App& app, std::filesystem::path start_dir, std::string suggested_name,
                         std::function<void(std::optional<std::filesystem::path>, App&)> done) {
  auto parent = requesting_window(app);
  if (auto last = last_folder(app)) start_dir = *last;
  auto answer = on_main<std::optional<std::filesystem::path>>(
      app, [done = std::move(done)](std::optional<std::filesystem::path> path, App& a) {
        if (path) remember_folder(a, *path, false);
        done(std::move(path), a);
      });
  app.show_modal([start_dir = std::move(start_dir), suggested_name = std::move(suggested_name), parent,
                  answer](App& a) {
    if (FileDialogs* d = a.platform().dialogs())
      d->prompt_for_new_path(start_dir, suggested_name, native_of(a, parent), answer);
  });
}

void open_url(App& app, std::string_view url, std::function<void(bool, App&)> done) {
  if (!done) {
    app.platform().open_url(url, {});
    return;
  }
  app.platform().open_url(url, on_main<bool>(app, std::move(done)));
}

void set_dark_popups(App& app, bool dark) { app.platform().set_dark_popups(dark); }

void set_toolkit_language(App& app, std::string_view language) { app.platform().set_toolkit_language(language); }

}  // namespace gui
