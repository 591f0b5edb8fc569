// The Markdown block reader: a line-oriented reader of its own. Each line is
// tested against a fixed list of constructs in a fixed order; multi-line
// constructs consume their lines and everything else becomes a paragraph.

#include <array>
#include <charconv>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "docxml/docxml.h"
#include "docxml/xml_tokenizer.h"
#include "markdown/block_scan.h"
#include "markdown/paste_markdown.h"
#include "markdown/text.h"
#include "model/lang.h"
#include "model/model.h"

namespace paste {

using markdown::text::trim;
using markdown::text::trim_end;
using markdown::text::trim_start;

namespace {

// List items and quotes nest at most this deep; deeper lines read as text.
constexpr int MAX_DEPTH = 64;
// Written as native text, each level opens at most two elements (a list and
// its item), and a table cell or a formatted text at the bottom a few more:
// whatever the reader makes stays within what the document reader accepts.
static_assert(2 * MAX_DEPTH + docxml::kCellLevels + 1 + docxml::kInlineRoom <= docxml::kMaxDepth);
// Pipe tables larger than this are not formed (the lines read as paragraphs)
// or end early, so a hostile line cannot build a huge grid.
constexpr std::size_t MAX_TABLE_COLS = 1000;
constexpr std::size_t MAX_TABLE_CELLS = 100'000;

std::string normalised(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    std::size_t r = text.find('\r', start);
    if (r == std::string_view::npos) {
      out.append(text.substr(start));
      break;
    }
    out.append(text.substr(start, r - start));
    out.push_back('\n');
    start = r + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  if (!markdown::text::valid_utf8(out)) out = markdown::text::to_valid_utf8(out);
  return out;
}

// The text with CR LF and lone CR as LF, trailing LFs dropped and invalid
// UTF-8 replaced: a view of `text` itself when nothing needs changing,
// else of `buf`.
std::string_view normalise(std::string_view text, std::string& buf) {
  if (text.find('\r') == std::string_view::npos && markdown::text::valid_utf8(text)) {
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
  }
  buf = normalised(text);
  return buf;
}

std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
#if defined(__SSE2__)
  // Lines are short: sixteen bytes at a time beats a search call per line.
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    for (; m; m &= m - 1) {
      std::size_t e = i + static_cast<std::size_t>(__builtin_ctz(m));
      lines.push_back(s.substr(start, e - start));
      start = e + 1;
    }
  }
#endif
  while (true) {
    std::size_t e = s.find('\n', start);
    if (e == std::string_view::npos) {
      lines.push_back(s.substr(start));
      break;
    }
    lines.push_back(s.substr(start, e - start));
    start = e + 1;
  }
  return lines;
}

// Columns of leading spaces and tabs (a tab advances to the next multiple of
// 4), counted no further than past `limit`: nested items compare a line's
// indentation with their own, and a line indented far deeper than the
// nesting limit must not cost its whole indentation at every level.
std::size_t indentation(std::string_view line, std::size_t limit = std::string_view::npos) {
  std::size_t col = 0;
  for (char c : line) {
    if (col > limit) break;
    if (c == ' ')
      ++col;
    else if (c == '\t')
      col = (col / 4 + 1) * 4;
    else
      break;
  }
  return col;
}

// Removes leading spaces and tabs while fewer than `limit` columns are removed.
std::string_view strip_columns(std::string_view line, std::size_t limit) {
  std::size_t col = 0, i = 0;
  while (i < line.size() && col < limit) {
    if (line[i] == ' ')
      ++col;
    else if (line[i] == '\t')
      col = (col / 4 + 1) * 4;
    else
      break;
    ++i;
  }
  return line.substr(i);
}

// tabs() without a copy when the text has no tab.
struct Untabbed {
  std::string buf;
  std::string_view orig;
  bool copied = false;
  std::string_view view() const { return copied ? std::string_view(buf) : orig; }
};
Untabbed untab(std::string_view text) {
  if (text.find('\t') == std::string_view::npos) return {{}, text, false};
  return {tabs(text), {}, true};
}

// lang::resolve, remembered per thread for the few names a file uses.
std::string resolve_lang(std::string_view word) {
  thread_local std::vector<std::pair<std::string, std::string>> cache;
  for (const auto& [k, v] : cache)
    if (k == word) return v;
  std::string name = lang::resolve(word);
  if (cache.size() >= 32) cache.erase(cache.begin());
  cache.emplace_back(std::string(word), name);
  return name;
}

model::Block make(model::BlockKind kind, model::RichText text = {}) {
  return model::Block(std::move(kind), std::move(text));
}

// A picture block: centred, its source the link target, its caption the
// alternative text without formatting (when captions are asked for).
model::Block picture(std::string_view alt, std::string_view target, const MdOptions& o) {
  model::BlockKind::Image kind;
  kind.src_key = "src";
  kind.src = std::string(target);
  if (o.image_captions && !alt.empty()) kind.caption = paste::md_inline(alt).plain_text();
  model::Block b = make(std::move(kind));
  b.align = model::Align::Center;
  return b;
}

// White space at the start (or end) of a text that is plain: code keeps its
// spaces and objects are no white space.
model::RichText trim_plain(const model::RichText& t, bool start, bool end) {
  std::size_t a = 0, b = t.text.size();
  auto plain_at = [&](std::size_t at) {
    std::size_t pos = 0;
    for (const model::Run& r : t.runs) {
      if (at < pos + r.len) return !r.marks.code && !r.marks.object();
      pos += r.len;
    }
    return false;
  };
  if (start) {
    std::string_view rest = markdown::text::trim_start(t.text);
    std::size_t cut = t.text.size() - rest.size();
    while (a < cut && plain_at(a)) ++a;
    a = model::clamp_offset(t.text, a);
  }
  if (end) {
    std::size_t keep = markdown::text::trim_end(std::string_view(t.text).substr(a)).size() + a;
    while (b > keep && plain_at(b - 1)) --b;
    while (b < t.text.size() && (static_cast<unsigned char>(t.text[b]) & 0xC0) == 0x80) ++b;
  }
  if (a == 0 && b == t.text.size()) return t;
  return t.slice(a, b);
}

// The blocks of a text line in a file: its text up to the first picture
// written in it, then each picture and the text after it, white space at the
// cuts dropped and empty texts left out. `first` is the text before the first
// picture; `rest` the blocks that follow (empty without pictures).
struct Cut {
  model::RichText first;
  std::vector<model::Block> rest;
};
Cut cut_at_pictures(std::string_view line, const MdOptions& o) {
  Cut out;
  // Without "![" there is no picture to cut at.
  if (!o.file_mode || line.find("![") == std::string_view::npos) {
    out.first = paste::md_inline(line);
    return out;
  }
  PictureSplit split = md_inline_pictures(line);
  // The parts after a picture become paragraphs, so they read as paragraph
  // lines do: tabs as in paragraphs (list item and to-do text keep theirs).
  std::string untabbed;
  if (!split.pictures.empty() && line.find('\t') != std::string_view::npos) {
    untabbed = tabs(line);
    split = md_inline_pictures(untabbed);
  }
  const std::size_t n = split.pictures.size();
  out.first = n ? trim_plain(split.texts[0], false, true) : std::move(split.texts[0]);
  for (std::size_t k = 0; k < n; ++k) {
    out.rest.push_back(picture(split.pictures[k].alt, split.pictures[k].target, o));
    model::RichText part = trim_plain(split.texts[k + 1], true, k + 1 < n);
    if (!part.empty()) out.rest.push_back(make(model::BlockKind::Paragraph{}, std::move(part)));
  }
  return out;
}

// A line holding only "$$" (given without its leading white space): the
// opening or closing of a formula written over several lines.
bool formula_fence(std::string_view trimmed_start) {
  return trimmed_start.starts_with("$$") && trim_end(trimmed_start) == "$$";
}

// Where the text of each line starts, past its leading white space. Nested
// items read the same lines less some indentation, so the starts are found
// once and handed down: a line indented far deeper than the nesting limit
// does not cost its whole indentation at every level.
using Starts = std::vector<const char*>;

Starts text_starts(const std::vector<std::string_view>& lines) {
  Starts out;
  out.reserve(lines.size());
  for (std::string_view l : lines) out.push_back(trim_start(l).data());
  return out;
}

// A paragraph holding one formula object.
model::Block formula_paragraph(std::string latex) {
  model::RichText t;
  model::Marks m;
  m.set_object(docxml::to_inline(model::InlineKind{model::InlineKind::Math{std::move(latex)}}));
  t.push(model::OBJECT_CHAR, m);
  return make(model::BlockKind::Paragraph{}, std::move(t));
}

class Reader {
 public:
  Reader(const MdOptions& o, int depth) : o_(o), depth_(depth) {}

  // `starts` holds the text start of every line (text_starts).
  std::vector<model::Block> read(const std::vector<std::string_view>& lines, const Starts& starts,
                                 std::vector<LineSpan>* spans) {
    lines_ = &lines;
    starts_ = &starts;
    std::vector<model::Block> out;
    const std::size_t n = lines.size();
    if (depth_ == 0) out.reserve(n / 2 + 1);
    std::size_t i = 0;
    bool list_item = false;
    auto emit = [&](model::Block b, std::size_t first, std::size_t next) {
      out.push_back(std::move(b));
      if (spans) spans->emplace_back(first, next);
    };
    while (i < n) {
      std::string_view line = lines[i];
      std::string_view t = trim_end(from_text(i));
      // 1. Blank line.
      if (t.empty()) {
        if (!out.empty() && !o_.file_mode) emit(make(model::BlockKind::Paragraph{}), i, i + 1);
        list_item = false;
        ++i;
        continue;
      }
      // 2. Code fence.
      if (auto fence = code_fence(from_text(i)); fence && !o_.in_callout) {
        std::size_t next = i + 1;
        std::string code = code_block(i, *fence, &next);
        std::string_view info = trim(from_text(i).substr(fence->len));
        std::size_t w = 0;
        while (w < info.size()) {
          std::size_t k = 0;
          if (markdown::text::is_space(markdown::text::decode(info, w, &k))) break;
          w += k;
        }
        model::BlockKind::Code kind;
        kind.lang = resolve_lang(info.substr(0, w));
        emit(make(std::move(kind), model::RichText::plain(code)), i, next);
        list_item = false;
        i = next;
        continue;
      }
      // A formula over several lines: "$$", its source, "$$". The source
      // keeps its lines (blank ones too) as written, less the opening
      // line's indentation and the white space at their ends, with tabs
      // read as in paragraphs (one space for a run).
      if (formula_fence(t)) {
        if (auto close = formula_close(i)) {
          std::size_t open_indent = indentation(line);
          std::string latex;
          for (std::size_t k = i + 1; k < *close; ++k) {
            if (k > i + 1) latex.push_back('\n');
            latex.append(tabs(trim_end(strip_columns(lines[k], open_indent))));
          }
          emit(formula_paragraph(std::move(latex)), i, *close + 1);
          list_item = false;
          i = *close + 1;
          continue;
        }
      }
      // 3. List item.
      if (depth_ < MAX_DEPTH) {
        if (auto item = list_item_at(line, o_)) {
          std::size_t next = i;
          model::Block b = list_block(i, *item, list_item, out, &next);
          emit(std::move(b), i, next);
          list_item = true;
          i = next;
          continue;
        }
      }
      list_item = false;
      // 4. To-do line.
      if (!o_.in_checkbox) {
        if (auto box = todo_box(t)) {
          Cut cut = cut_at_pictures(trim(t.substr(box->len)), o_);
          emit(make(model::BlockKind::Checkbox{box->done}, std::move(cut.first)), i, i + 1);
          for (model::Block& b : cut.rest) emit(std::move(b), i, i + 1);
          ++i;
          continue;
        }
      }
      // 5. Heading.
      if (auto h = heading_at(t)) {
        model::BlockKind::Heading kind;
        kind.level = static_cast<uint8_t>(h->level);
        emit(make(kind, paste::md_inline(h->text)), i, i + 1);
        ++i;
        continue;
      }
      // 6. Divider.
      if (!o_.in_callout && divider(t)) {
        emit(make(model::BlockKind::Divider{}), i, i + 1);
        ++i;
        continue;
      }
      // 7. Quote.
      if (!o_.in_quote && depth_ < MAX_DEPTH && quote_line(t)) {
        std::vector<std::string_view> quoted;
        Starts quoted_starts;
        std::size_t j = i;
        while (j < n) {
          // Trailing white space stays with the quoted text: an empty list
          // item inside a quote is written as "> - ".
          std::string_view q = from_text(j);
          if (q.starts_with('>')) {
            q.remove_prefix(1);
            if (q.starts_with(' ')) q.remove_prefix(1);
          } else if (q.starts_with(QUOTE_MARK)) {
            q.remove_prefix(QUOTE_MARK.size());
          } else {
            break;
          }
          quoted.push_back(q);
          quoted_starts.push_back(trim_start(q).data());
          ++j;
        }
        MdOptions inner = o_;
        inner.in_quote = true;
        auto children = Reader(inner, depth_ + 1).read(quoted, quoted_starts, nullptr);
        if (!children.empty()) emit(model::Block::with_children(make(model::BlockKind::Quote{}), std::move(children)), i, j);
        i = j;
        continue;
      }
      // 8. Pipe table.
      if (std::size_t next = 0; table_at(i, &next, out)) {
        if (spans) spans->emplace_back(i, next);
        i = next;
        continue;
      }
      // 9. Image line.
      if (o_.file_mode) {
        if (auto img = image_line(t)) {
          emit(picture(img->alt, img->target, o_), i, i + 1);
          ++i;
          continue;
        }
      }
      // 10. Paragraph; in files, pictures inside it stand between its parts,
      // every block taking the line's span. Past the nesting limit the
      // lines of deeper items are kept as text without their indentation.
      // t is the line's text without white space at either end.
      Untabbed u = untab(depth_ >= MAX_DEPTH ? t : line.substr(0, static_cast<std::size_t>(t.data() + t.size() - line.data())));
      Cut cut = cut_at_pictures(u.view(), o_);
      // A line that reads as nothing (an empty "<u></u>") is a blank line in files.
      if (!(cut.first.empty() && o_.file_mode)) emit(make(model::BlockKind::Paragraph{}, std::move(cut.first)), i, i + 1);
      for (model::Block& b : cut.rest) emit(std::move(b), i, i + 1);
      ++i;
    }
    return out;
  }

 private:
  const MdOptions& o_;
  int depth_;
  const std::vector<std::string_view>* lines_ = nullptr;
  const Starts* starts_ = nullptr;

  // Line k from its text start on (its leading white space skipped).
  std::string_view from_text(std::size_t k) const {
    std::string_view l = (*lines_)[k];
    const char* s = (*starts_)[k];
    if (l.empty()) return l;
    return l.substr(static_cast<std::size_t>(s - l.data()));
  }
  bool blank(std::size_t k) const { return trim_end(from_text(k)).empty(); }

  // The closing "$$" of a formula opened at line i, when there is one and the
  // formula holds more than white space.
  std::optional<std::size_t> formula_close(std::size_t i) const {
    bool content = false;
    for (std::size_t j = i + 1; j < lines_->size(); ++j) {
      if (formula_fence(from_text(j))) {
        if (!content) return std::nullopt;
        return j;
      }
      content = content || !blank(j);
    }
    return std::nullopt;
  }

  std::string code_block(std::size_t i, const Fence& f, std::size_t* next) const {
    const std::vector<std::string_view>& lines = *lines_;
    std::size_t open_indent = indentation(lines[i]);
    std::string code;
    std::size_t j = i + 1;
    bool first = true;
    for (; j < lines.size(); ++j) {
      if (closes_fence(from_text(j), f)) {
        *next = j + 1;
        return code;
      }
      if (!first) code.push_back('\n');
      first = false;
      code.append(strip_columns(lines[j], open_indent));
    }
    *next = lines.size();
    return code;
  }

  model::Block list_block(std::size_t i, const ListItem& item, bool after_item, const std::vector<model::Block>& out,
                          std::size_t* next) {
    const std::vector<std::string_view>& lines = *lines_;
    const std::size_t n = lines.size();
    std::size_t item_indent = indentation(lines[i]);
    std::size_t content_col = item.marker_len + item_indent + 1;
    std::vector<std::string_view> child_lines;
    Starts child_starts;  // the same text starts: only indentation is taken off
    std::optional<Fence> fence;  // an open code fence among the child lines
    bool formula = false;        // an open "$$" formula among them
    std::size_t j = i + 1;
    while (j < n) {
      std::string_view l = lines[j];
      if (!blank(j)) {
        std::size_t ind = indentation(l, content_col);
        if (ind <= item_indent) break;
        std::string_view child = strip_columns(l, std::min(ind, content_col));
        std::string_view ts = from_text(j);
        if (fence) {
          if (closes_fence(ts, *fence)) fence.reset();
        } else if (formula) {
          formula = !formula_fence(ts);
        } else if (!o_.in_callout) {
          fence = code_fence(ts);
          formula = !fence && formula_fence(ts) && item_formula_closes(j, item_indent);
        }
        child_lines.push_back(child);
        child_starts.push_back((*starts_)[j]);
        ++j;
        continue;
      }
      if (fence || formula) {
        // Blank lines inside code belong to the code, however many there are.
        std::size_t k = j;
        while (k < n && blank(k)) ++k;
        if (k >= n || indentation(lines[k], item_indent) <= item_indent) break;
        for (; j < k; ++j) {
          child_lines.push_back(std::string_view());
          child_starts.push_back(nullptr);
        }
        continue;
      }
      if (j + 1 >= n || blank(j + 1) || indentation(lines[j + 1], item_indent) <= item_indent) break;
      // A single blank line inside the item. Files pass it on (it makes no
      // block there but ends a run of list items, as at the top level).
      if (o_.file_mode) {
        child_lines.push_back(std::string_view());
        child_starts.push_back(nullptr);
      }
      ++j;
    }
    *next = j;

    std::string_view text = item.text;
    model::BlockKind kind;
    if (item.box) {
      kind = model::BlockKind::Checkbox{item.box->done};
      text = text.substr(item.box->len);
    } else if (!item.numbered) {
      kind = model::BlockKind::Bulleted{};
    } else {
      model::BlockKind::Numbered num;
      bool continues = after_item && !out.empty() && out.back().kind.is<model::BlockKind::Numbered>();
      if (item.number != 1 && !continues) num.seq = item.number;
      kind = num;
    }
    // Pictures in the item's line become its first children.
    Cut cut = cut_at_pictures(trim(text), o_);
    model::Block b = make(std::move(kind), std::move(cut.first));
    if (!child_lines.empty()) b.children = Reader(o_, depth_ + 1).read(child_lines, child_starts, nullptr);
    if (!cut.rest.empty()) {
      for (model::Block& c : b.children) cut.rest.push_back(std::move(c));
      b.children = std::move(cut.rest);
    }
    return b;
  }

  // Whether a "$$" child line at j is closed by another inside the item,
  // before the item ends.
  bool item_formula_closes(std::size_t j, std::size_t item_indent) const {
    for (std::size_t k = j + 1; k < lines_->size(); ++k) {
      if (blank(k)) continue;
      if (indentation((*lines_)[k], item_indent) <= item_indent) return false;
      if (formula_fence(from_text(k))) return true;
    }
    return false;
  }

  bool table_at(std::size_t i, std::size_t* next, std::vector<model::Block>& out) const {
    const std::vector<std::string_view>& lines = *lines_;
    const std::size_t n = lines.size();
    if (i + 1 >= n) return false;
    std::string_view line = lines[i];
    std::string_view delim = lines[i + 1];
    // A delimiter row's first cell starts with ":" or "-", after an optional "|".
    std::string_view d0 = trim_start(delim);
    if (d0.empty() || (d0[0] != '|' && d0[0] != ':' && d0[0] != '-')) return false;
    if (line.find('|') == std::string_view::npos || delim.find('-') == std::string_view::npos) return false;
    auto dcells = table_cells(delim);
    if (dcells.size() > MAX_TABLE_COLS) return false;
    for (const auto& c : dcells) {
      std::string_view v = c;
      while (!v.empty() && v.front() == ':') v.remove_prefix(1);
      while (!v.empty() && v.back() == ':') v.remove_suffix(1);
      if (v.empty() || v.find_first_not_of('-') != std::string_view::npos) return false;
    }
    auto header = table_cells(line);
    if (header.size() != dcells.size()) return false;

    const std::size_t cols = header.size();
    std::vector<model::Align> align(cols, model::Align::None);
    for (std::size_t k = 0; k < cols; ++k) {
      const std::string& d = dcells[k];
      bool l = d.starts_with(':'), r = d.ends_with(':');
      align[k] = (l && r) ? model::Align::Center : r ? model::Align::Right : model::Align::None;
    }
    model::Table table;
    auto add_row = [&](const std::vector<std::string>& cells) {
      std::vector<model::TableCell> row;
      row.reserve(cols);
      for (std::size_t k = 0; k < cols; ++k) {
        model::Block p = make(model::BlockKind::Paragraph{},
                              k < cells.size() ? paste::md_inline(cells[k]) : model::RichText{});
        p.align = align[k];
        model::TableCell cell;
        cell.blocks.push_back(std::move(p));
        row.push_back(std::move(cell));
      }
      table.rows.push_back(std::move(row));
    };
    add_row(header);
    std::size_t j = i + 2;
    while (j < n && !blank(j) && lines[j].find('|') != std::string_view::npos &&
           (table.rows.size() + 1) * cols <= MAX_TABLE_CELLS) {
      add_row(table_cells(lines[j]));
      ++j;
    }
    table.header_rows = 1;
    table.widths.assign(cols, 200.0f);
    table.repair();
    out.push_back(make(std::move(table)));
    *next = j;
    return true;
  }
};

}  // namespace

std::optional<Fence> code_fence(std::string_view ts) {
  if (ts.empty() || (ts[0] != '`' && ts[0] != '~')) return std::nullopt;
  char c = ts[0];
  std::size_t k = 0;
  while (k < ts.size() && ts[k] == c) ++k;
  if (k < 3) return std::nullopt;
  return Fence{c, k};
}

bool closes_fence(std::string_view ts, const Fence& f) {
  std::size_t k = 0;
  while (k < ts.size() && ts[k] == f.c) ++k;
  return k >= f.len && trim(ts.substr(k)).empty();
}

std::optional<Box> todo_box(std::string_view s) {
  static constexpr std::array<std::pair<std::string_view, bool>, 6> boxes{{
      {"[ ] ", false},
      {"[] ", false},
      {"\xE3\x80\x90\xE3\x80\x91 ", false},  // 【】
      {"[x] ", true},
      {"[X] ", true},
      {"\xE3\x80\x90x\xE3\x80\x91 ", true},  // 【x】
  }};
  if (s.empty() || (s[0] != '[' && s[0] != '\xE3')) return std::nullopt;
  for (const auto& [b, done] : boxes)
    if (s.starts_with(b)) return Box{b.size(), done};
  return std::nullopt;
}

std::optional<ListItem> list_item_at(std::string_view line, const MdOptions& o) {
  std::size_t p = 0;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  std::string_view rest = line.substr(p);
  if (rest.empty()) return std::nullopt;
  ListItem item;
  char c = rest[0];
  if (c == '-' || c == '+' || c == '*') {
    item.marker_len = 1;
  } else {
    std::size_t d = 0;
    while (d < rest.size() && d < 10 && rest[d] >= '0' && rest[d] <= '9') ++d;
    if (d == 0 || d > 9 || d >= rest.size()) return std::nullopt;
    if (rest[d] == ')' || rest[d] == '.')
      item.marker_len = d + 1;
    else if (rest.substr(d).starts_with("\xE3\x80\x82"))  // 。
      item.marker_len = d + 3;
    else
      return std::nullopt;
    item.numbered = true;
    std::from_chars(rest.data(), rest.data() + d, item.number);
  }
  if (rest.size() <= item.marker_len) return std::nullopt;
  char after = rest[item.marker_len];
  if (after != ' ' && after != '\t') return std::nullopt;
  if (divider(rest)) return std::nullopt;
  item.text = rest.substr(item.marker_len + 1);
  item.box = todo_box(item.text);
  if (item.box) {
    if (o.in_checkbox) return std::nullopt;
  } else if (item.numbered ? o.in_numbered : o.in_bullet) {
    return std::nullopt;
  }
  return item;
}

std::optional<HeadingLine> heading_at(std::string_view t) {
  std::size_t h = 0;
  while (h < t.size() && t[h] == '#') ++h;
  if (h == 0 || h > 9 || h >= t.size() || (t[h] != ' ' && t[h] != '\t')) return std::nullopt;
  std::string_view text = trim(t.substr(h));
  // Trailing "#" characters go, except one the writer escaped ("\#").
  while (!text.empty() && text.back() == '#' && !(text.size() >= 2 && text[text.size() - 2] == '\\'))
    text.remove_suffix(1);
  return HeadingLine{h, trim_end(text)};
}

bool quote_line(std::string_view t) {
  return t.starts_with('>') || (t.size() >= 4 && t.starts_with(QUOTE_MARK));
}

std::optional<ImageLine> image_line(std::string_view t) {
  if (!t.starts_with("![")) return std::nullopt;
  // The first "](" whose bracket is not escaped (the writer escapes brackets
  // in captions): an odd run of backslashes before it escapes it, an even
  // one is escaped backslashes ending the caption.
  auto escaped = [&](std::size_t at) {
    std::size_t n = 0;
    while (at > 2 + n && t[at - 1 - n] == '\\') ++n;
    return n % 2 == 1;
  };
  std::size_t m = t.find("](", 2);
  while (m != std::string_view::npos && escaped(m)) m = t.find("](", m + 1);
  if (m == std::string_view::npos || m + 2 >= t.size() || t.back() != ')') return std::nullopt;
  std::string_view alt = t.substr(2, m - 2);
  std::string_view part = t.substr(m + 2, t.size() - 1 - (m + 2));
  if (part.find(')') != std::string_view::npos) return std::nullopt;
  std::size_t sp = part.find_first_of(" \t");
  std::string_view target = part.substr(0, sp);
  while (!target.empty() && target.front() == '<') target.remove_prefix(1);
  while (!target.empty() && target.back() == '>') target.remove_suffix(1);
  if (target.empty()) return std::nullopt;
  return ImageLine{alt, target};
}

std::vector<std::string> table_cells(std::string_view line) {
  std::string_view s = trim(line);
  if (s.starts_with('|')) s.remove_prefix(1);
  if (s.ends_with('|') && !(s.size() >= 2 && s[s.size() - 2] == '\\')) s.remove_suffix(1);
  std::vector<std::string> cells;
  std::string cur;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && s[i + 1] == '|') {
      cur.push_back('|');
      ++i;
    } else if (c == '|') {
      cells.emplace_back(trim(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  cells.emplace_back(trim(cur));
  return cells;
}

bool divider(std::string_view text) {
  // Most lines start with a character that rules a divider out.
  if (auto b = static_cast<unsigned char>(text.empty() ? ' ' : text[0]);
      b < 0x80 && b != '-' && b != '*' && b != '_' && b != ' ' && !(b >= 0x09 && b <= 0x0D))
    return false;
  std::string_view t = trim(text);
  if (t.empty() || (t[0] != '-' && t[0] != '*' && t[0] != '_')) return false;
  // Only spaces may stand between the marks; count them without copying.
  char c = t[0];
  std::size_t n = 0;
  for (char x : t) {
    if (x == ' ') continue;
    if (x != c || ++n > 5) return false;
  }
  return n == 3 || (c == '-' && (n == 4 || n == 5));
}

std::string tabs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') {
      out.push_back(' ');
      while (i + 1 < text.size() && text[i + 1] == '\t') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<model::Block> md_blocks(const std::vector<std::string_view>& lines, const MdOptions& options,
                                    std::vector<LineSpan>* spans) {
  return Reader(options, 0).read(lines, text_starts(lines), spans);
}

std::pair<std::vector<model::Block>, std::vector<LineSpan>> markdown_to_blocks_with_lines(
    std::string_view text, const MdOptions& options) {
  std::string buf;
  auto lines = split_lines(normalise(text, buf));
  std::vector<LineSpan> spans;
  auto blocks = md_blocks(lines, options, &spans);
  return {std::move(blocks), std::move(spans)};
}

std::vector<model::Block> markdown_to_blocks(std::string_view text, const MdOptions& options) {
  std::string buf;
  return md_blocks(split_lines(normalise(text, buf)), options, nullptr);
}

std::vector<model::Block> markdown_inline_lines(std::string_view text) {
  std::string buf;
  std::vector<model::Block> out;
  for (std::string_view line : split_lines(normalise(text, buf))) {
    Untabbed u = untab(line);
    out.push_back(make(model::BlockKind::Paragraph{}, md_inline(u.view())));
  }
  return out;
}

}  // namespace paste
