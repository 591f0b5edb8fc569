#pragma once
// Toasts: the short notice at the top of a window. The owner keeps the kind, the text and the
// instant it was shown, and calls toast_el in every frame while it holds one.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "element.h"
#include "executor.h"

namespace ui {

enum class ToastKind : uint8_t { Success, Error, Info };

inline constexpr float TOAST_SECONDS = 3.0f;  // drawn this long after it was shown
inline constexpr float TOAST_FADE_FROM = 2.7f;  // fading out linearly from here

// The toast's opacity t seconds after it was shown; none once it has expired.
std::optional<float> toast_opacity(float t);

// A button at the end of a toast: work under way can offer to stop.
struct ToastAction {
  gui::ElementId id;
  std::string label;  // a text of the localisation table
  std::function<void(gui::App&)> run;
};

// The toast element (it places itself at the window's top, above everything), or none once
// 3 s have passed. While fading it asks the window for the next frame. A lasting toast (one
// that tells of work under way) stays until its owner drops it.
std::optional<gui::AnyElement> toast_el(ToastKind kind, std::string_view message, gui::Instant shown_at,
                                        gui::Window& window, bool lasting = false, const ToastAction* action = nullptr);

}  // namespace ui
