#pragma once
// Document themes: the style property table and its lookups, the theme file parser and
// its value syntax, the built-in themes and the loaded theme list with the active style.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/guarded.h"
#include "color.h"
#include "result.h"
#include "themes/tokens.h"

namespace themes {

// ---- Style property table and lookups ----

enum class Kind : uint8_t { Length, Weight, Color, Font, Underline, Strike, Display, Italic, LineStyle };

// A property's default for one look.
struct Def {
  enum Tag : uint8_t { Num, Token, Rgb, Inherit, Font, Flag, Line, None };
  Tag tag = None;
  float num = 0;
  std::string_view text;  // token name or font family
  int8_t slot = -1;       // a token's index in TOKENS, resolved when the table is built
  uint32_t rgb = 0;
  bool flag = false;
  uint8_t line = 0;

  static constexpr Def number(float v) { Def d; d.tag = Num; d.num = v; return d; }
  static constexpr Def token(std::string_view name) { Def d; d.tag = Token; d.text = name; return d; }
  static constexpr Def color(uint32_t v) { Def d; d.tag = Rgb; d.rgb = v; return d; }
  static constexpr Def inherit() { Def d; d.tag = Inherit; return d; }
  static constexpr Def font(std::string_view family) { Def d; d.tag = Font; d.text = family; return d; }
  static constexpr Def on(bool v) { Def d; d.tag = Flag; d.flag = v; return d; }
  static constexpr Def line_style(uint8_t v) { Def d; d.tag = Line; d.line = v; return d; }
  static constexpr Def none() { return {}; }
  bool operator==(const Def&) const = default;
};

struct Prop {
  std::string key;
  Def varnel;
  Def tovik;
  std::string_view selector;
  std::string_view property;
  Kind kind;
};

// The 134 style properties in their fixed order, and the key index; built once.
const std::vector<Prop>& PROPS();
const std::unordered_map<std::string_view, size_t>& BY_KEY();

// A value set by a theme. Colours are kept as parsed; adaptation happens on lookup.
struct Val {
  enum Tag : uint8_t { Num, Color, Font, Flag, Line, Inherit };
  Tag tag = Num;
  float num = 0;
  gui::Hsla color;
  std::string font;
  bool flag = false;
  uint8_t line = 0;

  static Val number(float v) { Val x; x.tag = Num; x.num = v; return x; }
  static Val of_color(gui::Hsla c) { Val x; x.tag = Color; x.color = c; return x; }
  static Val family(std::string f) { Val x; x.tag = Font; x.font = std::move(f); return x; }
  static Val on(bool v) { Val x; x.tag = Flag; x.flag = v; return x; }
  static Val line_style(uint8_t v) { Val x; x.tag = Line; x.line = v; return x; }
  static Val inherit() { Val x; x.tag = Inherit; return x; }
};

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

struct Style {
  std::array<std::optional<gui::Hsla>, TOKEN_COUNT> tokens;  // overrides, by token index
  StringMap<Val> values;                                      // by style key
  StringMap<gui::Hsla> colors;                                // "family.name" -> colour
  bool tovik = false;                                         // base look

  static Style plain(bool tovik);

  Def def(std::string_view key) const;
  float num(std::string_view key) const;
  bool flag(std::string_view key) const;
  std::string font(std::string_view key) const;
  uint8_t line(std::string_view key) const;
  // None: the property has no colour of its own (draw with the surrounding text's).
  std::optional<gui::Hsla> color(std::string_view key) const;
  // A named colour of the theme ("highlight" composited for drawing under text).
  std::optional<gui::Hsla> palette(std::string_view family, std::string_view name) const;
};

// The plain varnel style: in force while no theme is active.
const std::shared_ptr<const Style>& PLAIN();

// ---- Value syntax ----

std::optional<gui::Hsla> parse_color(std::string_view text);
// line_height: the value belongs to a line height; em: what em and % refer to;
// basis: what bare numbers and line-height percentages refer to.
std::optional<float> parse_len(std::string_view text, bool line_height, float em, float basis);

// ---- Theme file parser ----

struct Rule {
  std::vector<std::string> selectors;                          // canonical, non-empty
  std::vector<std::pair<std::string, std::string>> declarations;  // lowercased name, value
};

struct Meta {
  std::optional<std::string> name, name_en, author, description;
};

struct Parsed {
  Style style;
  Meta meta;
  std::vector<std::string> problems;  // sorted, without repeats
};

using Variables = std::map<std::string, std::string, std::less<>>;
// Lists the installed font family names; may be called several times.
using FontProvider = std::function<std::vector<std::string>()>;

std::string strip_comments(std::string_view text);
std::vector<Rule> rules(std::string_view text);
std::string canon_sel(std::string_view selector);
std::string subst(std::string_view text, const Variables& vars, int depth);
std::string_view unquote(std::string_view text);

gui::Result<Parsed> parse_with_fonts(std::string_view text, const FontProvider& fonts);
gui::Result<Parsed> parse(std::string_view text, const std::vector<std::string>& installed);

// ---- Built-in themes and the loaded list ----

struct Builtin {
  std::string_view id;
  std::string_view text;
};
// varnel, tovik, osgrove, tessaly, in that order, with their embedded texts.
const std::array<Builtin, 4>& BUILTIN();
std::optional<std::string_view> builtin_text(std::string_view id);

struct Theme {
  std::string id;
  std::string name;
  std::optional<std::string> name_en, author, description;
  std::vector<std::string> errors;
  std::optional<std::filesystem::path> path;
  std::shared_ptr<const Style> style;
  std::optional<std::string_view> builtin;
  bool modified = false;
};

extern base::Guarded<std::vector<Theme>> THEMES;
extern base::Guarded<std::vector<std::string>> ERRORS;
// The selected theme's style; empty before the first selection. Replaced atomically so
// that print and thumbnail threads never see a freed style while the list is reloaded.
extern std::atomic<std::shared_ptr<const Style>> ACTIVE;
extern std::atomic<bool> ALL_LOADED;
// Bumped by every selection and dark-mode change; renderers drop cached layouts on change.
extern std::atomic<uint64_t> GENERATION;

// The active style, or the plain one before any selection.
std::shared_ptr<const Style> active();

// The themes folder of a library root.
std::filesystem::path folder(const std::filesystem::path& library_root);

// User theme files larger than this are refused.
inline constexpr uintmax_t MAX_FILE_BYTES = 1 << 20;

// Rebuilds the list from the built-ins and the files in `dir` (the themes folder),
// publishes it with the problems and selects `id`. `fonts` is asked for the installed
// families at most once, only when a user file names a font the parser does not know.
void load(std::string_view id, bool all, const std::filesystem::path& dir, const FontProvider& fonts);
std::string select(std::string_view id);
Theme theme_of(std::string_view id, std::optional<std::filesystem::path> path, std::string_view text,
               std::optional<std::string_view> builtin, Parsed parsed);
std::vector<std::string> errors();

struct Stamp {
  std::filesystem::path path;
  std::filesystem::file_time_type time;
  uintmax_t size = 0;
  bool operator==(const Stamp&) const = default;
};
std::vector<Stamp> stamp(const std::filesystem::path& dir);

gui::Result<std::filesystem::path> editable_file(std::string_view id, const std::filesystem::path& dir);
struct Copy {
  std::string id;
  std::filesystem::path path;
};
gui::Result<Copy> duplicate(std::string_view id, const std::filesystem::path& dir);
gui::Result<void> remove(std::string_view id);

// A theme id that may name a file: one plain path component.
bool plain_file_name(std::string_view id);

}  // namespace themes
