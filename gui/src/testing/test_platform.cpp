/*
 * Drives an app in tests with a hand-set clock and no threads of its own. TestPlatform only queues
 * posts, jobs and timers; TestApp::run_until_parked drains the posts and jobs and redraws dirty
 * windows until nothing is left. TestApp::advance_clock steps the clock from one timer or
 * animation tick to the next, parking after each. TestWindow looks elements up by id in the last
 * frame, sends input to the window and then parks, so a test sees the settled result.
 */
#include "testing/test_platform.h"

#include <QGuiApplication>
#include <QImage>
#include <QInputMethodQueryEvent>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>

#include "file_drag.h"

namespace gui::testing {

namespace {
// A function-local static is built on first use, so a handler can be installed even during static
// initialisation.
std::function<void(const std::string&)>& failure_handler() {
  static std::function<void(const std::string&)> h;
  return h;
}
constexpr Duration kAnimationTick = std::chrono::milliseconds(16);
}  // namespace

void set_failure_handler(std::function<void(const std::string&)> handler) { failure_handler() = std::move(handler); }

ScratchDataHome::ScratchDataHome() {
  // A death test's child runs main again: it keeps its parent's folder, which the parent removes.
  if (const char* inherited = std::getenv("XDG_DATA_HOME");
      inherited && std::string_view(inherited).find("/velto-test-data.") != std::string_view::npos)
    return;
  // The error_code overload reports failure without throwing.
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "velto-test-data.XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern then holds the
  // real path.
  if (!::mkdtemp(pattern.data())) {
    std::fprintf(stderr, "cannot make a scratch data folder under %s\n", base.c_str());
    std::abort();
  }
  dir_ = pattern;
  ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  // The user's state folder too (the list of files opened in place lies there).
  ::setenv("XDG_STATE_HOME", (std::filesystem::path(dir_) / "state").c_str(), 1);
}

ScratchDataHome::~ScratchDataHome() {
  // dir_ stays empty when the constructor kept an inherited folder, so a child process doesn't
  // delete its parent's data.
  if (dir_.empty()) return;
  // Errors are collected here because a destructor must not throw.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Returns when a handler is installed and aborts otherwise, so callers must still leave in good
// order after calling it.
void fail(const std::string& message) {
  if (failure_handler()) {
    failure_handler()(message);
    return;
  }
  std::fprintf(stderr, "gui test harness: %s\n", message.c_str());
  std::abort();
}

// ---- platform ----

TestWindowSurface::~TestWindowSurface() { std::erase(platform_.surfaces_, this); }

void TestWindowSurface::ask_input_method(bool with_caret) {
  Qt::InputMethodQueries q = Qt::ImEnabled;
  if (with_caret) q |= Qt::ImHints | Qt::ImCursorRectangle;
  QInputMethodQueryEvent e(q);
  // With no callback the event carries no answer, and the missing value reads as false.
  if (callbacks.input_method) callbacks.input_method(&e);
  ime_enabled_ = e.value(Qt::ImEnabled).toBool();
}

TestPlatform::TestPlatform() = default;

// There is no event loop: it returns right after launch, and the test then supplies the turns
// through run_one.
int TestPlatform::run(std::function<void()> on_launch) {
  on_launch();
  return 0;
}

std::unique_ptr<PlatformWindow> TestPlatform::open_window(const WindowOptions& o, WindowCallbacks cb) {
  Size size = next_window_size_;
  Point origin;
  // Only the windowed form sets size and origin; for the rest the window gets next_window_size_
  // and a default origin.
  if (o.bounds)
    if (auto* wb = std::get_if<WindowedBounds>(&*o.bounds)) {
      size = wb->bounds.size;
      origin = wb->bounds.origin;
    }
  auto s = std::make_unique<TestWindowSurface>(*this, size);
  s->origin_ = origin;
  s->callbacks = std::move(cb);
  s->title_ = o.title;
  // A plain pointer is kept beside the caller's unique_ptr; the surface's destructor removes it,
  // so the platform must outlive its surfaces.
  surfaces_.push_back(s.get());
  return s;
}

void TestPlatform::post_to_main(std::function<void()> f) {
  // The lock lets other threads post; the job and timer queues have none and belong to the test's
  // thread.
  std::lock_guard lk(mu_);
  posts_.push_back(std::move(f));
}

TimerId TestPlatform::start_timer(Duration d, std::function<void()> f) {
  TimerId id = next_timer_++;
  Instant due = clock_.now() + std::max(d, Duration::zero());
  // Keyed by due time and then id. Ids grow, so timers due at the same instant fire in the order
  // they were started.
  timers_[{due, id}] = std::move(f);
  // Lets cancel_timer rebuild the key from the id alone; both maps have to change together.
  timer_due_[id] = due;
  return id;
}

void TestPlatform::cancel_timer(TimerId id) {
  auto it = timer_due_.find(id);
  // A timer that has fired or was cancelled before is no longer listed, so cancelling it again
  // does nothing.
  if (it == timer_due_.end()) return;
  timers_.erase({it->second, id});
  timer_due_.erase(it);
}

void TestPlatform::run_background(std::function<void()> job) {
  // The job waits for run_one and runs on the test's thread; running_lane_ marks which lane it
  // stands for meanwhile.
  background_.push_back([this, job = std::move(job)] {
    running_lane_ = Lane::Background;
    job();
    running_lane_.reset();
  });
}

void TestPlatform::run_locking(std::function<void()> job) {
  // Uses the same queue as run_background, so jobs of both lanes run in the order they were handed
  // in.
  background_.push_back([this, job = std::move(job)] {
    running_lane_ = Lane::Locking;
    job();
    running_lane_.reset();
  });
}

void TestPlatform::show_modal(const std::function<void()>& show) {
  ++modals_opened_;
  show();
  // Runs after show has returned, with the modal already counted.
  if (while_modal_opens_) while_modal_opens_();
}

namespace {
// Searches depth first, so the first match in menu order wins. Only Action items match by label,
// but the children of any item are searched.
const PopupItem* find_item(const std::vector<PopupItem>& items, const std::string& label) {
  for (const PopupItem& it : items) {
    if (it.kind == PopupItem::Kind::Action && it.label == label) return &it;
    if (const PopupItem* in = find_item(it.children, label)) return in;
  }
  return nullptr;
}
}  // namespace

void TestPlatform::popup_menu(PlatformWindow&, Bounds anchor, const std::vector<PopupItem>& items,
                              std::function<void(size_t)> chosen) {
  menu_popups_.push_back(items);
  menu_anchors_.push_back(anchor);
  // With no pick queued the popup is recorded and left unanswered.
  if (menu_picks_.empty()) return;
  std::string label = std::move(menu_picks_.front());
  menu_picks_.pop_front();
  const PopupItem* it = find_item(items, label);
  if (!it) {
    fail("the menu popup has no item \"" + label + "\"");
    return;
  }
  // Picked later, by a click of its own.
  post_to_main([chosen = std::move(chosen), choice = it->choice] { chosen(choice); });
}

// Does one piece of work and tells whether there was any. Posts go before background jobs, so a
// job starts only when no post is waiting.
bool TestPlatform::run_one() {
  std::function<void()> f;
  {
    // Held only while taking the closure out: f may post again, which would deadlock if the lock
    // were still held.
    std::lock_guard lk(mu_);
    if (!posts_.empty()) {
      f = std::move(posts_.front());
      posts_.pop_front();
    }
  }
  if (f) {
    f();
    return true;
  }
  if (!background_.empty()) {
    // Taken off the queue before it runs, since a job may queue further ones.
    auto job = std::move(background_.front());
    background_.pop_front();
    job();
    return true;
  }
  return false;
}

std::optional<Instant> TestPlatform::next_timer_due() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

void TestPlatform::fire_timers_due(Instant t) {
  // Reads the first entry anew each round, so a timer started by f and already due fires in this
  // same call.
  while (!timers_.empty() && timers_.begin()->first.first <= t) {
    auto it = timers_.begin();
    auto f = std::move(it->second);
    // Both entries go before f runs, because f may start or cancel timers and so change the maps.
    timer_due_.erase(it->first.second);
    timers_.erase(it);
    f();
  }
}

// ---- app ----

TestApp::TestApp() : platform_(std::make_shared<TestPlatform>()) {
  if (!QGuiApplication::instance()) fail("TestApp needs a QGuiApplication on the offscreen platform");
  app_ = std::make_unique<App>(platform_);
  assets_ = std::make_shared<MemoryAssetSource>();
  app_->set_asset_source(assets_);
}

TestApp::~TestApp() {
  // Queued work may refer to the app, so it is finished while the app still exists.
  run_until_parked();
  app_.reset();
}

void TestApp::run_until_parked() {
  // Each round is one job or one pass over the windows. The limit turns work that keeps requeueing
  // itself into a failure instead of a hang.
  for (int guard = 0; guard < 100000; ++guard) {
    // Platform work is drained first, so effects and drawing see its results.
    if (platform_->run_one()) continue;
    app_->flush_effects();
    bool drew = false;
    for (auto h : app_->windows()) {
      Window* w = app_->window(h.id());
      // Looked up by id on every pass, because the window may have closed.
      if (w && w->dirty()) {
        App::Batch b(*app_);
        w->draw();
        drew = true;
      }
    }
    // Drawing can queue new work, so only a pass that drew nothing counts as idle. Timers aren't
    // fired here; they wait for advance_clock.
    if (!drew) return;
  }
  fail("run_until_parked: the application never went idle");
}

// Stops at each due time on the way instead of jumping. With the last tick at 0, an animation that
// keeps asking for frames and a timer due at 20 ms, advancing from 0 by 40 ms stops at 16, 20 and
// 32, and then sets the clock to 40.
void TestApp::advance_clock(Duration d) {
  run_until_parked();
  Instant target = platform_->clock_.now() + d;
  for (;;) {
    std::optional<Instant> next = platform_->next_timer_due();
    bool anim = false;
    for (auto* s : platform_->surfaces_) anim |= s->animation_pending_ && !s->closed_;
    std::optional<Instant> anim_due;
    // If the last tick lies far back, the next one is due now and not in the past.
    if (anim) anim_due = std::max(last_animation_tick_ + kAnimationTick, platform_->clock_.now());
    std::optional<Instant> step = next;
    if (anim_due && (!step || *anim_due < *step)) step = anim_due;
    if (!step || *step > target) break;
    // The max keeps the clock from running backwards when a timer is overdue.
    platform_->clock_.set(std::max(*step, platform_->clock_.now()));
    if (anim_due && *step == *anim_due) {
      last_animation_tick_ = *step;
      for (auto h : app_->windows()) {
        Window* w = app_->window(h.id());
        auto* s = w ? static_cast<TestWindowSurface*>(w->platform_window()) : nullptr;
        if (s && s->animation_pending_) {
          // Cleared before drawing, so that a draw which asks for another frame sets it again.
          s->animation_pending_ = false;
          App::Batch b(*app_);
          w->draw();
        }
      }
    }
    // On a tie the animation frame is drawn before the timers fire.
    platform_->fire_timers_due(platform_->clock_.now());
    run_until_parked();
  }
  // Covers the rest of the span after the last step, so the clock ends exactly d later.
  platform_->clock_.set(target);
  run_until_parked();
}

void TestApp::set_appearance(Appearance a) {
  // Stored before the callbacks run, so the platform already holds the new value when they are
  // called.
  platform_->appearance_ = a;
  for (auto* s : platform_->surfaces_)
    if (!s->closed_ && s->callbacks.appearance_changed) s->callbacks.appearance_changed(a);
  run_until_parked();
}

// ---- window ----

Window& TestWindow::window() const {
  // Looked up on each call, because the window can close between two test steps.
  Window* w = t_->app().window(id_);
  if (!w) {
    fail("window is closed");
    // fail may return, and there is no window to give a reference to.
    std::abort();
  }
  return *w;
}

// The cast relies on every window of a TestApp coming from TestPlatform::open_window.
TestWindowSurface& TestWindow::surface() const { return *static_cast<TestWindowSurface*>(window().platform_window()); }

void TestWindow::draw() {
  App::Batch b(t_->app());
  window().draw();
}

namespace {
// The id must be the last step of the path, and the within ids must appear before it in order,
// though not side by side. For the path a, b, c, d and the id d, within a, c matches but c, a
// doesn't.
bool matches(const GlobalId& g, const ElementId& id, const std::vector<ElementId>& within) {
  if (g.path.empty() || !(g.path.back() == id)) return false;
  size_t from = 0;
  for (const auto& anc : within) {
    bool found = false;
    for (size_t i = from; i + 1 < g.path.size(); ++i)
      if (g.path[i] == anc) {
        // The next ancestor is searched for only after this one, which enforces the order.
        from = i + 1;
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}
}  // namespace

std::optional<Bounds> TestWindow::bounds(const ElementId& id) const {
  std::optional<Bounds> out;
  int n = 0;
  for (const auto& r : window().elements())
    if (matches(r.id, id, within_)) {
      out = r.bounds;
      ++n;
    }
  // If the handler lets the test go on, the last match is returned.
  if (n > 1) fail("several elements have the id \"" + id.to_string() + "\"; narrow with within()");
  return out;
}

bool TestWindow::exists(const ElementId& id) const {
  for (const auto& r : window().elements())
    if (matches(r.id, id, within_)) return true;
  return false;
}

bool TestWindow::is_hovered(const ElementId& id) const {
  for (const auto& r : window().elements())
    if (matches(r.id, id, within_)) return window().was_hovered(r.id);
  return false;
}

// Each enclosing id only has to be present; unlike in matches, their order isn't checked.
std::vector<std::string> TestWindow::texts(std::optional<ElementId> within) const {
  std::vector<std::string> out;
  for (const auto& t : window().texts()) {
    if (within && !t.within.contains(*within)) continue;
    bool ok = true;
    for (const auto& anc : within_) ok = ok && t.within.contains(anc);
    if (ok) out.push_back(t.text);
  }
  return out;
}

std::string TestWindow::dump() const {
  std::ostringstream os;
  for (const auto& r : window().elements()) {
    // Each line holds the id, then x, y, width and height, then opacity and the hovered and active
    // flags as 1 or 0.
    os << r.id.to_string() << "  " << r.bounds.origin.x << " " << r.bounds.origin.y << " " << r.bounds.size.w << " "
       << r.bounds.size.h << "  " << r.opacity << " " << (r.hovered ? 1 : 0) << " " << (r.active ? 1 : 0) << "\n";
  }
  return os.str();
}

std::optional<Point> TestWindow::center_of(const ElementId& id) const {
  auto b = bounds(id);
  if (!b) {
    fail("no element with the id \"" + id.to_string() + "\" in the last frame");
    // Callers treat an empty result as a failure already reported and send nothing.
    return std::nullopt;
  }
  return b->center();
}

void TestWindow::send(const PlatformInput& in) {
  surface().deliver(in);  // the platform's own path
  t_->run_until_parked();
}

void TestWindow::move_mouse_to(Point p, Modifiers m) {
  // Carries the button held at the moment, so a move between press and release arrives as a drag.
  send(MouseMoveEvent{p, window().pressed_button(), m});
}
void TestWindow::move_mouse_to(const ElementId& id, Modifiers m) {
  if (auto c = center_of(id)) move_mouse_to(*c, m);
}
void TestWindow::mouse_down_at(Point p, MouseButton b, Modifiers m, int clicks) {
  // Moves the pointer first, so hover is settled before the press; a second press at the same
  // point adds no extra move.
  if (!(window().mouse_position() == p)) move_mouse_to(p, m);
  send(MouseDownEvent{b, p, m, clicks, false});
}
void TestWindow::mouse_up_at(Point p, MouseButton b, Modifiers m) {
  if (!(window().mouse_position() == p)) move_mouse_to(p, m);
  send(MouseUpEvent{b, p, m, 0});
}
void TestWindow::mouse_down(const ElementId& id, MouseButton b, Modifiers m, int clicks) {
  if (auto c = center_of(id)) mouse_down_at(*c, b, m, clicks);
}
void TestWindow::mouse_up(const ElementId& id, MouseButton b, Modifiers m) {
  if (auto c = center_of(id)) mouse_up_at(*c, b, m);
}
void TestWindow::click(const ElementId& id, MouseButton b, Modifiers m) {
  // The centre is taken once, so the release lands on the same point even if the press moved the
  // element.
  if (auto c = center_of(id)) click_at(*c, b, m);
}
void TestWindow::click_at(Point p, MouseButton b, Modifiers m) {
  mouse_down_at(p, b, m);
  mouse_up_at(p, b, m);
}
void TestWindow::scroll_wheel(const ElementId& id, std::variant<Pixels, Lines> delta, Modifiers m) {
  auto c = center_of(id);
  if (!c) return;
  if (!(window().mouse_position() == *c)) move_mouse_to(*c, m);
  send(ScrollWheelEvent{*c, delta, m});
}
void TestWindow::mouse_exit() { send(MouseExitEvent{window().mouse_position(), {}}); }

void TestWindow::drag_files(std::vector<std::filesystem::path> paths, const ElementId& over) {
  auto c = center_of(over);
  if (!c) return;
  drag_files_to(std::move(paths), *c);
}
void TestWindow::drag_files_to(std::vector<std::filesystem::path> paths, Point at) {
  // Goes straight to the window and not through the surface.
  window().handle_file_drag(FileDragEvent{FileDragPhase::Moved, at, std::move(paths)});
  t_->run_until_parked();
}
void TestWindow::drop_files() {
  // Sends no paths, since they went with the earlier move, so drag_files has to come first.
  window().handle_file_drag(FileDragEvent{FileDragPhase::Dropped, window().mouse_position(), {}});
  t_->run_until_parked();
}
void TestWindow::drag_leave() {
  window().handle_file_drag(FileDragEvent{FileDragPhase::Exited, window().mouse_position(), {}});
  t_->run_until_parked();
}

void TestWindow::resize(Size s, float scale) {
  // The surface is updated before the window is told, so both agree on the size while it handles
  // the change.
  surface().size_ = s;
  surface().scale_ = scale;
  window().handle_resize(s, scale);
  t_->run_until_parked();
}

bool TestWindow::simulate_close() {
  auto& cb = surface().callbacks;
  // With no should_close callback the window may close; a refusal leaves the surface open and
  // skips closed.
  bool close = !cb.should_close || cb.should_close();
  if (close) {
    surface().closed_ = true;
    if (cb.closed) cb.closed();
  }
  t_->run_until_parked();
  // Returns the saved answer, because the window may be gone by now.
  return close;
}

void TestWindow::set_active(bool active) {
  surface().deliver_focus(active);
  t_->run_until_parked();
}

QImage TestWindow::image(float scale) const { return window().render_image(scale); }

bool TestWindow::save_png(const std::string& path, float scale) const { return image(scale).save(QString::fromStdString(path), "PNG"); }

}  // namespace gui::testing

// ---- keys and input method ----

namespace gui::testing {

void TestWindow::simulate_key_down(const Keystroke& k, bool is_held) {
  window().dispatch_key(key_down_for(k, is_held));
  t_->run_until_parked();
}

void TestWindow::simulate_key_up(const Keystroke& k) {
  // Built through key_down_for, so the release carries the same keystroke as the press.
  KeyUpEvent e{key_down_for(k).keystroke};
  window().dispatch_key(e);
  t_->run_until_parked();
}

void TestWindow::simulate_keystrokes(std::string_view strokes) {
  auto parsed = parse_keystrokes(strokes);
  // The whole string is parsed first, so a mistake anywhere in it sends no keys at all.
  if (!parsed) {
    fail(parsed.error());
    return;
  }
  for (const auto& k : *parsed) {
    simulate_key_down(k);
    simulate_key_up(k);
  }
}

void TestWindow::simulate_input(std::string_view text) {
  if (InputHandler* h = window().input_handler()) {
    App::Batch b(t_->app());
    // Passing no range leaves it to the handler which text is replaced.
    h->replace_text_in_range(std::nullopt, text, window(), t_->app());
    window().set_input_method_composing(false);
  } else {
    fail("no input handler is focused");
  }
  t_->run_until_parked();
}

void TestWindow::simulate_compose(std::string_view text, std::optional<Range16> selected) {
  if (InputHandler* h = window().input_handler()) {
    App::Batch b(t_->app());
    h->replace_and_mark_text_in_range(std::nullopt, text, selected, window(), t_->app());
    // Empty text means the composition was cancelled, so the composing state ends with it.
    window().set_input_method_composing(!text.empty());
  } else {
    fail("no input handler is focused");
  }
  t_->run_until_parked();
}

// Committing is ordinary input, which also ends the composing state.
void TestWindow::simulate_commit(std::string_view text) { simulate_input(text); }

}  // namespace gui::testing
