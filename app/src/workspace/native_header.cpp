#include "workspace/native_header.h"

#include <map>

namespace native_header {

namespace {

// One backdrop record per window that has drawn; main thread only.
std::map<gui::WindowId, NativeSidebar>& sidebars() {
  static std::map<gui::WindowId, NativeSidebar> all;
  return all;
}

}  // namespace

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

void sync(gui::Window& window, float sidebar_width) {
  sidebars()[window.id()].sync(window.viewport_size().h, sidebar_width);
}

std::optional<SidebarView> view_of(gui::WindowId window) {
  auto it = sidebars().find(window);
  if (it == sidebars().end()) return std::nullopt;
  return it->second.view();
}

}  // namespace native_header
