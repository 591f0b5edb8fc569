#pragma once
// The HTML document tree the paste conversion walks. The parser's own tree is
// copied into this owned form so nothing outside the adapter sees the parser,
// and so freeing a deeply nested tree never recurses.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace paste {

struct Node {
  enum class Kind : std::uint8_t { Document, Text, Comment, Element, Other };

  Kind kind = Kind::Other;
  // Elements: the local name, ASCII letters lower-cased.
  std::string name;
  // Text nodes: the decoded text.
  std::string text;
  // Elements: attributes in source order, names as the parser gives them.
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<const Node*> children;
  const Node* parent = nullptr;

  bool is_element() const { return kind == Kind::Element; }
  bool is_text() const { return kind == Kind::Text; }
};

class Dom {
 public:
  // Parses bytes as a whole HTML document. Invalid UTF-8 is replaced with
  // U+FFFD first. None when the input cannot be handed to the parser.
  static std::optional<Dom> parse(std::string_view bytes);

  Dom() = default;
  Dom(Dom&&) = default;
  Dom& operator=(Dom&&) = default;
  // Nodes point at each other; a copy would point into the original.
  Dom(const Dom&) = delete;
  Dom& operator=(const Dom&) = delete;

  const Node& document() const { return nodes_.front(); }
  std::size_t size() const { return nodes_.size(); }

 private:
  std::deque<Node> nodes_;
};

// The parser's memory for one parse is bounded by this factor times the input
// size plus the base; a parse that needs more is abandoned (no tree).
inline constexpr std::size_t PARSE_BUDGET_FACTOR = 128;
inline constexpr std::size_t PARSE_BUDGET_BASE = 64u << 20;

// Elements the parser may keep open at once; see limit_nesting().
inline constexpr std::size_t MAX_OPEN_ELEMENTS = 512;

// The parser checks the stack of open elements for every tag, so nesting
// costs time quadratic in its depth. When a light scan of the tags shows more
// than MAX_OPEN_ELEMENTS open at once, returns the HTML with the start tags
// beyond that depth (and the end tags that close them) removed; their text
// stays. None when nothing needs to change, which is every ordinary page.
std::optional<std::string> limit_nesting(std::string_view html);

// Bytes read as UTF-8, every invalid sequence (maximal subpart) replaced by
// U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace paste
