/*
 * Turns a window's root view into frames and routes platform input back to the elements of the
 * last one. A draw renders, lays out, prepaints, hit-tests and paints into the next frame, which
 * then becomes the rendered one and is presented at once or from a later turn of the event loop.
 * Input works on the rendered frame: it renews the hover set, runs the mouse listeners and asks
 * for a redraw when hover or press styling may change. Per-id state and the records of cached
 * subtrees pass from one frame to the next.
 */
#include "window.h"

#include <QEvent>
#include <QGlyphRun>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qt/qt_ime.h"
#include "raster.h"

namespace gui {

bool detail::input_method_event(App& app, Window& w, QEvent* e) {
  App::InputScope scope(app, e->type() == QEvent::InputMethod);  // a query changes nothing
  return handle_qt_input_method(w, e);
}

bool Hitbox::is_hovered(const Window& w) const { return w.hitbox_hovered(id); }

void Window::Frame::clear() {
  scene.clear();
  hitboxes.clear();
  mouse.clear();
  hover_listeners.clear();
  elements.clear();
  texts.clear();
  hovered.clear();
  window_cursor.reset();
  menu_anchor.reset();
}

Window::Window(App& app, WindowId id, const WindowOptions& options) : app_(app), id_(id), raster_(std::make_unique<Rasterizer>()) {
  if (options.bounds)
    if (auto* wb = std::get_if<WindowedBounds>(&*options.bounds)) viewport_ = wb->bounds.size;
  // The bottom entry of the style stack, so that text_style() has something to return before the
  // first draw.
  text_styles_.push_back(TextStyle{});
}

Window::~Window() {
  // The element tree kept for a present still waiting goes first, as it goes at a draw's end.
  retired_root_ = AnyElement();
}

// Size, scale and activity are read before a frame is requested, so the first frame is laid out
// for the real window and not for the defaults or the requested bounds.
void Window::set_platform_window(std::unique_ptr<PlatformWindow> pw) {
  pw_ = std::move(pw);
  if (pw_) {
    viewport_ = pw_->content_size();
    scale_ = pw_->scale_factor();
    active_ = pw_->is_active();
  }
  appearance_ = app_.platform().appearance();
  // A new window is dirty from the start: its first frame is asked for here.
  if (pw_ && dirty_ && !app_.delivering_input()) pw_->request_frame();
}

// Calls between two draws fall together: the first one sets the flag and asks the platform for a
// frame, later ones find the flag set and do nothing until draw clears it.
void Window::refresh() {
  if (!dirty_) {
    dirty_ = true;
    // Input draws its frame as soon as it has been handled (App::InputScope).
    if (pw_ && !app_.delivering_input()) pw_->request_frame();
  }
}

// Sets a flag that draw reads once the frame is finished; the platform is not asked from here. The
// effect counter records that the drawing did something that putting its records back would not
// repeat.
void Window::request_animation_frame() {
  animation_requested_ = true;
  ++frame_effects_;
}

void Window::on_next_frame(std::function<void(Window&, App&)> f) {
  ++frame_effects_;
  next_frame_.push_back(std::move(f));
  refresh();
}

// Two routes may run the step, the present and the timer, and both hold the same shared function.
// Whichever comes first empties it, so the other finds nothing to run. With 7 frames drawn the
// step waits for frame 8, which is also the right number while frame 8 is being built, because the
// count goes up at the end of draw.
void Window::after_next_present(std::function<void(App&)> f) {
  auto once = std::make_shared<std::function<void(App&)>>(std::move(f));
  after_present_.emplace_back(frame_count_ + 1, once);
  refresh();
  app_.timer(AFTER_PRESENT_WAIT, [once](App& a) {
        // The function is taken out before it is called, so that nothing it sets off can run it a
        // second time.
        if (*once) std::exchange(*once, nullptr)(a);
      }).detach();
}

// Steps waiting for a later frame stay in the list. Of the others, those the timer has already
// emptied are dropped and the rest are handed to one posted task.
void Window::run_after_present() {
  if (after_present_.empty()) return;
  std::vector<std::shared_ptr<std::function<void(App&)>>> due;
  std::erase_if(after_present_, [&](auto& waiting) {
    if (waiting.first > presented_frame_) return false;
    if (*waiting.second) due.push_back(std::move(waiting.second));
    return true;
  });
  // From the next turn: the present's own work (the frame handed to the window system) first.
  if (!due.empty())
    app_.post([due = std::move(due)](App& a) {
      // Checked once more, since the timer may have run the step between the post and this turn.
      for (const auto& once : due)
        if (*once) std::exchange(*once, nullptr)(a);
    });
}

// The counter starts from 0 in each draw and is shared by the whole window, so a key matches the
// last frame's only if as many anonymous keys were handed out before it and the enclosing ids are
// the same.
GlobalId Window::anonymous_key() {
  GlobalId g = global_id_;
  g.path.emplace_back("#anon", anonymous_++);
  return g;
}

// A call made while a frame is being built returns at once, because the stacks and the next
// frame's lists are in use.
void Window::draw() {
  if (in_frame_) return;
  in_frame_ = true;
  // A count apart from frame_count_, which set_frame_count can change from outside. Cached
  // subtrees use this one to tell which drawing holds their records.
  ++drawing_;
  dirty_ = false;
  animation_requested_ = false;
  // A present still waiting for its turn: this frame's own present shows what it would have.
  release_retired();
  // 1. Callbacks registered for this frame; then a fresh frame.
  auto callbacks = std::move(next_frame_);
  // A moved-from vector has unspecified contents. Emptied before the callbacks run, it takes what
  // they register for a later frame without disturbing the loop.
  next_frame_.clear();
  for (auto& f : callbacks) f(*this, app_);
  // The callbacks may have called refresh, but what they changed is about to be drawn by this
  // frame.
  dirty_ = false;
  next_.clear();
  next_images_loading_ = 0;
  next_subtrees_reused_ = next_subtrees_built_ = 0;
  begin_key_frame();
  // This frame will look much like the last one.
  next_.scene.items.reserve(rendered_.scene.items.size());
  next_.hitboxes.reserve(rendered_.hitboxes.size());
  next_.mouse.reserve(rendered_.mouse.size());
  next_.elements.reserve(rendered_.elements.size());
  next_deps_.clear();
  layout_.clear();
  state_next_.clear();
  anonymous_ = 0;
  // The style, offset and opacity stacks start with one neutral entry so that back() is valid
  // everywhere. The mask stack starts empty, which stands for no clipping.
  text_styles_.assign(1, TextStyle{});
  masks_.clear();
  offsets_.assign(1, Point{});
  opacities_.assign(1, 1.f);
  global_id_ = {};
  groups_.clear();
  // The reacting keys under the pointer that this frame's styles will be built with. They are
  // compared at the end with what the new layout really put there.
  auto hover_used = reacting_keys(rendered_, hovered_hitboxes_);

  // 2-3. Render and request layout (embedded views render when reached).
  using SteadyNow = std::chrono::steady_clock;
  auto t0 = SteadyNow::now();
  const Instant started = app_.now();
  Window* prev = app_.rendering_window();
  app_.set_rendering_window(this);
  AnyElement root = root_.render ? root_.render(*this, app_) : AnyElement();
  if (root) {
    LayoutId id = root.request_layout(*this, app_);
    app_.set_rendering_window(prev);
    auto t1 = SteadyNow::now();
    layout_.compute_layout(id, {AvailableSpace::definite(viewport_.w), AvailableSpace::definite(viewport_.h)});
    auto t2 = SteadyNow::now();
    // 4. Prepaint.
    root.prepaint(*this, app_);
    prepaint_deferred();
    auto t3 = SteadyNow::now();
    // 5. Hit-test this frame's hitboxes.
    if (mouse_inside_) next_.hovered = hit_test(next_, mouse_position_, false);
    // 6. Paint.
    painting_ = true;
    // Painting comes after the hit test, so is_hovered answers against the hitboxes this frame has
    // just placed.
    root.paint(*this, app_);
    paint_deferred();
    painting_ = false;
    auto t4 = SteadyNow::now();
    timings_ = {t1 - t0, t2 - t1, t3 - t2, t4 - t3};
  } else {
    app_.set_rendering_window(prev);
  }

  // 7. Finish. What the last frame held goes after this one is presented, with the element
  // tree: freeing it is no part of showing the new frame.
  Frame old_frame = std::exchange(rendered_, std::move(next_));
  // From here the positions stored by subtrees placed in this drawing refer to rendered_.
  rendered_drawing_ = drawing_;
  images_loading_ = next_images_loading_;
  subtrees_reused_ = next_subtrees_reused_;
  subtrees_built_ = next_subtrees_built_;
  // A cached subtree not drawn in this frame starts afresh when it comes back.
  std::erase_if(subtrees_, [&](const auto& kv) { return kv.second.used != frame_count_ || !kv.second.complete; });
  // Cleared after the frame has been built, since reusable_subtree needs the writes made by
  // handlers to reject subtrees drawn with the older state.
  states_written_.clear();
  finish_key_frame();
  // States that were neither used nor touched in this frame exist only in the old map and are
  // destroyed with it when draw returns.
  auto old_state = std::exchange(state_prev_, std::move(state_next_));
  state_next_ = {};
  deps_ = std::move(next_deps_);
  next_deps_ = {};
  // Hover between frames now refers to the new frame's hitbox ids; the old ids would match nothing
  // but boxes carried over with a cached subtree.
  hovered_hitboxes_ = rendered_.hovered;
  hovered_keys_ = keys_of(rendered_, hovered_hitboxes_);
  // An element no longer drawn starts afresh when it comes back.
  if (!hover_told_.empty()) {
    std::erase_if(hover_told_, [&](const GlobalId& k) {
      return std::none_of(rendered_.hover_listeners.begin(), rendered_.hover_listeners.end(),
                          [&](const auto& l) { return l.key && *l.key == k; });
    });
  }
  // Raised after the sweep of subtrees_, which compares with the number in force while the frame
  // was being built. Raised earlier, it would make the subtrees just drawn look unused.
  ++frame_count_;
  in_frame_ = false;
  update_cursor();
  // Styles were built with the hover of the previous frame, so a layout that moved other elements
  // under the pointer needs one more drawing. Without the limit, an element that moves away when
  // hovered and back when not would redraw forever.
  if (reacting_keys(rendered_, hovered_hitboxes_) != hover_used && !extra_frame_used_) {
    extra_frame_used_ = true;  // at most one extra frame per event
    refresh();
  }
  if (animation_requested_ && pw_) pw_->request_animation_frame();
  // 8. Present; then the last frame goes, its buffers kept for the next one, and the element
  // tree. A frame that took long to build (a large listing put back) has as large a present:
  // made from the next turn of the event loop, the window answers what came meanwhile (its
  // pings, the person's next input) between the two, and the freeing takes a turn of its own.
  retired_ = std::move(old_frame);
  // The root is kept as well, so that destroying the element tree does not delay the present
  // below.
  retired_root_ = std::move(root);
  retired_held_ = true;
  if (pw_ && pw_->presents_later() && frame_count_ > 1 && app_.now() - started >= SLOW_FRAME) {
    // Both present() and a later slow frame raise the serial, so a posted present that was
    // overtaken sees a different number and gives up.
    const uint64_t serial = ++present_serial_;
    // The window is captured by id and looked up in each turn, because it may be closed before the
    // task runs. The second post puts the present one turn further back, behind work already
    // queued.
    app_.post([id = id_, serial](App& app) {
      app.post([id, serial](App& a) {
        Window* w = a.window(id);
        if (!w || w->present_serial_ != serial) return;  // presented since, or drawn again
        ++w->present_serial_;
        w->presented_frame_ = w->frame_count_;
        if (w->pw_) w->pw_->present(w->rendered_.scene);
        w->run_after_present();
        // Harmless if a draw has released the frame in the meantime, as release_retired then
        // returns at its first check.
        a.post([id](App& b) {
          if (Window* r = b.window(id)) r->release_retired();
        });
      });
    });
    // Leaves presented_frame_ behind frame_count_, which is how the platform's frame callback
    // knows that a present is still waiting.
    return;
  }
  present();
}

// May be called more than once for a frame; the flag lets the first call through. Clearing keeps
// the capacity of the frame's vectors, and moving the frame into next_ gives those buffers to the
// next draw, so this has to happen before draw begins to fill next_.
void Window::release_retired() {
  if (!retired_held_) return;
  retired_held_ = false;
  retired_.clear();
  next_ = std::move(retired_);
  retired_root_ = AnyElement();
  merge_freed_memory();
}

void Window::merge_freed_memory() {
#ifdef __GLIBC__
  // The tree just freed lies in glibc's fast lists, and the next large request merges them all
  // first: that is the next frame's first allocation, on the way to a key's pixels. A large
  // request made here does the merging now, while nobody waits.
  void* volatile block = std::malloc(2048);
  // The pointer is volatile so that the compiler does not remove an allocation whose memory is
  // never used.
  std::free(block);
#endif
}

// The frame number is stored before the waiting steps are examined, because they compare with it.
// A window without a platform window goes through the same steps, so work waiting for a present
// still runs there.
void Window::present() {
  ++present_serial_;  // a present still waiting for its turn is this one
  presented_frame_ = frame_count_;
  if (pw_) pw_->present(rendered_.scene);
  run_after_present();
  release_retired();
}

// Draws the last finished scene again at the given scale, without running the elements, so it
// shows nothing newer than the last draw.
QImage Window::render_image(float scale, std::optional<Hsla> clear) {
  return raster_->render(rendered_.scene, viewport_, scale, clear);
}

// ---- layout ----

LayoutId Window::request_layout(const Style& style, std::span<const LayoutId> children) {
  return layout_.request_layout(style.layout, children);
}

LayoutId Window::request_measured_layout(const Style& style, MeasureFn measure) {
  return layout_.request_measured_layout(style.layout, std::move(measure));
}

// The offset in force at the time of the call is added, so the same id gives different bounds
// inside and outside with_element_offset.
Bounds Window::layout_bounds(LayoutId id) const { return layout_.layout_bounds(id).offset(offsets_.back()); }

// Masks narrow as they nest. A square mask that leaves the current rounded one whole takes over
// its radii: inside a 100 by 100 mask of radius 8, a square one of 200 by 200 around it keeps the
// 8. One that cuts the area down stays square, and the outer rounding is not carried on.
void Window::push_mask(ContentMask m) {
  if (!masks_.empty()) {
    const ContentMask& cur = masks_.back();
    Bounds in = cur.bounds.intersect(m.bounds);
    if (!m.rounded() && cur.rounded() && in == cur.bounds) m.radii = cur.radii;
    m.bounds = in;
  }
  masks_.push_back(m);
}

// Searches from the innermost group outwards. The pointer leads into the stack's own storage, so
// it must not be kept past the next push_group or pop_group.
const GlobalId* Window::group_key(const std::string& name) const {
  for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
    if (it->first == name) return &it->second;
  return nullptr;
}

void Window::touch_element_state(const GlobalId& id) {
  // Noted before the early return, so that the subtree being recorded learns of the state even if
  // another element has already carried it over.
  if (subtree_states_) subtree_states_->push_back(id);
  if (state_next_.count(id)) return;
  auto it = state_prev_.find(id);
  // Copied and not moved, so the entry of the last frame stays whole.
  if (it != state_prev_.end()) state_next_[id] = it->second;
}

// ---- cached subtrees ----

Window::SubtreeMarks Window::subtree_marks() const {
  return {next_.scene.items.size(), next_.hitboxes.size(), next_.mouse.size(),
          next_.hover_listeners.size(), next_.elements.size(), next_.texts.size()};
}

// Appends the records to the lists under construction and returns their new place: items 40 to 55
// of the last frame land at 30 to 45 if 30 items are there already. The emptied records stay in
// the old lists, so the positions held by other subtrees remain right, but a given span can be
// moved just once.
Window::SubtreeSpan Window::move_subtree_records(const SubtreeSpan& in_last) {
  // The last frame is read no more once this one is being drawn: its records move, not copied.
  auto move = [](auto& src, size_t from, size_t to, auto& dst) {
    dst.insert(dst.end(), std::make_move_iterator(src.begin() + std::ptrdiff_t(from)),
               std::make_move_iterator(src.begin() + std::ptrdiff_t(to)));
  };
  SubtreeSpan out;
  out.from = subtree_marks();
  const SubtreeMarks& a = in_last.from;
  const SubtreeMarks& b = in_last.to;
  move(rendered_.scene.items, a.items, b.items, next_.scene.items);
  move(rendered_.hitboxes, a.hitboxes, b.hitboxes, next_.hitboxes);
  move(rendered_.mouse, a.mouse, b.mouse, next_.mouse);
  move(rendered_.hover_listeners, a.hovers, b.hovers, next_.hover_listeners);
  move(rendered_.elements, a.elements, b.elements, next_.elements);
  move(rendered_.texts, a.texts, b.texts, next_.texts);
  out.to = subtree_marks();
  return out;
}

// Compares what the subtree inherited from its surroundings with what is in force now, then the
// state, hover and press it was drawn with. One difference is enough to refuse, and the caller has
// to build it afresh. The pointer stays valid until the entry is erased from subtrees_.
Window::Subtree* Window::reusable_subtree(const GlobalId& name, uint64_t key, Bounds bounds) {
  auto it = subtrees_.find(name);
  if (it == subtrees_.end()) return nullptr;
  Subtree& s = it->second;
  if (!s.complete || s.key != key || !(s.bounds == bounds) || !(s.offset == offsets_.back()) ||
      s.mask != content_mask() || s.opacity != opacities_.back() || !(s.text == text_styles_.back()) ||
      s.scale != scale_ || s.appearance != appearance_)
    return nullptr;
  // Its records must be where it left them, in the last frame.
  const auto in_last = [&](const SubtreeSpan& sp) {
    const SubtreeMarks& t = sp.to;
    return t.items <= rendered_.scene.items.size() && t.hitboxes <= rendered_.hitboxes.size() &&
           t.mouse <= rendered_.mouse.size() && t.hovers <= rendered_.hover_listeners.size() &&
           t.elements <= rendered_.elements.size() && t.texts <= rendered_.texts.size();
  };
  // Records placed by any drawing but the last are gone, or their positions belong to other lists.
  // The size checks keep the spans within the lists they will be moved from.
  if (s.placed != rendered_drawing_ || !in_last(s.prepaint) || !in_last(s.paint)) return nullptr;
  for (const GlobalId& g : s.states)
    if (states_written_.count(g)) return nullptr;
  // Hovered counts 1 and pressed 2, so a key that was both is stored as 3 and no longer matches
  // once the button is released.
  for (const auto& [k, flags] : s.key_flags)
    if (uint8_t((was_hovered(k) ? 1 : 0) | (was_active(k) ? 2 : 0)) != flags) return nullptr;
  // Hitboxes moved along with a subtree keep their ids, which is why an id from its last painting
  // can be looked up in the present hover set.
  for (const auto& [h, hovered] : s.painted_hover)
    if ((hovered_hitboxes_.count(h) != 0) != hovered) return nullptr;
  return &s;
}

// ---- hitboxes ----

Hitbox Window::insert_hitbox(Bounds bounds, HitboxBehavior behavior, std::optional<GlobalId> key, bool reacts,
                             std::optional<CursorStyle> cursor) {
  Bounds b = bounds;
  // Clipped to the mask, so the part of an element scrolled out of view cannot be hovered.
  if (!masks_.empty()) b = masks_.back().bounds.intersect(b);
  // Numbering goes on from frame to frame, so an id kept from an older frame does not hit an
  // unrelated new box.
  HitboxId id = next_hitbox_++;
  next_.hitboxes.push_back({id, b, behavior, std::move(key), reacts, cursor});
  return Hitbox{id, b};
}

// While a frame is being built the answer comes from its own hit test, which runs after prepaint;
// until then the set is empty and the answer is false.
bool Window::hitbox_hovered(HitboxId id) const {
  if (in_frame_) return next_.hovered.count(id) != 0;
  return hovered_hitboxes_.count(id) != 0;
}

// Walks from the last box inserted, the topmost, to the first. A blocking box is itself hit and
// ends the walk: with A below, B blocking and C on top, the result is C and B. For a wheel event a
// BlockMouseExceptScroll box does not end it, and A is hit too.
std::unordered_set<HitboxId> Window::hit_test(const Frame& f, Point p, bool for_scroll) const {
  std::unordered_set<HitboxId> out;
  for (auto it = f.hitboxes.rbegin(); it != f.hitboxes.rend(); ++it) {
    if (!it->bounds.contains(p)) continue;
    out.insert(it->id);
    if (it->behavior == HitboxBehavior::BlockMouse ||
        (it->behavior == HitboxBehavior::BlockMouseExceptScroll && !for_scroll))
      break;
  }
  return out;
}

std::unordered_set<GlobalId, GlobalIdHash> Window::keys_of(const Frame& f, const std::unordered_set<HitboxId>& hov) const {
  std::unordered_set<GlobalId, GlobalIdHash> out;
  for (const auto& h : f.hitboxes)
    if (h.key && hov.count(h.id)) out.insert(*h.key);
  return out;
}

// Narrower than keys_of: only boxes marked as reacting to hover count, so that a change over the
// others does not cost a redraw.
std::unordered_set<GlobalId, GlobalIdHash> Window::reacting_keys(const Frame& f,
                                                                 const std::unordered_set<HitboxId>& hov) const {
  std::unordered_set<GlobalId, GlobalIdHash> out;
  for (const auto& h : f.hitboxes)
    if (h.key && h.reacts && hov.count(h.id)) out.insert(*h.key);
  return out;
}

// Listeners without a key compare the hitbox sets before and after. Those with a key compare with
// what they were last told: if a new layout moves an element away from a still pointer, the set
// already lacks its box, but hover_told_ still has the key, so the next move reports the leave.
void Window::update_hover(Point p) {
  auto old = hovered_hitboxes_;
  hovered_hitboxes_ = mouse_inside_ ? hit_test(rendered_, p, false) : std::unordered_set<HitboxId>{};
  hovered_keys_ = keys_of(rendered_, hovered_hitboxes_);
  bool redraw = false;
  for (const auto& h : rendered_.hitboxes)
    if (h.reacts && (old.count(h.id) != hovered_hitboxes_.count(h.id))) redraw = true;
  // Copied because the listeners may cause changes to the frame, while the list of changes holds
  // pointers to these records.
  auto listeners = rendered_.hover_listeners;
  std::vector<std::pair<const HoverRec*, bool>> changed;
  for (const auto& l : listeners) {
    const bool is = hovered_hitboxes_.count(l.hitbox) != 0;
    const bool was = l.key ? hover_told_.count(*l.key) != 0 : old.count(l.hitbox) != 0;
    if (was != is) changed.emplace_back(&l, is);
  }
  for (const auto& [l, is] : changed) {
    // The told set is brought up to date for the whole list before the first listener runs, so a
    // listener that leads back here does not get the same change reported twice.
    if (!l->key) continue;
    if (is) hover_told_.insert(*l->key);
    else hover_told_.erase(*l->key);
  }
  for (const auto& [l, is] : changed) l->fn(is, *this, app_);
  if (redraw) refresh();
  update_cursor();
}

// A cursor set for the whole window wins over the hitboxes. Otherwise the topmost hovered box that
// names a cursor decides, and boxes without one let those below speak. The platform hears of it
// only on a change.
void Window::update_cursor() {
  CursorStyle c = CursorStyle::Arrow;
  if (rendered_.window_cursor) {
    c = *rendered_.window_cursor;
  } else {
    for (auto it = rendered_.hitboxes.rbegin(); it != rendered_.hitboxes.rend(); ++it)
      if (it->cursor && hovered_hitboxes_.count(it->id)) {
        c = *it->cursor;
        break;
      }
  }
  if (c != cursor_) {
    cursor_ = c;
    if (pw_) pw_->set_cursor(c);
  }
}

std::optional<MouseDownEvent> Window::pending_click(const GlobalId& key) const {
  auto it = pending_clicks_.find(key);
  if (it == pending_clicks_.end()) return std::nullopt;
  return it->second;
}

// ---- dispatch ----

template <class E>
void Window::dispatch_mouse(const E& e) {
  std::unordered_set<HitboxId> scroll_hover;
  const std::unordered_set<HitboxId>* hov = &hovered_hitboxes_;
  if constexpr (std::is_same_v<E, ScrollWheelEvent>) {
    // The wheel needs a hit test of its own, since the stored hover set stops at boxes that block
    // the mouse but let scrolling through.
    scroll_hover = mouse_inside_ ? hit_test(rendered_, e.position, true) : std::unordered_set<HitboxId>{};
    hov = &scroll_hover;
  }
  const std::type_index type(typeid(E));
  auto listeners = rendered_.mouse;  // handlers may change the frame
  // An `out` listener fires while its box is not hovered, for instance for a press outside an open
  // popup.
  auto fires = [&](const MouseRec& r) {
    bool h = r.hitbox && hov->count(*r.hitbox);
    return r.out ? !h : h;
  };
  propagate_ = true;
  // Capture runs in the order of registration and bubble in reverse. Window-level listeners are
  // called in both. Stopping propagation ends the whole dispatch, so a stop during capture also
  // keeps the bubble phase from running.
  for (auto& r : listeners) {
    if (r.type != type) continue;
    if (r.window_level) r.fn(&e, DispatchPhase::Capture, *this, app_);
    else if (r.phase == DispatchPhase::Capture && fires(r)) r.fn(&e, DispatchPhase::Capture, *this, app_);
    if (!propagate_) return;
  }
  for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
    auto& r = *it;
    if (r.type != type) continue;
    if (r.window_level) r.fn(&e, DispatchPhase::Bubble, *this, app_);
    else if (r.phase == DispatchPhase::Bubble && fires(r)) r.fn(&e, DispatchPhase::Bubble, *this, app_);
    if (!propagate_) return;
  }
}

// How far the pointer moves with the button held before a title-bar press moves the window.
constexpr float kMoveSlop = 3;

// The batch spans the whole event. Resetting the extra-frame mark here allows one more hover
// correction for this event.
void Window::dispatch_input(const PlatformInput& input) {
  App::Batch batch(app_);
  extra_frame_used_ = false;
  default_prevented_ = false;
  // The event is taken by value, because the click count and first_mouse are filled in before the
  // listeners see it.
  std::visit(
      [&](auto e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, MouseExitEvent>) {
          mouse_inside_ = false;
          modifiers_ = e.modifiers;
          // With mouse_inside_ false the hover set becomes empty, whatever the position, so
          // entered elements are told that the pointer has left.
          update_hover(mouse_position_);
          dispatch_mouse(e);
        } else {
          mouse_inside_ = true;
          mouse_position_ = e.position;
          modifiers_ = e.modifiers;
          if constexpr (std::is_same_v<E, MouseMoveEvent>) {
            // A drag whose release was lost ends at the next move without the button.
            if (pressed_button_ && !e.pressed_button) {
              pressed_button_.reset();
              pending_clicks_.clear();
              if (!active_keys_.empty()) {
                active_keys_.clear();
                refresh();
              }
            }
            // A press at (10, 10) moved to (12, 12) has gone about 2.8 and stays a press; at (13,
            // 10) it has gone 3 and the window move starts. The point is dropped first, so one
            // press starts at most one move.
            if (move_from_) {
              if (e.pressed_button != MouseButton::Left) {
                move_from_.reset();
              } else if (std::hypot(e.position.x - move_from_->x, e.position.y - move_from_->y) >= kMoveSlop) {
                move_from_.reset();
                start_window_move();
              }
            }
            update_hover(e.position);
            dispatch_mouse(e);
          } else if constexpr (std::is_same_v<E, MouseDownEvent>) {
            // Forgets a leftover of an earlier press. It stands before the dispatch because a
            // listener of this press may set the point anew.
            move_from_.reset();
            update_hover(e.position);
            Instant now = app_.now();
            // A positive count from the platform is kept. Otherwise a press of the same button,
            // near enough in time and place to the one before, counts one higher: after a press
            // counted 2 the next gets 3. The distance is taken from the previous press, not from
            // the first of the series.
            if (e.click_count <= 0) {
              int count = 1;
              if (last_press_ && last_press_->button == e.button &&
                  now - last_press_->time <= app_.platform().double_click_interval() &&
                  std::hypot(e.position.x - last_press_->position.x, e.position.y - last_press_->position.y) <=
                      app_.platform().double_click_distance())
                count = last_press_->count + 1;
              e.click_count = count;
            }
            last_press_ = LastPress{e.button, now, e.position, e.click_count};
            if (pw_ && !pw_->is_active()) e.first_mouse = true;
            pressed_button_ = e.button;
            if (e.button == MouseButton::Left) {
              // Taken from the hover set just renewed, so the pressed look goes to what lies under
              // the pointer now. It stays with those elements until the release, even if the
              // pointer leaves them.
              active_keys_ = hovered_keys_;
              for (const auto& h : rendered_.hitboxes)
                if (h.reacts && hovered_hitboxes_.count(h.id)) {
                  refresh();
                  break;
                }
            }
            dispatch_mouse(e);
            // Runs after the listeners, so that one of them can keep the focus where it is by
            // calling prevent_default.
            if (!default_prevented_) focus_on_mouse_down();
          } else if constexpr (std::is_same_v<E, MouseUpEvent>) {
            update_hover(e.position);
            // The release carries the count of its press, so the second release of a double click
            // reports 2.
            if (e.click_count <= 0) e.click_count = last_press_ ? last_press_->count : 1;
            move_from_.reset();
            dispatch_mouse(e);
            // Cleared after the dispatch, since the release listeners look up the pending click to
            // decide whether the press began on them.
            pending_clicks_.clear();
            pressed_button_.reset();
            if (!active_keys_.empty()) {
              active_keys_.clear();
              refresh();
            }
          } else {
            update_hover(e.position);
            dispatch_mouse(e);
          }
        }
      },
      input);
}

// ---- paint ----

void Window::push_item(Primitive prim, const std::optional<Bounds>& cull) {
  // Fully transparent items are not recorded. The cull bound only decides whether an item is kept;
  // without one it is kept even if it lies outside the mask.
  if (opacities_.back() <= 0) return;
  std::optional<ContentMask> mask;
  if (!masks_.empty()) {
    mask = masks_.back();
    if (cull && !mask->bounds.intersects(*cull)) return;
  }
  // Mask and opacity are stored with the item, because the stacks they come from will have changed
  // by the time the scene is drawn.
  next_.scene.items.push_back(PaintItem{std::move(prim), std::move(mask), opacities_.back()});
}

void Window::paint_quad(Quad q) {
  // Copied out first, as the quad is moved away in the same call that needs its bounds.
  Bounds b = q.bounds;
  push_item(std::move(q), b);
}

void Window::outline(Bounds b, Hsla color, float width) {
  Quad q;
  q.bounds = b;
  q.border_widths = Edges<float>::all(width);
  q.border_color = color;
  paint_quad(std::move(q));
}

void Window::paint_shadows(Bounds b, Corners<float> radii, std::span<const BoxShadow> shadows) {
  // Back layers first: the list is front layer first.
  for (auto it = shadows.rbegin(); it != shadows.rend(); ++it) {
    const BoxShadow& s = *it;
    Shadow sh;
    sh.bounds = b.offset(s.offset).dilate(s.spread);
    // A rounded corner grows with the spread: radius 8 and spread 4 give 12, while a spread of -10
    // is held at 0. A square corner stays square.
    auto grow = [&](float r) { return r > 0 ? std::max(0.f, r + s.spread) : 0.f; };
    sh.radii = {grow(radii.top_left), grow(radii.top_right), grow(radii.bottom_right), grow(radii.bottom_left)};
    sh.color = s.color;
    sh.blur = std::max(0.f, s.blur);
    sh.clip_bounds = b;
    sh.clip_radii = radii;
    // How far the blur is taken to reach, for culling: a blur of 10 adds 16 on each side.
    Bounds reach = sh.bounds.dilate(sh.blur * 1.5f + 1);
    push_item(std::move(sh), reach);
  }
}

void Window::paint_path(Path path, Background fill) {
  if (!path.valid()) return;
  Bounds b = path.bounds();
  push_item(PathPrim{std::move(path), PathFill{std::move(fill), 0, {}}}, b.dilate(1));
}

void Window::stroke_path(Path path, float width, Hsla color) {
  if (!path.valid()) return;
  // Widened by the full stroke width on each side, so a line whose path lies just outside the mask
  // is not culled while its ink reaches in.
  Bounds b = path.bounds().dilate(width);
  push_item(PathPrim{std::move(path), PathFill{std::nullopt, width, color}}, b);
}

void Window::paint_svg(Bounds b, const std::string& path, Hsla color, Transform transform) {
  auto data = app_.load_asset(path);
  if (!data) return;
  // The transform may turn the image out of its box, so culling uses a square reaching the longer
  // side in each direction from the centre. A 20 by 10 box has corners about 11 from its centre
  // and gets a reach of 20, enough for any rotation about it.
  float reach = std::max(b.size.w, b.size.h);
  push_item(SvgPrim{b, path, data, color, transform}, Bounds{b.center() - Point{reach, reach}, Size{2 * reach, 2 * reach}});
}

void Window::paint_image(Bounds b, Corners<float> radii, std::shared_ptr<const RenderImage> image, size_t frame) {
  push_item(ImagePrim{b, radii, std::move(image), frame, std::nullopt}, b);
}

void Window::paint_glyph_run(GlyphRunPrim run) {
  QRectF r = run.run->boundingRect();
  // An empty rectangle is taken as an unknown extent, and the run is then recorded without
  // culling.
  push_item(std::move(run), r.isEmpty() ? std::nullopt
                                        : std::optional(Bounds(float(r.x()), float(r.y()), float(r.width()), float(r.height()))));
}

void Window::paint_glyph_run(GlyphRunPrim run, Bounds reach) { push_item(std::move(run), reach); }

void Window::paint_decoration(DecorationPrim d) { push_item(std::move(d)); }

void Window::paint_with_painter(Bounds b, std::function<void(QPainter&)> f) { push_item(PainterPrim{b, std::move(f)}, b); }

// ---- window operations ----

WindowBoundsState Window::bounds() const {
  if (pw_) return pw_->bounds();
  // Without a platform window the bounds are the viewport placed at the origin.
  return WindowBoundsState{Bounds{Point{}, viewport_}};
}
// Asks the platform window directly, so the answer can be ahead of active_, which changes when
// handle_active runs.
bool Window::is_active() const { return pw_ ? pw_->is_active() : active_; }
void Window::activate() {
  if (pw_) pw_->activate();
}
void Window::minimize() {
  if (pw_) pw_->minimize();
}
void Window::zoom() {
  if (pw_) pw_->zoom();
}
void Window::toggle_fullscreen() {
  if (pw_) pw_->toggle_fullscreen();
}
void Window::start_window_move() {
  if (pw_) pw_->start_move();
}
void Window::set_title(std::string_view t) {
  if (pw_) pw_->set_title(t);
}
QWindow* Window::native() const { return pw_ ? pw_->native() : nullptr; }

void Window::remove() {
  if (pw_) pw_->close();
  app_.close_window(id_);
}

// The record and the subscription share one flag; run_observers skips and later removes a record
// whose flag has turned false.
Subscription Window::observe_bounds(std::function<void(Window&, App&)> f) {
  auto alive = std::make_shared<bool>(true);
  bounds_observers_.push_back({alive, std::move(f)});
  return Subscription(alive);
}
Subscription Window::observe_activation(std::function<void(Window&, App&)> f) {
  auto alive = std::make_shared<bool>(true);
  activation_observers_.push_back({alive, std::move(f)});
  return Subscription(alive);
}
Subscription Window::observe_appearance(std::function<void(Window&, App&)> f) {
  auto alive = std::make_shared<bool>(true);
  appearance_observers_.push_back({alive, std::move(f)});
  return Subscription(alive);
}

// Works on a copy, since an observer may add others while it runs; those are first called at the
// next change. The flag is tested again before each call because an earlier observer may have
// ended a later one's subscription.
void Window::run_observers(std::vector<ObserverRec>& list) {
  std::erase_if(list, [](const ObserverRec& o) { return !*o.alive; });
  auto copy = list;
  App::Batch b(app_);
  for (auto& o : copy)
    if (*o.alive) o.fn(*this, app_);
}

// The new size and scale are stored before the observers run, so they read the current values. A
// report that changes neither causes no redraw.
void Window::handle_resize(Size size, float scale) {
  if (size == viewport_ && scale == scale_) return;
  viewport_ = size;
  scale_ = scale;
  run_observers(bounds_observers_);
  refresh();
}

void Window::handle_active(bool active) {
  if (active == active_) return;
  active_ = active;
  // Keys held now come up in whichever window is active next.
  if (!active && keys_) keys_->pressed.clear();
  // The input method of a window activated again is told the text place once more.
  if (active && keys_) keys_->ime_place.reset();
  run_observers(activation_observers_);
  refresh();
}

void Window::handle_appearance(Appearance a) {
  if (a == appearance_) return;
  appearance_ = a;
  run_observers(appearance_observers_);
  refresh();
}

// Without a handler the window may close. Otherwise the handler's answer decides, and false keeps
// it open.
bool Window::handle_should_close() {
  if (!should_close_) return true;
  App::Batch b(app_);
  return should_close_(*this, app_);
}

}  // namespace gui
