#pragma once
// Syntax colouring of code text: one forward pass with a small rule set per language
// family, giving coloured byte ranges on character boundaries. Used by the code blocks
// of the editor, document thumbnails and the printable page.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "color.h"

namespace highlight {

enum class Token : uint8_t { Comment, Keyword, Literal, String, Number, Function, Type, Tag, Attr };

// [start, end) of the text, coloured; spans ascend and never overlap.
struct Span {
  size_t start = 0;
  size_t end = 0;
  gui::Hsla color;
  bool italic = false;
};

using Words = std::span<const std::string_view>;

// The rule set of one language family.
struct LangRules {
  std::string_view line_comment;
  bool block_comments = false;
  std::string_view quotes;
  bool python_strings = false;
  bool char_literals = false;  // Rust: 'x' literals and name! macro calls
  std::string_view sigils;
  bool case_insensitive = false;
  bool capitalised_types = false;
  Words keywords, literals, types, builtins, definitions;
};

// The spans of `text` in the language of that display name (exact, case-sensitive);
// none for a language without colouring.
std::vector<Span> spans(std::string_view lang, std::string_view text);
// The scanner of the rule-set languages.
std::vector<Span> code(const LangRules& rules, std::string_view text);
// The end of the string opened by `quote` at `start`.
size_t string_end(std::string_view text, size_t start, char quote);
std::vector<Span> diff(std::string_view text);
// Appends a span of that class in the colour of the active style; nothing when start >= end.
void push(std::vector<Span>& out, size_t start, size_t end, Token token);

}  // namespace highlight
