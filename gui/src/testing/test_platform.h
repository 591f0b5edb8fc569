#pragma once
// The headless test platform: no QWindows and no event loop; frames and time move by hand.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "gui.h"

// Frames come out as pictures; callers that look at pixels include <QImage>.
class QImage;

namespace gui::testing {

// Called when the harness meets a misuse (an unknown or ambiguous id); tests route it to a failure.
void set_failure_handler(std::function<void(const std::string&)> handler);
void fail(const std::string& message);

// Points XDG_DATA_HOME at a new empty folder under the temporary folder for the life of the
// object, so that what a test program writes per user (recovery copies) never reaches the real
// home; the folder is removed with everything in it at the end.
class ScratchDataHome {
 public:
  ScratchDataHome();
  ~ScratchDataHome();
  ScratchDataHome(const ScratchDataHome&) = delete;
  ScratchDataHome& operator=(const ScratchDataHome&) = delete;

 private:
  std::string dir_;
};

class TestPlatform;

class TestWindowSurface final : public PlatformWindow {
 public:
  TestWindowSurface(TestPlatform& p, Size size) : platform_(p), size_(size) {}
  ~TestWindowSurface() override;
  Size content_size() override { return size_; }
  float scale_factor() override { return scale_; }
  WindowBoundsState bounds() override { return {Bounds{origin_, size_}, maximized_, fullscreen_}; }
  bool is_active() override { return active_; }
  void activate() override { active_ = true; }
  void minimize() override { minimized_ = true; }
  void zoom() override { maximized_ = !maximized_; }
  void toggle_fullscreen() override { fullscreen_ = !fullscreen_; }
  void start_move() override { ++moves_; }
  void set_title(std::string_view t) override { title_ = std::string(t); }
  void set_cursor(CursorStyle c) override { cursor_ = c; }
  // Frames asked for outside input (the real platform draws them at its next update).
  void request_frame() override { ++frame_requests_; }
  void request_animation_frame() override { animation_pending_ = true; }
  void present(const Scene&) override { ++presents_; }
  // As the Qt window does, a frame that took long to build is presented from a later turn.
  bool presents_later() override { return presents_later_; }
  bool presents_later_ = false;
  void reset_input_method() override { ++ime_resets_; }
  void update_input_method_cursor() override { ++ime_cursor_updates_; }
  // Like Qt's, an update reaches the input method only while the window has the focus.
  void update_input_method_place() override {
    ++ime_place_updates_;
    if (active_) ask_input_method(true);
  }
  uint64_t ime_resets_ = 0, ime_cursor_updates_ = 0, ime_place_updates_ = 0;
  // The input method's own idea of whether text input is on in this window: what the window
  // answered when last asked, which Qt does on activation and on a place update (then with
  // the hints and the caret too).
  bool ime_enabled_ = false;
  void ask_input_method(bool with_caret = false);
  void close() override { closed_ = true; }
  QWindow* native() override { return nullptr; }

  TestPlatform& platform_;
  Size size_;
  Point origin_;  // where the options placed it
  float scale_ = 1;
  bool active_ = true, minimized_ = false, maximized_ = false, fullscreen_ = false, closed_ = false;
  bool animation_pending_ = false;
  std::string title_;
  CursorStyle cursor_ = CursorStyle::Arrow;
  uint64_t presents_ = 0, frame_requests_ = 0;
  uint64_t moves_ = 0;  // system window moves started
  WindowCallbacks callbacks;

  // Events as the platform delivers them: through the callbacks, at once, without settling
  // (what Qt does while it opens a modal window).
  void deliver(const PlatformInput& in) {
    if (callbacks.input) callbacks.input(in);
  }
  void deliver_key(const KeyInput& in) {
    if (callbacks.key) callbacks.key(in);
  }
  void deliver_focus(bool focused) {
    active_ = focused;
    if (callbacks.active_changed) callbacks.active_changed(focused);
    if (focused) ask_input_method();
  }
  void deliver_resize(Size s) {
    size_ = s;
    if (callbacks.resized) callbacks.resized(s, scale_);
  }
};

class TestPlatform final : public Platform {
 public:
  TestPlatform();
  int run(std::function<void()> on_launch) override;
  void quit() override { quit_requested_ = true; }
  std::unique_ptr<PlatformWindow> open_window(const WindowOptions&, WindowCallbacks) override;
  Clock& clock() override { return clock_; }
  void post_to_main(std::function<void()> f) override;
  TimerId start_timer(Duration d, std::function<void()> f) override;
  void cancel_timer(TimerId id) override;
  void run_background(std::function<void()> job) override;
  void run_locking(std::function<void()> job) override;
  // The lane of the background job running now; none outside one.
  std::optional<Lane> running_lane() const { return running_lane_; }
  Appearance appearance() override { return appearance_; }
  FileDialogs* dialogs() override { return &dialogs_; }
  void open_url(std::string_view url, std::function<void(bool)> done) override {
    opened_urls_.emplace_back(url);
    if (done) post_to_main([done, ok = !open_url_fails_] { done(ok); });
  }
  bool open_url_fails_ = false;  // no program takes an address
  void set_dark_popups(bool dark) override { dark_popups_.push_back(dark); }
  std::vector<bool> dark_popups_;  // each call, in order
  void set_toolkit_language(std::string_view language) override { toolkit_languages_.emplace_back(language); }
  std::vector<std::string> toolkit_languages_;  // each call, in order
  std::vector<PlatformDisplay> displays() override { return displays_; }
  FakeFileDialogs dialogs_;
  std::vector<std::string> opened_urls_;
  std::vector<PlatformDisplay> displays_{PlatformDisplay{1, Bounds{0, 0, 1920, 1080}, Bounds{0, 0, 1920, 1048}, 1, true}};
  void activate(bool) override { active_ = true; }
  PlatformClipboard* clipboard() override { return &clipboard_; }
  MemoryClipboard clipboard_;
  bool is_active() override { return active_; }
  void on_activation_changed(std::function<void(bool)> f) override { activation_ = std::move(f); }
  // The application as a whole gains or loses activation.
  void set_app_active(bool active) {
    active_ = active;
    if (activation_) activation_(active);
  }
  std::function<void(bool)> activation_;
  // The system's request to end the program (SIGTERM): request_termination() sends it.
  void on_termination_request(std::function<void()> f) override { termination_ = std::move(f); }
  void request_termination() {
    if (termination_) termination_();
  }
  std::function<void()> termination_;
  void set_icon(std::span<const std::byte> png) override { icon_.assign(png.begin(), png.end()); }
  std::vector<std::byte> icon_;

  // Modal windows and popups. `while_modal_opens_` runs right after each one opens, inside the
  // opening call, the way a real platform delivers leave, enter and focus events then.
  void show_modal(const std::function<void()>& show) override;
  std::function<void()> while_modal_opens_;
  int modals_opened_ = 0;
  // Menu popups: each one's items are recorded; a queued choice is picked after it opens
  // (none queued: dismissed).
  void popup_menu(PlatformWindow& window, Bounds anchor, const std::vector<PopupItem>& items,
                  std::function<void(size_t)> chosen) override;
  std::vector<std::vector<PopupItem>> menu_popups_;
  std::vector<Bounds> menu_anchors_;  // where each one opened under
  std::deque<std::string> menu_picks_;  // labels of the items to pick, in order
  // What the program does with a nested update (logs it) instead of dying.
  bool tolerates_nested_updates() const override { return tolerate_nested_updates_; }
  bool tolerate_nested_updates_ = false;

  ManualClock clock_;
  Appearance appearance_ = Appearance::Light;
  bool active_ = true, quit_requested_ = false;
  std::mutex mu_;  // posts may come from other threads
  std::deque<std::function<void()>> posts_;
  std::deque<std::function<void()>> background_;
  std::optional<Lane> running_lane_;
  struct TimerRec {
    Instant due;
    std::function<void()> fn;
  };
  std::map<std::pair<Instant, TimerId>, std::function<void()>> timers_;
  std::map<TimerId, Instant> timer_due_;
  TimerId next_timer_ = 1;
  std::vector<TestWindowSurface*> surfaces_;
  Size next_window_size_{1280, 800};

  // One unit of pending work, in order: posts, background jobs. False when idle.
  bool run_one();
  std::optional<Instant> next_timer_due() const;
  void fire_timers_due(Instant t);
};

class TestWindow;

class TestApp {
 public:
  TestApp();
  ~TestApp();
  App& app() { return *app_; }
  operator App&() { return *app_; }
  TestPlatform& platform() { return *platform_; }

  template <class V>
  TestWindow open_window(Size size, std::function<Entity<V>(Window&, App&)> build);

  // Fires due timers in order and draws animation frames every 16 ms.
  void advance_clock(Duration d);
  // Posts, background jobs, effects and dirty windows, until idle.
  void run_until_parked();
  Instant now() const { return platform_->clock_.now(); }
  void set_appearance(Appearance a);
  std::shared_ptr<MemoryAssetSource> assets() { return assets_; }
  MemoryClipboard& clipboard() { return platform_->clipboard_; }

 private:
  std::shared_ptr<TestPlatform> platform_;
  std::unique_ptr<App> app_;
  std::shared_ptr<MemoryAssetSource> assets_;
  Instant last_animation_tick_{};
};

// Addresses elements of the last frame by id. `within(..)` narrows by an ancestor id.
class TestWindow {
 public:
  TestWindow(TestApp& t, WindowId id) : t_(&t), id_(id) {}
  Window& window() const;
  TestWindowSurface& surface() const;
  WindowId id() const { return id_; }
  TestWindow within(ElementId ancestor) const {
    TestWindow w = *this;
    w.within_.push_back(std::move(ancestor));
    return w;
  }

  void draw();
  uint64_t frame_count() const { return window().frame_count(); }

  // Bounds of the one element with this id in the last frame.
  std::optional<Bounds> bounds(const ElementId& id) const;
  bool exists(const ElementId& id) const;
  bool is_hovered(const ElementId& id) const;
  std::vector<std::string> texts(std::optional<ElementId> within = std::nullopt) const;
  // "id  x y w h  opacity hovered active", one id'd element per line.
  std::string dump() const;

  void move_mouse_to(Point p, Modifiers m = {});
  void move_mouse_to(const ElementId& id, Modifiers m = {});
  void mouse_down_at(Point p, MouseButton b = MouseButton::Left, Modifiers m = {}, int clicks = 0);
  void mouse_up_at(Point p, MouseButton b = MouseButton::Left, Modifiers m = {});
  void mouse_down(const ElementId& id, MouseButton b = MouseButton::Left, Modifiers m = {}, int clicks = 0);
  void mouse_up(const ElementId& id, MouseButton b = MouseButton::Left, Modifiers m = {});
  void click(const ElementId& id, MouseButton b = MouseButton::Left, Modifiers m = {});
  void click_at(Point p, MouseButton b = MouseButton::Left, Modifiers m = {});
  void scroll_wheel(const ElementId& id, std::variant<Pixels, Lines> delta, Modifiers m = {});
  void mouse_exit();
  // Files dragged in from the desktop: over an element (its centre) or a point, dropped, or leaving.
  void drag_files(std::vector<std::filesystem::path> paths, const ElementId& over);
  void drag_files_to(std::vector<std::filesystem::path> paths, Point at);
  void drop_files();
  void drag_leave();
  void resize(Size s, float scale = 1);
  // The user asks to close the window: should-close decides; true when it closed.
  bool simulate_close();

  // Keys: "cmd-k cmd-b", each stroke pressed and released through the real key pipeline;
  // an unparsable stroke fails the test.
  void simulate_keystrokes(std::string_view strokes);
  void simulate_key_down(const Keystroke& k, bool is_held = false);
  void simulate_key_up(const Keystroke& k);
  // The focused input handler: typed text, a composition with its selection, a commit.
  void simulate_input(std::string_view text);
  void simulate_compose(std::string_view text, std::optional<Range16> selected = std::nullopt);
  void simulate_commit(std::string_view text);
  void set_active(bool active);
  CursorStyle cursor() const { return surface().cursor_; }

  QImage image(float scale = 1) const;
  bool save_png(const std::string& path, float scale = 1) const;

 private:
  std::optional<Point> center_of(const ElementId& id) const;
  void send(const PlatformInput& in);
  TestApp* t_;
  WindowId id_;
  std::vector<ElementId> within_;
};

template <class V>
TestWindow TestApp::open_window(Size size, std::function<Entity<V>(Window&, App&)> build) {
  platform_->next_window_size_ = size;
  WindowOptions o;
  o.bounds = WindowedBounds{Bounds{Point{}, size}};
  auto h = app_->open_window<V>(o, std::move(build));
  run_until_parked();
  return TestWindow(*this, h.id());
}

}  // namespace gui::testing
