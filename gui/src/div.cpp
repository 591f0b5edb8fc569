/*
 * Takes a block element through the three passes of a frame. request_layout resolves the style and
 * asks for a layout node, prepaint inserts the hitbox and settles the scroll offset, and paint
 * draws and registers the mouse listeners. The passes must run in that order, because they hand
 * results on through members: style_, key_ and needs_hitbox_ come from the first, hitbox_ and the
 * scroll fields from the second. Children are visited inside the parent's text style, clip and
 * scroll offset.
 */
#include "div.h"

#include "raster.h"
#include "tooltip.h"

#include <algorithm>

namespace gui {

namespace {
// Kept per global id for scroll containers that have no ScrollHandle. The offset is added to child
// positions, so it is zero or negative.
struct ScrollState {
  Point offset;
};
}  // namespace

// Looks only at what the builder set. A cursor or scroll overflow can also call for a hitbox, but
// those depend on the resolved style, so request_layout tests them later.
bool DivCore::wants_hitbox() const {
  return id_.has_value() || !hover_.empty() || !active_.empty() || group_.has_value() || !listeners_.empty() ||
         !clicks_.empty() || !hovers_.empty() || behavior_ != HitboxBehavior::Normal || key_dispatch_.focus.has_value();
}

LayoutId DivCore::request_layout(Window& w, App& app) {
  needs_hitbox_ = wants_hitbox();
  // An explicit id gives a key under which state can be found again. Without one, an anonymous key
  // is taken only when a hitbox needs it.
  key_ = id_ ? w.global_id() : (needs_hitbox_ ? w.anonymous_key() : GlobalId{});
  // Start from an empty style so that a hover or active refinement from an earlier pass does not
  // stick. Later refinements can overwrite earlier ones: base, hover, group hover, then active.
  style_ = Style{};
  base_.apply(style_);
  if (needs_hitbox_) {
    if (!hover_.empty() && w.was_hovered(key_)) hover_.apply(style_);
    for (const auto& [name, r] : group_hover_)
      if (const GlobalId* g = w.group_key(name); g && w.was_hovered(*g)) r.apply(style_);
    if (!active_.empty() && w.was_active(key_)) active_.apply(style_);
  } else {
    // A group hover tests the group's key, so it works even when this element has no hitbox of its
    // own.
    for (const auto& [name, r] : group_hover_)
      if (const GlobalId* g = w.group_key(name); g && w.was_hovered(*g)) r.apply(style_);
  }
  // Tested after the refinements, since one of them may have set the cursor or overflow. The inner
  // check keeps a second anonymous key from being taken.
  if (style_.cursor || (style_.layout.overflow.w == Overflow::Scroll || style_.layout.overflow.h == Overflow::Scroll)) {
    if (!needs_hitbox_) {
      needs_hitbox_ = true;
      key_ = id_ ? w.global_id() : w.anonymous_key();
    }
  }
  std::vector<LayoutId> ids;
  ids.reserve(children_.size());
  auto body = [&] {
    for (auto& c : children_) ids.push_back(c.request_layout(w, app));
  };
  // Pushed after this element's own group_hover lookups, so the name is in force for descendants.
  // key_ is set here because having a group makes wants_hitbox() true.
  if (group_) w.push_group(*group_, key_);
  w.with_text_style(style_.text, body);
  if (group_) w.pop_group();
  layout_ = w.request_layout(style_, ids);
  return layout_;
}

// Clips children to the box inside the borders, or returns nullopt when neither axis clips.
std::optional<ContentMask> DivCore::child_mask(Bounds b) const {
  const auto& o = style_.layout.overflow;
  if (o.w == Overflow::Visible && o.h == Overflow::Visible) return std::nullopt;
  const Edges<float>& bw = style_.layout.border_widths;
  Bounds pad = b.inset(bw);
  ContentMask m;
  m.bounds = pad;
  // Clip one axis only: let the other run far out.
  constexpr float kFar = 1e6f;
  // With a left edge of 10 and a width of 100, the mask starts at -999990 and is 2000100 wide, so
  // x is in effect unclipped while y keeps its limits.
  if (o.w == Overflow::Visible) m.bounds = Bounds{Point{pad.left() - kFar, pad.top()}, Size{pad.size.w + 2 * kFar, pad.size.h}};
  if (o.h == Overflow::Visible) m.bounds = Bounds{Point{pad.left(), pad.top() - kFar}, Size{pad.size.w, pad.size.h + 2 * kFar}};
  // Corners are rounded only when both axes clip. The inner radius is the outer one less the
  // thicker adjoining border: radius 8 with borders 1 and 3 gives 5, and radius 2 gives 0.
  if (o.w != Overflow::Visible && o.h != Overflow::Visible) {
    Corners<float> r = fit_radii(b, style_.corner_radii);
    m.radii = {std::max(0.f, r.top_left - std::max(bw.top, bw.left)), std::max(0.f, r.top_right - std::max(bw.top, bw.right)),
               std::max(0.f, r.bottom_right - std::max(bw.bottom, bw.right)),
               std::max(0.f, r.bottom_left - std::max(bw.bottom, bw.left))};
  }
  return m;
}

void DivCore::prepaint(Bounds bounds, Window& w, App& app) {
  if (style_.layout.display == Display::None) return;
  bool hovered = needs_hitbox_ && w.was_hovered(key_);
  if (id_) w.record_element({w.global_id(), bounds, w.element_opacity() * style_.opacity, hovered, w.was_active(key_)});
  if (needs_hitbox_) {
    // A group counts because descendants may restyle themselves when this hitbox is hovered.
    bool reacts = !hover_.empty() || !active_.empty() || group_.has_value();
    hitbox_ = w.insert_hitbox(bounds, behavior_, key_, reacts, style_.cursor);
    if (tooltip_) install_tooltip(w, key_, hitbox_->id, tooltip_);
  } else {
    hitbox_.reset();
  }
  // Scroll containers keep their offset per id between frames.
  bool sx = style_.layout.overflow.w == Overflow::Scroll, sy = style_.layout.overflow.h == Overflow::Scroll;
  // Cleared first so that an element that does not scroll leaves its children unshifted.
  scroll_offset_ = {};
  if (sx || sy) {
    Size content = w.layout_content_size(layout_);
    Bounds pad = bounds.inset(style_.layout.border_widths);
    // Content 500 high in a 300 high padding box gives a maximum of 200, so y runs from -200 to 0.
    // Content that fits gives 0.
    scroll_max_ = {sx ? std::max(0.f, content.w - pad.size.w) : 0.f, sy ? std::max(0.f, content.h - pad.size.h) : 0.f};
    if (scroll_handle_) {
      // The handle gets the new limits before its pending request is resolved and its offset read.
      scroll_handle_->s_->max = {scroll_max_.w, scroll_max_.h};
      scroll_handle_->resolve_pending();
      scroll_offset_ = scroll_handle_->offset();
    } else if (id_) {
      // Clamped again on each prepaint and written back: if the content shrank so that the maximum
      // is now 50, a stored -200 becomes -50.
      scroll_offset_ = w.with_element_state<ScrollState, Point>(w.global_id(), [&](std::optional<ScrollState> s, Window&) {
        ScrollState st = s.value_or(ScrollState{});
        st.offset.x = std::clamp(st.offset.x, -scroll_max_.w, 0.f);
        st.offset.y = std::clamp(st.offset.y, -scroll_max_.h, 0.f);
        return std::pair<Point, ScrollState>{st.offset, st};
      });
    }
  }
  w.with_text_style(style_.text, [&] {
    // The mask sits outside the scroll offset, so the clip stays in place while the children move
    // under it.
    w.with_content_mask(child_mask(bounds), [&] {
      w.with_element_offset(scroll_offset_, [&] {
        for (auto& c : children_) c.prepaint(w, app);
      });
      // Child bounds are set by AnyElement::prepaint, so they can be collected only after the loop
      // above.
      if (scroll_handle_) {
        std::vector<Bounds> kids;
        kids.reserve(children_.size());
        for (auto& c : children_) kids.push_back(c.bounds());
        scroll_handle_->record_frame(bounds.inset(style_.layout.border_widths), {scroll_max_.w, scroll_max_.h}, std::move(kids));
      }
      prepaint_content(bounds, w, app);
    });
  });
}

void DivCore::paint(Bounds bounds, Window& w, App& app) {
  if (style_.layout.display == Display::None || !style_.visible) return;
  // Read before the move below, because the moved-from object can't be asked later and begin and
  // end must stay paired.
  bool dispatch_node = !key_dispatch_.empty();
  // An element paints once: its listeners move into the frame's dispatch tree.
  if (dispatch_node) w.begin_dispatch_node(std::move(key_dispatch_), hitbox_ ? std::optional(hitbox_->id) : std::nullopt);
  // Fully transparent elements still take the mouse (as in CSS); they only paint nothing.
  w.with_opacity(style_.opacity, [&] {
    Corners<float> radii = fit_radii(bounds, style_.corner_radii);
    if (!style_.box_shadow.empty()) w.paint_shadows(bounds, radii, style_.box_shadow);
    if (style_.has_paint()) {
      Quad q;
      q.bounds = bounds;
      q.radii = radii;
      q.background = style_.background;
      q.border_widths = style_.layout.border_widths;
      q.border_color = style_.border_color;
      q.border_style = style_.border_style;
      w.paint_quad(std::move(q));
    }
    if (hitbox_) {
      HitboxId h = hitbox_->id;
      // Outer elements register before inner ones.
      for (auto& l : listeners_) l.add(h, w);
      // A click is a left press and a left release on the same element. The press is stored under
      // key_ rather than the hitbox id, which prepaint obtains anew.
      if (!clicks_.empty()) {
        GlobalId key = key_;
        w.on_element_mouse_event<MouseDownEvent>(h, DispatchPhase::Bubble, false,
                                                 [key](const MouseDownEvent& e, Window& win, App&) {
                                                   if (e.button == MouseButton::Left) win.set_pending_click(key, e);
                                                 });
        // Copied so the release listener owns its handlers and does not depend on this element
        // staying alive.
        auto clicks = clicks_;
        w.on_element_mouse_event<MouseUpEvent>(h, DispatchPhase::Bubble, false,
                                               [key, clicks](const MouseUpEvent& e, Window& win, App& a) {
                                                 if (e.button != MouseButton::Left) return;
                                                 auto down = win.pending_click(key);
                                                 if (!down) return;
                                                 for (auto& f : clicks) f(ClickEvent{*down, e}, win, a);
                                               });
      }
      for (auto& f : hovers_) w.on_hover(h, f, id_ ? std::optional<GlobalId>(key_) : std::nullopt);
      bool sx = style_.layout.overflow.w == Overflow::Scroll, sy = style_.layout.overflow.h == Overflow::Scroll;
      // A handle takes precedence over per-id state. With neither, the container has nowhere to
      // keep an offset and registers no wheel listener.
      if ((sx || sy) && scroll_handle_) {
        ScrollHandle handle = *scroll_handle_;
        w.on_element_mouse_event<ScrollWheelEvent>(h, DispatchPhase::Bubble, false,
                                                   [handle, sx, sy](const ScrollWheelEvent& e, Window& win, App&) mutable {
                                                     if (handle.scroll_by(e.pixel_delta(), sx, sy)) {
                                                       win.stop_propagation();
                                                       win.refresh();
                                                     }
                                                   });
      } else if ((sx || sy) && id_) {
        GlobalId gid = w.global_id();
        Size max = scroll_max_;
        w.on_element_mouse_event<ScrollWheelEvent>(
            h, DispatchPhase::Bubble, false, [gid, max, sx, sy](const ScrollWheelEvent& e, Window& win, App&) {
              Point d = e.pixel_delta();
              bool moved = false;
              // With a maximum of 200, an offset of -190 and a delta of -30 clamp to -200, which
              // counts as moved. The same wheel again leaves -200 and passes on. The int result is
              // unused; `moved` carries the answer.
              win.with_element_state<ScrollState, int>(gid, [&](std::optional<ScrollState> s, Window&) {
                ScrollState st = s.value_or(ScrollState{});
                Point before = st.offset;
                if (sx) st.offset.x = std::clamp(st.offset.x + d.x, -max.w, 0.f);
                if (sy) st.offset.y = std::clamp(st.offset.y + d.y, -max.h, 0.f);
                moved = !(before == st.offset);
                return std::pair<int, ScrollState>{0, st};
              });
              // A wheel that moved this container stops here; one that could not move passes on.
              if (moved) {
                win.stop_propagation();
                win.refresh();
              }
            });
      }
    }
    w.with_text_style(style_.text, [&] {
      w.with_content_mask(child_mask(bounds), [&] {
        // Own content is painted before the children, so it lies beneath them, and outside the
        // offset, so it does not scroll.
        paint_content(bounds, w, app);
        w.with_element_offset(scroll_offset_, [&] {
          for (auto& c : children_) c.paint(w, app);
        });
      });
    });
  });
  if (dispatch_node) w.end_dispatch_node();
}

// Runs inside this element's text style, so a text colour set on the svg itself is the tint.
void Svg::paint_content(Bounds b, Window& w, App&) {
  if (path_.empty()) return;
  w.paint_svg(b, path_, w.text_style().color, transform_);
}

}  // namespace gui
