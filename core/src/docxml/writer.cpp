// Writing the native document text. The writer builds the text directly and
// never fails.

#include <algorithm>
#include <utility>

#include "docxml/docxml.h"
#include "docxml/text_util.h"
#include "docxml/xml_tokenizer.h"
#include "model/lang.h"

namespace docxml {

namespace {

// Where the text goes. `compact` while a table cell's content is written: no indentation,
// line feeds inside values as "&#10;", so the cell sits on its row's line.
struct Out {
  // A reference, so several Out objects can write to the same string with different `compact`
  // settings, as write_table does for its cells.
  std::string& text;
  bool compact = false;

  template <class T>
  Out& operator+=(T&& v) {
    text += std::forward<T>(v);
    return *this;
  }
};

// Declared ahead because the functions call each other in a circle: a block can hold a table,
// whose cells hold blocks again.
void write_inline(const model::RichText& rt, Out& out);
void write_blocks(const std::vector<model::Block>& blocks, Out& out, std::size_t depth);
void write_block(const model::Block& b, Out& out, std::size_t depth);

void indent(Out& out, std::size_t depth) {
  if (!out.compact) out.text.append(2 * depth, ' ');
}

void put_text(std::string_view s, Out& out) { esc_into(s, out.text, out.compact, false); }

// Writes its own leading space, so attributes can follow one another directly. Only the value is
// escaped; the name goes out as given and must already be valid.
void put_attr(Out& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  esc_into(value, out.text, out.compact, true);
  out += '"';
}

void put_number_attr(Out& out, std::string_view name, float v) {
  out += ' ';
  out += name;
  out += "=\"";
  number_into(v, out.text);
  out += '"';
}

// True when the text reads as markup on its own: every tag closed, nothing
// the tokenizer refuses. Kept markup that fails this would make the whole
// document unreadable, so it is written as text instead.
bool markup_ok(std::string_view xml) {
  // Kept per thread so that repeated checks reuse the allocated memory. Attributes are cleared for
  // each tag and `scratch` for each value, so no result carries over.
  thread_local std::vector<RawAttr> attrs;
  thread_local std::string scratch, error;
  auto value_ok = [](std::string_view v) {
    if (is_plain(v)) return true;
    scratch.clear();
    return unescape(v, scratch, error);
  };
  Tokenizer tok(xml);
  Token t;
  while (tok.next(t)) {
    switch (t.kind) {
      case TokenKind::End:
        // The only way to succeed is to reach the end with no element open. If the tokenizer stops
        // earlier, the loop ends and the markup is refused.
        return tok.depth() == 0;
      case TokenKind::StartTag:
      case TokenKind::EmptyTag:
        attrs.clear();
        if (!read_attributes(t.body, attrs, error)) return false;
        for (const RawAttr& a : attrs)
          if (!value_ok(a.value)) return false;
        break;
      case TokenKind::Text:
        if (!value_ok(t.body)) return false;
        break;
      default:
        break;
    }
  }
  return false;
}

// Kept markup (raw blocks, inline objects): verbatim, line feeds as "&#10;"
// in compact form.
void put_markup(std::string_view xml, Out& out, bool ok) {
  // The caller passes in the verdict of markup_ok, so markup that is repeated, as in write_inline,
  // is checked only once.
  if (!ok) {
    put_text(xml, out);
    return;
  }
  if (!out.compact) {
    out += xml;
    return;
  }
  std::size_t from = 0, lf;
  while ((lf = xml.find('\n', from)) != std::string_view::npos) {
    out.text.append(xml.data() + from, lf - from);
    out += "&#10;";
    from = lf + 1;
  }
  out.text.append(xml.data() + from, xml.size() - from);
}

// Refuses an empty name, invalid UTF-8, and characters that would end the name, start a value or
// close the tag.
bool valid_attr_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>' || c == '<' ||
        c == '=' || c == '"' || c == '\'' || c == '&')
      return false;
  return valid_utf8(name);
}

const char* align_value(model::Align a) {
  switch (a) {
    case model::Align::Center:
      return "center";
    case model::Align::Right:
      return "right";
    default:
      // Null means that no attribute is needed. put_align then writes nothing, while write_image
      // falls back to "left".
      return nullptr;
  }
}

void put_align(const model::Block& b, Out& out) {
  if (const char* v = align_value(b.align)) put_attr(out, "align", v);
}

void put_folded(const model::Block& b, Out& out) {
  if (b.folded && b.kind.is_text()) out += " folded=\"true\"";
}

void put_bg(const model::Block& b, Out& out) {
  // Only these kinds take their background from the block itself. Callouts and table cells write
  // their own background fields elsewhere.
  switch (b.kind.tag()) {
    case model::BlockKind::Tag::Paragraph:
    case model::BlockKind::Tag::Heading:
    case model::BlockKind::Tag::Bulleted:
    case model::BlockKind::Tag::Numbered:
    case model::BlockKind::Tag::Checkbox:
    case model::BlockKind::Tag::Quote:
      if (b.bg()) put_attr(out, "background-color", *b.bg());
      break;
    default:
      break;
  }
}

// Inside a cell nothing separates a block's text from its first child, and
// a reader drops spaces and tabs that end a text right before a block. An
// escaped line feed keeps them (it is dropped in turn).
void keep_trailing_space(const model::Block& b, Out& out) {
  if (out.compact && !b.children.empty() && !b.text.text.empty() &&
      (b.text.text.back() == ' ' || b.text.text.back() == '\t'))
    out += "&#10;";
}

// Inline text of a text block, then its children, then the end tag.
void text_body(const model::Block& b, Out& out, std::size_t depth, std::string_view end) {
  write_inline(b.text, out);
  keep_trailing_space(b, out);
  // Without children the end tag follows the text on the same line. A paragraph "a" with a child
  // "b" at depth 0 gives `<p>a`, then `<p>b</p>` indented by two spaces, then `</p>` on its own
  // line.
  if (!b.children.empty()) {
    if (!out.compact) out += '\n';
    write_blocks(b.children, out, depth + 1);
    indent(out, depth);
  }
  out += end;
  if (!out.compact) out += '\n';
}

void container_body(const std::vector<model::Block>& children, Out& out, std::size_t depth,
                    std::string_view end) {
  // Unlike text_body, this puts the end tag on a new line even when there are no children. It
  // writes no inline text, so whatever a container's own text holds is not output.
  if (!out.compact) out += '\n';
  write_blocks(children, out, depth + 1);
  indent(out, depth);
  out += end;
  if (!out.compact) out += '\n';
}

bool is_list_item(const model::Block& b) {
  return b.kind.is<model::kind::Bulleted>() || b.kind.is<model::kind::Numbered>();
}

// One list item, its tag indented to `depth`.
void write_item(const model::Block& b, Out& out, std::size_t depth) {
  indent(out, depth);
  out += "<li";
  if (const auto* n = b.kind.get_if<model::kind::Numbered>()) {
    // The number is written only when the item carries one; bulleted items have no such attribute.
    if (n->seq) {
      out += " seq=\"";
      out += std::to_string(*n->seq);
      out += '"';
    }
  }
  put_align(b, out);
  put_bg(b, out);
  put_folded(b, out);
  out += '>';
  write_inline(b.text, out);
  keep_trailing_space(b, out);
  // Keeps a first child paragraph from being read as the item's own text.
  if (b.text.empty() && !b.children.empty() && b.children.front().kind.is<model::kind::Paragraph>())
    out += "<p></p>";
  if (!b.children.empty()) {
    if (!out.compact) out += '\n';
    write_blocks(b.children, out, depth + 1);
    indent(out, depth);
  }
  out += "</li>";
  if (!out.compact) out += '\n';
}

// Items [first, last) of one sort as one list.
void write_list(const model::Block* first, const model::Block* last, Out& out,
                std::size_t depth) {
  // The first item decides the tag for the whole range, so the caller must pass at least one item
  // and must not mix bulleted and numbered ones. write_blocks splits its input to meet this.
  bool numbered = first->kind.is<model::kind::Numbered>();
  indent(out, depth);
  out += numbered ? "<ol>" : "<ul>";
  if (!out.compact) out += '\n';
  for (const model::Block* it = first; it != last; ++it) write_item(*it, out, depth + 1);
  indent(out, depth);
  out += numbered ? "</ol>" : "</ul>";
  if (!out.compact) out += '\n';
}

void write_table(const model::Table& t, Out& out, std::size_t depth) {
  auto nl = [&] {
    if (!out.compact) out += '\n';
  };
  indent(out, depth);
  out += "<table>";
  nl();
  indent(out, depth + 1);
  out += "<colgroup>";
  for (float w : t.widths) {
    out += "<col";
    put_number_attr(out, "width", w);
    out += "/>";
  }
  out += "</colgroup>";
  nl();
  // Limits the header count to the rows that exist, so header_rows = 3 in a table of two rows
  // writes both as header and leaves the body empty.
  std::size_t h = std::min(t.header_rows, t.rows.size());
  auto row = [&](std::size_t r) {
    indent(out, depth + 2);
    out += "<tr>";
    const auto& cells = t.rows[r];
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const model::TableCell& cell = cells[c];
      // A cell with colspan 0 writes no tag, but it still counts in `c`, so the header column test
      // below keeps referring to the cell's position in the row.
      if (cell.colspan == 0) continue;
      const char* tag = (r < h || (c == 0 && t.header_col)) ? "th" : "td";
      out += '<';
      out += tag;
      if (cell.bg) put_attr(out, "background-color", *cell.bg);
      if (cell.valign) put_attr(out, "vertical-align", *cell.valign);
      if (cell.colspan > 1) {
        out += " colspan=\"";
        out += std::to_string(cell.colspan);
        out += '"';
      }
      if (cell.rowspan > 1) {
        out += " rowspan=\"";
        out += std::to_string(cell.rowspan);
        out += '"';
      }
      out += '>';
      {
        // Shares the string but turns on compact form for the cell's content only. The row and
        // table tags around it keep the setting of `out`.
        Out cell_out{out.text, true};
        std::string& text = out.text;
        std::size_t start = text.size();
        write_blocks(cell.blocks, cell_out, 0);
        // Removes raw line feeds written since `start`, so the cell stays on its row's line.
        // Earlier rows lie before `start` and keep theirs; escaped line feeds are not touched.
        text.erase(std::remove(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '\n'), text.end());
      }
      out += "</";
      out += tag;
      out += '>';
    }
    out += "</tr>";
    nl();
  };
  if (h > 0) {
    indent(out, depth + 1);
    out += "<thead>";
    nl();
    for (std::size_t r = 0; r < h; ++r) row(r);
    indent(out, depth + 1);
    out += "</thead>";
    nl();
  }
  indent(out, depth + 1);
  out += "<tbody>";
  nl();
  for (std::size_t r = h; r < t.rows.size(); ++r) row(r);
  indent(out, depth + 1);
  out += "</tbody>";
  nl();
  indent(out, depth);
  out += "</table>";
  nl();
}

void write_countdown(const model::Countdown& c, Out& out) {
  out += "<countdown";
  put_number_attr(out, "duration", static_cast<float>(c.duration));
  out += " start-time=\"" + std::to_string(c.start_time) + '"';
  out += c.notify ? " notify=\"true\"" : " notify=\"false\"";
  put_attr(out, "color", c.color);
  out += c.timing == model::CountdownTiming::Date ? " timing=\"date\"" : " timing=\"duration\"";
  // The four parts are written together or not at all: 90 minutes stored as 1 hour and 30 minutes
  // also gets days="0" and seconds="0".
  if (c.days || c.hours || c.minutes || c.seconds) {
    out += " days=\"" + std::to_string(c.days) + '"';
    out += " hours=\"" + std::to_string(c.hours) + '"';
    out += " minutes=\"" + std::to_string(c.minutes) + '"';
    out += " seconds=\"" + std::to_string(c.seconds) + '"';
  }
  // The time depends on the date: with an empty date neither is written, even if a time is set.
  if (!c.date.empty()) {
    put_attr(out, "date", c.date);
    put_attr(out, "time", c.time);
  }
  out += "/>";
}

void write_image(const model::Block& b, const model::kind::Image& img, Out& out) {
  out += "<img";
  // The source keeps the name of the attribute it was read from; a name that
  // could not be read back would make the whole document unreadable.
  put_attr(out, valid_attr_name(img.src_key) ? std::string_view(img.src_key) : "src", img.src);
  if (img.width) put_number_attr(out, "width", *img.width);
  if (img.height) put_number_attr(out, "height", *img.height);
  if (img.caption && !img.caption->empty()) put_attr(out, "caption", *img.caption);
  if (img.crop) {
    out += " crop=\"";
    for (std::size_t i = 0; i < 4; ++i) {
      if (i) out += ',';
      // Crop values keep four decimals, one more than number_into would leave: 0.123456 becomes
      // 0.1235.
      shortest_into(round_to((*img.crop)[i], 10000.0f), out.text);
    }
    out += '"';
  }
  const char* a = align_value(b.align);
  // Images state their alignment even when it is the default, unlike the blocks that use
  // put_align.
  put_attr(out, "align", a ? a : "left");
  out += "/>";
}

// ---------------------------------------------------------------------------
// Inline markup

enum class Wrap : uint8_t { Span, A, B, Em, U, Del, Code };

// One inline element that is open or wanted. The marks are borrowed from a run of the text being
// written, so the runs must stay in place while the stack is in use.
struct OpenEl {
  Wrap kind;
  const model::Marks* marks;  // attribute values of span and a

  bool operator==(const OpenEl& o) const {
    if (kind != o.kind) return false;
    // Compares attribute values, not pointers, so neighbouring runs with equal colors or links
    // share one element although each has its own marks.
    if (kind == Wrap::Span) return marks->color() == o.marks->color() && marks->bg() == o.marks->bg();
    if (kind == Wrap::A) return marks->link() == o.marks->link();
    return true;
  }
};

void open_el(const OpenEl& e, Out& out) {
  switch (e.kind) {
    case Wrap::Span:
      out += "<span";
      if (e.marks->color()) put_attr(out, "text-color", *e.marks->color());
      if (e.marks->bg()) put_attr(out, "background-color", *e.marks->bg());
      out += '>';
      break;
    case Wrap::A:
      out += "<a";
      // The link is dereferenced without a test because write_inline asks for this element only
      // when the run has one.
      put_attr(out, "href", *e.marks->link());
      out += '>';
      break;
    case Wrap::B:
      out += "<b>";
      break;
    case Wrap::Em:
      out += "<em>";
      break;
    case Wrap::U:
      out += "<u>";
      break;
    case Wrap::Del:
      out += "<del>";
      break;
    case Wrap::Code:
      out += "<code>";
      break;
  }
}

void close_el(const OpenEl& e, Out& out) {
  // Indexed by the value of Wrap, so the entries must stay in the order of its enumerators.
  static constexpr const char* kEnd[] = {"</span>", "</a>", "</b>", "</em>", "</u>", "</del>", "</code>"};
  out += kEnd[static_cast<int>(e.kind)];
}

// Counts bytes that are not UTF-8 continuation bytes: a two-byte letter followed by "a" is three
// bytes and counts as 2.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::string esc(std::string_view text) {
  std::string out;
  esc_into(text, out, false, false);
  return out;
}

std::string bg_attr(const model::Block& block) {
  std::string text;
  // Reuses put_bg in non-compact form. The result is either empty or begins with a space, ready to
  // be placed after a tag name.
  Out out{text};
  put_bg(block, out);
  return text;
}

std::string source_xml(const model::FileBlock& file) {
  std::string text = "<source";
  Out out{text};
  // Any key other than "token" is written as "path", so no unexpected name can get into the tag.
  put_attr(out, file.src_key == "token" ? "token" : "path", file.src);
  put_attr(out, "name", file.name);
  out += "/>";
  return text;
}

namespace {

void write_inline(const model::RichText& rt, Out& out) {
  // Seven places are enough because each kind of Wrap is wanted at most once per run.
  OpenEl stack[7];
  std::size_t depth = 0;
  std::size_t pos = 0;
  for (const model::Run& run : rt.runs) {
    // The start is limited to the text's size because substr throws beyond it. Runs that reach
    // past the text thus give a short or empty piece.
    std::string_view piece = std::string_view(rt.text).substr(std::min(pos, rt.text.size()), run.len);
    pos += run.len;
    const model::Marks& m = run.marks;
    // An object stands outside the formatting elements, so all open ones are closed first. Its
    // markup is written once per character of the run: a run covering two placeholder characters
    // writes the object twice.
    if (m.object()) {
      while (depth > 0) close_el(stack[--depth], out);
      std::size_t n = char_count(piece);
      bool ok = markup_ok(m.object()->xml);
      for (std::size_t i = 0; i < n; ++i) put_markup(m.object()->xml, out, ok);
      continue;
    }
    OpenEl want[7];
    std::size_t count = 0;
    // The order of these tests fixes the nesting, from span outermost to code innermost. A fixed
    // order lets the comparison with the stack find shared outer elements.
    if (m.color() || m.bg()) want[count++] = {Wrap::Span, &m};
    if (m.link()) want[count++] = {Wrap::A, &m};
    if (m.bold) want[count++] = {Wrap::B, &m};
    if (m.italic) want[count++] = {Wrap::Em, &m};
    if (m.underline) want[count++] = {Wrap::U, &m};
    if (m.strike) want[count++] = {Wrap::Del, &m};
    if (m.code) want[count++] = {Wrap::Code, &m};
    // Only the part that differs from the previous run is closed and reopened. Bold "a" followed
    // by bold italic "b" gives `<b>a<em>b</em></b>`; if the second run is italic only, `</b>`
    // comes before `<em>`.
    std::size_t common = 0;
    while (common < depth && common < count && stack[common] == want[common]) ++common;
    while (depth > common) close_el(stack[--depth], out);
    for (std::size_t i = common; i < count; ++i) {
      open_el(want[i], out);
      stack[depth++] = want[i];
    }
    // Line feeds in inline text become br elements in both forms, so put_text gets none from here
    // to escape.
    std::size_t from = 0, lf;
    while ((lf = piece.find('\n', from)) != std::string_view::npos) {
      put_text(piece.substr(from, lf - from), out);
      out += "<br/>";
      from = lf + 1;
    }
    put_text(piece.substr(from), out);
  }
  while (depth > 0) close_el(stack[--depth], out);
}

void write_blocks(const std::vector<model::Block>& blocks, Out& out, std::size_t depth) {
  std::size_t i = 0, n = blocks.size();
  while (i < n) {
    if (!is_list_item(blocks[i])) {
      write_block(blocks[i], out, depth);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // Bulleted and numbered items have different indexes, so a change between them ends the list:
    // two bulleted items and a numbered one give a `<ul>` of two and an `<ol>` of one.
    std::size_t sort = blocks[i].kind.index();
    while (j < n && blocks[j].kind.index() == sort) ++j;
    write_list(blocks.data() + i, blocks.data() + j, out, depth);
    i = j;
  }
}

void write_block(const model::Block& b, Out& out, std::size_t depth) {
  using Tag = model::BlockKind::Tag;
  if (is_list_item(b)) {
    // List items belong in write_blocks; written as a list of one all the same.
    write_list(&b, &b + 1, out, depth);
    return;
  }
  if (const auto* t = b.kind.get_if<model::Table>()) {
    write_table(*t, out, depth);
    return;
  }
  // Lists and tables have returned by now because they indent their own first line; doing this
  // earlier would indent them twice.
  indent(out, depth);
  auto end_line = [&] {
    if (!out.compact) out += '\n';
  };
  switch (b.kind.tag()) {
    case Tag::Paragraph:
      out += "<p";
      put_align(b, out);
      put_bg(b, out);
      put_folded(b, out);
      out += '>';
      text_body(b, out, depth, "</p>");
      break;
    case Tag::Heading: {
      const auto& h = *b.kind.get_if<model::kind::Heading>();
      std::string level = std::to_string(h.level);
      out += "<h" + level;
      if (h.auto_number) out += " seq=\"auto\"";
      put_align(b, out);
      put_bg(b, out);
      put_folded(b, out);
      out += '>';
      text_body(b, out, depth, "</h" + level + ">");
      break;
    }
    case Tag::Checkbox: {
      const auto& c = *b.kind.get_if<model::kind::Checkbox>();
      out += c.done ? "<checkbox done=\"true\"" : "<checkbox done=\"false\"";
      put_align(b, out);
      put_bg(b, out);
      put_folded(b, out);
      out += '>';
      text_body(b, out, depth, "</checkbox>");
      break;
    }
    case Tag::Code: {
      const auto& c = *b.kind.get_if<model::kind::Code>();
      out += "<pre";
      put_attr(out, "lang", lang::to_token(c.lang));
      if (c.caption) put_attr(out, "caption", *c.caption);
      if (c.wrap) out += " wrap=\"true\"";
      out += "><code>";
      // Code is written from the plain text, without runs or marks. Line feeds stay as they are,
      // or become "&#10;" inside a table cell, and are not turned into br elements.
      put_text(b.text.text, out);
      out += "</code></pre>";
      end_line();
      break;
    }
    case Tag::Quote:
      out += "<blockquote";
      put_bg(b, out);
      out += '>';
      container_body(b.children, out, depth, "</blockquote>");
      break;
    case Tag::Callout: {
      const auto& c = *b.kind.get_if<model::kind::Callout>();
      out += "<callout";
      put_attr(out, "emoji", c.emoji);
      if (c.bg) put_attr(out, "background-color", *c.bg);
      if (c.border) put_attr(out, "border-color", *c.border);
      if (c.text_color) put_attr(out, "text-color", *c.text_color);
      out += '>';
      container_body(b.children, out, depth, "</callout>");
      break;
    }
    case Tag::Divider:
      out += "<hr/>";
      end_line();
      break;
    case Tag::Image:
      write_image(b, *b.kind.get_if<model::kind::Image>(), out);
      end_line();
      break;
    case Tag::Grid:
      out += "<grid>";
      end_line();
      // Columns are written here rather than through write_block. A child that is not a column
      // still gets a column tag, with ratio 0.5, and only its children are written.
      for (const model::Block& col : b.children) {
        indent(out, depth + 1);
        const auto* c = col.kind.get_if<model::kind::Column>();
        out += "<column";
        put_number_attr(out, "width-ratio", c ? c->ratio : 0.5f);
        out += '>';
        container_body(col.children, out, depth + 1, "</column>");
      }
      indent(out, depth);
      out += "</grid>";
      end_line();
      break;
    case Tag::Column: {
      out += "<column";
      put_number_attr(out, "width-ratio", b.kind.get_if<model::kind::Column>()->ratio);
      out += '>';
      container_body(b.children, out, depth, "</column>");
      break;
    }
    case Tag::SubPageList:
      out += "<sub-page-list/>";
      end_line();
      break;
    case Tag::Countdown:
      write_countdown(*b.kind.get_if<model::Countdown>(), out);
      end_line();
      break;
    case Tag::File: {
      const auto& f = *b.kind.get_if<model::FileBlock>();
      out += f.view == model::FileView::Preview ? "<figure view-type=\"Preview\"" : "<figure view-type=\"Card\"";
      put_align(b, out);
      out += '>';
      out += source_xml(f);
      out += "</figure>";
      end_line();
      break;
    }
    case Tag::Raw:
    {
      const std::string& xml = b.kind.get_if<model::kind::Raw>()->xml;
      put_markup(xml, out, markup_ok(xml));
    }
      end_line();
      break;
    case Tag::Bulleted:
    case Tag::Numbered:
    case Tag::Table:
      break;  // handled above
  }
}

}  // namespace

// The overloads taking a string start in non-compact form and pass on to the Out versions, which
// do the work.
void write_inline(const model::RichText& rt, std::string& out) {
  Out o{out};
  write_inline(rt, o);
}

void write_blocks(const std::vector<model::Block>& blocks, std::string& out, std::size_t depth) {
  Out o{out};
  write_blocks(blocks, o, depth);
}

void write_block(const model::Block& b, std::string& out, std::size_t depth) {
  Out o{out};
  write_block(b, o, depth);
}

namespace {

// The title element and its line.
void write_head(const model::Document& doc, std::string& text) {
  text += "<title";
  Out out{text};
  if (doc.icon) put_attr(out, "icon", *doc.icon);
  if (doc.cover) {
    put_attr(out, "cover", doc.cover->src);
    // Zero offsets are left out. The value is written straight to `text`, the same string that
    // `out` refers to, so the order of the pieces holds.
    if (doc.cover->x != 0) {
      out += " cover-x=\"";
      shortest_into(doc.cover->x, text);
      out += '"';
    }
    if (doc.cover->y != 0) {
      out += " cover-y=\"";
      shortest_into(doc.cover->y, text);
      out += '"';
    }
  }
  out += '>';
  write_inline(doc.title, out);
  out += "</title>\n";
}

}  // namespace

std::string serialize(const model::Document& doc) {
  std::string text;
  write_head(doc, text);
  Out out{text};
  write_blocks(doc.blocks, out, 0);
  return text;
}

Result<std::shared_ptr<const std::string>> serialize_kept(const model::Document& head, const KeptBlocks& blocks,
                                                          KeptParts& kept) {
  // Holds the previous text while parts that have not changed are copied from it. The move leaves
  // kept.text null, and it stays null if this function returns an error.
  const std::shared_ptr<const std::string> last = std::move(kept.text);
  std::string head_text;
  write_head(head, head_text);
  // What is read back: the title and the parts written afresh, each list item in a list of
  // its own, a stretch at a time (so that a first write of a long document pauses too).
  // Tokens and escapes cannot reach across a part, so the whole reads when they do.
  std::string check = head_text;
  std::optional<std::string> unreadable;
  constexpr std::size_t kStretch = 128 * 1024;
  auto read_back = [&] {
    // Once one stretch has failed, later ones are not parsed, so the first error is the one
    // returned.
    if (unreadable || check.empty()) return;
    if (auto again = parse(check); !again) unreadable = again.error();
    check.clear();
  };
  auto open_tag = [](const KeptPart& p) { return p.numbered ? "<ol>\n" : "<ul>\n"; };
  auto close_tag = [](const KeptPart& p) { return p.numbered ? "</ol>\n" : "</ul>\n"; };

  std::string fresh;  // the parts written afresh, one after another
  std::vector<KeptPart> parts = kept.parts.take(blocks.tokens, [&](std::size_t i) {
    if (blocks.pause) blocks.pause();
    // Tested before the next block is added, so a stretch can exceed the limit by the size of one
    // block.
    if (check.size() >= kStretch) read_back();
    const model::Block b = blocks.block(i);
    KeptPart part;
    part.fresh = true;
    // An offset into `fresh` for now; it becomes an offset into the finished text during assembly.
    part.at = fresh.size();
    Out out{fresh};
    if (is_list_item(b)) {
      // One is added so that 0 can mean "not a list item", even for a kind whose index is 0.
      part.list = b.kind.index() + 1;
      part.numbered = b.kind.is<model::kind::Numbered>();
      // Depth 1 matches what write_list gives the items of a top-level list, since the list tags
      // are added later.
      write_item(b, out, 1);
    } else {
      write_block(b, out, 0);
    }
    part.size = fresh.size() - part.at;
    // Taken after the block is written and used before the next one, because growth of `fresh` can
    // move its memory.
    const std::string_view written(fresh.data() + part.at, part.size);
    if (part.list) {
      check += open_tag(part);
      check += written;
      check += close_tag(part);
    } else {
      check += written;
    }
    return part;
  });
  read_back();
  if (unreadable) return Error{*unreadable};

  std::size_t size = head_text.size();
  // An upper estimate for the reserve: an opening and a closing list tag with their line feeds
  // take 5 + 6 = 11 characters, and not every item needs its own pair.
  for (const KeptPart& part : parts) size += part.size + (part.list ? 12 : 0);
  auto text = std::make_shared<std::string>(std::move(head_text));
  text->reserve(size);
  const KeptPart* list = nullptr;  // the part that opened the list `text` is in
  for (KeptPart& part : parts) {
    // Closes the open list when the next part is of the other sort or, with `list` 0, no list item
    // at all. Neighbouring items of one sort stay in one list, as in write_blocks.
    if (list && list->list != part.list) {
      *text += close_tag(*list);
      list = nullptr;
    }
    if (!list && part.list) {
      *text += open_tag(part);
      list = &part;
    }
    const std::string& from = part.fresh ? fresh : *last;
    const std::size_t at = text->size();
    text->append(from, part.at, part.size);
    // Set only after the append, which still needs the old offset. From now on the part refers to
    // the new text, and clearing `fresh` makes the next call copy it from there.
    part.at = at;
    part.fresh = false;
  }
  if (list) *text += close_tag(*list);
  kept.parts.keep(blocks.tokens, blocks.owner, std::move(parts));
  kept.text = text;
  // The caller and `kept` share the same string, so the text is not copied.
  return std::shared_ptr<const std::string>(std::move(text));
}

model::Inline to_inline(model::InlineKind kind) {
  std::string xml;
  // Refers to `xml`, so the branches below can assign the opening tag to the string and then
  // append through `out`.
  Out out{xml};
  using K = model::InlineKind;
  if (const auto* m = kind.get_if<K::Math>()) {
    xml = "<latex>";
    put_text(m->latex, out);
    xml += "</latex>";
  } else if (const auto* f = kind.get_if<K::File>()) {
    xml = source_xml(*f);
  } else if (const auto* b = kind.get_if<K::Button>()) {
    xml = "<button";
    put_attr(out, "action", model::button_action_name(b->action));
    // The target is written only for a button that opens a link and has one; other actions drop
    // it.
    if (b->action == model::ButtonAction::OpenLink && !b->src.empty()) put_attr(out, "src", b->src);
    if (!b->bg.empty()) put_attr(out, "background-color", b->bg);
    xml += '>';
    put_text(b->label, out);
    xml += "</button>";
  } else if (const auto* r = kind.get_if<K::Reminder>()) {
    xml = "<time expire-time=\"" + std::to_string(r->expire_time) + "\" notify-time=\"" +
          std::to_string(r->notify_time) + "\" should-notify=\"" + (r->should_notify ? "true" : "false") +
          "\"";
    if (r->is_whole_day) xml += " is-whole-day=\"true\"";
    xml += '>';
    put_text(r->label(" "), out);
    xml += "</time>";
  } else if (const auto* d = kind.get_if<K::DocLink>()) {
    xml = "<cite type=\"doc\"";
    put_attr(out, "doc-id", d->doc_id);
    xml += " file-type=\"docx\">";
    put_text(d->title, out);
    xml += "</cite>";
  } else if (const auto* raw = kind.get_if<K::Raw>()) {
    xml = "<" + raw->tag + "/>";
  }
  // The markup just built is read back, so the result is the one that inline_of gives for that
  // element. If it cannot be read or does not begin with an element, the given kind is returned
  // together with the markup.
  auto dom = detail::build_dom(xml, false);
  if (dom && !dom->nodes().empty() && dom->nodes().front().is_element())
    return inline_of(*dom->nodes().front().element);
  return model::Inline{std::move(kind), std::move(xml)};
}

}  // namespace docxml
