// Vertical lists: rows stacked by explicit offsets and struts (fractions, scripts, limits,
// accents, matrix columns), with a second pass that gives full-width rows the list's width.
#include <algorithm>
#include <cmath>

#include "math/engine.h"

namespace editor::math {

// Takes the first child element with the class vlist and ignores the rest. The height stays empty
// when the style is missing or cannot be read, which callers treat as zero.
std::optional<Engine::Cell> Engine::cell(const std::vector<N>& children, float em) {
  for (const N& c : children) {
    const El* e = c.el();
    if (!e || !e->has_class("vlist")) continue;
    std::optional<float> h;
    if (const std::string* v = e->style("height")) h = len(*v, em);
    return Cell{e, h};
  }
  return std::nullopt;
}

// Returns the strut height apart from the content: a pstrut adds nothing to the box, it only
// shifts the row in vlist.
std::pair<float, Bx> Engine::row(const El& r, const Sty& s) {
  Bx b;
  float strut = 0;
  for (const N& child : r.children) {
    if (const std::string* t = child.text()) {
      text(*t, s, b);
      continue;
    }
    const El& c = *child.el();
    if (c.has_class("pstrut")) {
      const std::string* v = c.style("height");
      strut = v ? len(*v, s.size).value_or(0) : 0;
      continue;
    }
    b.append(el(c, s, r.classes, true));
  }
  return {strut, std::move(b)};
}

// Works in two passes, because the list's width is known only after each row has been measured
// once.
Bx Engine::vlist(const El& v, const Sty& s) {
  Bx out;
  out.line = true;
  std::vector<const El*> groups;
  for (const El* c : v.els())
    if (c->has_class("vlist-r")) groups.push_back(c);
  if (groups.empty()) return out;
  std::optional<Cell> first = cell(groups[0]->children, s.size);
  if (!first) return out;
  // The first group's cell gives the height above the baseline and holds the rows; a second group
  // contributes only the depth.
  float H = first->height.value_or(0), D = 0;
  if (groups.size() > 1)
    if (auto second = cell(groups[1]->children, s.size); second && second->height) D = *second->height;

  std::vector<Entry> entries;
  std::vector<const El*> rows = first->el->els();
  std::vector<uint32_t> numbered_before;  // so that a second pass shows the same numbers
  for (const El* r : rows) {
    numbered_before.push_back(eqn);
    Sty s2 = s;
    apply(*r, first->el->classes, s2);
    auto get = [&](std::string_view name) {
      const std::string* d = r->style(name);
      return d ? len(*d, s2.size).value_or(0) : 0.f;
    };
    float top = get("top"), ml = get("margin-left"), mr = get("margin-right");
    auto [p, b] = row(*r, s2);
    // The offset counts from the strut, so both are added: top -3.7 with a strut of 3 puts the row
    // at -0.7.
    entries.push_back(Entry{std::move(b), s2, ml, mr, top + p});
  }
  float W = 0;
  for (const Entry& e : entries) W = std::fmax(W, e.ml + e.bx.w + e.mr);
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    if (e.bx.stretch) {
      // Rows that stretch are laid out again with the width left between their margins.
      e.sty.pct = W - e.ml - e.mr;
      uint32_t after = eqn;
      // Equation numbers are rewound for the repeat and then restored, otherwise the row would
      // count its equations twice.
      eqn = numbered_before[i];
      e.bx = row(*rows[i], e.sty).second;
      eqn = after;
    }
    // Spare width is shared by alignment: W = 10, a row 4 wide, no margins and align 0.5 give x =
    // 3.
    float x = e.ml + (W - e.ml - e.mr - e.bx.w) * e.sty.align;
    for (Item& it : e.bx.items) {
      it.move(x, e.y);
      out.items.push_back(std::move(it));
    }
  }
  out.w = W;
  out.h = H;
  out.d = D;
  return out;
}

}  // namespace editor::math
