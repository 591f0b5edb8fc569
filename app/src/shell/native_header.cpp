/*
 * Fits a sidebar view to the window's height and the sidebar's width, creating it when first shown
 * and afterwards only hiding it. A width of 240 gives a frame 252 wide.
 */
#include "shell/native_header.h"

#include "window.h"

namespace native_header {

void NativeSidebar::sync(gui::Window& window, float sidebar_width) {
  sync(window.viewport_size().h, sidebar_width);
}

void NativeSidebar::sync(float window_height, float sidebar_width) {
  const bool shown = sidebar_width > 0;
  const Frame frame{0, 0, shown ? sidebar_width + 12 : 0, window_height};
  if (!view_) {
    if (!shown) return;
    view_ = SidebarView{frame, false};
  }
  view_->frame = frame;
  view_->hidden = !shown;
}

}  // namespace native_header
