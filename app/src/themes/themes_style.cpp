// The style property table and the typed lookups with their fall-back rules.
#include <mutex>

#include "themes/theme.h"
#include "themes/themes.h"
#include "themes/tovik_theme.h"

namespace themes {

namespace {

using D = Def;

// Builds the table that both the parser and the lookups work from. A row gives the key used by
// lookups, the defaults for varnel and tovik, the CSS selector and property that set it, and the
// kind that convert() checks. Selectors must be spelled as canon_sel returns them and properties
// as expand returns them, or no declaration will reach the row.
std::vector<Prop> build_props() {
  std::vector<Prop> t;
  // The number of rows below: 14 before the headings, 9 times 7 for the headings, 48 after them
  // and 9 for syntax. Another count would still work, at the cost of a reallocation or some spare
  // room.
  t.reserve(134);
  auto row = [&t](std::string key, Def varnel, Def tovik, std::string_view sel, std::string_view prop, Kind kind) {
    t.push_back({std::move(key), varnel, tovik, sel, prop, kind});
  };
  // none marks a row that the base style does not use: the parser refuses values for it. inherit
  // is a real default and lets a theme set the colour, but makes Style::color return nullopt until
  // it does.
  const D none = D::none(), inherit = D::inherit();
  const D sys = D::font(".SystemUIFont");
  row("page.bg", D::token("bg_body"), D::token("bg_body"), ".page", "background-color", Kind::Color);
  row("page.color", D::token("text"), D::token("text"), ".page", "color", Kind::Color);
  row("page.font", sys, sys, ".page", "font-family", Kind::Font);
  row("page.size", D::number(15), D::number(16), ".page", "font-size", Kind::Length);
  row("page.line", D::number(22), D::number(26), ".page", "line-height", Kind::Length);
  row("page.width", D::number(820), D::number(820), ".page", "max-width", Kind::Length);
  row("page.caret", D::token("caret"), D::token("caret"), ".page", "caret-color", Kind::Color);
  row("selection", D::token("selection"), D::token("selection"), "::selection", "background-color", Kind::Color);
  row("p.gap", D::number(13), D::number(8), "p", "margin-bottom", Kind::Length);
  row("title.font", sys, sys, ".title", "font-family", Kind::Font);
  row("title.size", D::number(34), D::number(34), ".title", "font-size", Kind::Length);
  row("title.line", D::number(55.25f), D::number(55.25f), ".title", "line-height", Kind::Length);
  row("title.weight", D::number(700), D::number(500), ".title", "font-weight", Kind::Weight);
  row("title.color", inherit, inherit, ".title", "color", Kind::Color);

  // Headings: per level, varnel / tovik.
  static constexpr std::string_view SELECTORS[] = {"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9"};
  struct Level {
    float size[2], line[2], weight[2], mt[2], mb[2];
  };
  static constexpr Level LEVELS[] = {
      {{21, 26}, {27, 36.4f}, {700, 500}, {48, 26}, {16, 10}}, {{19, 22}, {25, 30.8f}, {700, 500}, {36, 22}, {16, 8}},
      {{18, 20}, {24, 28}, {600, 500}, {28, 20}, {12, 8}},     {{16, 18}, {25, 25.2f}, {600, 500}, {16, 18}, {16, 8}},
      {{15, 16}, {22, 26}, {600, 500}, {13, 18}, {13, 8}},     {{15, 16}, {22, 26}, {600, 500}, {13, 16}, {13, 8}},
      {{15, 16}, {22, 26}, {600, 500}, {13, 16}, {13, 8}},     {{15, 16}, {22, 26}, {600, 500}, {13, 16}, {13, 8}},
      {{15, 16}, {22, 26}, {600, 500}, {13, 16}, {13, 8}},
  };
  // SELECTORS and LEVELS are read side by side, so both need nine entries in the same order.
  for (int n = 0; n < 9; ++n) {
    std::string h(SELECTORS[n]);
    const Level& l = LEVELS[n];
    row(h + ".font", sys, none, SELECTORS[n], "font-family", Kind::Font);
    row(h + ".size", D::number(l.size[0]), D::number(l.size[1]), SELECTORS[n], "font-size", Kind::Length);
    row(h + ".line", D::number(l.line[0]), D::number(l.line[1]), SELECTORS[n], "line-height", Kind::Length);
    row(h + ".weight", D::number(l.weight[0]), D::number(l.weight[1]), SELECTORS[n], "font-weight", Kind::Weight);
    row(h + ".color", inherit, none, SELECTORS[n], "color", Kind::Color);
    row(h + ".mt", D::number(l.mt[0]), D::number(l.mt[1]), SELECTORS[n], "margin-top", Kind::Length);
    row(h + ".mb", D::number(l.mb[0]), D::number(l.mb[1]), SELECTORS[n], "margin-bottom", Kind::Length);
  }

  row("strong.weight", D::number(700), none, "strong", "font-weight", Kind::Weight);
  row("strong.color", inherit, none, "strong", "color", Kind::Color);
  row("a.color", D::token("link"), D::token("link"), "a", "color", Kind::Color);
  row("a.underline", D::on(false), none, "a", "text-decoration", Kind::Underline);
  row("a.underline-color", inherit, none, "a", "text-decoration-color", Kind::Color);
  row("a.hover", D::token("link_hover"), D::token("link_hover"), "a:hover", "color", Kind::Color);
  row("code.color", inherit, none, "code", "color", Kind::Color);
  row("code.bg", D::token("code_chip"), none, "code", "background-color", Kind::Color);
  row("code.border", D::token("code_chip_border"), none, "code", "border-color", Kind::Color);
  row("code.radius", D::number(3), none, "code", "border-radius", Kind::Length);
  row("code.pad", D::number(4), none, "code", "padding-left", Kind::Length);
  row("pre.font", D::font(".AppleSystemUIFontMonospaced"), D::font("Menlo"), "pre", "font-family", Kind::Font);
  row("pre.size", D::number(13), none, "pre", "font-size", Kind::Length);
  row("pre.line", D::number(20), none, "pre", "line-height", Kind::Length);
  row("pre.color", D::token("code_text"), D::token("code_text"), "pre", "color", Kind::Color);
  row("pre.bg", D::token("code_bg"), D::token("code_bg"), "pre", "background-color", Kind::Color);
  row("pre.border", D::token("code_border"), D::token("code_border"), "pre", "border-color", Kind::Color);
  row("pre.radius", D::number(6), none, "pre", "border-radius", Kind::Length);
  // Set through display: "none" on .line-numbers turns the flag off, while block, inline and flex
  // turn it on.
  row("pre.numbers", D::on(true), none, ".line-numbers", "display", Kind::Display);
  row("pre.number-color", D::token("code_line_number"), D::token("code_line_number"), ".line-numbers", "color",
      Kind::Color);
  row("pre.gutter", D::token("code_gutter"), D::token("code_gutter"), ".line-numbers", "background-color",
      Kind::Color);
  row("quote.bar", D::number(4), none, "blockquote", "border-left-width", Kind::Length);
  row("quote.bar-color", D::token("quote_bar"), D::token("quote_bar"), "blockquote", "border-left-color", Kind::Color);
  row("quote.indent", D::number(16), none, "blockquote", "padding-left", Kind::Length);
  row("quote.color", inherit, none, "blockquote", "color", Kind::Color);
  row("quote.italic", D::on(false), none, "blockquote", "font-style", Kind::Italic);
  row("list.indent", D::number(25), none, "ul", "padding-left", Kind::Length);
  row("bullet.color", inherit, none, "ul li::marker", "color", Kind::Color);
  row("number.color", inherit, none, "ol li::marker", "color", Kind::Color);
  // The parser maps height on .task to width, so both properties end up here.
  row("task.size", D::number(17), none, ".task", "width", Kind::Length);
  row("task.radius", D::number(5), none, ".task", "border-radius", Kind::Length);
  row("task.border", D::token("todo_box"), D::token("todo_box"), ".task", "border-color", Kind::Color);
  row("task.checked", D::token("primary"), none, ".task:checked", "background-color", Kind::Color);
  row("task.check", D::color(0xFFFFFF), none, ".task:checked", "color", Kind::Color);
  row("done.color", D::token("todo_done"), D::token("todo_done"), ".task-done", "color", Kind::Color);
  row("done.strike", D::on(true), none, ".task-done", "text-decoration", Kind::Strike);
  // 0 is dotted in the numbering that convert() uses for line styles.
  row("hr.style", D::line_style(0), none, "hr", "border-top-style", Kind::LineStyle);
  row("hr.width", D::number(1.5f), none, "hr", "border-top-width", Kind::Length);
  row("hr.color", D::token("separator_dots"), D::token("separator_dots"), "hr", "border-top-color", Kind::Color);
  row("table.size", D::number(14), none, "table", "font-size", Kind::Length);
  row("table.line-height", D::number(20), none, "table", "line-height", Kind::Length);
  // Mind the key: here "table.line" is the border colour and "table.line-height" the line height,
  // while "page.line" and "pre.line" are line heights.
  row("table.line", D::token("table_line"), D::token("table_line"), "table", "border-color", Kind::Color);
  row("table.radius", D::number(0), none, "table", "border-radius", Kind::Length);
  row("th.bg", D::token("table_header"), D::token("table_header"), "th", "background-color", Kind::Color);
  row("callout.radius", D::number(4), none, ".callout", "border-radius", Kind::Length);
  // This is a width, unlike "code.border" and "pre.border", which are colours. There is no colour
  // row for .callout, so the colour in a border shorthand is reported as unmatched.
  row("callout.border", D::number(1), none, ".callout", "border-width", Kind::Length);
  row("callout.pad-y", D::number(12), none, ".callout", "padding-top", Kind::Length);
  row("callout.pad-x", D::number(14), none, ".callout", "padding-left", Kind::Length);
  struct Syntax {
    const char* key;
    std::string_view sel;
    uint32_t rgb;
  };
  static constexpr Syntax SYNTAX[] = {
      {"syntax.comment", ".token.comment", 0x8D9096},    {"syntax.keyword", ".token.keyword", 0xB2565C},
      {"syntax.tag", ".token.tag", 0xB2565C},            {"syntax.string", ".token.string", 0x89713A},
      {"syntax.number", ".token.number", 0x9759B3},      {"syntax.literal", ".token.boolean", 0x9759B3},
      {"syntax.type", ".token.class-name", 0x3878B1},    {"syntax.attr", ".token.attr-name", 0x3878B1},
      {"syntax.function", ".token.function", 0x5F7E43},
  };
  // Both base styles share these colours. They are plain values rather than tokens, so a theme
  // that changes one leaves the token overrides alone.
  for (const auto& s : SYNTAX) row(s.key, D::color(s.rgb), D::color(s.rgb), s.sel, "color", Kind::Color);
  // Looks up token names once, after the rows exist, so that colour lookups index by slot instead
  // of searching by name. A name that token_index does not know must give a negative slot, which
  // Style::color and the parser both test for. The slot is an int8_t, so indexes have to stay
  // below 128.
  for (auto& p : t)
    for (Def* d : {&p.varnel, &p.tovik})
      if (d->tag == Def::Token) d->slot = static_cast<int8_t>(token_index(d->text));
  return t;
}

// Returns nullptr for an unknown key. A found pointer stays valid, because the table is not
// changed after it is built.
const Prop* find(std::string_view key) {
  const auto& index = BY_KEY();
  auto it = index.find(key);
  return it == index.end() ? nullptr : &PROPS()[it->second];
}

// The value the theme itself set, or nullptr. The pointer goes into the style's own map, so it
// must not be kept beyond the style.
const Val* value(const Style& s, std::string_view key) {
  auto it = s.values.find(key);
  return it == s.values.end() ? nullptr : &it->second;
}

}  // namespace

const std::vector<Prop>& PROPS() {
  // Built on the first call, and C++ guarantees that this happens once even with several threads.
  // build_props must not call find() or BY_KEY(), since those would enter this initialisation
  // again.
  static const std::vector<Prop> table = build_props();
  return table;
}

const std::unordered_map<std::string_view, size_t>& BY_KEY() {
  static const std::unordered_map<std::string_view, size_t> index = [] {
    // The keys are views of the strings owned by the rows, so the table may not be altered or
    // copied into another place while this index is used. Should a key occur twice, the first row
    // counts.
    std::unordered_map<std::string_view, size_t> m;
    const auto& t = PROPS();
    for (size_t i = 0; i < t.size(); ++i) m.emplace(t[i].key, i);
    return m;
  }();
  return index;
}

const std::shared_ptr<const Style>& PLAIN() {
  // One shared varnel style without any theme values; callers hold the same object instead of
  // building their own.
  static const std::shared_ptr<const Style> plain = std::make_shared<const Style>(Style::plain(false));
  return plain;
}

// Stores nothing but the choice of base. The lookups find no theme values and so answer with the
// table's defaults.
Style Style::plain(bool tovik) {
  Style s;
  s.tovik = tovik;
  return s;
}

// The default for this style's base, with no step to the other column. An unknown key gives none,
// the same as a row the base does not use.
Def Style::def(std::string_view key) const {
  const Prop* p = find(key);
  if (!p) return Def::none();
  return tovik ? p->tovik : p->varnel;
}

// Tries the theme's value, then the base's default, then varnel's, and last 0. The third step
// serves rows that tovik marks none: a tovik style without a value for "pre.size" gets 13. A value
// with another tag is passed over.
float Style::num(std::string_view key) const {
  if (const Val* v = value(*this, key); v && v->tag == Val::Num) return v->num;
  const Prop* p = find(key);
  if (!p) return 0;
  if (Def d = tovik ? p->tovik : p->varnel; d.tag == Def::Num) return d.num;
  if (p->varnel.tag == Def::Num) return p->varnel.num;
  return 0;
}

// Same order as num(): under tovik, "done.strike" has no default of its own and takes true from
// varnel.
bool Style::flag(std::string_view key) const {
  if (const Val* v = value(*this, key); v && v->tag == Val::Flag) return v->flag;
  const Prop* p = find(key);
  if (!p) return false;
  if (Def d = tovik ? p->tovik : p->varnel; d.tag == Def::Flag) return d.flag;
  if (p->varnel.tag == Def::Flag) return p->varnel.flag;
  return false;
}

// Does not try varnel. For a row that tovik marks none, such as "h1.font", the system font at the
// end gives the same answer as varnel's default.
std::string Style::font(std::string_view key) const {
  if (const Val* v = value(*this, key); v && v->tag == Val::Font) return v->font;
  if (Def d = def(key); d.tag == Def::Font) return std::string(d.text);
  return ".SystemUIFont";
}

// The final 0 means dotted, which equals varnel's default for "hr.style", so tovik needs no extra
// step here.
uint8_t Style::line(std::string_view key) const {
  if (const Val* v = value(*this, key); v && v->tag == Val::Line) return v->line;
  if (Def d = def(key); d.tag == Def::Line) return d.line;
  return 0;
}

// nullopt means there is no colour to apply, either because it is inherited or because the key has
// none, and the caller has to choose one. A theme's value comes first, then its override of the
// row's token, then the built-in colour.
std::optional<gui::Hsla> Style::color(std::string_view key) const {
  if (const Val* v = value(*this, key)) {
    if (v->tag == Val::Color) return theme::adapt(v->color);
    if (v->tag == Val::Inherit) return std::nullopt;
  }
  Def d = def(key);
  switch (d.tag) {
    case Def::Token: {
      int i = d.slot;
      if (i < 0) return std::nullopt;
      // Colours from the theme pass through theme::adapt, whereas the built-in token colours below
      // are returned as their functions give them.
      if (tokens[i]) return theme::adapt(*tokens[i]);
      return tovik ? TOKENS[i].tovik() : TOKENS[i].varnel();
    }
    case Def::Rgb:
      return theme::c(d.rgb);
    default:
      return std::nullopt;
  }
}

// Looks up a named colour under the key form that the parser stores, such as "highlight.red".
// Built-in colours are not consulted: nullopt means the theme did not set this one.
std::optional<gui::Hsla> Style::palette(std::string_view family, std::string_view name) const {
  std::string key;
  key.reserve(family.size() + 1 + name.size());
  key.append(family).append(".").append(name);
  auto it = colors.find(key);
  if (it == colors.end()) return std::nullopt;
  // Highlights take a different conversion from the other families, so the family name must be
  // spelled exactly as in the parser's list.
  return family == "highlight" ? theme::mark(it->second) : theme::adapt(it->second);
}

}  // namespace themes
