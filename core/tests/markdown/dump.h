/*
 * Flattens model blocks and rich text into one-line strings for the tests to compare. The overload
 * for a block writes its text through the rich text overload and its children through the list
 * overload, which calls back for each child, so nesting shows as nested braces.
 */
#pragma once
// Compact text forms of blocks and rich text for readable assertions.
//   runs:   "plain|[b]bold|[i,L=http://x]link|[F=x^2]"
//   blocks: "P(text) H2(text) B(text){children} N5(text) T1(text) C:lang(code)
//            Q{...} D Img(src|caption) Tbl2x3{cells}"

#include <string>
#include <vector>

#include "model/model.h"

namespace mdtest {

inline std::string dump(const model::RichText& t) {
  std::string out;
  for (const auto& sp : t.spans()) {
    if (!out.empty()) out += "|";
    std::string flags;
    // Flags come out in the order of the checks below, so expected strings must follow it: code in
    // a link is `[c,L=...]`, not the reverse.
    auto add = [&](const std::string& f) { flags += (flags.empty() ? "" : ",") + f; };
    const auto& m = sp.marks;
    if (m.bold) add("b");
    if (m.italic) add("i");
    if (m.underline) add("u");
    if (m.strike) add("s");
    if (m.code) add("c");
    if (m.link()) add("L=" + *m.link());
    if (m.object()) {
      if (auto* f = m.object()->kind.get_if<model::InlineKind::Math>())
        add("F=" + f->latex);
      else
        add("O");
    }
    std::string text = t.text.substr(sp.start, sp.end - sp.start);
    // An object's flag already stands for it, so the characters its span covers are left out and a
    // formula prints as `[F=a]` alone.
    if (m.object()) text.clear();
    out += flags.empty() ? text : "[" + flags + "]" + text;
  }
  return out;
}

// Declared ahead because the block overload below calls it for children, while its body in turn
// needs that overload.
inline std::string dump(const std::vector<model::Block>& blocks);

inline std::string dump(const model::Block& b) {
  using Tag = model::BlockKind::Tag;
  std::string s;
  switch (b.kind.tag()) {
    case Tag::Paragraph: s = "P(" + dump(b.text) + ")"; break;
    case Tag::Heading:
      s = "H" + std::to_string(b.kind.get_if<model::BlockKind::Heading>()->level) + "(" + dump(b.text) + ")";
      break;
    case Tag::Bulleted: s = "B(" + dump(b.text) + ")"; break;
    case Tag::Numbered: {
      // Tests whether a number is present, not its value, so an item numbered zero prints `N0(x)`
      // and one without a number prints `N(x)`.
      auto seq = b.kind.get_if<model::BlockKind::Numbered>()->seq;
      s = "N" + (seq ? std::to_string(*seq) : std::string()) + "(" + dump(b.text) + ")";
      break;
    }
    case Tag::Checkbox:
      s = std::string("T") + (b.kind.get_if<model::BlockKind::Checkbox>()->done ? "1" : "0") + "(" +
          dump(b.text) + ")";
      break;
    case Tag::Code:
      // Prints the raw text, so marks on a code block would not show.
      s = "C:" + b.kind.get_if<model::BlockKind::Code>()->lang + "(" + b.text.text + ")";
      break;
    // A quote's content is expected in its children, and its own text is not printed. The same
    // holds for a callout.
    case Tag::Quote: s = "Q"; break;
    case Tag::Callout: s = "Callout"; break;
    case Tag::Divider: s = "D"; break;
    case Tag::Image: {
      auto* i = b.kind.get_if<model::BlockKind::Image>();
      s = "Img(" + i->src + (i->caption ? "|" + *i->caption : "") + ")";
      break;
    }
    case Tag::Table: {
      auto* t = b.kind.get_if<model::Table>();
      // The column count comes from `widths`, not from the cells, so a row of another length shows
      // up as a mismatch between the size and the cells listed.
      s = "Tbl" + std::to_string(t->rows.size()) + "x" + std::to_string(t->widths.size()) + "{";
      for (std::size_t r = 0; r < t->rows.size(); ++r) {
        if (r) s += "/";
        for (std::size_t c = 0; c < t->rows[r].size(); ++c) {
          if (c) s += ",";
          const auto& cell = t->rows[r][c];
          // Blocks in one cell are joined with no separator, and only their text and a right or
          // centre alignment are shown.
          for (const auto& cb : cell.blocks) {
            s += dump(cb.text);
            if (cb.align == model::Align::Right) s += "@R";
            if (cb.align == model::Align::Center) s += "@C";
          }
        }
      }
      s += "}";
      break;
    }
    // Kinds without a form of their own print their tag number, so they still differ from every
    // listed form.
    default: s = "K" + std::to_string(static_cast<int>(b.kind.tag())); break;
  }
  if (!b.children.empty()) s += "{" + dump(b.children) + "}";
  return s;
}

inline std::string dump(const std::vector<model::Block>& blocks) {
  std::string out;
  for (const auto& b : blocks) {
    if (!out.empty()) out += " ";
    out += dump(b);
  }
  return out;
}

}  // namespace mdtest
