#pragma once
// The base style of a piece of rich text, and the editor colour tokens the element paints with.
#include <optional>
#include <string>

#include "color.h"
#include "themes/tokens.h"

namespace editor::text {

struct TextSpec {
  gui::Hsla color;
  std::optional<std::string> family;  // none: the theme's page font or the system font
  float size = 16;
  float line_height = 22;
  float weight = 400;
  float spacing = 0;  // added after every character
  bool code = false;
  bool struck = false;
  bool wrap = false;
  bool quoted = false;
  bool caret_here = false;
  bool page_font = false;
  bool italic = false;

  // Body text of the active theme.
  static TextSpec body();
};

// The editor's view of every interface colour token: the active theme's override (adapted),
// else the palette of the look in force.
struct Tokens {
  VELTO_TOKENS(VELTO_DECLARE_TOKEN)
};

}  // namespace editor::text
