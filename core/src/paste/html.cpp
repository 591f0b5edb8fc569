// The HTML paste walk: from the body down, every element becomes blocks,
// inline formatting or nothing.

#include "paste/html.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "docxml/docxml.h"
#include "docxml/xml_tokenizer.h"
#include "markdown/paste_markdown.h"
#include "model/emoji.h"
#include "paste/html_internal.h"
#include "paste/html_text.h"

namespace paste {

namespace {

// Elements that end the current line of text and turn their content into separate blocks. node()
// consults this list after its more specific cases, and a name found in neither is treated as
// inline.
constexpr std::array<std::string_view, 31> kBlockContainers = {
    "p",      "div",     "section", "article",    "header", "footer",  "main",   "aside",
    "nav",    "figure",  "figcaption", "center",  "address", "dl",     "dt",     "dd",
    "form",   "fieldset", "legend", "details",    "summary", "hgroup", "html",   "body",
    "tbody",  "thead",   "tfoot",   "tr",         "td",     "th",      "caption"};

bool one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool hidden_by_style(const Style& st) {
  for (const auto& [key, value] : st) {
    // Matched by prefix, so a value with more text after "none" hides the element too. node() then
    // drops the whole subtree.
    if (key == "display" && value.starts_with("none")) return true;
    if (key == "visibility" && value == "hidden") return true;
  }
  return false;
}

bool is_heading_text_kind(const model::Block& b) {
  using T = model::BlockKind::Tag;
  switch (b.kind.tag()) {
    case T::Paragraph:
    case T::Heading:
    case T::Bulleted:
    case T::Numbered:
    case T::Checkbox:
    case T::Code:
      return true;
    default:
      return false;
  }
}

// Converts the content to blocks first, then joins the text of the text-like ones with newlines
// into a single heading and puts the other blocks after it. An h2 holding "A", a picture and "B"
// gives a heading "A\nB" followed by the picture; with the picture alone there is no heading.
void heading(const Node& el, int level, const Ctx& p, std::vector<model::Block>& out) {
  std::vector<model::Block> inner;
  container(el, p, inner);
  model::RichText text;
  bool first = true;
  for (const model::Block& b : inner) {
    if (!is_heading_text_kind(b)) continue;
    if (!first) text.push("\n", model::Marks{});
    first = false;
    text.append(b.text);
  }
  if (!text.empty()) {
    out.push_back(html::make_block(model::BlockKind::Heading{static_cast<std::uint8_t>(level), false},
                                   std::move(text), p.align));
  }
  for (model::Block& b : inner) {
    if (!is_heading_text_kind(b)) out.push_back(std::move(b));
  }
}

std::optional<std::string> callout_color(const Style& st, std::string_view key,
                                          std::span<const std::string_view> names, PaletteLookup lookup) {
  for (const auto& [k, v] : st) {
    // The first entry with this key decides: when its colour cannot be parsed the result is none,
    // and later entries are not tried.
    if (k != key) continue;
    const std::optional<palette::Rgba> c = parse_color(v);
    if (!c) return std::nullopt;
    return nearest_name(names, lookup, *c);
  }
  return std::nullopt;
}

void callout(const Node& el, const Style& st, const Ctx& p, std::vector<model::Block>& out) {
  model::BlockKind::Callout kind;
  kind.bg = callout_color(st, "background-color", CALLOUT_BG_NAMES, palette::callout_bg);
  kind.border = callout_color(st, "border-color", CALLOUT_BORDER_NAMES, palette::callout_border);
  kind.emoji = "\xF0\x9F\x92\xA1";  // U+1F4A1
  // The emoji id is read from the parent element, not from the callout itself; an unknown or
  // absent id leaves the default set above.
  if (el.parent != nullptr) {
    if (std::optional<std::string> id = attr(*el.parent, "data-emoji-id")) {
      if (std::optional<std::string_view> e = emoji::by_id(*id)) kind.emoji = std::string(*e);
    }
  }
  std::vector<model::Block> kids;
  container(el, p, kids);
  // A callout gets at least one child, so an empty one still holds a paragraph.
  if (kids.empty()) kids.push_back(model::Block::paragraph(""));
  model::Block b(std::move(kind));
  b.children = std::move(kids);
  out.push_back(std::move(b));
}

void block_container(const Node& el, std::string_view name, const Style& st, const Ctx& p,
                     std::vector<model::Block>& out) {
  // The output list already holds blocks from earlier siblings; remembering its size limits the
  // changes below to what this element adds.
  const std::size_t n = out.size();
  container(el, p, out);
  // Text set at 20px or more counts as a level 1 heading. Only paragraphs without children are
  // changed, so lists, quotes and existing headings inside keep their kind.
  if (std::optional<float> px = font_px(st); px && *px >= 20.0f) {
    for (std::size_t i = n; i < out.size(); ++i) {
      model::Block& b = out[i];
      if (b.kind.is<model::BlockKind::Paragraph>() && b.children.empty()) {
        b.kind = model::BlockKind::Heading{1, false};
      }
    }
  }
  // An empty p stands for a blank line and yields an empty paragraph; other containers without
  // content yield nothing.
  if (out.size() == n && name == "p") out.push_back(html::make_block({}, {}, p.align));
}

// Decodes %XX escapes byte-wise; other characters are copied.
std::string percent_decode(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must exist and be hexadecimal, otherwise the percent sign is copied as it is.
    // "%20" gives 2 * 16 + 0 = 32, a space, while a trailing "%2" stays unchanged.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// A local file named by a "file://" source, as a normalised absolute path.
// Empty stays empty; relative paths (nothing to resolve them against) and
// paths holding NUL give none.
std::optional<std::string> local_source(std::string_view rest) {
  // Decoding comes before the checks so that they see the path in its final form: an escaped "%00"
  // is caught as a NUL.
  std::string path = utf8_lossy(percent_decode(rest));
  if (path.empty()) return path;
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // Nine characters are removed, not ten, to keep the slash: "localhost/tmp/a.png" becomes
  // "/tmp/a.png". With any other host name in front the path does not start with a slash and is
  // refused below.
  if (path.starts_with("localhost/")) path.erase(0, 9);
  if (path.front() != '/') return std::nullopt;
  // Normalising works on the text alone, without touching the disk: "/a/../b" becomes "/b", and
  // symbolic links are not resolved.
  return std::filesystem::path(path).lexically_normal().generic_string();
}

}  // namespace

namespace html {

// Beyond the depth limit an element only gives its text.
void flatten(const Node& el, const Ctx& ctx, model::RichText& pending) {
  // An explicit stack replaces recursion here, because the tree below the depth limit can be
  // arbitrarily deep. Children are pushed in reverse so that they are popped in document order.
  std::vector<const Node*> stack{&el};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_text()) {
      html::append_text(pending, n->text, ctx.marks);
      continue;
    }
    if (n->is_element() && html::skipped(n->name)) continue;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
}

model::Block make_block(model::BlockKind kind, model::RichText text, HtmlAlign align) {
  model::Block b(std::move(kind), std::move(text));
  b.align = align.value_or(model::Align::None);
  return b;
}

// Elements dropped with everything under them, both in the normal walk and in flatten().
bool skipped(std::string_view name) {
  static constexpr std::array<std::string_view, 25> kSkipped = {
      "head",   "meta",   "link",   "math",  "svg",    "map",    "area",     "title",   "style",
      "embed",  "video",  "audio",  "input", "track",  "script", "iframe",   "object",  "canvas",
      "button", "select", "option", "source", "noscript", "template", "textarea"};
  return one_of(name, kSkipped);
}

void append_text(model::RichText& pending, std::string_view text, const model::Marks& marks) {
  // The state starts from the text already collected, so white space split over two text nodes
  // collapses as one: "a " followed by " b" gives "a b". White space at the start of a line
  // disappears.
  bool after_space = pending.text.empty() || pending.text.back() == ' ' || pending.text.back() == '\n';
  std::string produced;
  produced.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (text::is_html_space(c)) {
      if (!after_space) produced.push_back(' ');
      after_space = true;
      continue;
    }
    after_space = false;
    // These two bytes are U+00A0 in UTF-8. The flag was cleared just above, so an ordinary space
    // following in the same text is kept as well.
    if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      produced.push_back(' ');  // a no-break space is kept, as a plain space
      ++i;
      continue;
    }
    produced.push_back(c);
  }
  pending.push(produced, marks);
}

// Cuts the byte range [start, end) at newlines, keeping each piece's marks. Empty lines are kept:
// "a\n\nb" gives "a", "" and "b".
std::vector<model::RichText> split_lines(const model::RichText& rt, std::size_t start, std::size_t end) {
  std::vector<model::RichText> lines;
  std::size_t run = 0, run_start = 0;
  std::size_t line_start = start;
  while (true) {
    std::size_t line_end = rt.text.find('\n', line_start);
    if (line_end == std::string::npos || line_end > end) line_end = end;
    model::RichText line;
    // Runs are visited once over all lines: the pieces come in order.
    while (run < rt.runs.size() && run_start + rt.runs[run].len <= line_start) {
      run_start += rt.runs[run].len;
      ++run;
    }
    // The inner loop advances copies of the run position, because a run that crosses the newline
    // is needed again for the next line.
    std::size_t r = run, r_start = run_start;
    while (r < rt.runs.size() && r_start < line_end) {
      const std::size_t a = std::max(r_start, line_start);
      const std::size_t b = std::min(r_start + rt.runs[r].len, line_end);
      if (a < b) line.push(std::string_view(rt.text).substr(a, b - a), rt.runs[r].marks);
      r_start += rt.runs[r].len;
      ++r;
    }
    lines.push_back(std::move(line));
    if (line_end >= end) break;
    line_start = line_end + 1;
  }
  return lines;
}

}  // namespace html

std::optional<std::string_view> tag(const Node& node) {
  if (!node.is_element()) return std::nullopt;
  return std::string_view(node.name);
}

std::optional<std::string> attr(const Node& node, std::string_view name) {
  if (!node.is_element()) return std::nullopt;
  for (const auto& [k, v] : node.attrs) {
    if (k == name) return v;
  }
  return std::nullopt;
}

// Compares whole white-space separated tokens, so "callout-block-x" does not match
// "callout-block". Only the first class attribute is looked at.
bool has_own_class(const Node& node, std::string_view cls) {
  if (!node.is_element()) return false;
  for (const auto& [k, v] : node.attrs) {
    if (k != "class") continue;
    for (std::string_view token : text::split_ws(v)) {
      if (token == cls) return true;
    }
    return false;
  }
  return false;
}

// Looks for one fixed marker class on the node or anywhere below it; html_to_blocks() uses the
// answer to decide whether to read the text again as Markdown.
bool has_class(const Node& node) {
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (has_own_class(*n, "vozi-doc")) return true;
    for (const Node* c : n->children) stack.push_back(c);
  }
  return false;
}

// Returns the first match in document order, which may be the node itself; the pointer refers into
// the tree and is valid only as long as the tree is.
const Node* find(const Node& node, std::string_view name) {
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && n->name == name) return n;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

std::vector<model::Block> html_to_blocks(std::string_view html) {
  std::optional<Dom> dom = Dom::parse(html);
  if (!dom) return {};
  const Node& document = dom->document();
  const Node* start = find(document, "body");
  // Without a body element the walk starts at the document node.
  if (start == nullptr) start = &document;
  std::vector<model::Block> out;
  container(*start, Ctx{}, out);
  // Must run after the walk, since it needs finished runs to tell plain text from formatted text,
  // and before the depth limit is applied to the final blocks.
  if (!has_class(document)) reparse_markdown(out);
  // Cells and lists add elements of their own when written: what would nest
  // deeper than the document reader accepts becomes text.
  docxml::flatten(out, docxml::kMaxDepth);
  return out;
}

std::string html_plain_text(std::string_view html) {
  model::Document converted;
  converted.blocks = html_to_blocks(html);
  return converted.plain_text();
}

// Inline children share one pending line, and node() flushes it whenever a block element
// interrupts it. For a div holding "a", a bold "b", a p with "c" and then "d", the result is three
// paragraphs: "ab", "c" and "d".
void container(const Node& el, const Ctx& ctx, std::vector<model::Block>& out) {
  model::RichText pending;
  for (const Node* child : el.children) node(*child, ctx, out, pending);
  flush(pending, ctx.align, out);
}

void flush(model::RichText& pending, HtmlAlign align, std::vector<model::Block>& out) {
  model::RichText taken = std::move(pending);
  // A moved-from value has no guaranteed content, so the caller's line is reset explicitly before
  // it is used again.
  pending = model::RichText{};
  const std::string& s = taken.text;
  std::size_t start = 0, end = s.size();
  while (start < end && (s[start] == ' ' || s[start] == '\n')) ++start;
  while (end > start && (s[end - 1] == ' ' || s[end - 1] == '\n')) --end;
  // Text made only of spaces and newlines, such as the indentation between tags, produces no
  // block.
  if (start == end) return;
  for (model::RichText& line : html::split_lines(taken, start, end)) {
    out.push_back(html::make_block({}, std::move(line), align));
  }
}

// Removes trailing spaces from both the text and its runs, whose lengths must keep adding up to
// the text size. With "ab  " in runs of 3 and 1, the last run is popped and the first shrinks to
// 2.
void trim_end_spaces(model::RichText& pending) {
  std::size_t keep = pending.text.size();
  while (keep > 0 && pending.text[keep - 1] == ' ') --keep;
  std::size_t cut = pending.text.size() - keep;
  if (cut == 0) return;
  pending.text.resize(keep);
  while (cut > 0 && !pending.runs.empty()) {
    model::Run& last = pending.runs.back();
    if (last.len <= cut) {
      cut -= last.len;
      pending.runs.pop_back();
    } else {
      last.len -= cut;
      cut = 0;
    }
  }
}

// Sends one node either into the pending line or, after flushing that line, into new blocks. Every
// block case flushes first, otherwise text standing before the element would come out after it.
void node(const Node& n, const Ctx& ctx, std::vector<model::Block>& out, model::RichText& pending) {
  if (n.is_text()) {
    html::append_text(pending, n.text, ctx.marks);
    return;
  }
  if (!n.is_element()) {
    for (const Node* child : n.children) node(*child, ctx, out, pending);
    return;
  }

  const std::string_view name = n.name;
  if (html::skipped(name)) return;
  const Style st = style(n);
  if (hidden_by_style(st)) return;
  // Tested after the skipped and hidden checks, so such elements give no text at the limit either.
  // This bounds the recursion between node() and container().
  if (ctx.depth >= MAX_HTML_DEPTH) {
    html::flatten(n, ctx, pending);
    return;
  }

  const HtmlAlign parent = ctx.align;
  const HtmlAlign own = align_of(n, st);
  Ctx p = ctx;
  p.align = own ? own : parent;
  p.depth = ctx.depth + 1;

  auto inline_children = [&](const Ctx& i) {
    for (const Node* child : n.children) node(*child, i, out, pending);
  };

  if (name == "br") {
    trim_end_spaces(pending);
    pending.push("\n", ctx.marks);
  } else if (name == "hr") {
    // The waiting text belongs to the enclosing element, so it is flushed with the parent's
    // alignment, not this element's own.
    flush(pending, parent, out);
    out.push_back(html::make_block(model::BlockKind::Divider{}, {}, std::nullopt));
  } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
    flush(pending, parent, out);
    heading(n, name[1] - '0', p, out);
  } else if (name == "ul" || name == "ol" || name == "menu") {
    flush(pending, parent, out);
    list(n, p, out, name == "ol");
  } else if (name == "li") {
    flush(pending, parent, out);
    // Reached for an li met directly by this walk, which then becomes an item by itself.
    out.push_back(item(n, p, false, false, 0));
  } else if (name == "sup" || name == "sub") {
    Ctx i = inline_ctx(n, name, st, ctx);
    // The inline context is built from ctx, so the increased depth is carried over by hand; nested
    // inline elements count toward the limit too. The parentheses keep the text apart from its
    // base: "x" with a superscript 2 becomes "x(2)".
    i.depth = p.depth;
    pending.push("(", i.marks);
    inline_children(i);
    pending.push(")", i.marks);
  } else if (name == "img") {
    flush(pending, parent, out);
    if (std::optional<model::Block> b = image(n)) out.push_back(std::move(*b));
  } else if (name == "pre") {
    flush(pending, parent, out);
    pre(n, p, p.align, out);
  } else if (name == "table") {
    flush(pending, parent, out);
    if (std::optional<model::Block> b = table(n, p.align, ctx.depth)) out.push_back(std::move(*b));
  } else if (name == "blockquote") {
    flush(pending, parent, out);
    std::vector<model::Block> kids;
    container(n, p, kids);
    if (!kids.empty()) {
      model::Block q(model::BlockKind::Quote{});
      q.children = std::move(kids);
      out.push_back(std::move(q));
    }
  } else if (has_own_class(n, "callout-block")) {
    // Tested before the container names, since a div with this class would otherwise become an
    // ordinary container.
    flush(pending, parent, out);
    callout(n, st, p, out);
  } else if (one_of(name, kBlockContainers)) {
    flush(pending, parent, out);
    block_container(n, name, st, p, out);
  } else {
    Ctx i = inline_ctx(n, name, st, ctx);
    i.depth = p.depth;
    inline_children(i);
  }
}

std::optional<model::Block> image(const Node& n) {
  const std::optional<std::string> raw = attr(n, "src");
  if (!raw) return std::nullopt;
  const std::string_view src = text::trim(*raw);
  const std::string lower = text::lower_ascii(src);
  std::string source;
  if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("data:image/")) {
    // The lower-case copy serves only to recognise the scheme; the source keeps its own case,
    // because paths and base64 data depend on it.
    source = std::string(src);
  } else if (src.starts_with("file://")) {
    std::optional<std::string> local = local_source(src.substr(7));
    if (!local) return std::nullopt;
    source = std::move(*local);
  } else {
    return std::nullopt;
  }
  model::BlockKind::Image img;
  img.src_key = "src";
  img.src = std::move(source);
  // The size the page gave the picture, from its style or its attributes.
  img.width = width_px(n);
  img.height = height_px(n);
  return html::make_block(std::move(img), {}, model::Align::Center);
}

void reparse_markdown(std::vector<model::Block>& blocks) {
  using T = model::BlockKind::Tag;
  for (model::Block& b : blocks) {
    // Children and table cells are visited before the kind test below, so they are reached even
    // when this block's own text is left alone.
    reparse_markdown(b.children);
    if (model::Table* t = b.kind.get_if<model::Table>()) {
      for (auto& row : t->rows) {
        for (model::TableCell& cell : row) reparse_markdown(cell.blocks);
      }
    }
    const T k = b.kind.tag();
    // Code blocks are not in this list, so their characters stay literal.
    if (k != T::Paragraph && k != T::Heading && k != T::Bulleted && k != T::Numbered && k != T::Checkbox) continue;
    const model::Marks plain;
    bool any_plain = false;
    for (const model::Run& r : b.text.runs) any_plain = any_plain || r.marks == plain;
    if (!any_plain) continue;
    model::RichText rebuilt;
    std::size_t at = 0;
    const std::string_view s = b.text.text;
    for (const model::Run& r : b.text.runs) {
      const std::string_view piece = s.substr(at, r.len);
      if (r.marks == plain) {
        // Each unmarked run is parsed separately, so Markdown delimiters in two runs with a
        // formatted run between them are not seen as a pair. Runs that already carry marks are
        // copied unchanged.
        rebuilt.append(md_inline(piece));
      } else {
        rebuilt.push(piece, r.marks);
      }
      // Runs store only lengths, so the offset must advance for both kinds of run or later pieces
      // would be cut from the wrong place.
      at += r.len;
    }
    b.text = std::move(rebuilt);
  }
}

}  // namespace paste
