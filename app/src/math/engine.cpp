// The element layout of the box engine: margins, paddings, borders, widths and vertical
// extents of inline content and inline-blocks, with their drawables.
#include "math/engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

namespace editor::math {

namespace {

bool in(std::string_view c, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), c) != list.end();
}

bool any_class_in(const El& e, std::span<const std::string_view> list) {
  for (const auto& c : e.classes)
    if (in(c, list)) return true;
  return false;
}

// Has to name the same classes as `piece_slice`: `el` leaves these children out of the content and
// draws them later by their slice. A class listed only here would never be drawn, and one known
// only there would be drawn and also laid out as content.
bool is_piece(const El& e) {
  return e.has_class("halfarrow-left") || e.has_class("halfarrow-right") || e.has_class("brace-left") ||
         e.has_class("brace-center") || e.has_class("brace-right");
}

// The larger of two values; a NaN on either side gives the other.
float fmax(float a, float b) { return std::fmax(a, b); }

// Any other word counts as none, so a declared style such as "dotted" also takes away a side that
// a class had switched on.
int border_style(std::string_view s) { return s == "solid" ? 1 : s == "dashed" ? 2 : 0; }

}  // namespace

void Item::move(float dx, float dy) {
  std::visit([&](auto& it) {
    it.x += dx;
    it.y += dy;
  }, v);
}

void Bx::append(Bx&& o) {
  // The shift uses the width before `o` is added: a drawable at 3 joined to a box 10 wide lands at
  // 13. Heights and depths take the larger value because both boxes share one baseline. A negative
  // `o.w` pulls whatever is appended next to the left.
  for (Item& it : o.items) {
    it.move(w, 0);
    items.push_back(std::move(it));
  }
  w += o.w;
  h = fmax(h, o.h);
  d = fmax(d, o.d);
  line = line || o.line;
  stretch = stretch || o.stretch;
}

std::optional<float> parse_float(std::string_view s) {
  // `from_chars` takes no leading plus, so it is removed here. A second sign is refused at once,
  // or "+-1" would read as -1.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) return std::nullopt;
  }
  const char* end = s.data() + s.size();
  float v = 0;
  auto [p, ec] = std::from_chars(s.data(), end, v);
  // Parsing stops at the first character that does not fit, so "1.5x" fails here. An out-of-range
  // number is still consumed to its end and passes on to the rounding below.
  if (p != end || s.empty()) return std::nullopt;
  if (ec == std::errc()) return v;
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // Beyond a float's range: the value rounds to infinity or to zero.
  double dv = 0;
  if (std::from_chars(s.data(), end, dv).ec == std::errc()) return static_cast<float>(dv);
  // Reached only when the number is beyond a double too. The exponent's sign then tells tiny from
  // huge: "1e-400" gives 0, "-1e400" gives minus infinity.
  bool tiny = false;
  if (size_t e = s.find_first_of("eE"); e != std::string_view::npos) tiny = e + 1 < s.size() && s[e + 1] == '-';
  float mag = tiny ? 0.f : INFINITY;
  return s[0] == '-' ? -mag : mag;
}

std::optional<float> len(std::string_view s, float em, bool pct_allowed, std::optional<float> base) {
  // Only outer spaces are dropped; "1 em" fails because the number may not be followed by a space.
  // With em 20, "0.5em" gives 10; "25%" of a base of 80 gives 20. Units not tested here fail in
  // `parse_float`, which accepts no trailing letters.
  s = trim_unicode(s);
  if (s.ends_with("em")) {
    auto v = parse_float(s.substr(0, s.size() - 2));
    if (!v) return std::nullopt;
    return *v * em;
  }
  if (s.ends_with("px")) return parse_float(s.substr(0, s.size() - 2));
  if (s.ends_with("%")) {
    if (!pct_allowed || !base) return std::nullopt;
    auto v = parse_float(s.substr(0, s.size() - 1));
    if (!v) return std::nullopt;
    return *v / 100 * *base;
  }
  return parse_float(s);
}

std::array<std::string_view, 4> sides(std::string_view s) {
  std::vector<std::string_view> parts = split_unicode(s);
  // The usual CSS shorthand: with three parts the left side repeats the right, so "1 2 3" gives 1,
  // 2, 3, 2. No parts, or more than four, give "0" on each side, which reads as zero for a length
  // and as none for a border style.
  switch (parts.size()) {
    case 1: return {parts[0], parts[0], parts[0], parts[0]};
    case 2: return {parts[0], parts[1], parts[0], parts[1]};
    case 3: return {parts[0], parts[1], parts[2], parts[1]};
    case 4: return {parts[0], parts[1], parts[2], parts[3]};
    default: return {"0", "0", "0", "0"};
  }
}

std::string write_num(float v) {
  // Room for any finite float in fixed notation: the largest has 39 digits before the point, and
  // the smallest ones need fewer than 50 characters.
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

void Engine::text(std::string_view s, const Sty& sty, Bx& b) {
  if (s.empty()) return;
  gui::TextRun run;
  run.len = s.size();
  run.font.family = std::string(sty.family);
  run.font.fallbacks = {std::string(FALLBACK_FAMILY)};
  run.font.weight = sty.bold ? 700 : 400;
  run.font.style = sty.italic ? gui::FontStyle::Italic : gui::FontStyle::Normal;
  run.color = sty.color;
  gui::ShapedLine line = text_system_.shape_line(std::string(s), sty.size, std::span<const gui::TextRun>(&run, 1));
  float ascent = line.layout.ascent, descent = line.layout.descent, width = line.layout.width;
  Item::Line& placed = std::get<Item::Line>(b.items.emplace_back(Item{Item::Line{}}).v);
  placed.line = std::move(line);
  placed.x = b.w;
  b.w += width;
  // The line is 1.2 times the font size tall, and what the glyphs leave of it is split evenly
  // above and below. With size 10, ascent 8 and descent 3, half is 0.5, giving height 8.5 and
  // depth 3.5. It turns negative when the glyphs are taller than the line.
  float half = (1.2f * sty.size - ascent - descent) * 0.5f;
  b.h = fmax(b.h, ascent + half);
  b.d = fmax(b.d, descent + half);
  b.line = true;
}

void Engine::borders(std::vector<Item>& items, Rect r, std::array<float, 4> widths, std::array<int, 4> styles,
                     gui::Hsla color) {
  float W = r.x1 - r.x0, H = r.y1 - r.y0;
  struct Side {
    float x, y, w, h;
    bool horizontal;
  };
  std::array<Side, 4> rects = {Side{r.x0, r.y0, W, widths[0], true}, Side{r.x1 - widths[1], r.y0, widths[1], H, false},
                               Side{r.x0, r.y1 - widths[2], W, widths[2], true}, Side{r.x0, r.y0, widths[3], H, false}};
  for (size_t i = 0; i < 4; ++i) {
    const Side& s = rects[i];
    // Written as negated comparisons so that a NaN size is skipped as well as a zero or negative
    // one.
    if (!(s.w > 0) || !(s.h > 0) || !(widths[i] > 0)) continue;
    // Style 0 is not tested for: a side is absent when its width is 0, which `borders_of`
    // guarantees for style none. Any other caller has to do the same.
    if (styles[i] != 2) {
      items.push_back(Item{Item::Quad{color, s.x, s.y, s.w, s.h}});
      continue;
    }
    // Dashes and gaps are equally long, three border widths but at least 2 px, and the last dash
    // is cut at the end of the side. Width 0.5 and length 9 give dashes at 0, 4 and 8, the last
    // one 1 long.
    float dash = std::max(3 * widths[i], 2.f);
    float length = s.horizontal ? s.w : s.h;
    for (float at = 0; at < length; at += 2 * dash) {
      float l = std::min(dash, length - at);
      if (s.horizontal) {
        items.push_back(Item{Item::Quad{color, s.x + at, s.y, l, s.h}});
      } else {
        items.push_back(Item{Item::Quad{color, s.x, s.y + at, s.w, l}});
      }
    }
  }
}

namespace {

struct Sides {
  float left = 0, right = 0;
};

// An element's own length, read against its font size and, where allowed, its container.
std::optional<float> length_of(const std::string* v, const Sty& S, bool pct = false) {
  // A missing declaration and an unreadable one both give nothing, so callers keep the value the
  // classes set.
  if (!v) return std::nullopt;
  return len(*v, S.size, pct, S.pct);
}

Sides horizontal_margins(const El& e, const Sty& S, const std::vector<std::string>& parent) {
  const float em = S.size;
  Sides m;
  // The negative right margin lets what follows a root index move back over it: at font size 18
  // the index starts 5 px in and its box ends 10 px early.
  if (e.has_class("root")) {
    bool sqrt = std::find(parent.begin(), parent.end(), "sqrt") != parent.end();
    m.left = sqrt ? 0.2777778f * em : 0;
    m.right = sqrt ? -0.5555556f * em : 0;
  }
  if (e.has_class("angl")) m.right = 0.03889f * em;
  if (e.has_class("cancel-lap")) m.left = m.right = -0.2f * em;
  // The shorthand replaces both class values, an unreadable part counting as 0. It is read before
  // the single sides so that those can still override it.
  if (const std::string* v = e.style("margin")) {
    auto parts = sides(*v);
    m.left = len(parts[3], em, true, S.pct).value_or(0);
    m.right = len(parts[1], em, true, S.pct).value_or(0);
  }
  if (auto v = length_of(e.style("margin-left"), S, true)) m.left = *v;
  if (auto v = length_of(e.style("margin-right"), S, true)) m.right = *v;
  return m;
}

Sides horizontal_paddings(const El& e, const Sty& S) {
  const float em = S.size;
  Sides p;
  if (e.has_class("x-arrow-pad")) p.left = p.right = 0.5f * em;
  if (e.has_class("cd-arrow-pad")) {
    p.left = 0.27778f * em;
    p.right = 0.55556f * em;
  }
  if (e.has_class("boxpad")) p.left = p.right = 0.3f * em;
  if (e.has_class("cancel-pad")) p.left = p.right = 0.2f * em;
  if (e.has_class("anglpad")) p.left = p.right = 0.03889f * em;
  if (auto v = length_of(e.style("padding-left"), S, true)) p.left = *v;
  if (auto v = length_of(e.style("padding-right"), S, true)) p.right = *v;
  return p;
}

// Borders: top, right, bottom, left.
struct Borders {
  std::array<float, 4> width{};
  std::array<int, 4> style{};
  gui::Hsla color;
  bool boxed = false;  // the width given is the border box's
};

Borders borders_of(const El& e, const Sty& S) {
  const float em = S.size;
  Borders b;
  auto& bw = b.width;
  auto& bs = b.style;
  // These classes switch on only the style of the bottom side. Its width stays 0, and the line
  // invisible, unless a declaration below supplies one.
  if (e.has_class("frac-line") || e.has_class("overline-line") || e.has_class("underline-line") ||
      e.has_class("hline"))
    bs[2] = 1;
  if (e.has_class("hdashline")) bs[2] = 2;
  if (e.has_class("rule")) bs = {1, 1, 1, 1};
  if (e.has_class("fbox") || e.has_class("fcolorbox")) {
    bw = {0.04f * em, 0.04f * em, 0.04f * em, 0.04f * em};
    bs = {1, 1, 1, 1};
    b.boxed = true;
  }
  if (e.has_class("sout")) {
    bw[2] = 0.08f * em;
    bs[2] = 1;
  }
  if (e.has_class("angl")) {
    bw[0] = bw[1] = 0.049f * em;
    bs[0] = bs[1] = 1;
    b.boxed = true;
  }
  if (const std::string* v = e.style("border-style")) {
    auto parts = sides(*v);
    for (size_t i = 0; i < 4; ++i) bs[i] = border_style(parts[i]);
  }
  if (const std::string* v = e.style("border-width")) {
    auto parts = sides(*v);
    for (size_t i = 0; i < 4; ++i) bw[i] = len(parts[i], em).value_or(0);
  }
  b.color = S.color;
  if (const std::string* v = e.style("border-color"))
    if (auto c = css_color(*v)) b.color = *c;
  static constexpr std::array<std::string_view, 4> SIDE = {"top", "right", "bottom", "left"};
  for (size_t i = 0; i < 4; ++i) {
    std::string base = "border-" + std::string(SIDE[i]);
    if (auto v = length_of(e.style(base + "-width"), S)) bw[i] = *v;
    if (const std::string* v = e.style(base + "-style")) bs[i] = border_style(*v);
  }
  // Runs last, once style and width are both final. Widths go down to a multiple of half a pixel
  // but not below one half: 1.3 becomes 1, 0.8 and 0.1 become 0.5. A side without a style, or with
  // a zero or NaN width, becomes exactly 0, so it takes no room in the layout either.
  for (size_t i = 0; i < 4; ++i)
    bw[i] = (bs[i] == 0 || !(bw[i] > 0)) ? 0 : std::max(std::floor(2 * bw[i]), 1.f) / 2;
  return b;
}

// The share of the padding box a stretchy piece takes, and where it starts; none for other
// children.
std::optional<std::pair<float, float>> piece_slice(const El& c, float PW) {
  // The shares add up to slightly more than the whole so that neighbours overlap instead of
  // leaving a seam. With PW 100 the half arrows cover 0 to 50.2 and 49.8 to 100; the brace parts
  // cover 0 to 25.1, 25 to 75 and 74.9 to 100.
  if (c.has_class("halfarrow-left")) return std::pair{0.502f, 0.f};
  if (c.has_class("halfarrow-right")) return std::pair{0.502f, PW - 0.502f * PW};
  if (c.has_class("brace-left")) return std::pair{0.251f, 0.f};
  if (c.has_class("brace-center")) return std::pair{0.5f, 0.25f * PW};
  if (c.has_class("brace-right")) return std::pair{0.251f, PW - 0.251f * PW};
  return std::nullopt;
}

}  // namespace

Bx Engine::el(const El& e, const Sty& inherited, const std::vector<std::string>& parent, bool inline_block) {
  // The style comes first, since each length below depends on the element's own font size. The
  // content is then laid out from x 0 in `A`, the width and vertical extent are settled, and only
  // then is the content shifted into place and joined by borders and images.
  Sty S = inherited;
  apply(e, parent, S);
  if (e.tag == "svg" || e.has_class("vlist-s") || e.has_class("mathml")) return Bx{};
  if (e.has_class("vlist-t")) return vlist(e, S);

  float em = S.size;
  auto length = [&](const std::string* v, bool pct = false) { return length_of(v, S, pct); };

  const bool block = inline_block || any_class_in(e, BLOCK_CLASSES);
  const bool overlay = e.has_class("overlay");
  const bool llap = e.has_class("llap"), clap = e.has_class("clap");
  const bool lap = llap || e.has_class("rlap") || clap;

  const Sides margin = horizontal_margins(e, S, parent);
  const float ml = margin.left, mr = margin.right;
  const Sides padding = horizontal_paddings(e, S);
  const float pl = padding.left, pr = padding.right;
  const Borders border = borders_of(e, S);
  const std::array<float, 4>& bw = border.width;
  const bool boxed = border.boxed;
  const float bT = bw[0], bR = bw[1], bB = bw[2], bL = bw[3];

  // Content.
  Bx A;
  if (e.has_class("eqn-num")) {
    // The counter belongs to the engine, so numbering runs on through all elements laid out with
    // it, in document order.
    ++eqn;
    text("(" + std::to_string(eqn) + ")", S, A);
  }
  for (const N& child : e.children) {
    if (const std::string* t = child.text()) {
      text(*t, S, A);
      continue;
    }
    const El& c = *child.el();
    // Left out here because they are placed later: images and pieces need the finished padding
    // box, and a lap's inner part must not add to the width.
    if (c.tag == "svg" || is_piece(c) || (lap && c.has_class("inner"))) continue;
    Bx b = el(c, S, e.classes, false);
    // `el` reports a line for every overlay, so the flag is put back afterwards. Otherwise an
    // overlay alone would make this element size itself by its content and ignore its declared
    // height.
    bool keep = A.line;
    A.append(std::move(b));
    if (c.has_class("overlay")) A.line = keep;
  }
  const bool has_line = A.line;
  if (lap) {
    for (const El* c : e.els()) {
      if (!c->has_class("inner")) continue;
      Bx I = el(*c, S, e.classes, false);
      // The inner box is hung on the current position without widening `A`: 30 wide, it starts at
      // -30 for llap, at -15 for clap and at 0 for rlap. It still counts towards height and depth.
      float s = llap ? -I.w : clap ? -0.5f * I.w : 0;
      for (Item& it : I.items) {
        it.move(s + A.w, 0);
        A.items.push_back(std::move(it));
      }
      A.h = fmax(A.h, I.h);
      A.d = fmax(A.d, I.d);
      break;
    }
  }

  float cw = A.w;
  bool stretch = A.stretch;
  const bool full = any_class_in(e, FULL_WIDTH_CLASSES);
  if (block || overlay) {
    float extra = pl + pr + bR + bL;
    std::optional<float> W;
    const std::string* wdecl = e.style("width");
    if (wdecl) {
      W = len(*wdecl, em, true, S.pct);
      // A percentage of an unknown width cannot be resolved yet, so the wish is passed up through
      // the `stretch` flag.
      if (!wdecl->empty() && wdecl->ends_with("%") && !S.pct) stretch = true;
    }
    if (!W && full) {
      if (S.pct) {
        // Either way the border box fills the container. With a container of 100 and 10 of padding
        // and borders, `cw` ends as 90: a boxed element loses the 10 further down, the others lose
        // it here.
        W = boxed ? *S.pct : *S.pct - extra;
      } else {
        stretch = true;
      }
    }
    if (e.has_class("thinbox")) {
      W = e.has_class("nulldelimiter") ? 0.12f * em : 0.f;
    } else if (e.has_class("nulldelimiter")) {
      W = 0.12f * em;
    }
    if (W) {
      cw = boxed ? *W - extra : *W;
    } else if (stretch && full) {
      // Contributes no width of its own while the container's is unknown; the flag tells the
      // caller that it wants to be stretched.
      cw = 0;
    }
    float m = length(e.style("min-width"), true).value_or(0);
    if (e.has_class("vertical-separator")) m = std::max(m, 1.f);
    // As `m` is at least 0 here, this also stops a boxed width smaller than its padding and
    // borders from going negative.
    cw = std::max(cw, m);
  }
  // These zero widths come after the minimum width and override it. The drawables stay, so the
  // content sticks out of a box that takes no room.
  if (e.has_class("accent-body") && !e.has_class("accent-full")) cw = 0;
  if (lap) {
    cw = 0;
  } else if (e.has_class("mtr-glue") && block) {
    cw = 0;
  }

  // Vertical extent.
  float top, bottom;
  // Inline elements, and blocks holding a line, follow their content around the baseline, and a
  // declared height has no effect on them. Other blocks stand on the baseline: with height 0 and a
  // bottom border of 0.5, top is -0.5 and bottom 0.
  if (!(block || overlay) || has_line) {
    top = -A.h;
    bottom = A.d;
  } else {
    float h = length(e.style("height")).value_or(A.h);
    if (any_class_in(e, MIN_HEIGHT_CLASSES)) h = std::max(h, 1.f);
    top = boxed ? -std::max(h, bT + bB) : -(bT + h + bB);
    bottom = 0;
  }

  // `xL` is the left edge of the padding box, `cx` that of the content, `right` the outer edge of
  // the border. With margin 2, borders 1, paddings 3 and content 20 they are 3, 6 and 30.
  const float xL = ml + bL, cx = xL + pl, right = cx + cw + pr + bR;
  // Filled in the order background, content, borders, images, so whoever paints the items in
  // sequence gets the background underneath.
  std::vector<Item> items;
  if (const std::string* v = e.style("background-color"))
    if (auto c = css_color(*v)) items.push_back(Item{Item::Quad{*c, ml, top, right - ml, bottom - top}});
  for (Item& it : A.items) {
    it.move(cx, 0);
    items.push_back(std::move(it));
  }
  borders(items, Rect{ml, top, right, bottom}, bw, border.style, border.color);

  // Images: svg children in the padding box, stretchy pieces in their slices of it.
  Rect P{xL, top + bT, right - bR, bottom - bB};
  float PW = (right - bR) - xL;
  std::optional<Rect> clip;
  if (e.has_class("hide-tail") || e.has_class("stretchy")) clip = P;
  std::optional<float> hv = length(e.style("height"));
  for (const El* c : e.els()) {
    if (c->tag == "svg") {
      svg(*c, S, P, hv, clip, items);
      continue;
    }
    const auto slice = piece_slice(*c, PW);
    if (!slice) continue;
    const auto [f, ox] = *slice;
    float pw = f * PW;
    // A piece may change the font size, so its height is read against its own style rather than
    // this element's.
    Sty S2 = S;
    apply(*c, e.classes, S2);
    std::optional<float> ph;
    if (const std::string* v = c->style("height")) ph = len(*v, S2.size);
    // Without a readable height the slot is 0 tall. The slice also serves as the clip, which keeps
    // each piece's image inside its own share.
    Rect R{xL + ox, top + bT, xL + ox + pw, top + bT + ph.value_or(0)};
    for (const El* g : c->els())
      if (g->tag == "svg") svg(*g, S2, R, ph, R, items);
  }

  // Relative offsets move the drawables, not the box; vertical-align moves both.
  float va = length(e.style("vertical-align")).value_or(0);
  float dx = 0, dy = 0;
  // As in CSS, left wins over right and top over bottom. The losing sides push the opposite way:
  // "right" of 5 px gives -5.
  if (auto v = length(e.style("left"), true)) {
    dx = *v;
  } else if (auto r = length(e.style("right"), true)) {
    dx = -*r;
  }
  if (auto v = length(e.style("top"))) {
    dy = *v;
  } else if (auto b = length(e.style("bottom"))) {
    dy = -*b;
  }
  if (va != 0 || dx != 0 || dy != 0)
    for (Item& it : items) it.move(dx, dy - va);

  Bx out;
  out.items = std::move(items);
  // The right margin counts in the width, and a negative one lets the next sibling overlap. `dx`
  // and `dy` are left out on purpose. `va` shifts height into depth without changing their sum:
  // top -8, bottom 2 and `va` 3 give height 11 and depth -1.
  out.w = right + mr;
  out.h = va - top;
  out.d = bottom - va;
  // False only for an inline element with no margin, no padding and no line inside, which lets the
  // parent go on treating itself as empty.
  out.line = ml != 0 || mr != 0 || pl != 0 || pr != 0 || block || overlay || has_line;
  out.stretch = stretch;
  return out;
}

}  // namespace editor::math
