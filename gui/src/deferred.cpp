/*
 * Holds elements back during the main tree's prepaint and draws them over it afterwards. Deferred
 * takes no space, hands its child to defer_draw in prepaint and reports its place in the
 * key-dispatch tree in paint. prepaint_deferred must run before that paint, because place_deferred
 * searches the drawn list it fills; paint_deferred comes last and empties the list for the next
 * frame.
 */
#include "deferred.h"

#include <algorithm>
#include <cstdint>

#include "actions.h"
#include "div.h"

namespace gui {

struct Window::DeferredLayers {
  struct Entry {
    int priority = 0;
    size_t seq = 0;
    AnyElement element;
    GlobalId id;
    TextStyle text;
    bool hit_test = true;
    size_t dispatch_parent = 0;  // key-dispatch node of the place it was deferred from
  };
  std::vector<Entry> pending;
  std::vector<Entry> drawn;  // in paint order, for this frame
  size_t seq = 0;
};

size_t Window::defer_draw(AnyElement element, Point origin, int priority, bool hit_test) {
  if (!element) return SIZE_MAX;
  // Counts as an effect that cannot be put back, so a cached subtree recorded around this call is
  // built again next frame.
  ++frame_effects_;
  if (!layers_) layers_ = {new DeferredLayers, [](DeferredLayers* l) { delete l; }};
  // The child is laid out against the window; it starts at `origin`.
  AnyElement root(div()
                      .relative()
                      .w(px(viewport_.w))
                      .h(px(viewport_.h))
                      .flex()
                      .items_start()
                      .pl(std::max(0.f, origin.x))
                      .pt(std::max(0.f, origin.y))
                      .child(std::move(element)));
  size_t seq = layers_->seq++;
  // The id path and text style are stored with the layer, since the window will have moved on from
  // both by the time the layer is laid out.
  layers_->pending.push_back({priority, seq, std::move(root), global_id_, text_styles_.back(), hit_test});
  return seq;
}

void Window::place_deferred(size_t layer) {
  ++frame_effects_;
  if (!layers_) return;
  for (auto& e : layers_->drawn)
    if (e.seq == layer) e.dispatch_parent = keys().stack.back();
}

void drag_frame_hooks(Window& w);

void Window::prepaint_deferred() {
  drag_frame_hooks(*this);
  if (!layers_) return;
  layers_->drawn.clear();
  // Layers registered while prepainting layers (an anchored menu inside a deferred panel)
  // come after them.
  while (!layers_->pending.empty()) {
    // Taken out whole, because prepainting a layer can add to pending while the batch is being
    // walked. Sorting is per batch: priorities 1, 0, 0 with seq 0, 1, 2 draw as seq 1, 2, 0, but a
    // layer added meanwhile comes after them even with a lower priority.
    auto batch = std::move(layers_->pending);
    layers_->pending.clear();
    std::stable_sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) {
      return a.priority != b.priority ? a.priority < b.priority : a.seq < b.seq;
    });
    for (auto& e : batch) {
      GlobalId saved_id = std::move(global_id_);
      global_id_ = e.id;
      // The layer starts with no mask, a zero offset and full opacity, so that nothing left on
      // these stacks clips, shifts or fades it.
      auto saved_masks = std::move(masks_);
      masks_.clear();
      auto saved_offsets = std::move(offsets_);
      offsets_.assign(1, Point{});
      auto saved_opacity = std::move(opacities_);
      opacities_.assign(1, 1.f);
      text_styles_.push_back(e.text);
      size_t hitboxes_before = next_.hitboxes.size();
      LayoutId id = e.element.request_layout(*this, app_);
      layout_.compute_layout(id, {AvailableSpace::definite(viewport_.w), AvailableSpace::definite(viewport_.h)});
      e.element.prepaint(*this, app_);
      if (!e.hit_test) {
        // Hitboxes are appended in order, so cutting the tail removes just those this layer added.
        next_.hitboxes.resize(hitboxes_before);
        // A subtree cached in such a layer no longer has its hitboxes where it noted them.
        std::erase_if(subtrees_, [&](const auto& kv) {
          return kv.second.placed == drawing_ && kv.second.prepaint.to.hitboxes > hitboxes_before;
        });
      }
      text_styles_.pop_back();
      opacities_ = std::move(saved_opacity);
      offsets_ = std::move(saved_offsets);
      masks_ = std::move(saved_masks);
      global_id_ = std::move(saved_id);
      layers_->drawn.push_back(std::move(e));
    }
  }
}

void Window::paint_deferred() {
  if (!layers_) return;
  for (auto& e : layers_->drawn) {
    GlobalId saved_id = std::move(global_id_);
    global_id_ = e.id;
    auto saved_masks = std::move(masks_);
    masks_.clear();
    text_styles_.push_back(e.text);
    // Zero means no node was recorded by place_deferred. Otherwise the layer's key dispatch nests
    // under the place it was deferred from, although it paints after the main tree.
    if (e.dispatch_parent) keys().stack.push_back(e.dispatch_parent);
    e.element.paint(*this, app_);
    if (e.dispatch_parent) keys().stack.pop_back();
    text_styles_.pop_back();
    masks_ = std::move(saved_masks);
    global_id_ = std::move(saved_id);
  }
  layers_->drawn.clear();
  layers_->seq = 0;
}

LayoutId Deferred::request_layout(Window& w, App&) {
  // Takes no space where it stands.
  Style s;
  s.layout.size = {px(0), px(0)};
  s.layout.flex_shrink = 0;
  return w.request_layout(s, {});
}

void Deferred::prepaint(Bounds bounds, Window& w, App&) {
  layer_ = w.defer_draw(std::move(child_), bounds.origin, priority_);
}

// For an empty child layer_ is SIZE_MAX, which matches no drawn entry.
void Deferred::paint(Bounds, Window& w, App&) { w.place_deferred(layer_); }

}  // namespace gui
