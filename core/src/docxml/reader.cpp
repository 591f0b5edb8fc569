// Reading native documents and blocks on top of the markup tree.

#include <algorithm>

#include "docxml/docxml.h"
#include "docxml/text_util.h"
#include "docxml/xml_tokenizer.h"
#include "model/lang.h"

namespace docxml {

namespace {

using model::Block;
using model::BlockKind;

// Spans beyond this count as 1, so a hostile value cannot ask for a huge grid.
constexpr uint32_t kMaxSpan = 1000;
// Slots of one table; a larger table is kept as a raw block with its markup.
constexpr std::size_t kMaxTableCells = 100'000;
// Texts nested at most this deep are always written back readable.
constexpr std::size_t kSafeDepth = 200;
static_assert(2 * kSafeDepth + 16 <= kMaxDepth);
// Slots of all tables of one document read by `parse`.
constexpr std::size_t kMaxDocumentCells = 1'000'000;

// Remaining table slots of the document being read; null outside `parse`.
thread_local std::size_t* t_cell_budget = nullptr;

class BudgetScope {
 public:
  BudgetScope() : saved_(t_cell_budget), left_(kMaxDocumentCells) { t_cell_budget = &left_; }
  ~BudgetScope() { t_cell_budget = saved_; }
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;

 private:
  std::size_t* saved_;
  std::size_t left_;
};

bool is_block_el(const Node& n);

// Upper bounds of the runs and bytes inline content makes, so that the
// rich text is allocated once: runs are large, and growing a vector of them
// run by run dominated the time spent reading.
void inline_size(std::span<const Node> nodes, std::size_t& runs, std::size_t& bytes) {
  for (const Node& n : nodes) {
    ++runs;
    if (n.is_text()) {
      bytes += n.text.size();
      continue;
    }
    std::string_view name = n.element->name;
    bool wraps = name.size() <= 6 && (name == "b" || name == "strong" || name == "i" || name == "em" ||
                                      name == "u" || name == "s" || name == "del" || name == "code" ||
                                      name == "a" || name == "span");
    if (wraps || (is_block_tag(name) && name != "source"))
      inline_size(n.element->children, runs, bytes);
    else
      bytes += model::OBJECT_CHAR.size();
  }
}

model::RichText inline_text(std::span<const Node> nodes) {
  std::size_t runs = 0, bytes = 0;
  inline_size(nodes, runs, bytes);
  model::RichText rt;
  rt.runs.reserve(runs);
  rt.text.reserve(bytes);
  walk_inline(nodes, model::Marks{}, rt);
  return rt;
}

bool takes_bg(const Block& b) {
  switch (b.kind.tag()) {
    case BlockKind::Tag::Paragraph:
    case BlockKind::Tag::Heading:
    case BlockKind::Tag::Bulleted:
    case BlockKind::Tag::Numbered:
    case BlockKind::Tag::Checkbox:
    case BlockKind::Tag::Quote:
      return true;
    default:
      return false;
  }
}

model::Align align_of(std::optional<std::string_view> v) {
  if (v == "right") return model::Align::Right;
  if (v == "center") return model::Align::Center;
  return model::Align::None;
}

std::optional<std::string> opt_string(std::optional<std::string_view> v) {
  if (!v) return std::nullopt;
  return std::string(*v);
}

bool eq_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Text, inline and block content of p, headings and to-do items.
void text_and_children(std::span<const Node> nodes, model::RichText& text, std::vector<Block>& children) {
  if (std::none_of(nodes.begin(), nodes.end(), is_block_el)) {
    text = inline_text(nodes);
    return;
  }
  auto [inl, blocks] = split_inline_and_blocks(nodes);
  text = inline_text(inl);
  children = std::move(blocks);
}

void text_and_children(const Element& el, Block& b) { text_and_children(el.children, b.text, b.children); }

Block code_block(const Element& el) {
  std::span<const Node> content = el.children;
  for (const Node& n : el.children) {
    if (n.is_element() && n.element->name == "code") {
      content = n.element->children;
      break;
    }
  }
  model::kind::Code code;
  code.lang = lang::from_token(el.attr("lang").value_or(""));
  code.caption = opt_string(el.attr("caption"));
  code.wrap = el.attr("wrap") == "true";
  return Block(std::move(code), model::RichText::plain(code_text(content)));
}

Block image_block(const Element& el) {
  model::kind::Image img;
  img.src_key = "src";
  for (std::string_view key : {"path", "href", "src"}) {
    if (auto v = el.attr(key)) {
      img.src_key = std::string(key);
      img.src = std::string(*v);
      break;
    }
  }
  if (auto v = el.attr("width")) img.width = parse_f32(*v);
  if (auto v = el.attr("height")) img.height = parse_f32(*v);
  if (auto v = el.attr("caption"); v && !v->empty()) img.caption = std::string(*v);
  if (auto v = el.attr("crop")) img.crop = parse_crop(*v);
  return Block(std::move(img));
}

Block callout_block(const Element& el) {
  model::kind::Callout c;
  c.emoji = std::string(el.attr("emoji").value_or("\xF0\x9F\x92\xA1"));
  c.bg = opt_string(el.attr("background-color"));
  c.border = opt_string(el.attr("border-color"));
  c.text_color = opt_string(el.attr("text-color"));
  Block b{std::move(c)};
  b.children = non_empty(parse_blocks(el.children));
  return b;
}

Block countdown_block(const Element& el) {
  model::Countdown c;
  if (auto v = el.attr("duration")) c.duration = parse_f64(*v).value_or(0);
  if (auto v = el.attr("start-time")) c.start_time = parse_u64(*v).value_or(0);
  c.notify = el.attr("notify") != "false";
  static constexpr std::string_view kColors[] = {"#F76964", "#FF8800", "#FFC60A", "#62D256",
                                                 "#4E83FD", "#935AF6", "#BBBFC4"};
  c.color = "#FF8800";
  if (auto v = el.attr("color")) {
    for (std::string_view k : kColors) {
      if (eq_ascii_nocase(*v, k)) {
        c.color = std::string(*v);
        break;
      }
    }
  }
  c.timing = el.attr("timing") == "date" ? model::CountdownTiming::Date : model::CountdownTiming::Duration;
  auto u32 = [&](std::string_view key) -> uint32_t {
    auto v = el.attr(key);
    return v ? parse_u32(*v).value_or(0) : 0;
  };
  c.days = u32("days");
  c.hours = u32("hours");
  c.minutes = u32("minutes");
  c.seconds = u32("seconds");
  c.date = std::string(el.attr("date").value_or(""));
  c.time = std::string(el.attr("time").value_or(""));
  return Block(std::move(c));
}

Block grid_block(const Element& el) {
  Block grid{model::kind::Grid{}};
  for (const Node& n : el.children) {
    if (!n.is_element() || n.element->name != "column") continue;
    const Element& col = *n.element;
    model::kind::Column c;
    auto v = col.attr("width-ratio");
    c.ratio = (v ? parse_f32(*v) : std::nullopt).value_or(0.5f);
    Block b{c};
    b.children = non_empty(parse_blocks(col.children));
    grid.children.push_back(std::move(b));
  }
  return grid;
}

// Span attribute: 1 when absent, unreadable, 0 or beyond the limit.
uint32_t span_of(std::optional<std::string_view> v) {
  if (!v) return 1;
  auto n = parse_u64(*v);
  if (!n || *n == 0 || *n > kMaxSpan) return 1;
  return static_cast<uint32_t>(*n);
}

// The table, or nothing when it is too large to build.
std::optional<Block> table_block(const Element& el) {
  model::Table table;
  // 1. Widths.
  for (const Node& g : el.children) {
    if (!g.is_element() || g.element->name != "colgroup") continue;
    for (const Node& c : g.element->children) {
      if (!c.is_element()) continue;
      const Element& col = *c.element;
      float w = 100;
      if (auto v = col.attr("width")) {
        std::string_view s = *v;
        while (s.size() >= 2 && s.substr(s.size() - 2) == "px") s.remove_suffix(2);
        w = parse_f32(s).value_or(100);
      }
      uint32_t span = span_of(col.attr("span"));
      if (table.widths.size() + span > kMaxTableCells) return std::nullopt;
      table.widths.insert(table.widths.end(), span, w);
    }
  }
  // 2. Rows in document order, with whether they came from thead.
  struct Row {
    const Element* el;
    bool from_head;
  };
  std::vector<Row> rows;
  for (const Node& n : el.children) {
    if (!n.is_element()) continue;
    const Element& c = *n.element;
    if (c.name == "tr") {
      rows.push_back({&c, false});
    } else if (c.name == "thead" || c.name == "tbody" || c.name == "tfoot") {
      for (const Node& r : c.children)
        if (r.is_element() && r.element->name == "tr") rows.push_back({r.element, c.name == "thead"});
    }
  }
  // 3. Placement on the occupancy grid; cell contents are read once the
  // table is known to fit.
  struct Placed {
    std::size_t row, col;
    uint32_t colspan, rowspan;
    const Element* el;
  };
  std::vector<Placed> placed;
  std::size_t n_rows = rows.size();
  std::vector<std::vector<bool>> covered(n_rows);
  std::vector<std::size_t> row_len(n_rows, 0);
  std::vector<bool> all_th(n_rows, false), first_th(n_rows, false);
  std::size_t width = table.widths.size();
  const std::size_t height = std::max<std::size_t>(n_rows, 1);
  auto is_covered = [&](std::size_t r, std::size_t c) { return c < covered[r].size() && covered[r][c]; };
  for (std::size_t r = 0; r < n_rows; ++r) {
    first_th[r] = is_covered(r, 0);
    bool all = true, any = false;
    std::size_t c = 0;
    for (const Node& n : rows[r].el->children) {
      if (!n.is_element()) continue;
      const Element& cell = *n.element;
      bool th = cell.name == "th";
      if (!th && cell.name != "td") continue;
      while (is_covered(r, c)) ++c;
      uint32_t colspan = span_of(cell.attr("colspan"));
      uint32_t rowspan = span_of(cell.attr("rowspan"));
      rowspan = static_cast<uint32_t>(std::min<std::size_t>(rowspan, n_rows - r));
      width = std::max(width, c + colspan);
      if (height * width > kMaxTableCells) return std::nullopt;
      for (std::size_t rr = r; rr < r + rowspan; ++rr) {
        if (covered[rr].size() < c + colspan) covered[rr].resize(c + colspan, false);
        std::fill(covered[rr].begin() + static_cast<std::ptrdiff_t>(c),
                  covered[rr].begin() + static_cast<std::ptrdiff_t>(c + colspan), true);
        row_len[rr] = std::max(row_len[rr], c + colspan);
      }
      placed.push_back({r, c, colspan, rowspan, &cell});
      if (c == 0) first_th[r] = th;
      all = all && th;
      any = true;
      c += colspan;
    }
    all_th[r] = all && any;
  }
  width = std::max<std::size_t>(width, 1);
  if (t_cell_budget) {
    if (height * width > *t_cell_budget) return std::nullopt;
    *t_cell_budget -= height * width;
  }
  // 4, 5. Header rows and header column.
  std::size_t head = 0;
  while (head < n_rows && rows[head].from_head) ++head;
  if (head == 0 && n_rows > 0 && all_th[0]) head = 1;
  table.header_rows = head;
  table.header_col = head < n_rows;
  for (std::size_t r = head; r < n_rows && table.header_col; ++r) table.header_col = first_th[r];
  // 6, 7. The grid: placed cells, covered markers, and plain cells in holes.
  table.rows.resize(n_rows);
  for (std::size_t r = 0; r < n_rows; ++r) {
    auto& row = table.rows[r];
    row.reserve(row_len[r]);
    for (std::size_t c = 0; c < row_len[r]; ++c)
      row.push_back(is_covered(r, c) ? model::TableCell::covered() : model::TableCell::empty());
  }
  for (const Placed& p : placed) {
    model::TableCell& cell = table.rows[p.row][p.col];
    cell.blocks = non_empty(parse_blocks(p.el->children));
    cell.bg = opt_string(p.el->attr("background-color"));
    cell.valign = opt_string(p.el->attr("vertical-align"));
    cell.colspan = p.colspan;
    cell.rowspan = p.rowspan;
  }
  std::size_t longest = 0;
  for (std::size_t len : row_len) longest = std::max(longest, len);
  if (table.widths.size() < longest) table.widths.resize(longest, 100.0f);
  // 8.
  table.repair();
  return Block(std::move(table));
}

Block raw_block(const Element& el) {
  return Block(model::kind::Raw{std::string(el.name), serialize_el(el)});
}

// Inline content between blocks becomes a paragraph, unless it is only
// white space.
void flush(std::span<const Node> pending, std::vector<Block>& out) {
  bool content = false;
  for (const Node& n : pending) {
    if (n.is_element() || !is_blank(n.text)) {
      content = true;
      break;
    }
  }
  if (!content) return;
  model::RichText rt = inline_text(pending);
  std::size_t start = 0, end = rt.text.size();
  while (start < end && (rt.text[start] == ' ' || rt.text[start] == '\t')) ++start;
  while (end > start && (rt.text[end - 1] == ' ' || rt.text[end - 1] == '\t')) --end;
  if (start != 0 || end != rt.text.size()) rt = rt.slice(start, end);
  out.emplace_back(model::kind::Paragraph{}, std::move(rt));
}

bool is_block_el(const Node& n) {
  return n.is_element() && n.element->name != "source" && is_block_tag(n.element->name);
}

}  // namespace

bool is_block_tag(std::string_view n) {
  switch (n.size()) {
    case 1:
      return n == "p";
    case 2:
      if (n[0] == 'h' && n[1] >= '1' && n[1] <= '9') return true;
      return n == "ul" || n == "ol" || n == "li" || n == "hr";
    case 3:
      return n == "pre" || n == "img" || n == "okr";
    case 4:
      return n == "grid" || n == "task";
    case 5:
      return n == "table" || n == "sheet";
    case 6:
      return n == "column" || n == "source" || n == "figure";
    case 7:
      return n == "callout";
    case 8:
      return n == "checkbox" || n == "bookmark";
    case 9:
      return n == "chat_card" || n == "countdown";
    case 10:
      return n == "blockquote" || n == "whiteboard";
    case 11:
      return n == "html5-block";
    case 13:
      return n == "sub-page-list";
    default:
      return false;
  }
}

std::vector<Block> non_empty(std::vector<Block> blocks) {
  if (blocks.empty()) blocks.emplace_back(model::kind::Paragraph{});
  return blocks;
}

const Element* figure_source(std::span<const Node> nodes) {
  for (const Node& n : nodes)
    if (n.is_element() && n.element->name == "source") return n.element;
  return nullptr;
}

std::optional<std::array<float, 4>> parse_crop(std::string_view text) {
  std::array<float, 4> v{};
  std::size_t count = 0;
  std::size_t from = 0;
  while (true) {
    std::size_t comma = text.find(',', from);
    std::string_view piece = text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    if (auto f = parse_f32(trim_unicode(piece))) {
      if (count == 4) return std::nullopt;
      // Held as written: the text keeps four decimals.
      v[count++] = round_to(*f, 10000.0f);
    }
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  if (count != 4) return std::nullopt;
  for (float f : v)
    if (!(f >= 0 && f <= 1)) return std::nullopt;
  if (!(v[2] > v[0]) || !(v[3] > v[1])) return std::nullopt;
  if (v[0] == 0 && v[1] == 0 && v[2] == 1 && v[3] == 1) return std::nullopt;
  return v;
}

std::pair<std::vector<Node>, std::vector<Block>> split_inline_and_blocks(std::span<const Node> nodes) {
  std::vector<Node> inl;
  std::vector<Block> blocks;
  auto block_el = is_block_el;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    if (block_el(n)) {
      parse_block(*n.element, blocks);
    } else if (n.is_text() && i + 1 < nodes.size() && block_el(nodes[i + 1])) {
      std::string_view t = n.text;
      while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
      inl.push_back(Node{nullptr, t});
    } else if (n.is_text() && !blocks.empty() && is_blank(n.text)) {
      continue;
    } else {
      inl.push_back(n);
    }
  }
  return {std::move(inl), std::move(blocks)};
}

static std::size_t element_count(std::span<const Node> nodes) {
  std::size_t n = 0;
  for (const Node& node : nodes) n += node.is_element();
  return n;
}

std::vector<Block> parse_blocks(std::span<const Node> nodes) {
  std::vector<Block> out;
  out.reserve(element_count(nodes));
  std::size_t start = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    if (n.is_element() && (is_block_tag(n.element->name) || n.element->name == "title")) {
      flush(nodes.subspan(start, i - start), out);
      parse_block(*n.element, out);
      start = i + 1;
    }
  }
  flush(nodes.subspan(start), out);
  return out;
}

Block parse_li(const Element& el, bool numbered) {
  model::RichText text;
  std::vector<Block> blocks;
  text_and_children(el.children, text, blocks);
  std::vector<Block> lead;
  if (text.empty() && !blocks.empty() && blocks.front().kind.is<model::kind::Paragraph>()) {
    Block first = std::move(blocks.front());
    blocks.erase(blocks.begin());
    text = std::move(first.text);
    // Its children stay with the item rather than being lost.
    lead = std::move(first.children);
  }
  Block b;
  if (numbered) {
    model::kind::Numbered num;
    if (auto v = el.attr("seq")) num.seq = parse_u32(*v);
    b.kind = num;
  } else {
    b.kind = model::kind::Bulleted{};
  }
  b.text = std::move(text);
  b.align = align_of(el.attr("align"));
  b.folded = el.attr("folded") == "true";
  b.set_bg(opt_string(el.attr("background-color")));
  if (lead.empty()) {
    b.children = std::move(blocks);
  } else {
    b.children = std::move(lead);
    for (Block& c : blocks) b.children.push_back(std::move(c));
  }
  return b;
}

void parse_block(const Element& el, std::vector<Block>& out) {
  std::string_view name = el.name;
  if (name == "ul" || name == "ol") {
    bool numbered = name == "ol";
    for (const Node& n : el.children) {
      if (!n.is_element()) continue;
      if (n.element->name == "li") {
        out.push_back(parse_li(*n.element, numbered));
      } else if (is_block_tag(n.element->name)) {
        parse_block(*n.element, out);
      } else {
        // Stray inline content becomes a paragraph, as it would anywhere
        // else blocks are read; kept as a raw block it would read back as
        // text of the enclosing item once written.
        out.emplace_back(model::kind::Paragraph{}, inline_text(std::span<const Node>(&n, 1)));
      }
    }
    return;
  }
  if (name == "li") {
    out.push_back(parse_li(el, false));
    return;
  }
  Block b;
  if (name == "p") {
    text_and_children(el, b);
  } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '9') {
    b.kind = model::kind::Heading{static_cast<uint8_t>(name[1] - '0'), el.attr("seq") == "auto"};
    text_and_children(el, b);
  } else if (name == "hr") {
    b.kind = model::kind::Divider{};
  } else if (name == "pre") {
    b = code_block(el);
  } else if (name == "img") {
    b = image_block(el);
  } else if (name == "grid") {
    b = grid_block(el);
  } else if (name == "table") {
    auto t = table_block(el);
    b = t ? std::move(*t) : raw_block(el);
  } else if (name == "source") {
    b.kind = file_of(el.attrs, model::FileView::Card);
  } else if (name == "figure") {
    if (const Element* src = figure_source(el.children)) {
      auto vt = el.attr("view-type");
      bool preview = vt && eq_ascii_nocase(*vt, "preview");
      b.kind = file_of(src->attrs, preview ? model::FileView::Preview : model::FileView::Card);
    } else {
      b = raw_block(el);
    }
  } else if (name == "button") {
    Node self{&el, {}};
    b.text = inline_text(std::span<const Node>(&self, 1));
  } else if (name == "callout") {
    b = callout_block(el);
  } else if (name == "checkbox") {
    b.kind = model::kind::Checkbox{el.attr("done") == "true"};
    text_and_children(el, b);
  } else if (name == "countdown") {
    b = countdown_block(el);
  } else if (name == "blockquote") {
    b.kind = model::kind::Quote{};
    b.children = non_empty(parse_blocks(el.children));
  } else if (name == "sub-page-list") {
    b.kind = model::kind::SubPageList{};
  } else {
    b = raw_block(el);
  }
  auto align = el.attr("align");
  b.align = align_of(align);
  if (!align && name == "img") b.align = model::Align::Center;
  b.folded = el.attr("folded") == "true";
  if (auto bg = el.attr("background-color"); bg && takes_bg(b)) b.set_bg(std::string(*bg));
  out.push_back(std::move(b));
}

Result<model::Document> parse(std::string_view text) {
  auto dom = detail::build_dom(text, false);
  if (!dom) return Error{dom.error()};
  BudgetScope budget;
  std::span<const Node> nodes = dom->nodes();
  // Unwrap a single "doc", "document" or "fragment" element.
  while (true) {
    const Element* only = nullptr;
    bool single = true;
    for (const Node& n : nodes) {
      if (n.is_element()) {
        if (only) {
          single = false;
          break;
        }
        only = n.element;
      } else if (!is_blank(n.text)) {
        single = false;
        break;
      }
    }
    if (!single || !only || !(only->name == "doc" || only->name == "document" || only->name == "fragment"))
      break;
    nodes = only->children;
  }
  model::Document doc;
  doc.blocks.reserve(element_count(nodes));
  for (const Node& n : nodes) {
    if (n.is_text()) {
      std::string_view t = trim_unicode(n.text);
      if (t.empty()) continue;
      // Carriage returns go, as they do everywhere else inline text is read.
      std::string s;
      s.reserve(t.size());
      for (char c : t)
        if (c != '\r') s += c;
      doc.blocks.emplace_back(model::kind::Paragraph{}, model::RichText::plain(s));
      continue;
    }
    const Element& el = *n.element;
    if (el.name != "title") {
      parse_block(el, doc.blocks);
      continue;
    }
    doc.title = inline_text(el.children);
    auto icon = el.attr("icon");
    doc.icon = icon && !icon->empty() ? std::optional<std::string>(std::string(*icon)) : std::nullopt;
    auto cover = el.attr("cover");
    if (cover && !cover->empty()) {
      model::Cover c;
      c.src = std::string(*cover);
      auto coord = [&](std::string_view key) {
        auto v = el.attr(key);
        return (v ? parse_f32(*v) : std::nullopt).value_or(0.0f);
      };
      c.x = coord("cover-x");
      c.y = coord("cover-y");
      doc.cover = std::move(c);
    } else {
      doc.cover.reset();
    }
  }
  if (doc.blocks.empty()) doc.blocks.emplace_back(model::kind::Paragraph{});
  // Written out, a document nests at most about twice as deep as the text it
  // was read from (an item alone becomes a list and an item, for example).
  // A deep text is refused when its written form could not be read again,
  // so that saving it never leaves a file that no longer opens.
  if (dom->depth() > kSafeDepth) {
    std::string written = serialize(doc);
    Tokenizer tok(written);
    Token t;
    do {
      if (!tok.next(t)) return Error{"elements nested too deeply"};
    } while (t.kind != TokenKind::End);
  }
  return doc;
}

}  // namespace docxml
