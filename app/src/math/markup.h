#pragma once
// The formula markup of the math layout engine read into a tree: tag names, classes, style
// declarations, other attributes and text, kept as written (nothing is interpreted here).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace docxml {
struct Token;
}

namespace editor::math {

struct N;

struct El {
  std::string tag;
  std::vector<std::string> classes;
  std::vector<std::pair<std::string, std::string>> styles;  // declarations of "style", in order
  std::vector<std::pair<std::string, std::string>> attrs;   // every other attribute, in order
  std::vector<N> children;

  bool has_class(std::string_view c) const;
  // The last declaration of that name.
  const std::string* style(std::string_view name) const;
  // The first attribute of that name.
  const std::string* attr(std::string_view name) const;
  // The first element in pre-order (this one included) carrying the class of the engine's
  // HTML rendering.
  const El* find() const;
  // The element children, text left out.
  std::vector<const El*> els() const;
};

// A child node: an element or decoded text (white space kept).
struct N {
  std::variant<El, std::string> node;
  const El* el() const { return std::get_if<El>(&node); }
  const std::string* text() const { return std::get_if<std::string>(&node); }
};

// The class the engine gives the root of its HTML rendering.
inline constexpr std::string_view HTML_CLASS = "katex-html";

// One element from a start or empty-element tag, without children. Malformed attributes are
// skipped; a value that cannot be unescaped is kept as empty text.
El parse(const docxml::Token& tag);

// The markup under a "#root" element, or none when it cannot be read (unbalanced or
// mismatched tags, an entity other than XML's own, nesting deeper than the tokenizer allows).
std::optional<El> read(std::string_view markup);

// Unicode white space, as the reader and the layout trim and split.
bool is_unicode_space(char32_t c);
std::string_view trim_unicode(std::string_view s);
// The pieces between runs of white space; no empty pieces.
std::vector<std::string_view> split_unicode(std::string_view s);

}  // namespace editor::math
