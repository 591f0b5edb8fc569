#pragma once
// Engine tests written as text: the caret is a marker inside the texts, and
// the document after an edit is compared as one line.
//
// Markers: '^' is the caret head, '<' the anchor when it lies elsewhere. A
// caret on a block without text is a block whose background is "^" ("<"
// for the anchor).
//
// Dump: the title text, " |", then the blocks. Kinds: P paragraph, H<level>
// heading (H<level># with automatic numbers), B bulleted, N<seq> numbered,
// T to-do, X done to-do, C code, Q quote, K callout, D divider, I image,
// F file, TB table ({cell,cell;row}), G grid, COL column. Text in quotes,
// line feeds and tabs as \n and \t, children in [], '~' after a folded block, and the block
// selection at the end as " #sel:<kind of its anchor>".

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "build.h"
#include "engine/core.h"

namespace caret_doc {

using editor::core::Core;
using editor::core::Pos;
using model::Block;
using model::BlockId;

struct Marks {
  std::optional<Pos> head;
  std::optional<Pos> anchor;
};

inline void take(model::RichText& t, std::optional<BlockId> id, Marks& m) {
  for (char ch : {'<', '^'}) {
    std::size_t at = t.text.find(ch);
    if (at == std::string::npos) continue;
    t.replace(at, at + 1, model::RichText{});
    (ch == '^' ? m.head : m.anchor) = Pos{id, at};
  }
}

inline void take_list(std::vector<Block>& list, Marks& m) {
  for (Block& b : list) {
    if (b.kind.is_text()) take(b.text, b.id, m);
    if (b.bg() == "^" || b.bg() == "<") {
      (*b.bg() == "^" ? m.head : m.anchor) = Pos{b.id, 0};
      b.set_bg(std::nullopt);
    }
    take_list(b.children, m);
    if (auto* t = b.kind.get_if<model::Table>())
      for (auto& row : t->rows)
        for (auto& cell : row) take_list(cell.blocks, m);
  }
}

// An engine on the document with the caret where the markers were.
inline Core make(model::Document d, editor::core::Clock clock = {}) {
  Marks m;
  take(d.title, std::nullopt, m);
  take_list(d.blocks, m);
  Core c(std::move(d), std::move(clock));
  if (m.head) {
    c.set_head(*m.head);
    c.set_anchor(m.anchor.value_or(*m.head));
  }
  return c;
}

inline std::string kind_code(const Block& b) {
  using Tag = model::BlockKind::Tag;
  switch (b.kind.tag()) {
    case Tag::Paragraph:
      return "P";
    case Tag::Heading: {
      const auto* h = b.kind.get_if<model::BlockKind::Heading>();
      return "H" + std::to_string(h->level) + (h->auto_number ? "#" : "");
    }
    case Tag::Bulleted:
      return "B";
    case Tag::Numbered: {
      const auto* n = b.kind.get_if<model::BlockKind::Numbered>();
      return "N" + (n->seq ? std::to_string(*n->seq) : std::string());
    }
    case Tag::Checkbox:
      return b.kind.get_if<model::BlockKind::Checkbox>()->done ? "X" : "T";
    case Tag::Code:
      return "C";
    case Tag::Quote:
      return "Q";
    case Tag::Callout:
      return "K";
    case Tag::Divider:
      return "D";
    case Tag::Image:
      return "I";
    case Tag::Table:
      return "TB";
    case Tag::Grid:
      return "G";
    case Tag::Column:
      return "COL";
    case Tag::File:
      return "F";
    default:
      return "?";
  }
}

inline std::string text_with_caret(const Core& c, const model::RichText& t, std::optional<BlockId> id) {
  std::vector<std::pair<std::size_t, char>> marks;
  if (c.selection().head.block == id) marks.emplace_back(c.selection().head.offset, '^');
  if (c.selection().anchor.block == id && !(c.selection().anchor == c.selection().head)) marks.emplace_back(c.selection().anchor.offset, '<');
  std::string out;
  for (std::size_t i = 0; i <= t.text.size(); ++i) {
    for (auto [at, ch] : marks)
      if (at == i) out += ch;
    if (i == t.text.size()) break;
    if (t.text[i] == '\n') out += "\\n";
    else if (t.text[i] == '\t') out += "\\t";
    else out += t.text[i];
  }
  return out;
}

inline void dump_list(const Core& c, const std::vector<Block>& list, std::string& out) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Block& b = list[i];
    if (i > 0) out += ' ';
    out += kind_code(b);
    if (b.kind.is_text()) out += '"' + text_with_caret(c, b.text, b.id) + '"';
    else if (c.selection().head.block == b.id) out += '^';
    if (b.folded) out += '~';
    if (const auto* t = b.kind.get_if<model::Table>()) {
      out += '{';
      for (std::size_t r = 0; r < t->rows.size(); ++r) {
        if (r > 0) out += ';';
        for (std::size_t k = 0; k < t->rows[r].size(); ++k) {
          if (k > 0) out += ',';
          dump_list(c, t->rows[r][k].blocks, out);
        }
      }
      out += '}';
    }
    if (!b.children.empty()) {
      out += '[';
      dump_list(c, b.children, out);
      out += ']';
    }
  }
}

inline std::string dump(const Core& c) {
  std::string out = text_with_caret(c, c.document().title, std::nullopt) + " |";
  if (!c.document().blocks.empty()) out += ' ';
  dump_list(c, c.document().blocks, out);
  if (c.selection().block_sel)
    if (const Block* b = c.block(c.selection().block_sel->anchor)) out += " #sel:" + kind_code(*b);
  return out;
}

// The dump without caret markers and block selection.
inline std::string shape(const Core& c) {
  std::string d = dump(c);
  d = d.substr(0, d.find(" #sel"));
  std::erase_if(d, [](char ch) { return ch == '^' || ch == '<'; });
  return d;
}

// A block whose caret stop holds the caret (for blocks without text).
inline Block at(Block b) {
  b.set_bg("^");
  return b;
}

inline Block anchor_at(Block b) {
  b.set_bg("<");
  return b;
}

}  // namespace caret_doc
