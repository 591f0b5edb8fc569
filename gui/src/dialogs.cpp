#include "dialogs.h"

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

QWindow* parent_window(App& app) {
  auto h = app.active_window();
  if (!h) return nullptr;
  Window* w = app.window(h->id());
  return w ? w->native() : nullptr;
}

// The answer comes back through the main loop, never inside the caller's own update.
template <class T>
std::function<void(T)> on_main(App& app, std::function<void(T, App&)> done) {
  auto life = app.life();
  Platform* platform = &app.platform();
  App* a = &app;
  return [life, platform, a, done = std::move(done)](T value) {
    auto v = std::make_shared<T>(std::move(value));
    platform->post_to_main([life, a, done, v] {
      if (life.expired()) return;
      App::Batch b(*a);
      done(std::move(*v), *a);
    });
  };
}

}  // namespace

void prompt_for_paths(App& app, PathPrompt prompt,
                      std::function<void(std::optional<std::vector<std::filesystem::path>>, App&)> done) {
  FileDialogs* d = app.platform().dialogs();
  if (!d) return;
  d->prompt_for_paths(prompt, parent_window(app),
                      on_main<std::optional<std::vector<std::filesystem::path>>>(app, std::move(done)));
}

void prompt_for_new_path(App& app, std::filesystem::path start_dir, std::string suggested_name,
                         std::function<void(std::optional<std::filesystem::path>, App&)> done) {
  FileDialogs* d = app.platform().dialogs();
  if (!d) return;
  d->prompt_for_new_path(start_dir, suggested_name, parent_window(app),
                         on_main<std::optional<std::filesystem::path>>(app, std::move(done)));
}

void open_url(App& app, std::string_view url) { app.platform().open_url(url); }

}  // namespace gui
