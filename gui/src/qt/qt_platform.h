#pragma once
// The Qt platform: QApplication, QWindow + QBackingStore windows, QTimer timers, a thread pool.
#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <map>
#include <memory>

#include "executor.h"
#include "qt/appearance.h"
#include "qt/qt_clipboard.h"
#include "platform.h"
#include "raster.h"

namespace gui {

Modifiers modifiers_from_qt(Qt::KeyboardModifiers m);
std::optional<MouseButton> button_from_qt(Qt::MouseButton b);
Qt::CursorShape cursor_to_qt(CursorStyle c);

// The Qt running splits a blend of FEWEST_SPLIT_ROWS rows or more over QThreadPool's global
// instance and waits for the pieces (Qt before 6.6); a window then paints such a frame on one
// of that pool's threads.
bool qt_splits_blends_over_global_pool();
inline constexpr int FEWEST_SPLIT_ROWS = 96;

class QtWindow final : public QWindow, public PlatformWindow {
 public:
  QtWindow(const WindowOptions& options, WindowCallbacks callbacks, std::function<void(QtWindow*)> on_destroy = {});
  void appearance_changed(Appearance a) {
    if (cb_.appearance_changed) cb_.appearance_changed(a);
  }
  ~QtWindow() override;

  Size content_size() override { return Size{width(), height()}; }
  float scale_factor() override { return float(devicePixelRatio()); }
  WindowBoundsState bounds() override;
  bool is_active() override { return isActive(); }
  void activate() override;
  void minimize() override;
  void zoom() override;
  void toggle_fullscreen() override;
  void start_move() override { startSystemMove(); }
  void set_title(std::string_view t) override { setTitle(QString::fromUtf8(t.data(), qsizetype(t.size()))); }
  void set_cursor(CursorStyle c) override;
  void request_frame() override;
  void request_animation_frame() override;
  void present(const Scene& scene) override;
  bool presents_later() override { return true; }
  void close() override;
  QWindow* native() override { return this; }
  void reset_input_method() override;
  void update_input_method_cursor() override;
  void update_input_method_place() override;
  // Asked to be shown and not shown yet: it is mapped with its first frame.
  bool waiting_for_first_frame() const { return !shown_ && show_as_ != ShowAs::Hidden; }
  const Rasterizer& rasterizer() const { return raster_; }

 protected:
  bool event(QEvent* e) override;

 private:
  WindowCallbacks cb_;
  std::function<void(QtWindow*)> on_destroy_;
  std::unique_ptr<QBackingStore> backing_;
  Rasterizer raster_;
  QElapsedTimer since_frame_;
  bool animation_armed_ = false, removing_ = false;
  // A window is mapped only once its first frame is in the backing store: mapped earlier, it
  // would show black or whatever was on the screen until that frame is ready.
  enum class ShowAs : uint8_t { Hidden, Normal, Maximized, Fullscreen, Minimized };
  ShowAs show_as_ = ShowAs::Hidden;
  bool shown_ = false, activate_when_shown_ = false, first_frame_posted_ = false;
  QSize frame_size_;        // of the frame the backing store holds; empty when it holds none
  bool flush_all_ = false;  // exposed again: the window lost its pixels, the backing store has them
  // While the input method is told to reset: what it commits then is the composition the
  // program already ended, and is dropped.
  bool resetting_input_method_ = false;
  void show_as_asked();
  // Clears `region` to white and paints the scene's changed rows in it.
  void paint_region(QPaintDevice* dev, const QRegion& region, const Scene& scene, float dpr);
};

class TerminationWatch;

class QtPlatform final : public Platform {
 public:
  QtPlatform(int& argc, char** argv);
  ~QtPlatform() override;
  int run(std::function<void()> on_launch) override;
  void quit() override;
  std::unique_ptr<PlatformWindow> open_window(const WindowOptions&, WindowCallbacks) override;
  Clock& clock() override { return clock_; }
  void post_to_main(std::function<void()> f) override;
  TimerId start_timer(Duration d, std::function<void()> f) override;
  void cancel_timer(TimerId id) override;
  void run_background(std::function<void()> job) override { pool_.spawn(std::move(job)); }
  void run_locking(std::function<void()> job) override { pool_.spawn_locking(std::move(job)); }
  Appearance appearance() override;
  void activate(bool ignoring_other_apps) override;
  bool is_active() override;
  Duration double_click_interval() override;
  float double_click_distance() override;
  PlatformClipboard* clipboard() override { return &clipboard_; }
  // qt_dialogs.cpp
  FileDialogs* dialogs() override;
  void open_url(std::string_view url, std::function<void(bool)> done) override;
  std::vector<PlatformDisplay> displays() override;
  void set_dark_popups(bool dark) override;
  void set_toolkit_language(std::string_view language) override;
  void on_activation_changed(std::function<void(bool)> f) override;
  void set_icon(std::span<const std::byte> png) override;
  // qt_menus.cpp
  void popup_menu(PlatformWindow& window, Bounds anchor, const std::vector<PopupItem>& items,
                  std::function<void(size_t)> chosen) override;
  // qt_termination.cpp: SIGTERM and SIGINT, through a pipe the event loop watches.
  void on_termination_request(std::function<void()> f) override;
  // The program keeps a person's work over a bug: a nested update is logged, not fatal.
  bool tolerates_nested_updates() const override { return true; }

 private:
  std::unique_ptr<QApplication> owned_app_;
  std::unique_ptr<AppearanceWatcher> appearance_;
  std::vector<QtWindow*> windows_;
  // What post_to_main queued: dropped with the platform, after the pool's last post and before
  // the windows a queued call may hold go, so no call outlives what it calls.
  std::unique_ptr<QObject> main_queue_;
  SteadyClock clock_;
  ThreadPool pool_;
  std::map<TimerId, QTimer*> timers_;
  TimerId next_timer_ = 1;
  QtClipboard clipboard_;
  std::unique_ptr<TerminationWatch> termination_;
};

}  // namespace gui
