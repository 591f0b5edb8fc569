/*
 * Drives entities, windows and timers through a queue of effects: a change queues an effect, and
 * the queue is flushed when the outermost batch ends. Platform events enter through from_platform,
 * which runs each in its own batch, or holds it in waiting_events_ while something else runs;
 * settle works off the waiting events and modals once the app is idle. Timers and posted calls
 * hold a weak reference to life_, so they do nothing after the App is gone. Observers share an
 * alive flag with their Subscription, checked before each call.
 */
#include "app.h"

#include <cxxabi.h>

#include "window.h"

namespace gui {

namespace {

std::function<void(std::string_view)>& log_sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

std::string type_name(const std::type_info& type) {
  int status = 0;
  // The demangled name is allocated with malloc, hence the free below; if demangling fails, the
  // raw name is used.
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : type.name();
  std::free(name);
  return out;
}

}  // namespace

void set_log_sink(std::function<void(std::string_view)> sink) { log_sink() = std::move(sink); }

void log_line(std::string_view line) {
  if (log_sink()) {
    log_sink()(line);
    return;
  }
  // The length is passed explicitly because a string_view need not end in a null.
  std::fprintf(stderr, "gui: %.*s\n", int(line.size()), line.data());
}

namespace detail {

// Only queues the release of the entity. Once the app's life record has expired, it does nothing.
HandleBlock::~HandleBlock() {
  if (auto l = life.lock()) l->app->release(id);
}

void fatal(const char* message) {
  log_line(message);
  std::abort();
}

WindowId window_id(const Window& w) { return w.id(); }

Window* window_of(App& app, WindowId id) { return app.window(id); }

}  // namespace detail

App::App(std::shared_ptr<Platform> platform)
    : platform_(std::move(platform)), life_(std::make_shared<detail::AppLife>(detail::AppLife{this})) {
  std::weak_ptr<detail::AppLife> life = life_;
  platform_->on_termination_request([life] {
    if (auto l = life.lock()) l->app->deliver_termination();
  });
  platform_->on_activation_changed([life](bool active) {
    auto l = life.lock();
    if (!l) return;
    // The life is checked again inside, since the event may wait in the queue before it runs.
    l->app->from_platform([life, active] {
      auto l2 = life.lock();
      if (!l2) return;
      App& app = *l2->app;
      std::erase_if(app.activation_observers_, [](const ActivationRec& r) { return !*r.alive; });
      // Copied: an observer may subscribe or unsubscribe while being called.
      auto observers = app.activation_observers_;
      for (auto& r : observers)
        if (*r.alive) r.fn(active, app);
    });
  });
}

Subscription App::observe_app_activation(std::function<void(bool, App&)> f) {
  auto alive = std::make_shared<bool>(true);
  activation_observers_.push_back({alive, std::move(f)});
  return Subscription(alive);
}

void App::deliver_open_urls(std::vector<std::string> urls) {
  from_platform([this, urls = std::move(urls)]() mutable {
    if (open_urls_) open_urls_(std::move(urls), *this);
  });
}

void App::deliver_reopen() {
  from_platform([this] {
    if (reopen_) reopen_(*this);
  });
}

void App::deliver_termination() {
  from_platform([this] {
    if (termination_) termination_(*this);
    else quit();
  });
}

// Tears down in a fixed order: life_ goes first, then events and modals still waiting are dropped
// without running, then the windows, and the entities last.
App::~App() {
  life_.reset();  // handles dropped from here on release nothing
  waiting_events_.clear();
  waiting_modals_.clear();
  windows_.clear();
  // The boxes leave the slots before any value is destroyed, so a destructor that looks up an
  // entity finds a null box and not a map being cleared.
  std::vector<std::unique_ptr<detail::EntityBox>> boxes;
  for (auto& [id, slot] : slots_) boxes.push_back(std::move(slot.box));
  boxes.clear();
  slots_.clear();
}

detail::EntityBox* App::box(EntityId id) const {
  auto it = slots_.find(id);
  return it == slots_.end() ? nullptr : it->second.box.get();
}

// Throws std::out_of_range when the entity has no slot, unlike box, which returns null.
bool& App::leased(EntityId id) { return slots_.at(id).leased; }

// An entity read while a window renders becomes a dependency of that window; a later Notify for it
// refreshes the window.
void App::record_read(EntityId id) const {
  if (rendering_window_) rendering_window_->record_dependency(id);
}

void App::notify(EntityId id) {
  if (!pending_notify_.insert(id).second) return;  // one delivery per flush
  Effect e;
  e.kind = Effect::Notify;
  e.id = id;
  effects_.push_back(std::move(e));
  // During a flush this call returns at once, and the loop already running picks the effect up.
  if (batch_depth_ == 0) flush_effects();
}

// The value is not destroyed here but when its effect comes up, after the effects queued before
// it.
void App::release(EntityId id) {
  Effect e;
  e.kind = Effect::Release;
  e.id = id;
  effects_.push_back(std::move(e));
  if (batch_depth_ == 0 && !flushing_) flush_effects();
}

void App::defer(std::function<void(App&)> f) {
  Effect e;
  e.kind = Effect::Defer;
  e.fn = std::move(f);
  effects_.push_back(std::move(e));
  if (batch_depth_ == 0) flush_effects();
}

// Starts no flush itself, unlike notify: the effect is delivered by the next flush.
void App::queue_global_changed(std::type_index t) {
  Effect e;
  e.kind = Effect::GlobalChanged;
  e.type = t;
  effects_.push_back(std::move(e));
}

Subscription App::observe_entity(EntityId id, std::function<void(App&)> f) {
  // A record whose flag has turned false stays in the list until the next Notify for the entity
  // erases it.
  auto alive = std::make_shared<bool>(true);
  observers_[id].push_back({alive, std::move(f)});
  return Subscription(alive);
}

void App::end_batch() {
  if (--batch_depth_ == 0 && !flushing_) flush_effects();
}

// Runs effects in the order they were queued, including those added by the callbacks, until none
// is left. Calls made from within a callback return at once.
void App::flush_effects() {
  if (flushing_) return;
  flushing_ = true;
  // Keeps the depth above zero, so that a batch opened and closed by a callback does not count as
  // the outermost one.
  ++batch_depth_;
  // The list is taken by value: a callback may subscribe and so grow the stored vector. The flag
  // is tested just before each call, so an observer dropped by an earlier one is skipped.
  auto run_list = [](std::vector<ObserverRec> list, auto&& call) {
    for (auto& o : list)
      if (*o.alive) call(o);
  };
  while (!effects_.empty()) {
    Effect e = std::move(effects_.front());
    effects_.pop_front();
    switch (e.kind) {
      case Effect::Notify: {
        // Cleared before the observers run, so that a notify from one of them queues a new
        // delivery and is not swallowed as a duplicate.
        pending_notify_.erase(e.id);
        for (auto& [wid, w] : windows_)
          if (w->depends_on(e.id)) w->refresh();
        auto it = observers_.find(e.id);
        if (it == observers_.end()) break;
        std::erase_if(it->second, [](const ObserverRec& o) { return !*o.alive; });
        run_list(it->second, [this](ObserverRec& o) { o.fn(*this); });
        break;
      }
      case Effect::Emit: {
        auto it = subscribers_.find(e.id);
        if (it == subscribers_.end()) break;
        std::erase_if(it->second, [](const EventRec& o) { return !*o.alive; });
        // Copied for the same reason as in run_list: a subscriber may add others while it is
        // called.
        auto list = it->second;
        for (auto& s : list)
          if (*s.alive && s.type == e.type) s.fn(e.payload.get(), *this);
        break;
      }
      case Effect::Release: {
        auto it = slots_.find(e.id);
        if (it == slots_.end()) break;
        // Move the value out first: its destructor may drop or create other entities.
        auto box = std::move(it->second.box);
        // The slot and its observers are gone before the value is destroyed, so its destructor can
        // no longer find the entity by id. Handles it drops queue releases of their own for this
        // same loop.
        slots_.erase(it);
        observers_.erase(e.id);
        subscribers_.erase(e.id);
        box.reset();
        break;
      }
      case Effect::Defer:
        e.fn(*this);
        break;
      case Effect::GlobalChanged: {
        auto it = global_observers_.find(e.type);
        if (it == global_observers_.end()) break;
        std::erase_if(it->second, [](const ObserverRec& o) { return !*o.alive; });
        run_list(it->second, [this](ObserverRec& o) { o.fn(*this); });
        break;
      }
    }
  }
  --batch_depth_;
  flushing_ = false;
  // Only now, with the flag cleared and the depth back at zero, can waiting events and modals get
  // their turn.
  if (batch_depth_ == 0) settle();
}

void App::from_platform(std::function<void()> f, bool input) {
  // A non-empty queue also makes a new event wait, even when nothing runs, so that events keep the
  // order of their arrival.
  if (busy() || !waiting_events_.empty()) {
    waiting_events_.push_back({std::move(f), input});
    settle();  // does nothing while something runs
    return;
  }
  run_platform_event(f, input);
}

void App::run_platform_event(const std::function<void()>& f, bool input) {
  InputScope scope(*this, input);  // ends after the batch, so it covers the effect flush
  Batch b(*this);
  f();
}

// Keeps at most one input frame posted at a time; further input before it is drawn shares that
// frame.
void App::post_input_frame() {
  if (input_frame_posted_) {
    // Still waiting behind input that keeps coming: the windows show where it has got to.
    if (now() - input_frame_posted_at_ < INPUT_FRAME_WAIT) return;
    // The wait starts over, so with input that keeps coming these direct draws are at least
    // INPUT_FRAME_WAIT apart.
    input_frame_posted_at_ = now();
    // Goes through handles and looks each window up again, because a draw may close a window or
    // open one.
    for (auto h : windows())
      if (Window* w = window(h.id()); w && w->dirty()) w->draw();
    return;
  }
  bool dirty = false;
  for (auto& [id, w] : windows_) dirty |= w->dirty();
  // With nothing to draw, the gate is told at once, as no posted frame will do it.
  if (!dirty) {
    input_gate_->frame_drawn();
    return;
  }
  input_frame_posted_ = true;
  input_frame_posted_at_ = now();
  auto draw = [](App& app) {
    app.input_frame_posted_ = false;
    // A window closed meanwhile is no longer in the map.
    for (auto h : app.windows())
      if (Window* w = app.window(h.id()); w && w->dirty()) w->draw();
    app.input_gate_->frame_drawn();
  };
  // Input that took long to handle (a large listing put back) brings a frame as large: drawn
  // straight after it, the window would answer nothing in the two. The frame is posted again
  // from the next turn of the event loop, so that what the window system asked meanwhile (its
  // pings, the person's next input) is answered between them.
  if (now() - input_started_at_ >= SLOW_INPUT)
    post([draw](App& app) { app.post(draw); });
  else
    post(draw);
}

void App::show_modal(std::function<void(App&)> show) {
  waiting_modals_.push_back(std::move(show));
  settle();
}

// The returned function may outlive the App; called after that, it drops the modal without showing
// it.
std::function<void(std::function<void()>)> App::modal_path() {
  std::weak_ptr<detail::AppLife> life = life_;
  return [life](std::function<void()> show) {
    if (auto l = life.lock()) l->app->show_modal([show = std::move(show)](App&) { show(); });
  };
}

void App::settle() {
  // Each event run below ends in a flush that calls settle again; the flag makes that inner call
  // return, so the loop handles one item after another without recursion.
  if (settling_ || busy()) return;
  settling_ = true;
  for (;;) {
    if (!waiting_events_.empty()) {
      WaitingEvent e = std::move(waiting_events_.front());
      waiting_events_.pop_front();
      run_platform_event(e.fn, e.input);
      continue;
    }
    // A modal gets its turn only when no event is waiting, and events that came meanwhile are
    // handled before the next modal.
    if (!waiting_modals_.empty()) {
      auto show = std::move(waiting_modals_.front());
      waiting_modals_.pop_front();
      // Outside any batch: what the platform delivers while the window opens is an ordinary event.
      platform_->show_modal([&] { show(*this); });
      continue;
    }
    break;
  }
  settling_ = false;
}

void App::nested_update(EntityId id, const std::type_info& type, std::source_location where,
                        std::function<void(App&)> later) {
  std::string line = "entity " + std::to_string(id) + " (" + type_name(type) +
                     ") updated while it is already being updated, at " + where.file_name() + ":" +
                     std::to_string(where.line()) + " in " + where.function_name();
  if (!platform_->tolerates_nested_updates()) detail::fatal(line.c_str());
  // A bug to fix, but in the program it must not cost the person their work.
  log_line(line + (later ? "; done after the current update" : "; skipped"));
  if (later) defer(std::move(later));
}

std::vector<AnyWindowHandle> App::windows() const {
  std::vector<AnyWindowHandle> out;
  for (auto& [id, w] : windows_) out.emplace_back(id);
  return out;
}

std::optional<AnyWindowHandle> App::active_window() const {
  for (auto& [id, w] : windows_)
    if (w->is_active()) return AnyWindowHandle(id);
  return std::nullopt;
}

Window* App::window(WindowId id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

void App::refresh_windows() {
  for (auto& [id, w] : windows_) w->refresh();
}

// The window leaves the map at once, so lookups by its id give null from here on, while the object
// itself lives until the platform drops the posted closure.
void App::close_window(WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  auto w = std::move(it->second);
  windows_.erase(it);
  // Destroyed after the current effects, never inside one of its own handlers.
  auto holder = std::make_shared<std::unique_ptr<Window>>(std::move(w));
  platform_->post_to_main([holder] {});
}

bool AnyWindowHandle::update(App& app, const std::function<void(Window&, App&)>& f) const {
  Window* w = app.window(id_);
  // A handle may outlive its window; false tells the caller that f was not run.
  if (!w) return false;
  App::Batch b(app);
  f(*w, app);
  return true;
}

Task App::timer(Duration d, std::function<void(App&)> f) {
  auto st = std::make_shared<detail::TaskState>();
  std::weak_ptr<detail::AppLife> life = life_;
  // The platform's closure holds the state, so a detached task still runs.
  st->timer = platform_->start_timer(d, [life, st, f = std::move(f)] {
    auto l = life.lock();
    if (!l || st->cancelled) return;
    // Cancellation is tested again inside, because the task may be cancelled while the event waits
    // its turn.
    l->app->from_platform([life, st, f] {
      auto l2 = life.lock();
      if (!l2 || st->cancelled) return;
      st->finished = true;
      f(*l2->app);
    });
  });
  Platform* p = platform_.get();
  TimerId tid = st->timer;
  // Captures the timer id and not st, since a state holding itself through cancel_fn would never
  // be freed. The raw platform pointer is used only while the app's life lasts.
  st->cancel_fn = [p, tid, life] {
    if (life.lock()) p->cancel_timer(tid);
  };
  return Task(st);
}

void App::when_quiet(Duration quiet, std::function<void(App&)> f) { wait_quiet(quiet, quiet, std::move(f)); }

// Waits, then measures how much of the quiet spell is still missing and waits again for just that.
// With quiet at 500 ms and the last input 200 ms ago, rest is 300 ms.
void App::wait_quiet(Duration wait, Duration quiet, std::function<void(App&)> f) {
  timer(wait, [quiet, f = std::move(f)](App& app) mutable {
    // Input since: the quiet spell counts from the last of it.
    Duration rest = Duration::zero();
    if (app.delivering_input()) rest = quiet;
    else if (app.input_seen_ && app.now() - app.input_started_at_ < quiet) rest = quiet - (app.now() - app.input_started_at_);
    if (rest <= Duration::zero()) {
      f(app);
      return;
    }
    app.wait_quiet(rest, quiet, std::move(f));
  }).detach();
}

// Calls f after each d until it returns false or the task is cancelled. The next timer starts only
// after f returns, so calls do not overlap and the time f takes adds to the period.
Task App::interval(Duration d, std::function<bool(App&)> f) {
  auto st = std::make_shared<detail::TaskState>();
  std::weak_ptr<detail::AppLife> life = life_;
  Platform* p = platform_.get();
  struct Tick {
    std::weak_ptr<detail::AppLife> life;
    std::shared_ptr<detail::TaskState> st;
    std::function<bool(App&)> f;
    Duration d;
    Platform* p;
  };
  auto tick = std::make_shared<Tick>(Tick{life, st, std::move(f), d, p});
  // Each arming holds the tick; finishing or cancelling simply stops re-arming.
  auto fire = std::make_shared<std::function<void(std::shared_ptr<Tick>)>>();
  *fire = [](std::shared_ptr<Tick> t) {
    auto l = t->life.lock();
    if (!l || t->st->cancelled) return;
    App& app = *l->app;
    app.from_platform([t] {
      auto l2 = t->life.lock();
      if (!l2 || t->st->cancelled) return;
      bool again = t->f(*l2->app);
      if (!again || t->st->cancelled) {
        t->st->finished = true;
        return;
      }
      // The function is fetched from the task state, as capturing itself would form a cycle of
      // shared pointers.
      auto self = t->st->keep;  // the fire function
      auto fn = std::static_pointer_cast<std::function<void(std::shared_ptr<Tick>)>>(self);
      t->st->timer = t->p->start_timer(t->d, [t, fn] { (*fn)(t); });
    });
  };
  st->keep = fire;
  st->timer = p->start_timer(d, [tick, fire] { (*fire)(tick); });
  std::weak_ptr<detail::TaskState> weak = st;
  // Reads the timer id when cancelling, because every tick stores a new one. The reference is weak
  // since the state owns this closure.
  st->cancel_fn = [p, weak, life] {
    auto s = weak.lock();
    if (s && life.lock()) p->cancel_timer(s->timer);
  };
  return Task(st);
}

void App::post(std::function<void(App&)> f) {
  std::weak_ptr<detail::AppLife> life = life_;
  platform_->post_to_main([life, f = std::move(f)] {
    auto l = life.lock();
    if (!l) return;
    App& app = *l->app;
    // A plain reference is enough: the event either runs now or waits in a queue that the app
    // itself owns.
    app.from_platform([&app, f] { f(app); });
  });
}

// The App lives on this stack frame, so it is destroyed when the platform's loop returns. Effects
// queued by on_launch are flushed after it ends.
int App::run(std::shared_ptr<Platform> platform, std::function<void(App&)> on_launch) {
  App app(platform);
  return platform->run([&] {
    Batch b(app);
    on_launch(app);
  });
}

void App::quit() {
  {
    // Unless an outer batch is open, the effects queued by the hooks are flushed before the
    // platform is told to quit.
    Batch b(*this);
    for (auto& h : quit_hooks_) h(*this);
  }
  platform_->quit();
}

void App::hide() {
  for (auto& [id, w] : windows_) w->minimize();
}

std::shared_ptr<const std::string> App::load_asset(const std::string& path) {
  auto it = asset_cache_.find(path);
  if (it != asset_cache_.end()) return it->second;
  std::shared_ptr<const std::string> data;
  if (assets_)
    if (auto bytes = assets_->load(path)) data = std::make_shared<const std::string>(std::move(*bytes));
  // A failed load is cached as null too, so the same path is not tried again.
  asset_cache_[path] = data;
  return data;
}

// Picks the requested display, else the primary one, else the first; with no display at all, the
// origin is 0, 0.
Bounds centered(Size size, std::optional<DisplayId> display, App& app) {
  std::vector<PlatformDisplay> all = app.platform().displays();
  const PlatformDisplay* pick = nullptr;
  for (const auto& d : all)
    if (display && d.id == *display) pick = &d;
  if (!pick)
    for (const auto& d : all)
      if (d.primary) pick = &d;
  if (!pick && !all.empty()) pick = &all.front();
  if (!pick) return Bounds{Point{0, 0}, size};
  const Bounds& area = pick->visible_bounds;
  // In an area at 0, 25 of 1000 by 800, a size of 600 by 400 lands at 200, 225. A size larger than
  // the area starts before its origin.
  return Bounds{Point{area.origin.x + (area.size.w - size.w) / 2, area.origin.y + (area.size.h - size.h) / 2}, size};
}

}  // namespace gui
