#pragma once
// The standard (varnel) interface palette, colour constructors, shadow sets, the
// seven-hue table and the dark-mode mapping every interface colour passes through.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "color.h"
#include "themes/tokens.h"

namespace theme {

// Dark colours are wanted. Written only by themes::sync_dark.
extern std::atomic<bool> DARK;
// While set on a thread, everything here behaves on that thread as if dark mode were off
// (printing and PDF export build light pages).
extern thread_local bool FORCE_LIGHT;

// Dark colours are in force on this thread.
bool dark();

// Restores the thread's force-light flag on scope exit.
class ForceLight {
 public:
  explicit ForceLight(bool on = true) : old_(FORCE_LIGHT) { FORCE_LIGHT = on; }
  ~ForceLight() { FORCE_LIGHT = old_; }
  ForceLight(const ForceLight&) = delete;
  ForceLight& operator=(const ForceLight&) = delete;

 private:
  bool old_;
};

// The per-thread dark-mode cache holds at most this many colours; it is emptied when full.
inline constexpr size_t ADAPTED_CAP = 4096;
size_t adapted_size();

// The dark-mode counterpart of a colour (identity unless dark colours are in force).
gui::Hsla adapt(gui::Hsla c);

struct Lab {
  float l, a, b;
};
// Gamma-encoded sRGB components (0..1) to OKLab, and back (clamped) with an alpha.
Lab oklab(float r, float g, float b);
gui::Hsla srgb(float l, float a, float b, float alpha);

// 0xRRGGBB, opaque, adapted.
gui::Hsla c(uint32_t rgb);
// The interface's text ink, 0xRRGGBB, and adapted.
inline constexpr uint32_t INK = 0x1F2225;
gui::Hsla ink();
// 0xRRGGBB with an alpha, adapted.
gui::Hsla ca(uint32_t rgb, float alpha);
// Per-channel mix from -> to at t, opaque, adapted.
gui::Hsla mix(uint32_t from_rgb, uint32_t to_rgb, float t);
// How a text highlight is drawn under text: in dark mode an opaque tint over white.
gui::Hsla mark(gui::Hsla c);
// How text is drawn on a highlight in dark mode: dark, keeping as much chroma as fits.
gui::Hsla on_mark(gui::Hsla c);

namespace hue {
// The four shades of a hue name: text, highlight base, callout border, strong tone.
struct Shades {
  uint32_t text, highlight, border, strong;
};
std::optional<Shades> of(std::string_view name);
}  // namespace hue

std::optional<gui::Hsla> bg_color(std::string_view name);
std::optional<gui::Hsla> block_bg(std::string_view name);
std::optional<gui::Hsla> callout_border(std::string_view name);

std::vector<gui::BoxShadow> shadow_card();
std::vector<gui::BoxShadow> shadow_menu();
std::vector<gui::BoxShadow> shadow_panel();
std::vector<gui::BoxShadow> shadow_button();
std::vector<gui::BoxShadow> shadow_dialog();
std::vector<gui::BoxShadow> shadow_s4_down();

// The varnel palette: one accessor per token, each already adapted.
struct Theme {
  VELTO_TOKENS(VELTO_DECLARE_TOKEN)
  static gui::Hsla icon();
  static gui::Hsla sidebar_drop_slot();
};

}  // namespace theme
