#pragma once
// The window area of a workspace: what kind of window it is, its focus, its toast, and the
// timers and subscriptions that live as long as the window.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui.h"
#include "ui/toast.h"

namespace app {

// The window's toast: kind, text and the instant it was shown; one that tells of work under way
// lasts until it is replaced or dropped, and may offer to stop that work.
struct WindowToast {
  ui::ToastKind kind = ui::ToastKind::Info;
  std::shared_ptr<const std::string> text;
  gui::Instant shown_at{};
  bool lasting = false;
  std::shared_ptr<const ui::ToastAction> action;
};

struct Windows {
  explicit Windows(gui::FocusHandle focus) : focus_handle(focus) {}

  bool note = false;  // a quick-note window
  gui::WindowId window{};  // the window this workspace is the root view of
  gui::FocusHandle focus_handle;
  std::optional<WindowToast> toast;
  std::optional<gui::Task> toast_task;
  std::optional<gui::Task> reminder_task;
  std::vector<gui::Subscription> subscriptions;
};

}  // namespace app
