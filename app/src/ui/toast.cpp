/*
 * Builds a toast afresh on each call and keeps no state: the age since `shown_at` gives the
 * opacity, and an expired age gives no element. Otherwise a card with a kind mark, the localised
 * message and an optional action is centred in a row as wide as the window and handed to a
 * deferred layer. The owner has to keep calling while it holds the toast, since the fade advances
 * only through new calls.
 */
#include "ui/toast.h"

#include <array>
#include <chrono>

#include "anchored.h"
#include "base/localize.h"
#include "deferred.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "ui/ui_text.h"
#include "window.h"

namespace ui {

namespace {

struct KindLook {
  std::string_view icon;
  const colors::Token* colour;
  float icon_size;
};
// Indexed by the value of ToastKind, so the order must stay Success, Error, Info, and a new kind
// needs an entry here or the lookup runs past the end.
constexpr std::array<KindLook, 3> KINDS{{
    {"check", &colors::toast_done, 10},
    {"x", &colors::toast_failed, 10},
    {"info-mark", &colors::toast_info, 12},
}};

}  // namespace

// Full up to and including 2.7 s, then linear: at 2.85 s it is 0.15 / 0.3, or 0.5. At exactly 3 s
// there is none.
std::optional<float> toast_opacity(float t) {
  if (t >= TOAST_SECONDS) return std::nullopt;
  if (t > TOAST_FADE_FROM) return (TOAST_SECONDS - t) / (TOAST_SECONDS - TOAST_FADE_FROM);
  return 1.f;
}

std::optional<gui::AnyElement> toast_el(ToastKind kind, std::string_view message, gui::Instant shown_at,
                                        gui::Window& window, bool lasting, const ToastAction* action) {
  auto elapsed = window.app().now() - shown_at;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  float t = float(secs.count()) + float((elapsed - secs).count()) / 1e9f;
  auto o = lasting ? std::optional<float>(1.f) : toast_opacity(t);
  if (!o) return std::nullopt;
  // Frames are requested during the fade alone; before it the opacity is constant and nothing
  // needs redrawing.
  if (!lasting && t > TOAST_FADE_FROM) window.request_animation_frame();

  const KindLook& look = KINDS[static_cast<size_t>(kind)];
  float vw = window.viewport_size().w;
  gui::Div mark = gui::div()
                      .relative()
                      .size(gui::px(16))
                      .flex_none()
                      .mr(8)
                      .flex_row()
                      .items_center()
                      .justify_center()
                      .child(icon("circle-filled", (*look.colour)(), 16).absolute().top(gui::px(0)).left(gui::px(0)))
                      .child(icon(look.icon, colors::text_on_fill(), look.icon_size));
  gui::Div card = gui::div()
                      .flex_row()
                      .items_center()
                      .px_(14)
                      .py(10)
                      .rounded(12)
                      .bg(surface_fill())
                      .border(1)
                      .border_color(black_a(0.08f))
                      .shadow(theme::shadow_panel())
                      .font_family(".SystemUIFont")
                      .text_size(13)
                      .line_height(20)
                      .text_color(theme::ink())
                      .child(std::move(mark))
                      .child(gui::AnyElement(UiText(settings::label(message))));
  if (action) {
    // Copied into the click handler, which runs after this call, when the caller's `action` may be
    // gone.
    auto run = action->run;
    // The padding of 6 gives the hover fill some room; the margin of -6 takes it back, so the
    // label still ends 14 px from the card's edge.
    card = std::move(card).child(gui::div()
                                     .id(action->id)
                                     .flex_none()
                                     .ml(12)
                                     .mr(-6)
                                     .px_(6)
                                     .h(gui::px(24))
                                     .flex()
                                     .items_center()
                                     .rounded(6)
                                     .cursor_pointer()
                                     .text_color(colors::control_accent())
                                     .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); })
                                     .on_click([run](const gui::ClickEvent&, gui::Window&, gui::App& app) { run(app); })
                                     .child(gui::AnyElement(UiText(settings::label(action->label)))));
  }
  gui::Div row = gui::div().id("toast").w(gui::px(vw)).flex_row().justify_center().opacity(*o).child(std::move(card));
  return gui::AnyElement(gui::deferred(gui::anchored().position(gui::Point{0, 32}).child(std::move(row))).priority(20));
}

}  // namespace ui
