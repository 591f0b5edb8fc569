// Class rules: the inherited style from an element's classes, and the class tables the box
// engine reads.
#include <charconv>

#include "math/engine.h"

namespace editor::math {

namespace {

// The same test as El::has_class for a bare list, needed because a parent is passed as its classes
// only.
bool has_any(const std::vector<std::string>& classes, std::string_view c) {
  for (const auto& k : classes)
    if (k == c) return true;
  return false;
}

// The number after `prefix` in the first class that is the prefix followed by an unsigned
// decimal number ("+" allowed in front).
std::optional<unsigned> level(const El& e, std::string_view prefix) {
  // A class that does not fit is passed over and the search goes on. With the prefix "size",
  // "size3" gives 3, while "reset-size6" does not start with it and "size" alone has no number.
  for (const auto& c : e.classes) {
    if (!c.starts_with(prefix)) continue;
    std::string_view rest = std::string_view(c).substr(prefix.size());
    if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
    if (rest.empty() || rest[0] < '0' || rest[0] > '9') continue;
    unsigned v = 0;
    auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (ec == std::errc() && p == rest.data() + rest.size()) return v;
  }
  return std::nullopt;
}

}  // namespace

// Engine::apply goes through the rows in order and lets every matching one act, so a later row
// wins where two set the same property. An empty family or Leave keeps the inherited value:
// "textbf" with "texttt" gives bold typewriter.
const std::vector<FontClass> FONT_CLASSES = {
    {{"textbf"}, std::nullopt, Change::Set, Change::Leave},
    {{"textit"}, std::nullopt, Change::Leave, Change::Set},
    {{"textrm"}, family::MAIN, Change::Leave, Change::Leave},
    {{"textsf"}, family::SANS, Change::Leave, Change::Leave},
    {{"texttt"}, family::TYPEWRITER, Change::Leave, Change::Leave},
    {{"mathnormal"}, family::MATH, Change::Leave, Change::Set},
    {{"mathit"}, family::MAIN, Change::Leave, Change::Set},
    {{"mathrm"}, std::nullopt, Change::Leave, Change::Clear},
    {{"mathbf"}, family::MAIN, Change::Set, Change::Leave},
    {{"boldsymbol"}, family::MATH, Change::Set, Change::Set},
    {{"amsrm", "mathbb", "textbb"}, family::AMS, Change::Leave, Change::Leave},
    {{"mathcal"}, family::CALIGRAPHIC, Change::Leave, Change::Leave},
    {{"mathfrak", "textfrak"}, family::FRAKTUR, Change::Leave, Change::Leave},
    {{"mathboldfrak", "textboldfrak"}, family::FRAKTUR, Change::Set, Change::Leave},
    {{"mathtt"}, family::TYPEWRITER, Change::Leave, Change::Leave},
    {{"mathscr", "textscr"}, family::SCRIPT, Change::Leave, Change::Leave},
    {{"mathsf", "textsf"}, family::SANS, Change::Leave, Change::Leave},
    {{"mathboldsf", "textboldsf"}, family::SANS, Change::Set, Change::Leave},
    {{"mathsfit", "mathitsf", "textitsf"}, family::SANS, Change::Leave, Change::Set},
    {{"mainrm"}, family::MAIN, Change::Leave, Change::Clear},
};

// The count in the type must grow with the list. A count larger than the list would compile and
// leave empty names at the end.
const std::array<std::string_view, 19> BLOCK_CLASSES = {
    "base",  "strut",      "mspace",    "nulldelimiter", "frac-line",          "rule",       "overline-line",
    "underline-line", "hline", "hdashline", "fix",     "vertical-separator", "arraycolsep", "cd-vert-arrow",
    "overlay", "stretchy", "vbox",      "hbox",          "thinbox"};

// All of these but "hide-tail" are block classes too.
const std::array<std::string_view, 8> FULL_WIDTH_CLASSES = {"frac-line", "overline-line", "underline-line", "hline",
                                                             "hdashline", "stretchy",      "hide-tail",      "hbox"};

// All six are block classes too; "rule" is the one that is not also full width.
const std::array<std::string_view, 6> MIN_HEIGHT_CLASSES = {"frac-line", "overline-line", "underline-line",
                                                             "hline",     "hdashline",     "rule"};

// Changes s in place, so the caller passes in a style already holding the inherited values;
// whatever no rule touches stays inherited. The order of the steps matters, since several write
// the same field and the last one wins.
void Engine::apply(const El& e, const std::vector<std::string>& parent, Sty& s) {
  // Size levels: rescaled from level n to level m.
  if (e.has_class("sizing") || e.has_class("fontsize-ensurer")) {
    auto n = level(e, "reset-size");
    auto m = level(e, "size");
    // Both levels must be present and lie in 1 to 11, which keeps the indexes within 0 to 10.
    // "reset-size6 size3" multiplies by SIZES[2] and divides by SIZES[5], undoing the old level
    // before applying the new one.
    if (n && m && *n >= 1 && *n <= 11 && *m >= 1 && *m <= 11) s.size = s.size * SIZES[*m - 1] / SIZES[*n - 1];
  }
  for (const FontClass& row : FONT_CLASSES) {
    bool match = false;
    for (std::string_view c : row.classes) match = match || e.has_class(c);
    if (!match) continue;
    if (row.family) s.family = *row.family;
    if (row.bold != Change::Leave) s.bold = row.bold == Change::Set;
    if (row.italic != Change::Leave) s.italic = row.italic == Change::Set;
  }
  // Runs after the font classes, so a sized delimiter takes its size family even when a font class
  // has set another.
  if (e.has_class("delimsizing")) {
    if (e.has_class("size1")) s.family = family::SIZE1;
    if (e.has_class("size2")) s.family = family::SIZE2;
    if (e.has_class("size3")) s.family = family::SIZE3;
    if (e.has_class("size4")) s.family = family::SIZE4;
  }
  // Here the parent's class decides, and it overrides the family chosen from the element's own
  // classes.
  if (has_any(parent, "delim-size1")) {
    s.family = family::SIZE1;
  } else if (has_any(parent, "delim-size4")) {
    s.family = family::SIZE4;
  }
  if (e.has_class("op-symbol")) {
    if (e.has_class("small-op")) {
      s.family = family::SIZE1;
    } else if (e.has_class("large-op")) {
      s.family = family::SIZE2;
    }
  }
  // A colour that css_color cannot read leaves the inherited one in place.
  if (const std::string* c = e.style("color"))
    if (auto col = css_color(*c)) s.color = *col;
  // The value runs from 0 for left through 0.5 for centre to 1 for right. The first matching
  // branch decides, so "msupsub" wins over "mover".
  if (e.has_class("msupsub") || e.has_class("svg-align") || e.has_class("cd-label-left")) {
    s.align = 0;
  } else if (e.has_class("x-arrow") || e.has_class("mover") || e.has_class("munder")) {
    s.align = 0.5f;
  } else if (e.has_class("cd-label-right")) {
    s.align = 1;
  }
  // Comes last so that the parent's kind overrides the alignment set above. Under a parent with
  // none of these classes, the value stays as it was.
  if (e.has_class("vlist-t") && !parent.empty()) {
    if (has_any(parent, "mfrac") || has_any(parent, "op-limits") || has_any(parent, "accent") ||
        has_any(parent, "col-align-c")) {
      s.align = 0.5f;
    } else if (has_any(parent, "col-align-l")) {
      s.align = 0;
    } else if (has_any(parent, "col-align-r")) {
      s.align = 1;
    }
  }
}

}  // namespace editor::math
