#pragma once
// Formulas: LaTeX source typeset by the math layout engine (KaTeX on the math thread), its
// markup laid out into glyph runs, rules and generated images, cached, and painted.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "color.h"
#include "text/text_system.h"

namespace gui {
class App;
class Window;
}  // namespace gui

namespace editor::math {

// One drawable of a laid-out formula. x grows to the right, y downwards from the baseline.
struct Item {
  struct Line {  // a shaped glyph run; x is its left end, y its baseline
    gui::ShapedLine line;
    float x = 0, y = 0;
  };
  struct Quad {  // a filled rectangle: fraction bars, rules, borders, backgrounds
    gui::Hsla color;
    float x = 0, y = 0, w = 0, h = 0;
  };
  struct Svg {  // a generated image, served under its asset path, tinted with the colour
    std::string path;
    gui::Hsla color;
    float x = 0, y = 0, w = 0, h = 0;
  };
  std::variant<Line, Quad, Svg> v;

  void move(float dx, float dy);
};

// A laid-out formula. Items are relative to the left edge and the first line's baseline.
struct Math {
  std::vector<Item> items;
  // The tag column of a display formula (explicit tags and equation numbers), in its own
  // coordinates; not part of `items`.
  std::shared_ptr<const Math> tag;
  float w = 0;  // the widest line
  float h = 0;  // above the first baseline
  float d = 0;  // below the first baseline, down to the bottom of the last line

  // Paints the items with (x, y) on the first baseline at the left edge; not the tag.
  void paint(gui::Window& window, gui::App& app, float x, float y) const;
};

// The formula laid out, or none when it cannot be typeset. Results (failures too) are cached
// per thread by every argument; equal arguments give the same shared Math. `start` is the count
// of equation numbers before this formula in its document.
std::shared_ptr<const Math> layout(std::string_view text, bool display, gui::Hsla colour, float size,
                                   uint32_t start, gui::TextSystem& text_system);

// Whether the formula is set in display mode: a tag command anywhere, or a numbering
// environment (equation, split, align, gather, alignat, CD; not starred).
bool is_block(std::string_view text);

// The engine's HTML markup of the formula, none on an engine error.
std::optional<std::string> render_html(std::string_view text, bool display);
// The formula as MathML, none on an engine error (the HTML export falls back to the source).
std::optional<std::string> mathml(std::string_view text);

// How many equation numbers the formula produces (0 when it does not render).
uint32_t numbers_in(std::string_view text);

// Generated formula images are served under this asset folder.
inline constexpr std::string_view SVG_PREFIX = "math-svg/";
// A copy of the generated image stored under exactly that path, or none.
std::optional<std::string> svg_asset(std::string_view path);

// The embedded math font files, read once, for the text system's font registration.
std::vector<std::shared_ptr<const std::string>> load_fonts();
// The same files' bytes where they lie in the program (valid for its whole life), and the
// families they hold: what TextSystem::add_fonts_on_demand takes.
std::vector<std::string_view> font_data();
std::vector<std::string> font_families();

// A colour of the markup's style declarations: "#rgb", "#rrggbb" or one of 24 names.
std::optional<gui::Hsla> css_color(std::string_view text);

// Starts the math thread, which loads the engine in the background; the first formula
// otherwise starts it and waits for it.
void start_engine();

}  // namespace editor::math
