#pragma once
// Shared by the theme tests: colour comparison in 8-bit channels and a fixture that puts
// the process-wide theme state back to its start values around each test.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "base/localize.h"
#include "color.h"
#include "themes/look.h"
#include "themes/theme.h"
#include "themes/themes.h"

inline uint32_t u32(gui::Hsla c) { return c.to_rgba().to_u32(); }
inline uint32_t u32(std::optional<gui::Hsla> c) { return c ? u32(*c) : 0xDEADBEEF; }

// 0xRRGGBB with an alpha, as 0xRRGGBBAA.
inline uint32_t rgba8(uint32_t rgb, float alpha) {
  return gui::Rgba{float((rgb >> 16) & 0xFF) / 255.f, float((rgb >> 8) & 0xFF) / 255.f, float(rgb & 0xFF) / 255.f, alpha}
      .to_u32();
}

class ThemeState : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    theme::DARK.store(false);
    theme::FORCE_LIGHT = false;
    themes::TOVIK.store(false);
    settings::ENGLISH.store(true);
    themes::ACTIVE.store(nullptr);
    themes::THEMES.write([](auto& v) { v.clear(); });
    themes::ERRORS.write([](auto& v) { v.clear(); });
  }
};
