#pragma once
// The sidebar's backdrop. Linux has no system glass material, so nothing is drawn behind
// the sidebar: each window only keeps the frame that backdrop would have, in step with the
// sidebar's width on every frame.
#include <optional>
#include <string>
#include <string_view>

#include "window.h"

namespace native_header {

struct Frame {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Frame&) const = default;
};

// The backdrop of one window: its last frame and whether it is hidden.
struct SidebarView {
  Frame frame;
  bool hidden = false;
};

class NativeSidebar {
 public:
  // With the sidebar's width in this frame (0 when collapsed) and the window's height: the
  // backdrop is made the first time the sidebar shows, then follows its width plus 12, and is
  // hidden, never removed, while the sidebar is collapsed.
  void sync(float window_height, float sidebar_width);
  const std::optional<SidebarView>& view() const { return view_; }

 private:
  std::optional<SidebarView> view_;
};

// The backdrop of the window, called while the window draws (main thread).
void sync(gui::Window& window, float sidebar_width);
// The window's backdrop, none before its sidebar first showed.
std::optional<SidebarView> view_of(gui::WindowId window);

// A message as the top bar's one short line shows it: every absolute path in it cut to "…/"
// and its last part, and the longest last parts cut at their start (down to a few
// characters) while the line is estimated wider than `room` pixels of 12 px text, so that
// the reason around them still fits. The full text is shown on demand.
std::string header_message(std::string_view message, float room);

}  // namespace native_header
