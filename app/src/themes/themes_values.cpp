// The value syntax of theme files: colours and lengths.
#include <charconv>
#include <cmath>

#include "base/text.h"
#include "themes/themes.h"

namespace themes {

namespace {

// Accepts lowercase letters only, since parse_color lowers its input before any digit gets here.
// -1 marks a non-digit, so callers test for a value below zero.
float hex_digit(char c) {
  if (c >= '0' && c <= '9') return float(c - '0');
  if (c >= 'a' && c <= 'f') return float(c - 'a' + 10);
  return -1;
}

// Expects the digits after the '#'. The slots are red, green, blue and alpha, and alpha stays 1
// unless a fourth digit or pair overwrites it. Other lengths, such as 5, give no colour.
std::optional<gui::Hsla> hex_color(std::string_view h) {
  float ch[4] = {0, 0, 0, 1};
  if (h.size() == 3 || h.size() == 4) {
    for (size_t i = 0; i < h.size(); ++i) {
      float d = hex_digit(h[i]);
      if (d < 0) return std::nullopt;
      // A short digit stands for itself doubled, which d * 17 yields: 8 becomes 136 (0x88) and f
      // becomes 255, a full 1.
      ch[i] = d * 17 / 255;
    }
  } else if (h.size() == 6 || h.size() == 8) {
    for (size_t i = 0; i < h.size() / 2; ++i) {
      float hi = hex_digit(h[2 * i]), lo = hex_digit(h[2 * i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      ch[i] = (hi * 16 + lo) / 255;
    }
  } else {
    return std::nullopt;
  }
  return gui::Rgba{ch[0], ch[1], ch[2], ch[3]}.to_hsla();
}

// Strips the suffix as often as it repeats. The suffix must not be empty, or the loop would never
// end.
std::string_view strip_suffixes(std::string_view s, std::string_view suffix) {
  while (s.ends_with(suffix)) s.remove_suffix(suffix.size());
  return s;
}

std::optional<gui::Hsla> function_color(std::string_view s) {
  if (s.size() < 2 || s.back() != ')') return std::nullopt;
  size_t open = s.find('(');
  if (open == std::string_view::npos || open >= s.size() - 1) return std::nullopt;
  std::string_view name = text::trim(s.substr(0, open));
  std::string_view args = s.substr(open + 1, s.size() - open - 2);
  std::vector<std::string_view> pieces;
  size_t start = 0;
  // Running i one past the end flushes the last piece. Empty runs are dropped, so "255, 0, 0 /
  // 50%" gives four pieces, the fourth being alpha.
  for (size_t i = 0; i <= args.size(); ++i) {
    if (i == args.size() || args[i] == ',' || args[i] == ' ' || args[i] == '/') {
      if (i > start) pieces.push_back(args.substr(start, i - start));
      start = i + 1;
    }
  }
  if (pieces.size() < 3) return std::nullopt;
  float alpha = 1;
  if (pieces.size() >= 4) {
    std::string_view p = pieces[3];
    std::optional<float> a = p.ends_with('%') ? text::number(p.substr(0, p.size() - 1)) : text::number(p);
    if (!a) return std::nullopt;
    alpha = p.ends_with('%') ? *a / 100 : *a;
  }
  if (name == "rgb" || name == "rgba") {
    float ch[3];
    for (int i = 0; i < 3; ++i) {
      std::string_view p = pieces[i];
      bool pct = p.ends_with('%');
      auto n = text::number(pct ? p.substr(0, p.size() - 1) : p);
      if (!n) return std::nullopt;
      // 100% becomes about 255 and then about 1; a plain 128 becomes about 0.5.
      ch[i] = (pct ? *n * 2.55f : *n) / 255;
    }
    return gui::Rgba{ch[0], ch[1], ch[2], alpha}.to_hsla();
  }
  if (name == "hsl" || name == "hsla") {
    auto h = text::number(strip_suffixes(pieces[0], "deg"));
    auto sat = text::number(strip_suffixes(pieces[1], "%"));
    auto lig = text::number(strip_suffixes(pieces[2], "%"));
    if (!h || !sat || !lig) return std::nullopt;
    // fmod keeps the sign, so a negative hue needs 360 added: -30 becomes 330, then about 0.917 of
    // a turn.
    float hue = std::fmod(*h, 360.f);
    if (hue < 0) hue += 360;
    return gui::hsla(hue / 360, *sat / 100, *lig / 100, alpha);
  }
  return std::nullopt;
}

}  // namespace

std::optional<gui::Hsla> parse_color(std::string_view text) {
  std::string s = text::lower(text::trim(text));
  if (s.empty()) return std::nullopt;
  if (s == "white") return gui::hsla(0, 0, 1, 1);
  if (s == "black") return gui::hsla(0, 0, 0, 1);
  if (s == "transparent") return gui::hsla(0, 0, 0, 0);
  if (s[0] == '#') return hex_color(std::string_view(s).substr(1));
  return function_color(s);
}

std::optional<float> parse_len(std::string_view text, bool line_height, float em, float basis) {
  // s is a view into this string, so it has to outlive all the parsing below.
  std::string owned = text::lower(text::trim(text));
  std::string_view s = owned;
  auto num = [](std::string_view n) { return text::number(text::trim(n)); };
  if (s.ends_with("px") || s.ends_with("pt")) return num(s.substr(0, s.size() - 2));
  // Has to come before the em test, as "2rem" ends in em too. 2rem gives 32.
  if (s.size() > 2 && s.ends_with("rem")) {
    auto n = num(s.substr(0, s.size() - 3));
    if (!n) return std::nullopt;
    return *n * 16;
  }
  if (s.ends_with("em")) {
    auto n = num(s.substr(0, s.size() - 2));
    if (!n) return std::nullopt;
    return *n * em;
  }
  if (s.ends_with('%')) {
    auto n = num(s.substr(0, s.size() - 1));
    if (!n) return std::nullopt;
    return *n / 100 * (line_height ? basis : em);
  }
  if (s == "0") return 0.f;
  // Past "0", a number without a unit counts only for line heights, as a multiple of basis: 1.5
  // with basis 16 gives 24.
  if (!line_height) return std::nullopt;
  auto n = num(s);
  if (!n) return std::nullopt;
  return *n * basis;
}

}  // namespace themes
