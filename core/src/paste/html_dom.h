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

// Bytes read as UTF-8, every invalid sequence (maximal subpart) replaced by
// U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace paste
