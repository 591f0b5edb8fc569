#pragma once
// A window: its root view, the frame lifecycle, per-id state, hitboxes, hover and mouse dispatch.
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "actions.h"
#include "app.h"
#include "drag.h"
#include "element.h"
#include "events.h"
#include "layout.h"
#include "platform.h"
#include "scene.h"
#include "style.h"

class QEvent;
class QImage;

namespace gui {

class Rasterizer;

using HitboxId = uint64_t;

enum class HitboxBehavior : uint8_t {
  Normal,
  BlockMouse,               // nothing below is hovered or gets element mouse listeners
  BlockMouseExceptScroll,   // as above, but wheel events pass
};

struct Hitbox {
  HitboxId id = 0;
  Bounds bounds;
  // During paint: against this frame's hitboxes; in handlers: the rendered frame's.
  bool is_hovered(const Window& w) const;
};

// A view, type-erased: renders the root entity of a window or an embedded child view.
struct AnyView {
  EntityId id = 0;
  std::function<AnyElement(Window&, App&)> render;
  std::shared_ptr<void> keep;  // the strong handle
};

// One element of the last frame, for bounds lookups and dumps.
struct ElementRecord {
  GlobalId id;
  Bounds bounds;
  float opacity = 1;
  bool hovered = false, active = false;
};

struct TextRecord {
  GlobalId within;  // the global id in force when it was painted
  std::string text;
};

class Window {
 public:
  Window(App& app, WindowId id, const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowId id() const { return id_; }
  App& app() { return app_; }
  AnyWindowHandle handle() const { return AnyWindowHandle(id_); }

  // ---- frame lifecycle ----
  void draw();
  bool dirty() const { return dirty_; }
  void refresh();  // draw again soon
  uint64_t frame_count() const { return frame_count_; }
  void request_animation_frame();  // during paint: draw once more at the next tick
  bool animation_frame_requested() const { return animation_requested_; }
  void on_next_frame(std::function<void(Window&, App&)> f);
  // Runs `f` in a turn of its own once the window has presented a frame drawn from now on (one
  // is asked for): what the window's thread changed before reaches the screen before the step `f`
  // starts, and the two never hold one frame back. A window that presents none (hidden, closed)
  // is waited for AFTER_PRESENT_WAIT at most.
  void after_next_present(std::function<void(App&)> f);
  static constexpr Duration AFTER_PRESENT_WAIT = std::chrono::milliseconds(100);
  const Scene& scene() const { return rendered_.scene; }
  // Wall time of the stages of the last frame (for benchmarks).
  struct FrameTimings {
    Duration render_and_request{}, layout{}, prepaint{}, paint{};
  };
  const FrameTimings& last_frame_timings() const { return timings_; }
  QImage render_image(float scale, std::optional<Hsla> clear = white());
  // Offscreen drawing (picture.cpp): the next frame counts as frame `n` of the window this one
  // stands for, so caches kept per window frame see one frame.
  void set_frame_count(uint64_t n) { frame_count_ = n; }
  // Image elements that were still loading in the last frame.
  size_t images_loading() const { return images_loading_; }
  void note_image_loading() {
    ++next_images_loading_;
    ++frame_effects_;
  }

  // ---- what elements call, by phase ----
  LayoutId request_layout(const Style& style, std::span<const LayoutId> children);
  LayoutId request_measured_layout(const Style& style, MeasureFn measure);
  Bounds layout_bounds(LayoutId id) const;
  Size layout_content_size(LayoutId id) const { return layout_.content_size(id); }
  const TextStyle& text_style() const { return text_styles_.back(); }
  template <class F>
  void with_text_style(const TextStyleRefinement& r, F&& f) {
    if (r.empty()) {
      f();
      return;
    }
    text_styles_.push_back(r.apply_to(text_styles_.back(), rem_size()));
    f();
    text_styles_.pop_back();
  }
  float rem_size() const { return 16; }
  std::optional<ContentMask> content_mask() const { return masks_.empty() ? std::nullopt : std::optional(masks_.back()); }
  template <class F>
  void with_content_mask(const std::optional<ContentMask>& mask, F&& f) {
    if (!mask) {
      f();
      return;
    }
    push_mask(*mask);
    f();
    masks_.pop_back();
  }
  Point element_offset() const { return offsets_.back(); }
  template <class F>
  void with_element_offset(Point delta, F&& f) {
    if (delta == Point{}) {
      f();
      return;
    }
    offsets_.push_back(offsets_.back() + delta);
    f();
    offsets_.pop_back();
  }
  float element_opacity() const { return opacities_.back(); }
  template <class F>
  void with_opacity(float opacity, F&& f) {
    if (opacity == 1) {
      f();
      return;
    }
    opacities_.push_back(opacities_.back() * opacity);
    f();
    opacities_.pop_back();
  }
  const GlobalId& global_id() const { return global_id_; }
  void push_id(const ElementId& id) { global_id_.path.push_back(id); }
  void pop_id() { global_id_.path.pop_back(); }
  // A stable key for an element without an id that still needs hover state.
  GlobalId anonymous_key();

  // Per-id state: f(previous or none, Window&) -> (result, new state). Dropped when unused for a frame.
  template <class S, class R>
  R with_element_state(const GlobalId& id, const std::function<std::pair<R, S>(std::optional<S>, Window&)>& f) {
    std::optional<S> prev;
    if (!in_frame_) {
      // Between frames (event handlers): the state the last frame left.
      auto pit = state_prev_.find(id);
      if (pit != state_prev_.end()) prev = std::any_cast<S>(std::move(pit->second));
      auto [r, s] = f(std::move(prev), *this);
      state_prev_[id] = std::move(s);
      states_written_.insert(id);
      return std::move(r);
    }
    if (subtree_states_) subtree_states_->push_back(id);
    auto it = state_next_.find(id);
    if (it != state_next_.end()) {
      prev = std::any_cast<S>(std::move(it->second));
    } else {
      auto pit = state_prev_.find(id);
      if (pit != state_prev_.end()) prev = std::any_cast<S>(std::move(pit->second));
    }
    auto [r, s] = f(std::move(prev), *this);
    state_next_[id] = std::move(s);
    return std::move(r);
  }
  // A per-id state changed through a handle of its own, between frames: what was drawn with it
  // is drawn afresh (cached subtrees that used it are built again).
  void element_state_changed(const GlobalId& id) {
    if (!in_frame_) states_written_.insert(id);
  }
  // Keeps a state alive through this frame without changing it.
  void touch_element_state(const GlobalId& id);
  size_t element_state_count() const { return state_prev_.size(); }

  // Hover and active, as the previous frame left them (used in request layout).
  bool was_hovered(const GlobalId& key) const { return hovered_keys_.count(key) != 0; }
  bool was_active(const GlobalId& key) const { return active_keys_.count(key) != 0; }
  void push_group(const std::string& name, const GlobalId& key) { groups_.push_back({name, key}); }
  void pop_group() { groups_.pop_back(); }
  // The nearest ancestor carrying the group name.
  const GlobalId* group_key(const std::string& name) const;

  // Prepaint.
  Hitbox insert_hitbox(Bounds bounds, HitboxBehavior behavior, std::optional<GlobalId> key = std::nullopt,
                       bool reacts_to_hover = false, std::optional<CursorStyle> cursor = std::nullopt);
  bool hitbox_hovered(HitboxId id) const;
  void record_element(const ElementRecord& r) { next_.elements.push_back(r); }

  // Paint.
  void paint_quad(Quad q);
  void fill(Bounds b, Background bg) { paint_quad(Quad{b, {}, std::move(bg)}); }
  void outline(Bounds b, Hsla color, float width);
  void paint_shadows(Bounds b, Corners<float> radii, std::span<const BoxShadow> shadows);
  void paint_path(Path path, Background fill);
  void stroke_path(Path path, float width, Hsla color);
  void paint_svg(Bounds b, const std::string& path, Hsla color, Transform transform = {});
  void paint_image(Bounds b, Corners<float> radii, std::shared_ptr<const RenderImage> image, size_t frame = 0);
  void paint_glyph_run(GlyphRunPrim run);
  // With the caller's own bound of where the run may put ink (used to cull it only).
  void paint_glyph_run(GlyphRunPrim run, Bounds reach);
  void paint_decoration(DecorationPrim d);
  // Paints with a QPainter in window coordinates; the painter is clipped to the content mask.
  void paint_with_painter(Bounds b, std::function<void(QPainter&)> f);
  void record_text(std::string text) { next_.texts.push_back({global_id_, std::move(text)}); }
  // Deferred layers (deferred.cpp): drawn after the main tree by priority, then order;
  // with `hit_test` false they get no hitboxes (the tooltip layer).
  // Returns the layer's number in this frame, for place_deferred.
  size_t defer_draw(AnyElement element, Point origin, int priority, bool hit_test = true);
  // Called where a deferred element stands while painting: its layer's key-dispatch nodes then
  // hang under the node painted around that place, so its contexts stay on the focused path.
  void place_deferred(size_t layer);
  void prepaint_deferred();
  void paint_deferred();
  struct DeferredLayers;
  std::unique_ptr<DeferredLayers, void (*)(DeferredLayers*)> layers_{nullptr, nullptr};
  // Drags (drag.cpp): external files and drags started in this window.
  void handle_file_drag(const FileDragEvent& e);
  bool has_active_drag() const;
  const std::any* active_drag_value(std::type_index type) const;
  void start_drag(std::any value, std::type_index type, DragPreview preview);
  void clear_drag();
  void register_drop(std::type_index type, HitboxId hitbox, detail::DropFn f);
  void register_drag_move(std::type_index type, HitboxId hitbox, detail::DragMoveFn f);
  void register_drag_source(HitboxId hitbox, std::any value, std::type_index type, DragPreview preview);
  struct DragState;
  std::unique_ptr<DragState, void (*)(DragState*)> drag_{nullptr, nullptr};

  // Mouse listeners for this frame. Element listeners fire only while their hitbox is hovered
  // (`out`: only while it is not); window listeners fire always, in both phases.
  template <class E>
  void on_mouse_event(std::function<void(const E&, DispatchPhase, Window&, App&)> f) {
    next_.mouse.push_back({std::type_index(typeid(E)), std::nullopt, false, DispatchPhase::Bubble, true,
                           [f = std::move(f)](const void* e, DispatchPhase p, Window& w, App& a) {
                             f(*static_cast<const E*>(e), p, w, a);
                           }});
  }
  template <class E>
  void on_element_mouse_event(HitboxId hitbox, DispatchPhase phase, bool out,
                              std::function<void(const E&, Window&, App&)> f) {
    next_.mouse.push_back({std::type_index(typeid(E)), hitbox, out, phase, false,
                           [f = std::move(f)](const void* e, DispatchPhase, Window& w, App& a) {
                             f(*static_cast<const E*>(e), w, a);
                           }});
  }
  // With the element's `key` the hover last reported is kept across frames, so the first move
  // after the layout shifted under a still pointer reports the change.
  void on_hover(HitboxId hitbox, std::function<void(bool, Window&, App&)> f, std::optional<GlobalId> key = std::nullopt) {
    next_.hover_listeners.push_back({hitbox, std::move(f), std::move(key)});
  }
  void stop_propagation() { propagate_ = false; }
  void prevent_default() { default_prevented_ = true; }
  bool default_prevented() const { return default_prevented_; }
  void set_window_cursor_style(CursorStyle c) {
    next_.window_cursor = c;
    ++frame_effects_;
  }
  // During prepaint or paint: the button that opens the menu model, which its popup (also on
  // F10) opens under. Kept for the frame that drew it.
  void set_menu_anchor(Bounds b) {
    next_.menu_anchor = b;
    ++frame_effects_;
  }
  std::optional<Bounds> menu_anchor() const { return rendered_.menu_anchor; }

  // ---- keyboard, actions, focus, input method ----
  void dispatch_key(const KeyInput& input);
  // Along the focused path as if bound, then the app-wide handlers; true when handled.
  bool dispatch_action(ActionId a);
  void propagate();  // in an action listener: let the action go on
  void focus(const FocusHandle& h);
  void blur();
  FocusId focused_id() const;
  // Focus ids on the dispatch path, root first (the focused handle alone when not rendered).
  std::vector<FocusId> focus_path() const;
  Subscription on_focus_out(const FocusHandle& h, std::function<void(Window&, App&)> f);
  // Context names on the dispatch path, root first.
  std::vector<std::string> dispatch_contexts() const;
  bool has_pending_keystrokes() const;
  // Paint: an element's dispatch node wraps its children's.
  void begin_dispatch_node(KeyDispatch d, std::optional<HitboxId> hitbox);
  void end_dispatch_node();
  // Paint, per frame: the text-input handler of the element that tracks `h`.
  void handle_input(const FocusHandle& h, std::shared_ptr<InputHandler> handler, Bounds element_bounds);
  // The last frame's handler while its handle is focused.
  InputHandler* input_handler();
  // The text place that has the keyboard: the focused handle when its element registered a
  // handler in the last frame, else 0.
  FocusId input_place() const;
  std::optional<Bounds> input_element_bounds() const;
  // The input method's own account after each of its events: a composition is under way or
  // not. A composition the handler drops by itself (a click, a caret move) or that loses the
  // focus makes the window tell the input method to reset at the end of the next frame.
  void set_input_method_composing(bool composing);
  bool input_method_composing() const;

  // Clicks: an element marks a press on itself; the release completes it if it lands there too.
  void set_pending_click(const GlobalId& key, const MouseDownEvent& e) { pending_clicks_[key] = e; }
  std::optional<MouseDownEvent> pending_click(const GlobalId& key) const;

  // ---- events ----
  void dispatch_input(const PlatformInput& input);
  Point mouse_position() const { return mouse_position_; }
  Modifiers modifiers() const { return modifiers_; }
  std::optional<MouseButton> pressed_button() const { return pressed_button_; }
  CursorStyle cursor() const { return cursor_; }
  bool is_hovered_key(const GlobalId& key) const { return was_hovered(key); }

  // ---- the last frame ----
  const std::vector<ElementRecord>& elements() const { return rendered_.elements; }
  const std::vector<TextRecord>& texts() const { return rendered_.texts; }
  size_t hitbox_count() const { return rendered_.hitboxes.size(); }
  std::unordered_set<EntityId> dependencies() const { return deps_; }
  bool depends_on(EntityId id) const { return deps_.count(id) != 0; }
  void record_dependency(EntityId id) {
    next_deps_.insert(id);
    if (subtree_deps_) subtree_deps_->push_back(id);
  }
  LayoutEngine& layout_engine() { return layout_; }
  // Subtrees (cached.h) put back from an earlier frame in the last frame, and built afresh.
  size_t subtrees_reused() const { return subtrees_reused_; }
  size_t subtrees_built() const { return subtrees_built_; }

  // ---- window operations ----
  Size viewport_size() const { return viewport_; }
  float scale_factor() const { return scale_; }
  WindowBoundsState bounds() const;
  bool is_active() const;
  void activate();
  void minimize();
  void zoom();
  void toggle_fullscreen();
  bool is_maximized() const { return bounds().maximized; }
  bool is_fullscreen() const { return bounds().fullscreen; }
  void start_window_move();
  // In a left press at `from`: the system move starts once the pointer moves with the button
  // still held, so a press and release in place (a tap) leaves the window where it is.
  void start_window_move_on_drag(Point from) { move_from_ = from; }
  void titlebar_double_click() { zoom(); }
  void set_title(std::string_view t);
  Appearance appearance() const { return appearance_; }
  void remove();  // close without asking
  QWindow* native() const;
  float window_controls_inset() const { return 0; }
  Subscription observe_bounds(std::function<void(Window&, App&)> f);
  Subscription observe_activation(std::function<void(Window&, App&)> f);
  Subscription observe_appearance(std::function<void(Window&, App&)> f);
  void on_should_close(std::function<bool(Window&, App&)> f) { should_close_ = std::move(f); }

  // Platform glue.
  void set_platform_window(std::unique_ptr<PlatformWindow> pw);
  PlatformWindow* platform_window() const { return pw_.get(); }
  void set_root(AnyView root) { root_ = std::move(root); }
  void set_root_entity(std::any e) { root_entity_ = std::move(e); }
  const std::any& root_entity() const { return root_entity_; }
  void handle_resize(Size size, float scale);
  void handle_active(bool active);
  void handle_appearance(Appearance a);
  bool handle_should_close();
  // Shows the last frame drawn (a present still waiting for its turn is this one).
  void present();
  // The number (frame_count() once drawn) of the last frame the platform was given to show.
  uint64_t presented_frame() const { return presented_frame_; }
  // A frame whose building held the thread this long is presented from the next turn of the
  // event loop, where the platform asks for it (PlatformWindow::presents_later).
  static constexpr Duration SLOW_FRAME = std::chrono::milliseconds(4);
  Rasterizer& rasterizer() { return *raster_; }

 private:
  friend class CachedElement;
  struct HitboxRec {
    HitboxId id;
    Bounds bounds;
    HitboxBehavior behavior;
    std::optional<GlobalId> key;
    bool reacts;
    std::optional<CursorStyle> cursor;
  };
  struct MouseRec {
    std::type_index type;
    std::optional<HitboxId> hitbox;
    bool out;
    DispatchPhase phase;
    bool window_level;
    std::function<void(const void*, DispatchPhase, Window&, App&)> fn;
  };
  struct HoverRec {
    HitboxId hitbox;
    std::function<void(bool, Window&, App&)> fn;
    std::optional<GlobalId> key;
  };
  struct Frame {
    Scene scene;
    std::vector<HitboxRec> hitboxes;
    std::vector<MouseRec> mouse;
    std::vector<HoverRec> hover_listeners;
    std::vector<ElementRecord> elements;
    std::vector<TextRecord> texts;
    std::unordered_set<HitboxId> hovered;  // against this frame's hitboxes at the pointer
    std::optional<CursorStyle> window_cursor;
    std::optional<Bounds> menu_anchor;
    void clear();
  };
  // Positions in a frame's record lists.
  struct SubtreeMarks {
    size_t items = 0, hitboxes = 0, mouse = 0, hovers = 0, elements = 0, texts = 0;
  };
  // What a cached subtree added to a frame in one phase (prepaint or paint): the records
  // between two positions of that frame's lists.
  struct SubtreeSpan {
    SubtreeMarks from, to;
  };
  // A cached subtree's last drawing and what it was drawn against.
  struct Subtree {
    uint64_t key = 0;
    Bounds bounds;
    Point offset;
    std::optional<ContentMask> mask;
    float opacity = 1;
    TextStyle text;
    float scale = 1;
    Appearance appearance = Appearance::Light;
    // Its records stay in the frames: each drawing that puts it back moves them on from the
    // last frame, so that a large resting subtree costs no copies of what it drew.
    SubtreeSpan prepaint, paint;
    uint64_t placed = 0;  // the drawing whose frame holds its records
    std::vector<GlobalId> states;
    std::vector<EntityId> deps;
    // The hover and press its styles were built with (keyed hitboxes), and the hover its paint
    // saw (every hitbox).
    std::vector<std::pair<GlobalId, uint8_t>> key_flags;
    std::vector<std::pair<HitboxId, bool>> painted_hover;
    bool complete = false;
    uint64_t used = 0;
  };
  SubtreeMarks subtree_marks() const;
  // Moves records of the last frame to the end of this one; says where they now are.
  SubtreeSpan move_subtree_records(const SubtreeSpan& in_last);
  // The entry of a cached subtree drawn last frame with this key in this place, else none.
  Subtree* reusable_subtree(const GlobalId& name, uint64_t key, Bounds bounds);
  struct ObserverRec {
    std::shared_ptr<bool> alive;
    std::function<void(Window&, App&)> fn;
  };
  void push_mask(ContentMask m);
  void merge_freed_memory();
  // Frees the frame before the last one and its element tree, kept until the last is presented.
  void release_retired();
  std::unordered_set<HitboxId> hit_test(const Frame& f, Point p, bool for_scroll) const;
  std::unordered_set<GlobalId, GlobalIdHash> reacting_keys(const Frame& f, const std::unordered_set<HitboxId>& hov) const;
  std::unordered_set<GlobalId, GlobalIdHash> keys_of(const Frame& f, const std::unordered_set<HitboxId>& hov) const;
  void update_hover(Point p);
  void update_cursor();
  template <class E>
  void dispatch_mouse(const E& e);
  void run_observers(std::vector<ObserverRec>& list);
  void push_item(Primitive prim, const std::optional<Bounds>& cull = std::nullopt);

  App& app_;
  WindowId id_;
  std::unique_ptr<PlatformWindow> pw_;
  AnyView root_;
  std::any root_entity_;
  std::unique_ptr<Rasterizer> raster_;
  LayoutEngine layout_;
  Frame rendered_, next_;
  Frame retired_;
  AnyElement retired_root_;
  bool retired_held_ = false;
  uint64_t present_serial_ = 0;
  uint64_t presented_frame_ = 0;
  // What waits for a present: from which frame on, and the step (emptied once run).
  std::vector<std::pair<uint64_t, std::shared_ptr<std::function<void(App&)>>>> after_present_;
  void run_after_present();
  bool in_frame_ = false, painting_ = false;
  bool dirty_ = true;
  bool extra_frame_used_ = false;
  bool animation_requested_ = false;
  uint64_t frame_count_ = 0;
  uint64_t drawing_ = 0;           // counts the drawings begun
  uint64_t rendered_drawing_ = 0;  // the drawing `rendered_` comes from
  size_t images_loading_ = 0, next_images_loading_ = 0;
  FrameTimings timings_;
  HitboxId next_hitbox_ = 1;
  Size viewport_{1280, 800};
  float scale_ = 1;
  Appearance appearance_ = Appearance::Light;
  bool active_ = false;

  std::vector<TextStyle> text_styles_;
  std::vector<ContentMask> masks_;
  std::vector<Point> offsets_{Point{}};
  std::vector<float> opacities_{1.f};
  GlobalId global_id_;
  std::vector<std::pair<std::string, GlobalId>> groups_;
  int64_t anonymous_ = 0;

  std::unordered_map<GlobalId, std::any, GlobalIdHash> state_prev_, state_next_;
  std::unordered_set<GlobalId, GlobalIdHash> hovered_keys_, active_keys_;
  std::unordered_set<HitboxId> hovered_hitboxes_;  // rendered frame, at the pointer
  std::unordered_set<GlobalId, GlobalIdHash> hover_told_;  // keyed hover listeners last told "entered"
  std::unordered_map<GlobalId, MouseDownEvent, GlobalIdHash> pending_clicks_;
  std::unordered_set<EntityId> deps_, next_deps_;
  // Cached subtrees (cached.h), by name under the global id they stand in.
  std::unordered_map<GlobalId, Subtree, GlobalIdHash> subtrees_;
  uint64_t frame_effects_ = 0;  // what a drawing did that cannot be put back (layers, focus, frames asked)
  std::vector<GlobalId>* subtree_states_ = nullptr;
  std::vector<EntityId>* subtree_deps_ = nullptr;
  bool recording_subtree_ = false;
  std::unordered_set<GlobalId, GlobalIdHash> states_written_;  // by handlers since the last frame
  size_t subtrees_reused_ = 0, subtrees_built_ = 0, next_subtrees_reused_ = 0, next_subtrees_built_ = 0;
  std::vector<std::function<void(Window&, App&)>> next_frame_, next_frame_pending_;

  Point mouse_position_{-1e9f, -1e9f};
  bool mouse_inside_ = false;
  Modifiers modifiers_;
  std::optional<MouseButton> pressed_button_;
  std::optional<Point> move_from_;  // a title-bar press waiting for the pointer to move
  CursorStyle cursor_ = CursorStyle::Arrow;
  bool propagate_ = true, default_prevented_ = false;
  struct LastPress {
    MouseButton button;
    Instant time;
    Point position;
    int count;
  };
  std::optional<LastPress> last_press_;

  std::vector<ObserverRec> bounds_observers_, activation_observers_, appearance_observers_;
  std::function<bool(Window&, App&)> should_close_;

  // Keyboard (actions.cpp, focus.cpp, input_handler.cpp).
  detail::WindowKeys& keys();
  const detail::WindowKeys* keys_if_any() const;
  void begin_key_frame();
  void finish_key_frame();
  std::vector<size_t> dispatch_path() const;
  void set_focus(FocusHandle h);
  void focus_on_mouse_down();
  void flush_pending_keystrokes();
  std::shared_ptr<detail::WindowKeys> keys_;
};

// ---- views ----

namespace detail {
template <class V>
AnyView make_view(const Entity<V>& e) {
  AnyView v;
  v.id = e.id();
  v.keep = std::make_shared<Entity<V>>(e);
  v.render = [e](Window& w, App& app) -> AnyElement {
    w.record_dependency(e.id());
    return e.update(app, [&](V& value, EntityCx<V>& cx) -> AnyElement { return AnyElement(value.render(w, cx)); });
  };
  return v;
}

// An embedded view: rendered when layout reaches it.
class ViewElement final : public Element {
 public:
  explicit ViewElement(AnyView v) : view_(std::move(v)) {}
  LayoutId request_layout(Window& w, App& app) override {
    Window* prev = app.rendering_window();
    app.set_rendering_window(&w);
    child_ = view_.render(w, app);
    app.set_rendering_window(prev);
    return child_.request_layout(w, app);
  }
  void prepaint(Bounds, Window& w, App& app) override { child_.prepaint(w, app); }
  void paint(Bounds, Window& w, App& app) override { child_.paint(w, app); }

 private:
  AnyView view_;
  AnyElement child_;
};
}  // namespace detail

template <class V>
AnyElement view_element(const Entity<V>& e) {
  return AnyElement(std::make_unique<detail::ViewElement>(detail::make_view(e)));
}

// The menu model as a popup under the window's menu anchor (else at its corner), opened
// between events (menus.cpp).
void show_menu_popup(App& app, Window& window);

namespace detail {
// An input-method event (as input: its frame comes at once) or query, for the Qt window.
bool input_method_event(App& app, Window& w, QEvent* e);
}  // namespace detail

template <class V>
WindowHandle<V> App::open_window(WindowOptions options, std::function<Entity<V>(Window&, App&)> build) {
  Batch b(*this);
  WindowId id = next_window_++;
  auto w = std::make_unique<Window>(*this, id, options);
  Window& win = *w;
  windows_[id] = std::move(w);
  // Platform events go through from_platform: one that a modal window or a nested event loop
  // delivers while an update runs waits until it has finished.
  WindowCallbacks cb;
  cb.frame = [this, id] {
    from_platform([this, id] {
      if (Window* w = window(id)) {
        if (w->dirty() || w->animation_frame_requested() || w->frame_count() == 0) w->draw();
        // Exposed again: show the last frame (the platform repaints only what it lost). A slow
        // frame whose present waits for a later turn is shown there, what came meanwhile first.
        else if (w->presented_frame() == w->frame_count()) w->present();
      }
    });
  };
  cb.input = [this, id](const PlatformInput& in) {
    from_platform(
        [this, id, in] {
          if (Window* w = window(id)) w->dispatch_input(in);
        },
        true);
  };
  cb.key = [this, id](const KeyInput& in) {
    from_platform(
        [this, id, in] {
          if (Window* w = window(id)) w->dispatch_key(in);
        },
        true);
  };
  cb.input_method = [this, id](QEvent* e) {
    Window* w = window(id);
    return w ? detail::input_method_event(*this, *w, e) : false;
  };
  cb.resized = [this, id](Size s, float scale) {
    from_platform([this, id, s, scale] {
      if (Window* w = window(id)) w->handle_resize(s, scale);
    });
  };
  cb.active_changed = [this, id](bool a) {
    from_platform([this, id, a] {
      if (Window* w = window(id)) w->handle_active(a);
    });
  };
  cb.appearance_changed = [this, id](Appearance a) {
    from_platform([this, id, a] {
      if (Window* w = window(id)) w->handle_appearance(a);
    });
  };
  cb.should_close = [this, id] {
    Window* w = window(id);
    return w ? w->handle_should_close() : true;
  };
  cb.closed = [this, id] { close_window(id); };
  cb.file_drag = file_drag_callback(id);
  cb.menu = [this, id] {
    if (Window* w = window(id)) show_menu_popup(*this, *w);
  };
  win.set_platform_window(platform_->open_window(options, std::move(cb)));
  Entity<V> root = build(win, *this);
  win.set_root(detail::make_view(root));
  win.set_root_entity(std::any(root));
  win.refresh();
  return WindowHandle<V>(id, root);
}

template <class V>
bool WindowHandle<V>::update(App& app, const std::function<void(V&, Window&, EntityCx<V>&)>& f) const {
  Window* w = app.window(id_);
  if (!w) return false;
  root_.update(app, [&](V& v, EntityCx<V>& cx) { f(v, *w, cx); });
  return true;
}

template <class V>
std::optional<WindowHandle<V>> AnyWindowHandle::downcast(App& app) const {
  Window* w = app.window(id_);
  if (!w) return std::nullopt;
  if (const auto* e = std::any_cast<Entity<V>>(&w->root_entity())) return WindowHandle<V>(id_, *e);
  return std::nullopt;
}

}  // namespace gui
