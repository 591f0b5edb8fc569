/*
 * Turns fixed 0xRRGGBB values into the colours that are drawn, remapped for dark mode at the
 * moment of the call. c, ca and mix build the light colour and hand it to adapt, which shifts its
 * lightness in OKLab and remembers the result per thread. Highlights take another path: mark
 * flattens the tint over white and on_mark darkens the text laid on it, both without adapt.
 * Results depend on DARK and on the calling thread's FORCE_LIGHT, so a colour that a caller keeps
 * goes stale when either changes.
 */
#include "themes/theme.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

namespace theme {

std::atomic<bool> DARK{false};
thread_local bool FORCE_LIGHT = false;

namespace {

// Holds the bit patterns of the four floats, so a lookup matches exactly: two colours that differ
// only in the last bit get separate entries.
struct Key {
  uint32_t h, s, l, a;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    uint64_t x = (uint64_t(k.h) << 32 | k.s) * 0x9E3779B97F4A7C15ull;
    uint64_t y = (uint64_t(k.l) << 32 | k.a) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(x ^ (y >> 7) ^ (y << 29));
  }
};

// One cache per thread, so no lock is needed; adapted_size therefore counts the calling thread's
// entries only.
std::unordered_map<Key, gui::Hsla, KeyHash>& adapted() {
  thread_local std::unordered_map<Key, gui::Hsla, KeyHash> cache;
  return cache;
}

float decode(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
// Clamps first because lab_to_linear can give channels outside 0..1. Cutting channels one by one
// can shift the hue, which on_mark avoids by lowering the chroma beforehand.
float encode(float x) {
  x = std::clamp(x, 0.f, 1.f);
  return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.f / 2.4f) - 0.055f;
}

struct Linear {
  float r, g, b;
};
// Cubing undoes the cube roots taken in oklab. The result is left unclamped, and on_mark relies on
// that to detect colours that do not fit.
Linear lab_to_linear(float L, float a, float b) {
  float l_ = L + 0.3963377774f * a + 0.2158037573f * b;
  float m_ = L - 0.1055613458f * a - 0.0638541728f * b;
  float s_ = L - 0.0894841775f * a - 1.2914855480f * b;
  float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
  return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
          -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
          -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

gui::Hsla from_rgb(uint32_t rgb, float alpha) {
  return gui::Rgba{float((rgb >> 16) & 0xFF) / 255.f, float((rgb >> 8) & 0xFF) / 255.f, float(rgb & 0xFF) / 255.f,
                   alpha}
      .to_hsla();
}

struct Named {
  std::string_view rest;
  bool light;
};
// "light-red" gives {"red", true}, while "medium-red" and "red" both give {"red", false}.
Named split_prefix(std::string_view name) {
  if (name.size() >= 6 && name.starts_with("light-")) return {name.substr(6), true};
  if (name.size() >= 7 && name.starts_with("medium-")) return {name.substr(7), false};
  return {name, false};
}

struct Layer {
  float light, dark, x, y, blur;
};
std::vector<gui::BoxShadow> shadows(std::initializer_list<Layer> layers) {
  bool d = dark();
  std::vector<gui::BoxShadow> out;
  out.reserve(layers.size());
  for (const auto& l : layers) out.push_back({gui::hsla(0, 0, 0, d ? l.dark : l.light), {l.x, l.y}, l.blur, 0});
  return out;
}

}  // namespace

bool dark() { return !FORCE_LIGHT && DARK.load(std::memory_order_relaxed); }

size_t adapted_size() { return adapted().size(); }

Lab oklab(float r, float g, float b) {
  r = decode(r), g = decode(g), b = decode(b);
  float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
  float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
  float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
  float l_ = std::cbrt(l), m_ = std::cbrt(m), s_ = std::cbrt(s);
  return {0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
          1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
          0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

gui::Hsla srgb(float L, float a, float b, float alpha) {
  Linear lin = lab_to_linear(L, a, b);
  return gui::Rgba{encode(lin.r), encode(lin.g), encode(lin.b), alpha}.to_hsla();
}

// Only dark results enter the cache, so entries stay valid when dark mode is switched off and on
// again.
gui::Hsla adapt(gui::Hsla col) {
  if (!dark()) return col;
  auto& cache = adapted();
  Key key{std::bit_cast<uint32_t>(col.h), std::bit_cast<uint32_t>(col.s), std::bit_cast<uint32_t>(col.l),
          std::bit_cast<uint32_t>(col.a)};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  gui::Rgba rgba = col.to_rgba();
  Lab lab = oklab(rgba.r, rgba.g, rgba.b);
  // Inverted lightness for greys: white (1.0) becomes 0.23, and black (0) gives 1.137, clamped to
  // 1.
  float m = std::clamp(1.137f - 0.907f * lab.l, 0.f, 1.f);
  float chroma = std::sqrt(lab.a * lab.a + lab.b * lab.b);
  // Smoothstep over chroma 0.04 to 0.14: greys below take the inverted lightness, vivid colours
  // above keep their own within 0.62..0.86, and chroma 0.09 gives an even blend.
  float o = std::clamp((chroma - 0.04f) / 0.1f, 0.f, 1.f);
  float s = o * o * (3 - 2 * o);
  float lc = std::clamp(lab.l, 0.62f, 0.86f);
  gui::Hsla out = srgb(m + (lc - m) * s, lab.a, lab.b, rgba.a);
  // Bounded: a long dark-mode session with many distinct colours must not grow it forever.
  if (cache.size() >= ADAPTED_CAP) cache.clear();
  cache.emplace(key, out);
  return out;
}

gui::Hsla c(uint32_t rgb) { return adapt(gui::rgb(rgb & 0xFFFFFF)); }
gui::Hsla ink() { return c(INK); }
gui::Hsla ca(uint32_t rgb, float alpha) { return adapt(from_rgb(rgb, alpha)); }

// Mixes the light-mode values and rounds to whole channels before adapting, so dark mode maps the
// finished mixture and not its two ends.
gui::Hsla mix(uint32_t from, uint32_t to, float t) {
  auto channel = [t](uint32_t f, uint32_t e) {
    float v = std::round(float(f) + (float(e) - float(f)) * t);
    return static_cast<uint32_t>(std::clamp(v, 0.f, 255.f));
  };
  uint32_t r = channel((from >> 16) & 0xFF, (to >> 16) & 0xFF);
  uint32_t g = channel((from >> 8) & 0xFF, (to >> 8) & 0xFF);
  uint32_t b = channel(from & 0xFF, to & 0xFF);
  return c(r << 16 | g << 8 | b);
}

gui::Hsla mark(gui::Hsla col) {
  if (!dark()) return col;
  gui::Rgba x = col.to_rgba();
  float a = x.a;
  // Ordinary compositing over white: a channel of 0.6 at alpha 0.65 becomes 0.39 + 0.35 = 0.74.
  return gui::Rgba{x.r * a + 1 - a, x.g * a + 1 - a, x.b * a + 1 - a, 1}.to_hsla();
}

gui::Hsla on_mark(gui::Hsla col) {
  if (!dark()) return col;
  gui::Rgba x = col.to_rgba();
  Lab lab = oklab(x.r, x.g, x.b);
  // The inverse of adapt's grey formula: lightness 0.91 goes back to about 0.25. The cap of 0.55
  // keeps the text dark on the pale highlight.
  float L = std::clamp((1.137f - lab.l) / 0.907f, 0.f, 0.55f);
  float chroma = std::sqrt(lab.a * lab.a + lab.b * lab.b);
  float da = 1, db = 0;
  // A near-grey has no usable hue direction, and dividing by its chroma could divide by zero, so
  // the default direction stands.
  if (chroma > 0.0001f) da = lab.a / chroma, db = lab.b / chroma;
  auto fits = [&](float c) {
    Linear lin = lab_to_linear(L, da * c, db * c);
    auto in = [](float v) { return v >= -0.0001f && v <= 1.0001f; };
    return in(lin.r) && in(lin.g) && in(lin.b);
  };
  float chosen = chroma;
  if (!fits(chroma)) {
    // Bisection for the largest chroma that fits at this lightness. low starts at grey, which
    // fits, and moves only to values that passed.
    float low = 0, high = chroma;
    for (int i = 0; i < 16; ++i) {
      float mid = (low + high) * 0.5f;
      if (fits(mid))
        low = mid;
      else
        high = mid;
    }
    // Takes low and not the last midpoint, which may have failed the test.
    chosen = low;
  }
  return srgb(L, da * chosen, db * chosen, x.a);
}

namespace hue {
std::optional<Shades> of(std::string_view name) {
  static constexpr std::pair<std::string_view, Shades> TABLE[] = {
      {"red", {0xCB0424, 0xFF9898, 0xFFC9C9, 0xEF052A}},    {"orange", {0xD97C00, 0xFFB86A, 0xFFD6A8, 0xFF9200}},
      {"yellow", {0xD4A100, 0xFFF100, 0xFFF085, 0xF9BD00}}, {"green", {0x008658, 0x39FF91, 0xA4F4CF, 0x009E68}},
      {"blue", {0x003FA1, 0x72C2FF, 0xBEDBFF, 0x004ABD}},   {"purple", {0x4A00D9, 0xC49BFF, 0xDDD6FF, 0x5700FF}},
      {"gray", {0x868B90, 0xB8C0C5, 0xE0E0E0, 0x9EA4AA}},
  };
  for (const auto& [n, s] : TABLE)
    if (n == name) return s;
  return std::nullopt;
}
}  // namespace hue

std::optional<gui::Hsla> bg_color(std::string_view name) {
  auto [rest, light] = split_prefix(name);
  auto shades = hue::of(rest);
  if (!shades) return std::nullopt;
  return mark(from_rgb(shades->highlight, light ? 0.35f : 0.65f));
}

std::optional<gui::Hsla> block_bg(std::string_view name) {
  auto [rest, light] = split_prefix(name);
  auto shades = hue::of(rest);
  if (!shades) return std::nullopt;
  // For "red", the strong tone's red channel 0xEF moves 85% of the way to white: 239 + 16 * 0.85 =
  // 252.6, rounded to 253.
  return mix(shades->strong, 0xFFFFFF, light ? 0.925f : 0.85f);
}

std::optional<gui::Hsla> callout_border(std::string_view name) {
  // The strength prefix is dropped, so "light-red" and "red" share one border colour.
  auto rest = split_prefix(name).rest;
  if (rest == "neutral") rest = "gray";
  auto shades = hue::of(rest);
  if (!shades) return std::nullopt;
  return c(shades->border);
}

std::vector<gui::BoxShadow> shadow_card() { return shadows({{.04f, .12f, 0, 1, 2}, {.06f, .18f, 0, 4, 14}}); }
std::vector<gui::BoxShadow> shadow_menu() { return shadows({{.05f, .15f, 0, 1, 3}, {.10f, .30f, 0, 8, 24}}); }
std::vector<gui::BoxShadow> shadow_panel() { return shadows({{.05f, .15f, 0, 1, 4}, {.12f, .36f, 0, 12, 32}}); }
std::vector<gui::BoxShadow> shadow_button() { return shadows({{.05f, .15f, 0, 1, 1.5f}}); }
std::vector<gui::BoxShadow> shadow_dialog() { return shadows({{.06f, .18f, 0, 2, 8}, {.16f, .48f, 0, 24, 64}}); }
std::vector<gui::BoxShadow> shadow_s4_down() { return shadows({{.05f, .15f, 0, 1, 3}, {.11f, .33f, 0, 10, 28}}); }

// The window token has no glass variant here: there is no system glass view, so it is
// always the plain translucent fill.
#define VELTO_DEFINE_TOKEN(name, vr, va, tr, ta) \
  gui::Hsla Theme::name() { return ca(vr, va); }
// Uses only the first colour and alpha pair of each token row; tr and ta are ignored here.
VELTO_TOKENS(VELTO_DEFINE_TOKEN)
#undef VELTO_DEFINE_TOKEN

gui::Hsla Theme::icon() { return dark() ? ca(INK, 0.6f) : gui::rgb(0x191919); }
gui::Hsla Theme::sidebar_drop_slot() { return ca(0x000000, 0.08f); }

}  // namespace theme
