/*
 * Builds, lays out and paints a subtree, or moves the records of its last drawing into the current
 * frame. Prepaint decides which, and paint follows that decision through reused_ and recording_,
 * so the two must run in that order on the same element. While recording, the window points at
 * this element's state and dependency lists; paint hands them to the stored entry and marks it
 * complete only if no frame effect was counted in either pass.
 */
#include "cached.h"

#include "window.h"

namespace gui {

namespace {
// Anonymous keys inside a cached subtree count from their own base, so that they are the same
// whether the subtree is built or put back, and whatever was built before it.
int64_t anonymous_base(const GlobalId& entry) { return int64_t((GlobalIdHash{}(entry) | 1) & 0x3FFFFFFFFFFFull) << 16; }
}  // namespace

void CachedElement::prepaint_content(Bounds bounds, Window& w, App& app) {
  entry_ = w.global_id();
  entry_.path.emplace_back("#cached:" + name_);
  reused_ = recording_ = false;
  // Inside a subtree that is already being recorded, this one neither reuses nor stores an entry:
  // it is built plainly and what it adds belongs to the outer recording.
  if (!w.recording_subtree_) {
    if (Window::Subtree* s = w.reusable_subtree(entry_, key_, bounds)) {
      s->used = w.frame_count_;
      s->prepaint = w.move_subtree_records(s->prepaint);
      s->placed = w.drawing_;
      // The build is skipped, so the states and dependencies it would have used are reported here
      // by hand; otherwise this frame would look as if nothing needed them.
      for (const GlobalId& g : s->states) w.touch_element_state(g);
      for (EntityId d : s->deps) w.next_deps_.insert(d);
      reused_ = true;
      ++w.next_subtrees_reused_;
      return;
    }
    w.subtrees_.erase(entry_);
    recording_ = true;
  }
  ++w.next_subtrees_built_;
  Window::SubtreeMarks marks = w.subtree_marks();
  const uint64_t effects = w.frame_effects_;
  const int64_t anonymous = w.anonymous_;
  states_.clear();
  deps_.clear();
  if (recording_) {
    w.recording_subtree_ = true;
    w.subtree_states_ = &states_;
    w.subtree_deps_ = &deps_;
    w.anonymous_ = anonymous_base(entry_);
  }
  child_ = build_ ? build_(w, app) : AnyElement();
  if (!child_) child_ = AnyElement(div());
  const LayoutId id = child_.request_layout(w, app);
  w.layout_engine().compute_layout(id, {AvailableSpace::definite(bounds.size.w), AvailableSpace::definite(bounds.size.h)});
  w.with_element_offset(bounds.origin - w.element_offset(), [&] { child_.prepaint(w, app); });
  if (!recording_) return;
  w.anonymous_ = anonymous;
  w.recording_subtree_ = false;
  w.subtree_states_ = nullptr;
  w.subtree_deps_ = nullptr;
  Window::Subtree& s = w.subtrees_[entry_];
  s = Window::Subtree{};
  s.key = key_;
  s.bounds = bounds;
  s.offset = w.element_offset();
  s.mask = w.content_mask();
  s.opacity = w.element_opacity();
  s.text = w.text_style();
  s.scale = w.scale_;
  s.appearance = w.appearance_;
  s.used = w.frame_count_;
  s.prepaint = {marks, w.subtree_marks()};
  s.placed = w.drawing_;
  effects_ = w.frame_effects_ - effects;
  // Notes hover as 1 and press as 2 for each keyed hitbox of the prepaint, so one that is both
  // gets 3.
  for (size_t i = s.prepaint.from.hitboxes; i < s.prepaint.to.hitboxes; ++i)
    if (const auto& key = w.next_.hitboxes[i].key)
      s.key_flags.emplace_back(*key, uint8_t((w.was_hovered(*key) ? 1 : 0) | (w.was_active(*key) ? 2 : 0)));
}

void CachedElement::paint_content(Bounds, Window& w, App& app) {
  if (reused_) {
    if (auto it = w.subtrees_.find(entry_); it != w.subtrees_.end()) it->second.paint = w.move_subtree_records(it->second.paint);
    return;
  }
  if (!recording_) {
    child_.paint(w, app);
    return;
  }
  Window::SubtreeMarks marks = w.subtree_marks();
  const uint64_t effects = w.frame_effects_;
  const int64_t anonymous = w.anonymous_;
  w.recording_subtree_ = true;
  w.subtree_states_ = &states_;
  w.subtree_deps_ = &deps_;
  // Paint numbers from 32768 above the prepaint base, halfway through the 16 low bits that
  // anonymous_base leaves free, so the keys of the two passes stay apart.
  w.anonymous_ = anonymous_base(entry_) + (int64_t(1) << 15);
  child_.paint(w, app);
  w.anonymous_ = anonymous;
  w.recording_subtree_ = false;
  w.subtree_states_ = nullptr;
  w.subtree_deps_ = nullptr;
  // Looked up again rather than kept from prepaint, since prepaint_deferred can drop the entry
  // between the two passes.
  auto it = w.subtrees_.find(entry_);
  if (it == w.subtrees_.end()) return;
  Window::Subtree& s = it->second;
  effects_ += w.frame_effects_ - effects;
  if (effects_ != 0) {
    // Drawn with something that cannot be put back: built again next frame.
    w.subtrees_.erase(it);
    return;
  }
  s.paint = {marks, w.subtree_marks()};
  s.states = std::move(states_);
  s.deps = std::move(deps_);
  for (const Window::SubtreeSpan* sp : {&s.prepaint, &s.paint})
    for (size_t i = sp->from.hitboxes; i < sp->to.hitboxes; ++i) {
      const HitboxId id = w.next_.hitboxes[i].id;
      s.painted_hover.emplace_back(id, w.next_.hovered.count(id) != 0);
    }
  s.complete = true;
}

}  // namespace gui
