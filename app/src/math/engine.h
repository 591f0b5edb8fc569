#pragma once
// The box engine: the formula markup laid out the way a browser would with the engine's style
// sheet. Every element becomes a box (width, height above and depth below its baseline) with
// positioned drawables; siblings join left to right, vertical lists stack their rows, svg
// elements become generated images.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "math/markup.h"
#include "math/math.h"

namespace editor::math {

// Font families of the embedded math fonts, by role.
namespace family {
inline constexpr std::string_view MAIN = "KaTeX_Main";
inline constexpr std::string_view MATH = "KaTeX_Math";
inline constexpr std::string_view AMS = "KaTeX_AMS";
inline constexpr std::string_view CALIGRAPHIC = "KaTeX_Caligraphic";
inline constexpr std::string_view FRAKTUR = "KaTeX_Fraktur";
inline constexpr std::string_view SANS = "KaTeX_SansSerif";
inline constexpr std::string_view SCRIPT = "KaTeX_Script";
inline constexpr std::string_view TYPEWRITER = "KaTeX_Typewriter";
inline constexpr std::string_view SIZE1 = "KaTeX_Size1";
inline constexpr std::string_view SIZE2 = "KaTeX_Size2";
inline constexpr std::string_view SIZE3 = "KaTeX_Size3";
inline constexpr std::string_view SIZE4 = "KaTeX_Size4";
}  // namespace family

// Characters the math fonts lack fall back to this family.
inline constexpr std::string_view FALLBACK_FAMILY = "PingFang SC";

// The inherited style of an element.
struct Sty {
  std::optional<float> pct;  // the container's width, against which percentages resolve
  std::string_view family = family::MAIN;
  gui::Hsla color;
  float size = 0;   // font size in px, the em of every length
  float align = 0;  // rows of a vertical list: 0 left, 0.5 centre, 1 right
  bool bold = false;
  bool italic = false;
};

// Relative sizes of size levels 1 to 11 (level 6 is the normal size).
inline constexpr std::array<float, 11> SIZES = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.2f, 1.44f, 1.728f, 2.074f, 2.488f};

enum class Change : uint8_t { Leave, Set, Clear };

struct FontClass {
  std::vector<std::string_view> classes;
  std::optional<std::string_view> family;
  Change bold = Change::Leave;
  Change italic = Change::Leave;
};
extern const std::vector<FontClass> FONT_CLASSES;

// Elements laid out as inline-blocks.
extern const std::array<std::string_view, 19> BLOCK_CLASSES;
// Elements whose border box takes the container's width.
extern const std::array<std::string_view, 8> FULL_WIDTH_CLASSES;
// Elements at least 1 px tall.
extern const std::array<std::string_view, 6> MIN_HEIGHT_CLASSES;

// A laid-out element. y grows downwards from the baseline.
struct Bx {
  std::vector<Item> items;
  float w = 0, h = 0, d = 0;
  bool line = false;     // holds in-flow content
  bool stretch = false;  // wants its container's width, which was not known yet

  // Joins `o` to the right of this box.
  void append(Bx&& o);
};

struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A float in the standard decimal syntax; a leading "+" is accepted, nothing may follow.
std::optional<float> parse_float(std::string_view s);
// A length in px: "em" (times em), "px", "%" (of the base, only when allowed and known) or a
// bare number. Nothing else parses.
std::optional<float> len(std::string_view s, float em, bool pct_allowed = false, std::optional<float> base = {});
// A four-sides shorthand as (top, right, bottom, left).
std::array<std::string_view, 4> sides(std::string_view s);
// The shortest decimal text that reads back as the same float, without exponent.
std::string write_num(float v);

class Engine {
 public:
  Engine(gui::TextSystem& text_system, uint32_t eqn) : text_system_(text_system), eqn(eqn) {}

  // The element's box; `parent` are the parent's own classes; `inline_block` is set for the
  // contents of vertical-list rows.
  Bx el(const El& e, const Sty& inherited, const std::vector<std::string>& parent, bool inline_block);
  // A glyph run of the text appended to the box.
  void text(std::string_view s, const Sty& sty, Bx& b);
  // Border sides of the rectangle as quads; styles 0 none, 1 solid, 2 dashed.
  static void borders(std::vector<Item>& items, Rect r, std::array<float, 4> widths, std::array<int, 4> styles,
                      gui::Hsla color);
  // The element's classes (and its "color" declaration) applied to the style.
  static void apply(const El& e, const std::vector<std::string>& parent, Sty& s);
  // A vertical list ("vlist-t") with its style already applied.
  Bx vlist(const El& v, const Sty& s);
  // The cell of a row group and its height.
  struct Cell {
    const El* el;
    std::optional<float> height;
  };
  static std::optional<Cell> cell(const std::vector<N>& children, float em);
  // A generated image of the svg element, cut to the visible part of its slot.
  void svg(const El& g, const Sty& s, Rect slot, std::optional<float> hv, std::optional<Rect> clip,
           std::vector<Item>& items);

  // One laid-out row of a vertical list.
  struct Entry {
    Bx bx;
    Sty sty;
    float ml = 0, mr = 0;
    float y = 0;
  };

 private:
  // The strut height and content box of a vertical-list row.
  std::pair<float, Bx> row(const El& r, const Sty& s);

  gui::TextSystem& text_system_;

 public:
  uint32_t eqn;  // equation numbers shown so far; the next one shows eqn + 1
};

// The asset path of a generated image text (prefix, SipHash-1-3 in hex, ".svg").
std::string svg_path(std::string_view text);
// Stores the image under its path unless the path is taken.
void store_svg(const std::string& path, std::string_view text);

}  // namespace editor::math
