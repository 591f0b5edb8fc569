#pragma once
// Tooltips: after the pointer rests on an element for TOOLTIP_DELAY, its builder's view is drawn
// in the top layer at the pointer plus (1, 1), never hit-tested.
#include <chrono>
#include <functional>

#include "window.h"

namespace gui {

inline constexpr Duration TOOLTIP_DELAY = std::chrono::milliseconds(500);

using TooltipBuilder = std::function<AnyView(Window&, App&)>;

// A view for a tooltip builder to return.
template <class V>
AnyView tooltip_view(const Entity<V>& e) {
  return detail::make_view(e);
}

// Called by elements with a tooltip during prepaint, after inserting their hitbox.
void install_tooltip(Window& w, const GlobalId& key, HitboxId hitbox, TooltipBuilder builder);

}  // namespace gui
