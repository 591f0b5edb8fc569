/*
 * Builds document model values from plain strings and turns blocks or rich text back into strings
 * that tests can compare. Nested content is assembled from the smaller builders, so a table cell
 * holds the same paragraph that a test would build directly.
 */
#pragma once
// Small builders shared by the native document tests.

#include <string>
#include <string_view>
#include <vector>

#include "docxml/docxml.h"

namespace docxml::testutil {

inline model::RichText plain(std::string_view s) { return model::RichText::plain(s); }

inline model::Block para(std::string_view s) { return model::Block(model::kind::Paragraph{}, plain(s)); }

template <class K>
model::Block block(K kind, std::vector<model::Block> children = {}, std::string_view text = "") {
  model::Block b(std::move(kind), plain(text));
  b.children = std::move(children);
  return b;
}

inline std::string blocks_text(const std::vector<model::Block>& blocks) {
  std::string out;
  write_blocks(blocks, out, 0);
  return out;
}

inline std::string inline_text(const model::RichText& rt) {
  std::string out;
  write_inline(rt, out);
  return out;
}

// One U+FFFC carrying the object.
inline model::RichText text_with_object(model::Inline obj) {
  model::Marks m;
  // The object travels in the marks of its placeholder character, so both must be pushed together.
  m.set_object(std::move(obj));
  model::RichText rt;
  rt.push(model::OBJECT_CHAR, m);
  return rt;
}

// A table of single-paragraph cells, widths 100.
inline model::Table table_of(const std::vector<std::vector<std::string>>& rows) {
  model::Table t;
  for (const auto& r : rows) {
    std::vector<model::TableCell> cells;
    for (const auto& s : r) {
      model::TableCell c;
      c.blocks.push_back(para(s));
      cells.push_back(std::move(c));
    }
    t.rows.push_back(std::move(cells));
  }
  // The first row alone sets the number of widths: rows of two cells and one cell get two widths,
  // and no rows get none.
  t.widths.assign(rows.empty() ? 0 : rows[0].size(), 100.0f);
  return t;
}

// The blocks' texts, depth first, for quick comparisons.
inline std::string texts(const std::vector<model::Block>& blocks) {
  std::string out;
  for (const auto& b : blocks) {
    // Siblings are parted by a bar and children stand in braces: "a" holding "b", followed by "c",
    // gives "a{b}|c".
    if (!out.empty()) out += '|';
    out += b.text.text;
    if (!b.children.empty()) out += "{" + texts(b.children) + "}";
  }
  return out;
}

}  // namespace docxml::testutil
