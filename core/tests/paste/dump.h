#pragma once
// A compact text form of blocks, so that test tables can state whole results:
//   P[text]  H2[..]  UL[..]  OL3[..] (start number 3)  OL[..]  TODO[..]  DONE[..]
//   CODE(lang)[..]  QUOTE  CALLOUT(emoji,bg,border)  HR  IMG(src[ wW][ hH])
//   TABLE(h=header rows;w=widths){cells of row 1 | ... / row 2 ...}
// Children follow in {..}; "^c" and "^r" mark centre and right alignment.
// A run with marks is written «flags|text», flags among b i u s code,
// link=…, color=…, bg=….

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "paste/html.h"

namespace paste_test {

inline std::string marks_text(const model::Marks& m) {
  std::string f;
  auto add = [&](const std::string& s) {
    if (!f.empty()) f += ",";
    f += s;
  };
  if (m.bold) add("b");
  if (m.italic) add("i");
  if (m.underline) add("u");
  if (m.strike) add("s");
  if (m.code) add("code");
  if (m.link()) add("link=" + *m.link());
  if (m.color()) add("color=" + *m.color());
  if (m.bg()) add("bg=" + *m.bg());
  if (m.object()) add("obj");
  return f;
}

inline std::string rich(const model::RichText& t) {
  std::string out;
  std::size_t at = 0;
  for (const model::Run& r : t.runs) {
    const std::string piece = t.text.substr(at, r.len);
    at += r.len;
    const std::string f = marks_text(r.marks);
    out += f.empty() ? piece : "«" + f + "|" + piece + "»";
  }
  return out;
}

std::string dump(const std::vector<model::Block>& blocks);

inline std::string dump_block(const model::Block& b) {
  using T = model::BlockKind::Tag;
  std::ostringstream o;
  switch (b.kind.tag()) {
    case T::Paragraph: o << "P"; break;
    case T::Heading: o << "H" << int(b.kind.get_if<model::BlockKind::Heading>()->level); break;
    case T::Bulleted: o << "UL"; break;
    case T::Numbered: {
      o << "OL";
      if (auto seq = b.kind.get_if<model::BlockKind::Numbered>()->seq) o << *seq;
      break;
    }
    case T::Checkbox: o << (b.kind.get_if<model::BlockKind::Checkbox>()->done ? "DONE" : "TODO"); break;
    case T::Code: o << "CODE(" << b.kind.get_if<model::BlockKind::Code>()->lang << ")"; break;
    case T::Quote: o << "QUOTE"; break;
    case T::Callout: {
      const auto* c = b.kind.get_if<model::BlockKind::Callout>();
      o << "CALLOUT(" << c->emoji << "," << c->bg.value_or("-") << "," << c->border.value_or("-") << ")";
      break;
    }
    case T::Divider: o << "HR"; break;
    case T::Image: {
      const auto* img = b.kind.get_if<model::BlockKind::Image>();
      o << "IMG(" << img->src;
      if (img->width) o << " w" << *img->width;
      if (img->height) o << " h" << *img->height;
      o << ")";
      break;
    }
    case T::Table: {
      const auto* t = b.kind.get_if<model::Table>();
      o << "TABLE(h=" << t->header_rows << ";w=";
      for (std::size_t i = 0; i < t->widths.size(); ++i) o << (i ? "," : "") << t->widths[i];
      o << "){";
      for (std::size_t r = 0; r < t->rows.size(); ++r) {
        if (r) o << " / ";
        for (std::size_t c = 0; c < t->rows[r].size(); ++c) {
          const model::TableCell& cell = t->rows[r][c];
          if (c) o << " | ";
          if (cell.is_covered()) {
            o << "~";
            continue;
          }
          if (cell.colspan != 1 || cell.rowspan != 1) o << cell.colspan << "x" << cell.rowspan << ":";
          o << dump(cell.blocks);
        }
      }
      o << "}";
      break;
    }
    default: o << "?" << int(b.kind.tag()); break;
  }
  if (b.align == model::Align::Center) o << "^c";
  if (b.align == model::Align::Right) o << "^r";
  if (b.kind.is_text() || !b.text.empty()) o << "[" << rich(b.text) << "]";
  if (!b.children.empty()) o << "{" << dump(b.children) << "}";
  return o.str();
}

inline std::string dump(const std::vector<model::Block>& blocks) {
  std::string out;
  for (const model::Block& b : blocks) {
    if (!out.empty()) out += " ";
    out += dump_block(b);
  }
  return out;
}

// One row of a case table: the test's name, the pasted HTML, the dump expected.
struct Case {
  const char* name;
  const char* html;
  const char* expected;
};

// Names each instantiated row after its case.
inline std::string case_name(const testing::TestParamInfo<Case>& i) { return i.param.name; }

class HtmlCase : public testing::TestWithParam<Case> {
 protected:
  // Converts `html` and checks the blocks against the row's expected dump.
  void expect_blocks(const std::string& html) const {
    const Case& c = GetParam();
    EXPECT_EQ(dump(paste::html_to_blocks(html)), c.expected) << c.html;
  }
  void expect_blocks() const { expect_blocks(GetParam().html); }
};

}  // namespace paste_test
