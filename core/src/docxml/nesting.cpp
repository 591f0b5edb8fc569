// How deep the written form of blocks goes, and flattening what would go
// deeper than the reader accepts.

#include <algorithm>

#include "docxml/docxml.h"
#include "docxml/xml_tokenizer.h"

namespace docxml {

namespace {

using model::Block;
using Tag = model::BlockKind::Tag;

// Past this many levels of blocks the answer is "too deep" whatever follows,
// which also bounds the recursion over trees built in memory.
constexpr std::size_t kTooDeep = kMaxDepth + 1;

std::size_t markup_depth(std::string_view xml) {
  Tokenizer tok(xml);
  Token t;
  // Kept markup that does not read on its own is written as text.
  do {
    if (!tok.next(t)) return 0;
  } while (t.kind != TokenKind::End);
  return tok.depth() == 0 ? tok.max_depth_seen() : 0;
}

bool is_text_kind(Tag t) {
  return t == Tag::Paragraph || t == Tag::Heading || t == Tag::Checkbox || t == Tag::Bulleted || t == Tag::Numbered;
}

std::size_t list_depth(const std::vector<Block>& blocks, std::size_t room, std::size_t level);

std::size_t block_depth(const Block& b, std::size_t room, std::size_t level) {
  if (level > kMaxDepth) return kTooDeep;
  const Tag t = b.kind.tag();
  if (is_text_kind(t)) {
    std::size_t inner = std::max(inline_depth(b.text), room);
    if (!b.children.empty()) inner = std::max(inner, list_depth(b.children, room, level + 1));
    return child_levels(b) + inner;
  }
  switch (t) {
    case Tag::Code: return 2;
    case Tag::Quote:
    case Tag::Callout:
    case Tag::Column: return 1 + list_depth(b.children, room, level + 1);
    case Tag::Grid: {
      if (b.children.empty()) return 1;
      std::size_t inner = 0;
      for (const Block& c : b.children) inner = std::max(inner, list_depth(c.children, room, level + 2));
      return 2 + inner;
    }
    case Tag::Table: {
      const model::Table& table = *b.kind.get_if<model::Table>();
      std::size_t d = table.rows.empty() ? 2 : 3;
      for (const auto& row : table.rows)
        for (const auto& cell : row)
          if (!cell.is_covered()) d = std::max(d, kCellLevels + list_depth(cell.blocks, room, level + 1));
      return d;
    }
    case Tag::File: return 1;
    case Tag::Raw: return markup_depth(b.kind.get_if<model::BlockKind::Raw>()->xml);
    default: return 0;  // empty elements: divider, image, sub-page list, countdown
  }
}

std::size_t list_depth(const std::vector<Block>& blocks, std::size_t room, std::size_t level) {
  std::size_t d = 0;
  for (const Block& b : blocks) {
    d = std::max(d, block_depth(b, room, level));
    if (d >= kTooDeep) break;
  }
  return d;
}

// The text of a block and of everything in it, one line per text.
void collect_text(const Block& b, std::string& out, std::size_t level) {
  if (level > kMaxDepth) return;
  std::string own;
  switch (b.kind.tag()) {
    case Tag::Code: own = b.text.text; break;
    case Tag::File: own = b.kind.get_if<model::BlockKind::File>()->name; break;
    case Tag::Raw: own = raw_summary(b.kind.get_if<model::BlockKind::Raw>()->xml).first; break;
    default:
      if (b.kind.is_text()) own = b.text.plain_text();
      break;
  }
  if (!own.empty()) {
    if (!out.empty()) out.push_back('\n');
    out += own;
  }
  for (const Block& c : b.children) collect_text(c, out, level + 1);
  if (const model::Table* t = b.kind.get_if<model::Table>())
    for (const auto& row : t->rows)
      for (const auto& cell : row)
        if (!cell.is_covered())
          for (const Block& c : cell.blocks) collect_text(c, out, level + 1);
}

// Puts in `out` what stands for a block that does not fit in `budget`.
void fit(Block& b, std::size_t budget, std::vector<Block>& out) {
  const Tag t = b.kind.tag();
  const std::size_t own = t == Tag::Grid ? 2 : t == Tag::Table ? kCellLevels : child_levels(b);
  // Content needs at least a paragraph with room for formatting.
  const bool room_inside = own + 1 + kInlineRoom <= budget;
  if (is_text_kind(t) && own + kInlineRoom <= budget) {
    if (inline_depth(b.text) > budget - own) b.text = model::RichText::plain(b.text.plain_text());
    if (budget - own >= 1 + kInlineRoom) {
      flatten(b.children, budget - own);
    } else {
      // No room for a block inside: the children's text joins its own.
      std::string rest;
      for (const Block& c : b.children) collect_text(c, rest, 0);
      if (!rest.empty()) b.text.append(model::RichText::plain((b.text.empty() ? "" : "\n") + rest));
      b.children.clear();
    }
    out.push_back(std::move(b));
    return;
  }
  if ((t == Tag::Quote || t == Tag::Callout || t == Tag::Column) && room_inside) {
    flatten(b.children, budget - own);
    out.push_back(std::move(b));
    return;
  }
  if (t == Tag::Grid && room_inside) {
    for (Block& c : b.children) flatten(c.children, budget - own);
    out.push_back(std::move(b));
    return;
  }
  if (t == Tag::Table && room_inside) {
    for (auto& row : b.kind.get_if<model::Table>()->rows)
      for (auto& cell : row)
        if (!cell.is_covered()) flatten(cell.blocks, budget - own);
    out.push_back(std::move(b));
    return;
  }
  // Nothing of its structure fits: its text, as one paragraph.
  std::string text;
  collect_text(b, text, 0);
  Block p = Block::paragraph(text);
  p.align = b.align;
  out.push_back(std::move(p));
}

}  // namespace

std::size_t inline_depth(const model::RichText& text) {
  std::size_t d = 0;
  for (const model::Run& r : text.runs) {
    const model::Marks& m = r.marks;
    if (m.object()) {
      d = std::max(d, markup_depth(m.object()->xml));
      continue;
    }
    int n = (m.color() || m.bg()) + m.link().has_value() + m.bold + m.italic + m.underline + m.strike + m.code;
    d = std::max(d, static_cast<std::size_t>(n));
  }
  return d;
}

std::size_t child_levels(const model::Block& parent) {
  const Tag t = parent.kind.tag();
  return t == Tag::Bulleted || t == Tag::Numbered ? 2 : 1;
}

std::size_t written_depth(const std::vector<model::Block>& blocks, std::size_t room) {
  return list_depth(blocks, room, 0);
}

std::size_t written_depth(const model::Document& doc, std::size_t room) {
  return std::max(1 + std::max(inline_depth(doc.title), room), written_depth(doc.blocks, room));
}

void flatten(std::vector<model::Block>& blocks, std::size_t budget) {
  if (budget == 0) {
    blocks.clear();
    return;
  }
  if (written_depth(blocks, kInlineRoom) <= budget) return;
  std::vector<Block> out;
  out.reserve(blocks.size());
  for (Block& b : blocks) {
    if (block_depth(b, kInlineRoom, 0) <= budget)
      out.push_back(std::move(b));
    else
      fit(b, budget, out);
  }
  blocks = std::move(out);
}

}  // namespace docxml
