#pragma once
// The application context: entities, globals, the effect queue, windows, executors.
// Everything here is main-thread only.
#include <any>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "assets.h"
#include "clipboard.h"
#include "element.h"
#include "executor.h"
#include "input_gate.h"
#include "keymap.h"
#include "platform.h"

namespace gui {

using EntityId = uint64_t;
using WindowId = uint64_t;

class App;
class Window;
template <class T>
class EntityCx;
template <class T>
class WeakEntity;

namespace detail {
struct AppLife {
  App* app;
};
// Shared by the strong handles of one entity; the last one dropped queues the release.
struct HandleBlock {
  EntityId id;
  std::weak_ptr<AppLife> life;
  ~HandleBlock();
};
struct EntityBox {
  virtual ~EntityBox() = default;
};
template <class T>
struct TypedBox final : EntityBox {
  explicit TypedBox(T v) : value(std::move(v)) {}
  T value;
};
[[noreturn]] void fatal(const char* message);
WindowId window_id(const Window& w);
Window* window_of(App& app, WindowId id);
}  // namespace detail

// Where the layer's own diagnostics go (standard error until the program sets a sink).
void set_log_sink(std::function<void(std::string_view)> sink);
void log_line(std::string_view line);

// Dropping a subscription stops delivery at once.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
  Subscription(Subscription&& o) noexcept : alive_(std::move(o.alive_)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      if (alive_) *alive_ = false;
      alive_ = std::move(o.alive_);
    }
    return *this;
  }
  ~Subscription() {
    if (alive_) *alive_ = false;
  }
  // Keeps delivering for as long as the subscriber and the source live.
  void detach() && { alive_.reset(); }

 private:
  std::shared_ptr<bool> alive_;
};

template <class T>
class Entity {
 public:
  Entity() = default;
  EntityId id() const { return h_ ? h_->id : 0; }
  explicit operator bool() const { return bool(h_); }
  // During a render, records the entity as a dependency of the window being drawn.
  const T& read(const App& app) const;
  // F(T&, EntityCx<T>&). Updating an entity that is already being updated is a programming
  // error: fatal, except where the platform tolerates it (the real program), where the nested
  // update is logged with `where` and skipped rather than ending the program.
  template <class F>
  decltype(auto) update(App& app, F&& f, std::source_location where = std::source_location::current()) const;
  WeakEntity<T> downgrade() const;
  bool operator==(const Entity& o) const { return id() == o.id(); }

 private:
  friend class App;
  template <class U>
  friend class WeakEntity;
  explicit Entity(std::shared_ptr<detail::HandleBlock> h) : h_(std::move(h)) {}
  std::shared_ptr<detail::HandleBlock> h_;
};

template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;
  EntityId id() const { return id_; }
  std::optional<Entity<T>> upgrade() const {
    if (auto h = h_.lock()) return Entity<T>(std::move(h));
    return std::nullopt;
  }
  // False when the entity is gone; F(T&, EntityCx<T>&).
  template <class F>
  bool update(App& app, F&& f, std::source_location where = std::source_location::current()) const {
    auto e = upgrade();
    if (!e) return false;
    e->update(app, std::forward<F>(f), where);
    return true;
  }

 private:
  friend class Entity<T>;
  std::weak_ptr<detail::HandleBlock> h_;
  EntityId id_ = 0;
};

template <class T>
WeakEntity<T> Entity<T>::downgrade() const {
  WeakEntity<T> w;
  w.h_ = h_;
  w.id_ = id();
  return w;
}

template <class V>
class WindowHandle;

class AnyWindowHandle {
 public:
  AnyWindowHandle() = default;
  explicit AnyWindowHandle(WindowId id) : id_(id) {}
  WindowId id() const { return id_; }
  // F(Window&, App&); false if the window is closed.
  bool update(App& app, const std::function<void(Window&, App&)>& f) const;
  template <class V>
  std::optional<WindowHandle<V>> downcast(App& app) const;
  bool operator==(const AnyWindowHandle&) const = default;

 protected:
  WindowId id_ = 0;
};

template <class V>
class WindowHandle : public AnyWindowHandle {
 public:
  WindowHandle() = default;
  WindowHandle(WindowId id, Entity<V> root) : AnyWindowHandle(id), root_(std::move(root)) {}
  const Entity<V>& root() const { return root_; }
  // F(V&, Window&, EntityCx<V>&); false if closed.
  bool update(App& app, const std::function<void(V&, Window&, EntityCx<V>&)>& f) const;

 private:
  Entity<V> root_;
};

class App {
 public:
  explicit App(std::shared_ptr<Platform> platform);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Platform& platform() { return *platform_; }

  // Entities.
  template <class T>
  Entity<T> new_entity(std::function<T(EntityCx<T>&)> build);
  template <class T>
  Entity<T> insert_entity(T value) {
    return new_entity<T>([v = std::move(value)](EntityCx<T>&) mutable { return std::move(v); });
  }
  size_t entity_count() const { return slots_.size(); }
  bool entity_alive(EntityId id) const { return slots_.count(id) != 0; }

  // Calls f once per flush in which the entity was notified.
  Subscription observe_entity(EntityId id, std::function<void(App&)> f);
  template <class E>
  Subscription subscribe_entity(EntityId emitter, std::function<void(const E&, App&)> f);

  // Globals.
  template <class G>
  void set_global(G g) {
    globals_[std::type_index(typeid(G))] = std::make_shared<G>(std::move(g));
    queue_global_changed(std::type_index(typeid(G)));
  }
  template <class G>
  G& global() {
    auto it = globals_.find(std::type_index(typeid(G)));
    if (it == globals_.end()) detail::fatal("global not set");
    return *std::static_pointer_cast<G>(it->second);
  }
  template <class G>
  bool has_global() const {
    return globals_.count(std::type_index(typeid(G))) != 0;
  }
  template <class G, class F>
  decltype(auto) update_global(F&& f) {
    Batch b(*this);
    queue_global_changed(std::type_index(typeid(G)));
    return f(global<G>(), *this);
  }
  template <class G>
  Subscription observe_global(std::function<void(App&)> f) {
    auto alive = std::make_shared<bool>(true);
    global_observers_[std::type_index(typeid(G))].push_back({alive, std::move(f)});
    return Subscription(alive);
  }

  // Runs after the current update or event has finished.
  void defer(std::function<void(App&)> f);

  // Native modal windows and popups (file dialogs, the print dialog, message boxes, the menu
  // popup). Opening one makes the platform deliver events at once (leave, enter, focus out,
  // expose), so `show` never runs inside an update, a listener, a paint or an effect flush:
  // it runs once the current event has finished and its effects have flushed. Answers come
  // back later as ordinary events (posts).
  void show_modal(std::function<void(App&)> show);
  // The same path for code that holds no App (the print engine): weakly bound to this App.
  std::function<void(std::function<void()>)> modal_path();
  // Every platform event (input, frames, resizes, activation, timers, posts) enters here. One
  // that arrives while an update, a flush or a frame is running (a modal window or a nested
  // event loop delivered it) waits and is delivered after it, in order; otherwise it runs now.
  // `input`: a person's input (keys, mouse, the input method, dropped files). The windows it
  // changes draw their frame right after it and its effects, not at the next frame request
  // (see InputScope).
  void from_platform(std::function<void()> f, bool input = false);
  static constexpr Duration INPUT_FRAME_WAIT = std::chrono::milliseconds(50);
  // Input whose handling held the window this long lets the event loop turn once more before
  // its frame (see post_input_frame).
  static constexpr Duration SLOW_INPUT = std::chrono::milliseconds(4);
  // While one lives, the App is delivering input: windows that become dirty do not ask their
  // platform window for a frame; when the outermost scope ends, one frame for every dirty
  // window is posted to the main loop. A post runs after the events the platform has already
  // queued (a burst of keys draws once) and before any timer, so the frame needs no tick; input
  // that keeps arriving before that frame's turn (each event costing more than the time between
  // them) draws the windows itself once the posted frame has waited INPUT_FRAME_WAIT.
  class InputScope {
   public:
    explicit InputScope(App& a, bool input = true) : a_(input ? &a : nullptr) {
      if (a_ && a_->input_depth_++ == 0) {
        a_->input_started_at_ = a_->now();
        a_->input_seen_ = true;
        a_->input_gate_->input_began();
      }
    }
    ~InputScope() {
      if (a_ && --a_->input_depth_ == 0) a_->post_input_frame();
    }
    InputScope(const InputScope&) = delete;
    InputScope& operator=(const InputScope&) = delete;

   private:
    App* a_;
  };
  bool delivering_input() const { return input_depth_ > 0; }
  // Inside an update, an effect flush or a frame.
  bool busy() const { return batch_depth_ > 0 || flushing_; }
  bool updating(EntityId id) const {
    auto it = slots_.find(id);
    return it != slots_.end() && it->second.leased;
  }
  // A nested update of `id` was found. Fatal unless the platform tolerates it; then it is
  // logged and, when `later` is given (a closure that owns everything it uses), deferred.
  void nested_update(EntityId id, const std::type_info& type, std::source_location where,
                     std::function<void(App&)> later = {});

  // Windows.
  template <class V>
  WindowHandle<V> open_window(WindowOptions options, std::function<Entity<V>(Window&, App&)> build);
  std::vector<AnyWindowHandle> windows() const;
  std::optional<AnyWindowHandle> active_window() const;
  Window* window(WindowId id) const;
  void refresh_windows();
  void close_window(WindowId id);

  // Executors.
  Task timer(Duration d, std::function<void(App&)> f);
  Task interval(Duration d, std::function<bool(App&)> f);
  // f once `quiet` has passed both from now and from the last input: work that holds the
  // window's thread a while waits for a pause in the typing instead of landing on a key.
  void when_quiet(Duration quiet, std::function<void(App&)> f);
  void post(std::function<void(App&)> f);
  // `work` on the pool (Lane::Locking: work that may hold a lock the window's thread waits
  // for), `done` back on the main thread unless the task was dropped meanwhile.
  template <class R>
  Task background(std::function<R(StopToken)> work, std::function<void(R, App&)> done, Lane lane = Lane::Background);
  Instant now() const { return platform_->clock().now(); }

  // Application.
  static int run(std::shared_ptr<Platform> platform, std::function<void(App&)> on_launch);
  void quit();
  void on_quit(std::function<void(App&)> f) { quit_hooks_.push_back(std::move(f)); }
  // Minimises every window (hiding other applications has no meaning here).
  void hide();
  bool is_active() { return platform_->is_active(); }
  // Called with the new state whenever the application gains or loses activation.
  Subscription observe_app_activation(std::function<void(bool, App&)> f);
  // Files handed over from outside (a second launch forwards its paths as file:// URLs)
  // and a bare relaunch; deliver_* is called by whoever receives them.
  void on_open_urls(std::function<void(std::vector<std::string>, App&)> f) { open_urls_ = std::move(f); }
  void on_reopen(std::function<void(App&)> f) { reopen_ = std::move(f); }
  void deliver_open_urls(std::vector<std::string> urls);
  void deliver_reopen();
  // The system asks the program to end: the handler (none: quit at once). The platform
  // delivers the request as an ordinary event.
  void on_termination(std::function<void(App&)> f) { termination_ = std::move(f); }
  void deliver_termination();
  void set_icon(std::span<const std::byte> png) { platform_->set_icon(png); }
  // Keyboard: bindings in registration order, app-wide action handlers, focus handles.
  void bind_keys(std::vector<KeyBinding> bindings);
  void clear_key_bindings();
  const std::vector<KeyBinding>& key_bindings() const;
  std::vector<KeyBinding> bindings_for_action(ActionId a) const;
  const Keymap& keymap() const { return keymap_; }
  void on_action(ActionId a, std::function<void(App&)> f);  // application-wide, after every element
  bool dispatch_app_action(ActionId a);                      // the app-wide handlers only
  // While app-wide handlers run for an action a window dispatched: that window (its keys or
  // its menu), so that they act on it rather than on whichever window is active.
  std::optional<WindowId> action_window() const { return action_window_; }
  FocusHandle focus_handle();
  // Clipboard.
  void write_to_clipboard(ClipboardItem item);
  std::optional<ClipboardItem> read_from_clipboard();
  std::optional<std::string> read_html_from_clipboard();
  void activate(bool ignoring_other_apps) { platform_->activate(ignoring_other_apps); }

  // Assets.
  void set_asset_source(std::shared_ptr<AssetSource> s) {
    assets_ = std::move(s);
    asset_cache_.clear();
  }
  std::shared_ptr<const std::string> load_asset(const std::string& path);

  // Effects are flushed when the outermost batch (update or platform event) ends.
  class Batch {
   public:
    explicit Batch(App& a) : a_(a) { ++a_.batch_depth_; }
    ~Batch() { a_.end_batch(); }

   private:
    App& a_;
  };
  void flush_effects();
  bool flushing() const { return flushing_; }

  // Internal: entity machinery.
  void notify(EntityId id);
  template <class E>
  void emit(EntityId id, E event) {
    Effect e;
    e.kind = Effect::Emit;
    e.id = id;
    e.type = std::type_index(typeid(E));
    e.payload = std::make_shared<E>(std::move(event));
    effects_.push_back(std::move(e));
  }
  void release(EntityId id);
  void record_read(EntityId id) const;
  Window* rendering_window() const { return rendering_window_; }
  void set_rendering_window(Window* w) { rendering_window_ = w; }
  std::weak_ptr<detail::AppLife> life() const { return life_; }
  // Shared with background work that gives way to input (any thread may hold it).
  const std::shared_ptr<InputGate>& input_gate() const { return input_gate_; }
  detail::EntityBox* box(EntityId id) const;
  bool& leased(EntityId id);

 private:
  friend class Window;
  // The platform's file-drag callback of one window (in drag.cpp, where the event is complete).
  std::function<void(const FileDragEvent&)> file_drag_callback(WindowId id);
  struct Slot {
    std::unique_ptr<detail::EntityBox> box;
    bool leased = false;
  };
  struct Effect {
    enum Kind { Notify, Emit, Release, Defer, GlobalChanged } kind = Notify;
    EntityId id = 0;
    std::type_index type = std::type_index(typeid(void));
    std::shared_ptr<void> payload;
    std::function<void(App&)> fn;
  };
  struct ObserverRec {
    std::shared_ptr<bool> alive;
    std::function<void(App&)> fn;
  };
  struct EventRec {
    std::shared_ptr<bool> alive;
    std::type_index type;
    std::function<void(const void*, App&)> fn;
  };
  void end_batch();
  // Delivers waiting platform events, then shows waiting modal windows, once nothing runs.
  void settle();
  void run_platform_event(const std::function<void()>& f, bool input);
  // The frame after input: draws the windows that are dirty when it runs.
  void post_input_frame();
  void queue_global_changed(std::type_index t);
  WindowId add_window(std::unique_ptr<Window> w);

  std::shared_ptr<Platform> platform_;
  std::shared_ptr<detail::AppLife> life_;
  std::shared_ptr<InputGate> input_gate_ = std::make_shared<InputGate>();
  std::unordered_map<EntityId, Slot> slots_;
  EntityId next_entity_ = 1;
  std::deque<Effect> effects_;
  std::unordered_set<EntityId> pending_notify_;
  std::unordered_map<EntityId, std::vector<ObserverRec>> observers_;
  std::unordered_map<EntityId, std::vector<EventRec>> subscribers_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> globals_;
  std::unordered_map<std::type_index, std::vector<ObserverRec>> global_observers_;
  std::map<WindowId, std::unique_ptr<Window>> windows_;
  WindowId next_window_ = 1;
  mutable Window* rendering_window_ = nullptr;
  int batch_depth_ = 0;
  bool flushing_ = false;
  bool settling_ = false;
  int input_depth_ = 0;
  bool input_frame_posted_ = false;
  Instant input_frame_posted_at_{}, input_started_at_{};
  bool input_seen_ = false;
  void wait_quiet(Duration wait, Duration quiet, std::function<void(App&)> f);
  struct WaitingEvent {
    std::function<void()> fn;
    bool input = false;
  };
  std::deque<WaitingEvent> waiting_events_;
  std::deque<std::function<void(App&)>> waiting_modals_;
  std::vector<std::function<void(App&)>> quit_hooks_;
  struct ActivationRec {
    std::shared_ptr<bool> alive;
    std::function<void(bool, App&)> fn;
  };
  std::vector<ActivationRec> activation_observers_;
  std::function<void(std::vector<std::string>, App&)> open_urls_;
  std::function<void(App&)> reopen_;
  std::function<void(App&)> termination_;
  std::shared_ptr<AssetSource> assets_;
  std::unordered_map<std::string, std::shared_ptr<const std::string>> asset_cache_;
  Keymap keymap_;
  std::vector<std::pair<ActionId, std::function<void(App&)>>> app_actions_;
  std::optional<WindowId> action_window_;
  FocusId next_focus_ = 1;
  MemoryClipboard fallback_clipboard_;
};

// Handed to update, render and listeners of T.
template <class T>
class EntityCx {
 public:
  EntityCx(App& app, Entity<T> e) : app_(app), e_(std::move(e)) {}
  App& app() { return app_; }
  operator App&() { return app_; }
  const Entity<T>& entity() const { return e_; }
  WeakEntity<T> weak() const { return e_.downgrade(); }
  void notify() { app_.notify(e_.id()); }
  template <class E>
  void emit(E event) {
    app_.emit<E>(e_.id(), std::move(event));
  }
  // f(T&, Entity<U>, EntityCx<T>&) after each flush in which `other` was notified.
  template <class U>
  Subscription observe(const Entity<U>& other, std::type_identity_t<std::function<void(T&, Entity<U>, EntityCx<T>&)>> f,
                       std::source_location where = std::source_location::current()) {
    WeakEntity<T> me = weak();
    WeakEntity<U> them = other.downgrade();
    return app_.observe_entity(other.id(), [me, them, f = std::move(f), where](App& app) {
      auto u = them.upgrade();
      if (!u) return;
      if (app.updating(me.id())) {
        app.nested_update(me.id(), typeid(T), where, [me, them, f](App& a) {
          auto u2 = them.upgrade();
          if (u2) me.update(a, [&](T& t, EntityCx<T>& cx) { f(t, *u2, cx); });
        });
        return;
      }
      me.update(app, [&](T& t, EntityCx<T>& cx) { f(t, *u, cx); });
    });
  }
  // f(T&, Entity<U>, const E&, EntityCx<T>&) for each event U emits.
  template <class U, class E = typename U::Event>
  Subscription subscribe(const Entity<U>& other,
                         std::type_identity_t<std::function<void(T&, Entity<U>, const E&, EntityCx<T>&)>> f,
                         std::source_location where = std::source_location::current()) {
    WeakEntity<T> me = weak();
    WeakEntity<U> them = other.downgrade();
    return app_.subscribe_entity<E>(other.id(), [me, them, f = std::move(f), where](const E& ev, App& app) {
      auto u = them.upgrade();
      if (!u) return;
      if (app.updating(me.id())) {
        auto owned = std::make_shared<E>(ev);
        app.nested_update(me.id(), typeid(T), where, [me, them, f, owned](App& a) {
          auto u2 = them.upgrade();
          if (u2) me.update(a, [&](T& t, EntityCx<T>& cx) { f(t, *u2, *owned, cx); });
        });
        return;
      }
      me.update(app, [&](T& t, EntityCx<T>& cx) { f(t, *u, ev, cx); });
    });
  }
  // An element listener that runs f inside an update of T, and does nothing once T is gone.
  // f(T&, const Event&, Window&, EntityCx<T>&).
  template <class F>
  auto listener(F f, std::source_location where = std::source_location::current()) {
    WeakEntity<T> me = weak();
    return [me, f = std::move(f), where](const auto& event, Window& w, App& app) {
      if (app.updating(me.id())) {
        using Ev = std::decay_t<decltype(event)>;
        auto owned = std::make_shared<Ev>(event);
        app.nested_update(me.id(), typeid(T), where, [me, f, owned, wid = detail::window_id(w)](App& a) {
          if (Window* win = detail::window_of(a, wid)) me.update(a, [&](T& t, EntityCx<T>& cx) { f(t, *owned, *win, cx); });
        });
        return;
      }
      me.update(app, [&](T& t, EntityCx<T>& cx) { f(t, event, w, cx); });
    };
  }
  // f(T&, Window&, EntityCx<T>&) after focus leaves `h` (and its descendants), after the current effects.
  template <class W>
  Subscription on_focus_out(const FocusHandle& h, W& window,
                            std::type_identity_t<std::function<void(T&, W&, EntityCx<T>&)>> f,
                            std::source_location where = std::source_location::current()) {
    WeakEntity<T> me = weak();
    return window.on_focus_out(h, [me, f = std::move(f), where](W& w, App& app) {
      if (app.updating(me.id())) {
        app.nested_update(me.id(), typeid(T), where, [me, f, wid = detail::window_id(w)](App& a) {
          if (Window* win = detail::window_of(a, wid)) me.update(a, [&](T& t, EntityCx<T>& cx) { f(t, *win, cx); });
        });
        return;
      }
      me.update(app, [&](T& t, EntityCx<T>& cx) { f(t, w, cx); });
    });
  }
  // f(T&, EntityCx<T>&) after d, unless T is gone or the task dropped.
  Task spawn_after(Duration d, std::function<void(T&, EntityCx<T>&)> f,
                   std::source_location where = std::source_location::current()) {
    WeakEntity<T> me = weak();
    return app_.timer(d, [me, f = std::move(f), where](App& app) {
      if (app.updating(me.id())) {
        app.nested_update(me.id(), typeid(T), where, [me, f](App& a) { me.update(a, f); });
        return;
      }
      me.update(app, f);
    });
  }

 private:
  App& app_;
  Entity<T> e_;
};

// ---- templates ----

template <class T>
Entity<T> App::new_entity(std::function<T(EntityCx<T>&)> build) {
  Batch b(*this);
  EntityId id = next_entity_++;
  auto h = std::make_shared<detail::HandleBlock>();
  h->id = id;
  h->life = life_;
  Entity<T> e(h);
  slots_[id].leased = true;
  EntityCx<T> cx(*this, e);
  T value = build(cx);
  auto& slot = slots_[id];
  slot.box = std::make_unique<detail::TypedBox<T>>(std::move(value));
  slot.leased = false;
  return e;
}

template <class T>
const T& Entity<T>::read(const App& app) const {
  app.record_read(id());
  auto* b = app.box(id());
  if (!b) detail::fatal("read of a released entity");
  return static_cast<detail::TypedBox<T>*>(b)->value;
}

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& f, std::source_location where) const {
  using R = std::invoke_result_t<F&, T&, EntityCx<T>&>;
  auto* b = app.box(id());
  if (!b) detail::fatal("update of a released entity");
  bool& leased = app.leased(id());
  if (leased) {
    // The closure may refer to its caller's frame, so it cannot wait: this step is skipped.
    app.nested_update(id(), typeid(T), where);
    if constexpr (std::is_void_v<R>) {
      return;
    } else if constexpr (std::is_default_constructible_v<R> && !std::is_reference_v<R>) {
      return R{};
    } else {
      detail::fatal("entity updated while it is already being updated");
    }
  }
  leased = true;
  App::Batch batch(app);
  EntityCx<T> cx(app, *this);  // the lease: a strong handle for the whole update
  T& value = static_cast<detail::TypedBox<T>*>(b)->value;
  struct Unlease {
    App& a;
    EntityId id;
    ~Unlease() { a.leased(id) = false; }
  } unlease{app, id()};
  return f(value, cx);
}

template <class E>
Subscription App::subscribe_entity(EntityId emitter, std::function<void(const E&, App&)> f) {
  auto alive = std::make_shared<bool>(true);
  subscribers_[emitter].push_back(
      {alive, std::type_index(typeid(E)), [f = std::move(f)](const void* ev, App& app) { f(*static_cast<const E*>(ev), app); }});
  return Subscription(alive);
}

template <class R>
Task App::background(std::function<R(StopToken)> work, std::function<void(R, App&)> done, Lane lane) {
  auto st = std::make_shared<detail::TaskState>();
  std::weak_ptr<detail::AppLife> life = life_;
  Platform* plat = platform_.get();
  auto stop = st->stop;
  auto job = [work = std::move(work), done = std::move(done), st, life, plat, stop]() mutable {
    auto result = std::make_shared<R>(work(StopToken(stop)));
    plat->post_to_main([done = std::move(done), st, life, result]() mutable {
      auto l = life.lock();
      if (!l || st->cancelled) return;
      l->app->from_platform([done = std::move(done), st, life, result]() mutable {
        auto l2 = life.lock();
        if (!l2 || st->cancelled) return;
        st->finished = true;
        done(std::move(*result), *l2->app);
      });
    });
  };
  if (lane == Lane::Locking)
    platform_->run_locking(std::move(job));
  else
    platform_->run_background(std::move(job));
  return Task(st);
}

// Bounds of the given size centred on a display's visible area (the given one,
// else the primary one); at the origin when no display is known.
Bounds centered(Size size, std::optional<DisplayId> display, App& app);

}  // namespace gui
