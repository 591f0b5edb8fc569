// Fuzzes the theme file parser and its value syntax: any text must parse (or be refused
// with a message) without crashing, and every lookup on the result must answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "themes/theme.h"
#include "themes/themes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  theme::DARK.store(mode & 1);

  themes::FontProvider fonts = [mode] {
    return (mode & 2) ? std::vector<std::string>{"Menlo", "Noto Sans", "Foo Bar"} : std::vector<std::string>{};
  };
  auto parsed = themes::parse_with_fonts(text, fonts);
  if (parsed.ok()) {
    const themes::Style& s = parsed->style;
    for (const auto& row : themes::PROPS()) {
      (void)s.num(row.key);
      (void)s.flag(row.key);
      (void)s.font(row.key);
      (void)s.line(row.key);
      (void)s.color(row.key);
    }
    for (const auto& [key, colour] : s.colors) {
      auto dot = key.find('.');
      (void)s.palette(std::string_view(key).substr(0, dot), std::string_view(key).substr(dot + 1));
      (void)theme::on_mark(colour);
    }
  } else if (parsed.error().rfind("--theme-base: ", 0) != 0) {
    __builtin_trap();  // the only refusal is an unknown base look
  }

  // The value readers on the raw text, as one value.
  (void)themes::parse_color(text);
  (void)themes::parse_len(text, mode & 4, 15, 22);
  (void)themes::canon_sel(text);
  (void)themes::unquote(text);
  themes::Variables vars{{"--a", "1px"}, {"--b", "var(--a) var(--a)"}, {"--c", "var(--c) x"}};
  (void)themes::subst(text, vars, 0);
  return 0;
}
