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

}  // namespace

// The dialog opens between events (App::show_modal): opening it makes the platform deliver
// leave and focus events, which must not reach an update that is still running.
void prompt_for_paths(App& app, PathPrompt prompt,
                      std::function<void(std::optional<std::vector<std::filesystem::path>>, App&)> done) {
  auto parent = requesting_window(app);
  auto answer = on_main<std::optional<std::vector<std::filesystem::path>>>(app, std::move(done));
  app.show_modal([prompt = std::move(prompt), parent, answer](App& a) {
    if (FileDialogs* d = a.platform().dialogs()) d->prompt_for_paths(prompt, native_of(a, parent), answer);
  });
}

void prompt_for_new_path(App& app, std::filesystem::path start_dir, std::string suggested_name,
                         std::function<void(std::optional<std::filesystem::path>, App&)> done) {
  auto parent = requesting_window(app);
  auto answer = on_main<std::optional<std::filesystem::path>>(app, std::move(done));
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

}  // namespace gui
