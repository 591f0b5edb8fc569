// The theme file parser: comments, rules, variables, metadata, named colours, token
// overrides and the conversion of declarations into style values.
#include <algorithm>
#include <set>

#include "base/localize.h"
#include "base/text.h"
#include "themes/themes.h"

namespace themes {

namespace {

// Substitution can multiply text (each var( may expand to text holding more of them), so
// one parse gets a fixed budget of produced bytes; past it, values stay as written.
constexpr size_t SUBST_BUDGET = size_t(4) << 20;
// Problems beyond this many distinct lines are dropped: a hostile file cannot make the
// problem list (or the time spent building it) grow with the square of its size.
constexpr size_t MAX_PROBLEMS = 1000;

// Replaces the first var( in the text, then calls itself on the joined result to reach the next
// one. Expanding the replacement and going on with the joined text both add one to depth, so the
// limit counts substitutions along a chain, not just nesting: from depth 0, ten plain var( in a
// row give nine replacements and the tenth stays as written. A variable that refers to itself ends
// the same way.
std::string subst_budget(std::string_view text, const Variables& vars, int depth, size_t& budget) {
  size_t p = text.find("var(");
  if (p == std::string_view::npos || depth > 8 || budget == 0) return std::string(text);
  size_t start = p + 4, close = std::string_view::npos;
  int level = 1;
  // Counts nested parentheses, so "var(--a, rgb(1, 2, 3))" closes at the last one. Without a
  // match, close stays npos: the argument runs to the end of the text and nothing follows it.
  for (size_t k = start; k < text.size(); ++k) {
    if (text[k] == '(') {
      ++level;
    } else if (text[k] == ')' && --level == 0) {
      close = k;
      break;
    }
  }
  std::string_view arg = text.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start);
  size_t comma = arg.find(',');
  std::string_view name = text::trim(arg.substr(0, comma));
  // Stays empty when the variable is unknown and there is no comma, so that var( vanishes from the
  // result. The fallback is everything after the first comma and may hold commas itself.
  std::string_view repl;
  if (auto it = vars.find(name); it != vars.end())
    repl = it->second;
  else if (comma != std::string_view::npos)
    repl = text::trim(arg.substr(comma + 1));
  std::string expanded = subst_budget(repl, vars, depth + 1, budget);
  std::string joined;
  std::string_view after = close == std::string_view::npos ? std::string_view() : text.substr(close + 1);
  // Length of the joined text, charged to the budget before it is built. For "1px var(--w, 2px) x"
  // with --w unset that is 4 + 3 + 2 = 9 bytes.
  size_t size = p + expanded.size() + after.size();
  if (size > budget) {
    // The budget is a reference shared along the whole call chain, so zeroing it makes later calls
    // return their text at once instead of trying again with shorter values.
    budget = 0;
    return std::string(text);
  }
  budget -= size;
  joined.reserve(size);
  joined.append(text.substr(0, p)).append(expanded).append(after);
  return subst_budget(joined, vars, depth + 1, budget);
}

struct Family {
  std::string_view name;
  const std::vector<std::string_view>* names;
};

const std::vector<std::string_view> PLAIN_HUES = {"gray", "red", "orange", "yellow", "green", "blue", "purple"};
const std::vector<std::string_view> BACKGROUNDS = {
    "light-gray",  "light-red",     "light-orange",  "light-yellow", "light-green",
    "light-blue",  "light-purple",  "medium-gray",   "gray",         "medium-red",
    "medium-orange", "medium-yellow", "medium-green", "medium-blue", "medium-purple"};
const std::vector<std::string_view> HIGHLIGHTS = {
    "light-gray", "light-red", "light-orange", "light-yellow", "light-green", "light-blue", "light-purple", "medium-gray",
    "gray",       "red",       "orange",       "yellow",       "green",       "blue",       "purple"};
const Family FAMILIES[] = {{"color", &PLAIN_HUES},
                            {"background", &BACKGROUNDS},
                            {"callout", &BACKGROUNDS},
                            {"highlight", &HIGHLIGHTS},
                            {"border", &PLAIN_HUES}};

// First row of each (selector, property), and the selectors that have rows at all.
struct RowIndex {
  // The keys are views into the rows of PROPS(), which is a static table and outlives this index.
  // emplace does not overwrite, which is what keeps the first row of a repeated pair.
  std::map<std::pair<std::string_view, std::string_view>, size_t> rows;
  std::set<std::string_view, std::less<>> selectors;
};
const RowIndex& row_index() {
  static const RowIndex index = [] {
    RowIndex r;
    const auto& t = PROPS();
    for (size_t i = 0; i < t.size(); ++i) {
      r.rows.emplace(std::make_pair(t[i].selector, t[i].property), i);
      r.selectors.insert(t[i].selector);
    }
    return r;
  }();
  return index;
}

// "h1.mt" gives "h1". A key without a dot, such as "selection", finds npos and is its own group.
std::string group_of(std::string_view key) { return std::string(key.substr(0, key.find('.'))); }

// Groups whose lengths are measured against the page's font size. Other groups use their own
// ".size" row, see group_size in parse_with_fonts.
bool page_group(std::string_view g) {
  static constexpr std::string_view PAGE[] = {"a",     "p",      "hr",     "th",     "page",
                                               "list",  "task",   "code",   "done",   "quote",
                                               "strong", "bullet", "number", "callout", "selection"};
  return std::find(std::begin(PAGE), std::end(PAGE), g) != std::end(PAGE);
}

// Splits at U+0020 outside parentheses.
std::vector<std::string_view> border_words(std::string_view v) {
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  // Runs one step past the end so that the last word is pushed too. Empty words are dropped, so
  // callers may read w[0]; "1px solid rgb(1, 2, 3)" gives three words.
  for (size_t i = 0; i <= v.size(); ++i) {
    if (i < v.size() && v[i] == '(') ++depth;
    if (i < v.size() && v[i] == ')') --depth;
    if (i == v.size() || (v[i] == ' ' && depth == 0)) {
      if (i > start) out.push_back(v.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Turns one declaration into the longhand properties that the rows are keyed by. Names it does not
// know pass through unchanged. The result can be empty, for instance for "border: solid" on a
// table, and the caller then neither stores nor reports anything.
Pairs expand(std::string_view sel, const std::string& name, const std::string& value) {
  if (name == "border" || name == "border-top" || name == "border-left") {
    // The rows of hr use border-top names, so its plain border is rewritten to them. The words may
    // come in any order, because each is sorted by its look: digit or dot for width, three known
    // styles, the rest colour.
    std::string p = name == "border" && sel == "hr" ? "border-top" : name;
    std::optional<std::string_view> width, style, color;
    for (std::string_view w : border_words(value)) {
      if (w == "none")
        width = "0";
      else if (w[0] == '.' || (w[0] >= '0' && w[0] <= '9'))
        width = w;
      else if (w == "solid" || w == "dashed" || w == "dotted")
        style = w;
      else
        color = w;
    }
    Pairs out;
    if (width) out.emplace_back(p + "-width", std::string(*width));
    // A style is passed on just for border-top, which is where the table has a style row; for
    // other borders the word is dropped without a problem line.
    if (p == "border-top" && style) out.emplace_back("border-top-style", std::string(*style));
    if (color) out.emplace_back(p + "-color", std::string(*color));
    return out;
  }
  if (name == "background") return {{"background-color", value}};
  // substr(6) cuts off "border" and keeps the dash: "border-style" becomes "border-top-style".
  if (sel == "hr" && (name == "border-style" || name == "border-width" || name == "border-color"))
    return {{"border-top" + name.substr(6), value}};
  // The box is described by a single size, stored under width. If a theme sets both width and
  // height, the later declaration decides.
  if (name == "height" && sel == ".task") return {{"width", value}};
  if (name == "padding") {
    auto w = text::words(value);
    Pairs out;
    if (w.empty()) return out;
    out.emplace_back("padding-top", std::string(w[0]));
    // Index of the left side in CSS order. One value serves all sides, with two or three the
    // second is left and right, and with four the fourth is left: "1px 2px 3px 4px" gives top 1px
    // and left 4px.
    size_t left = w.size() == 1 ? 0 : w.size() <= 3 ? 1 : 3;
    out.emplace_back("padding-left", std::string(w[left]));
    return out;
  }
  if (name == "text-decoration" || name == "text-decoration-line") {
    auto w = text::words(value);
    Pairs out;
    if (w.empty()) return out;
    out.emplace_back("text-decoration", std::string(w[0]));
    // Links have a separate row for the line's colour. The remaining words are joined again, so
    // "underline rgb(1, 2, 3)" keeps its colour whole; for other selectors they are dropped.
    if (sel == "a" && w.size() > 1) {
      std::string rest;
      for (size_t i = 1; i < w.size(); ++i) {
        if (i > 1) rest += ' ';
        rest.append(w[i]);
      }
      out.emplace_back("text-decoration-color", std::move(rest));
    }
    return out;
  }
  return {{name, value}};
}

// Picks the first usable name from a font-family list. The provider is held by reference and must
// outlive this object; it is asked at most once, and not until a name needs checking against the
// installed fonts.
class FontCheck {
 public:
  explicit FontCheck(const FontProvider& fonts) : fonts_(fonts) {}

  std::optional<std::string> family(std::string_view value) {
    size_t start = 0;
    // start may equal the size after a trailing comma. That yields an empty name, which take()
    // rejects.
    while (start <= value.size()) {
      size_t comma = value.find(',', start);
      std::string_view f =
          unquote(text::trim(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
      if (auto taken = take(f)) return taken;
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> take(std::string_view f) {
    if (f.empty()) return std::nullopt;
    std::string low = text::lower(f);
    if (low == "serif" || low == "ui-serif") return "Times New Roman";
    if (low == "sf mono" || low == "monospace" || low == "ui-monospace" || low == "sfmono-regular")
      return ".AppleSystemUIFontMonospaced";
    if (low == "system-ui" || low == "sans-serif" || low == "-apple-system" || low == "ui-sans-serif" ||
        low == "blinkmacsystemfont")
      return ".SystemUIFont";
    if (f[0] == '.') return std::string(f);
    if (!installed_) installed_ = fonts_ ? fonts_() : std::vector<std::string>{};
    // With no provider or an empty list there is nothing to compare with, so the name is accepted
    // as written. Otherwise names are compared without regard to case and the theme's spelling is
    // returned.
    if (installed_->empty()) return std::string(f);
    for (const auto& name : *installed_)
      if (name.size() == f.size() && text::lower(name) == low) return std::string(f);
    return std::nullopt;
  }

  const FontProvider& fonts_;
  std::optional<std::vector<std::string>> installed_;
};

// Turns the text of one declaration into a typed value for its row. nullopt means the text does
// not fit the row's kind, and the caller reports it. em and basis matter just for lengths.
std::optional<Val> convert(const Prop& row, std::string_view value, float em, float basis, FontCheck& fonts) {
  std::string_view t = text::trim(value);
  Val v;
  switch (row.kind) {
    case Kind::Length: {
      auto n = parse_len(value, row.property == "line-height", em, basis);
      // The range is tested in negated form so that a NaN, for which both comparisons are false,
      // is rejected as well.
      if (!n || !(*n >= 0 && *n < 2000)) return std::nullopt;
      v.tag = Val::Num, v.num = *n;
      return v;
    }
    case Kind::Weight: {
      std::optional<float> n = t == "bold" ? std::optional<float>(700) : t == "normal" ? 400 : text::number(t);
      if (!n || !(*n >= 1 && *n <= 1000)) return std::nullopt;
      v.tag = Val::Num, v.num = *n;
      return v;
    }
    case Kind::Color: {
      std::string low = text::lower(t);
      if (low == "currentcolor" || low == "inherit") {
        // Stored as a value of its own rather than left out: Style::color then returns nullopt
        // instead of falling back to the row's default colour.
        v.tag = Val::Inherit;
        return v;
      }
      auto c = parse_color(value);
      if (!c) return std::nullopt;
      v.tag = Val::Color, v.color = *c;
      return v;
    }
    case Kind::Font: {
      auto f = fonts.family(value);
      if (!f) return std::nullopt;
      v.tag = Val::Font, v.font = std::move(*f);
      return v;
    }
    case Kind::Underline:
    case Kind::Strike: {
      // The two kinds share the property text-decoration but accept different words, so
      // "line-through" on a link is a bad value, not a false flag.
      std::string_view on = row.kind == Kind::Underline ? "underline" : "line-through";
      if (t != "none" && t != on) return std::nullopt;
      v.tag = Val::Flag, v.flag = t == on;
      return v;
    }
    case Kind::Display:
      if (t != "none" && t != "block" && t != "inline" && t != "flex") return std::nullopt;
      v.tag = Val::Flag, v.flag = t != "none";
      return v;
    case Kind::Italic:
      if (t != "italic" && t != "oblique" && t != "normal") return std::nullopt;
      v.tag = Val::Flag, v.flag = t != "normal";
      return v;
    case Kind::LineStyle:
      // The numbers are the stored form, shared with the default of the hr.style row, whose 0
      // therefore means dotted.
      if (t == "dotted")
        v.line = 0;
      else if (t == "solid")
        v.line = 1;
      else if (t == "dashed")
        v.line = 2;
      else
        return std::nullopt;
      v.tag = Val::Line;
      return v;
  }
  return std::nullopt;
}

class Problems {
 public:
  void add(std::string line) {
    if (set_.size() < MAX_PROBLEMS) set_.insert(std::move(line));
  }
  // Lets the caller skip work whose sole effect would be more problem lines.
  bool full() const { return set_.size() >= MAX_PROBLEMS; }
  std::vector<std::string> sorted() && { return {std::make_move_iterator(set_.begin()), std::make_move_iterator(set_.end())}; }

 private:
  std::set<std::string> set_;  // byte order, no repeats
};

// Reads one metadata variable: expand, trim, then remove quotes. nullopt means the variable is not
// set, while a pair of quotes with nothing inside gives an empty string. It draws on the same
// budget as the rest of the parse.
std::optional<std::string> meta(const Variables& vars, std::string_view name, size_t& budget) {
  auto it = vars.find(name);
  if (it == vars.end()) return std::nullopt;
  std::string v = subst_budget(it->second, vars, 0, budget);
  // unquote returns a view into the local v, so it has to be copied before returning.
  return std::string(unquote(text::trim(v)));
}

}  // namespace

std::string strip_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t open = text.find("/*", pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) break;
    pos = close + 2;
  }
  return out;
}

// Brings a selector to the spelling used by the property rows: runs of white space become one
// space, ASCII letters become lower case, then a known alias is replaced. " UL   LI::marker"
// becomes "ul li::marker".
std::string canon_sel(std::string_view selector) {
  std::string s;
  bool space = false;
  for (char c : text::trim(selector)) {
    if (text::is_space(c)) {
      space = true;
      continue;
    }
    if (space) s += ' ';
    space = false;
    s += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The whole selector must match, and the replacement is not looked up again. Keys therefore have
  // to be lower case with single spaces, and targets have to be final names.
  static const std::map<std::string_view, std::string_view> CANON = {
      {"b", "strong"},
      {"td", "table"},
      {"p code", "code"},
      {".inline-code", "code"},
      {":not(pre) > code", "code"},
      {".quote", "blockquote"},
      {"body", ".page"},
      {".editor", ".page"},
      {".markdown", ".page"},
      {"pre code", "pre"},
      {".code-block", "pre"},
      {".divider", "hr"},
      {".todo", ".task"},
      {"input[type=checkbox]", ".task"},
      {"input[type=\"checkbox\"]", ".task"},
      {".todo:checked", ".task:checked"},
      {".task.checked", ".task:checked"},
      {"input[type=checkbox]:checked", ".task:checked"},
      {"input[type=\"checkbox\"]:checked", ".task:checked"},
      {".todo-done", ".task-done"},
      {".task.done", ".task-done"},
      {"ul ::marker", "ul li::marker"},
      {"ol ::marker", "ol li::marker"},
  };
  if (auto it = CANON.find(s); it != CANON.end()) return std::string(it->second);
  return s;
}

// Splits comment-free text into rules in source order, which later decides which declaration wins.
// An unclosed block takes the rest of the text as its body.
std::vector<Rule> rules(std::string_view text) {
  std::vector<Rule> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    std::string_view sel_text = text.substr(pos, open - pos);
    size_t end = std::string_view::npos;
    int depth = 0;
    for (size_t k = open; k < text.size(); ++k) {
      if (text[k] == '{') ++depth;
      if (text[k] == '}' && --depth == 0) {
        end = k;
        break;
      }
    }
    std::string_view body =
        end == std::string_view::npos ? text.substr(open + 1) : text.substr(open + 1, end - open - 1);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view sel = text::trim(sel_text);
    // At-rules and blocks with nested braces are skipped whole. pos already stands behind the
    // block, so continuing here cannot read it twice.
    if (sel.starts_with('@') || body.find('{') != std::string_view::npos) continue;

    Rule rule;
    char quote = 0;
    int parens = 0;
    size_t start = 0;
    // A semicolon ends a declaration just outside quotes and parentheses, so one inside url(...)
    // or a quoted string is part of the value. The extra step at body.size() takes the last
    // declaration, which may lack its semicolon.
    for (size_t i = 0; i <= body.size(); ++i) {
      if (i < body.size()) {
        char c = body[i];
        if (quote) {
          if (c == quote) quote = 0;
          continue;
        }
        if (c == '"' || c == '\'') {
          quote = c;
          continue;
        }
        if (c == '(') ++parens;
        if (c == ')') --parens;
        if (c != ';' || parens != 0) continue;
      }
      std::string_view decl = body.substr(start, i - start);
      start = i + 1;
      size_t colon = decl.find(':');
      if (colon == std::string_view::npos) continue;
      std::string name = text::lower(text::trim(decl.substr(0, colon)));
      std::string_view value = text::trim(decl.substr(colon + 1));
      while (value.ends_with("!important")) value.remove_suffix(10);
      // Removing the mark leaves the space before it: "red !important" becomes "red " and here
      // "red". The mark gives no priority, and a value made of nothing else is now empty and gets
      // skipped.
      value = text::trim(value);
      if (name.empty() || value.empty()) continue;
      rule.declarations.emplace_back(std::move(name), std::string(value));
    }
    size_t s = 0;
    while (s <= sel.size()) {
      size_t comma = sel.find(',', s);
      std::string c = canon_sel(sel.substr(s, comma == std::string_view::npos ? std::string_view::npos : comma - s));
      if (!c.empty()) rule.selectors.push_back(std::move(c));
      if (comma == std::string_view::npos) break;
      s = comma + 1;
    }
    out.push_back(std::move(rule));
  }
  return out;
}

// Gives each outside call a full budget of its own. The parser calls subst_budget directly
// instead, so that its values share one.
std::string subst(std::string_view text, const Variables& vars, int depth) {
  size_t budget = SUBST_BUDGET;
  return subst_budget(text, vars, depth, budget);
}

// Strips quotes of both kinds from each end without pairing them up. The result is a view into the
// argument and needs that text to stay alive.
std::string_view unquote(std::string_view text) {
  auto quote = [](char c) { return c == '"' || c == '\''; };
  while (!text.empty() && quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && quote(text.back())) text.remove_suffix(1);
  return text;
}

gui::Result<Parsed> parse_with_fonts(std::string_view source, const FontProvider& fonts) {
  size_t budget = SUBST_BUDGET;
  // The stripped text is a temporary, which works because rules() puts newly made strings into
  // what it returns.
  std::vector<Rule> all = rules(strip_comments(source));

  Variables vars;
  // Variables are collected from the whole file before any is used, so a rule may refer to one
  // defined further down. The last definition of a name wins.
  for (const Rule& r : all) {
    if (std::find(r.selectors.begin(), r.selectors.end(), ":root") == r.selectors.end()) continue;
    for (const auto& [name, value] : r.declarations)
      if (name.size() > 1 && name.starts_with("--")) vars[name] = value;
  }

  Parsed out;
  out.meta.name = meta(vars, "--theme-name", budget);
  out.meta.name_en = meta(vars, "--theme-name-en", budget);
  out.meta.author = meta(vars, "--theme-author", budget);
  out.meta.description = meta(vars, "--theme-description", budget);
  // No --theme-base means varnel. An unknown base is the one thing here that fails the whole
  // parse; other mistakes become problem lines and the theme still loads.
  bool tovik = false;
  if (auto base = meta(vars, "--theme-base", budget)) {
    if (*base == "tovik")
      tovik = true;
    else if (*base != "varnel")
      return gui::error("--theme-base: " + *base);
  }
  Style& style = out.style;
  style = Style::plain(tovik);
  Problems problems;

  for (const auto& [name, raw] : vars) {
    for (const Family& f : FAMILIES) {
      std::string prefix = "--" + std::string(f.name) + "-";
      if (!name.starts_with(prefix)) continue;
      std::string_view rest = std::string_view(name).substr(prefix.size());
      // A name outside the family's list is an ordinary variable, such as "--color-accent", and is
      // passed over without a problem line.
      if (std::find(f.names->begin(), f.names->end(), rest) == f.names->end()) continue;
      std::string value = subst_budget(raw, vars, 0, budget);
      if (auto c = parse_color(value))
        style.colors[std::string(f.name) + "." + std::string(rest)] = *c;
      else
        problems.add(name + ": " + value);
    }
    if (name.size() >= 8 && name.starts_with("--token-")) {
      std::string token = name.substr(8);
      // Token names use underscores: "--token-code-bg" becomes "code_bg". Unlike palette names, an
      // unknown token is reported.
      std::replace(token.begin(), token.end(), '-', '_');
      int index = token_index(token);
      std::string value = subst_budget(raw, vars, 0, budget);
      auto c = parse_color(value);
      if (index >= 0 && c)
        style.tokens[index] = *c;
      else
        problems.add(name + ": " + value);
    }
  }

  // Declarations to property rows.
  const RowIndex& index = row_index();
  const auto& props = PROPS();
  // Row number and expanded value, in source order. Several entries may name the same row; the
  // later one wins, with no weighing of selectors.
  std::vector<std::pair<size_t, std::string>> pending;
  for (const Rule& r : all) {
    // The same selector twice in one list yields the same values again; keep the first.
    std::vector<std::string_view> selectors;
    for (const auto& s : r.selectors)
      if (s != ":root" && std::find(selectors.begin(), selectors.end(), s) == selectors.end()) selectors.push_back(s);
    // Filled on first use and kept for the other selectors of the rule, so a long selector list
    // does not charge the budget again for the same declaration.
    std::vector<std::optional<std::string>> values(r.declarations.size());
    for (std::string_view sel : selectors) {
      bool known = sel == "li::marker" || index.selectors.count(sel);
      // An unknown selector matches no row and could only add problem lines, so it is skipped once
      // the list is full.
      if (!known && problems.full()) continue;
      for (size_t d = 0; d < r.declarations.size(); ++d) {
        if (!values[d]) values[d] = subst_budget(r.declarations[d].second, vars, 0, budget);
        for (auto& pair : expand(sel, r.declarations[d].first, *values[d])) {
          const std::string& prop = pair.first;
          std::string& value = pair.second;
          bool matched = false;
          auto try_sel = [&](std::string_view candidate) {
            auto it = index.rows.find({candidate, prop});
            if (it == index.rows.end()) return;
            pending.emplace_back(it->second, value);
            matched = true;
          };
          // "li::marker" has no row of its own; it sets the bullet and the number colour together.
          if (sel == "li::marker") {
            try_sel("ul li::marker");
            try_sel("ol li::marker");
          } else {
            try_sel(sel);
          }
          // Reports the longhand name, so "p { background: red }" appears as "p { background-color
          // }".
          if (!matched) problems.add(std::string(sel) + " { " + prop + " }");
        }
      }
    }
  }

  // Sizes that relative lengths refer to.
  auto last_of = [&](std::string_view key) -> const std::string* {
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
      if (props[it->first].key == key) return &it->second;
    return nullptr;
  };
  const Style base = Style::plain(tovik);
  float page = base.num("page.size");
  if (const std::string* v = last_of("page.size"))
    if (auto n = parse_len(*v, false, 16, 16)) page = *n;
  std::map<std::string, float, std::less<>> groups;
  // Font size that lengths in the key's group refer to: the page size for page groups, else the
  // theme's last valid ".size" value or the base default. Groups without such a row, like syntax,
  // get 0, which does no harm to their colours. Results are cached per group.
  auto group_size = [&](std::string_view key) {
    std::string g = group_of(key);
    if (page_group(g)) return page;
    if (auto it = groups.find(g); it != groups.end()) return it->second;
    std::string size_key = g + ".size";
    float size = base.num(size_key);
    if (const std::string* v = last_of(size_key))
      if (auto n = parse_len(*v, false, page, page)) size = *n;
    groups.emplace(g, size);
    return size;
  };

  FontCheck check(fonts);
  for (const auto& [row_i, value] : pending) {
    const Prop& row = props[row_i];
    float group = group_size(row.key);
    // An em in a heading's font-size counts from the page size, but one in its margin counts from
    // the heading's own size, as in CSS.
    float em = row.property == "font-size" ? page : group;
    auto v = convert(row, value, em, group, check);
    std::string where = std::string(row.selector) + " { " + std::string(row.property);
    if (!v) {
      problems.add(where + ": " + value + " }");
      continue;
    }
    Def def = tovik ? row.tovik : row.varnel;
    // The base style has no use for this row, so the value is reported and not stored. In the
    // table just the tovik column has such rows.
    if (def.tag == Def::None) {
      problems.add(where + " } — " + settings::localized("tovik基础样式不使用"));
      continue;
    }
    // A row whose default is a token also overrides that token, so other users of it follow: a
    // colour for "a" changes the link token too. This runs after the --token- variables and so
    // wins over them. It must come before the move below.
    if (v->tag == Val::Color && def.tag == Def::Token && def.slot >= 0) style.tokens[def.slot] = v->color;
    style.values[row.key] = std::move(*v);
  }

  out.problems = std::move(problems).sorted();
  return out;
}

gui::Result<Parsed> parse(std::string_view text, const std::vector<std::string>& installed) {
  // Captures the list by reference, which is enough because the provider is used just during the
  // call below.
  FontProvider fonts = [&installed] { return installed; };
  return parse_with_fonts(text, fonts);
}

}  // namespace themes
