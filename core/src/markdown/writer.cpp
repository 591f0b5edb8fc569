// The Markdown writer: blocks, inline text, tables and sibling separators.
// Where the plain form would read back as something else (a paragraph that
// starts like a heading, a formula glued to text, a code span holding
// backquotes) the writer picks an escaped form that the reader takes back.

#include "markdown/writer.h"

#include <algorithm>

#include "docxml/docxml.h"
#include "markdown/block_scan.h"
#include "markdown/paste_markdown.h"
#include "markdown/text.h"

namespace markdown {

namespace {

enum class PartKind { Plain, Markup, Formula };

struct Part {
  PartKind kind;
  std::string text;  // for formulas: the LaTeX source
};

struct Segment {
  Md key;
  std::vector<Part> parts;
};

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

void add_part(std::vector<Part>& parts, PartKind kind, std::string_view text) {
  if (kind != PartKind::Formula && text.empty()) return;
  if (kind != PartKind::Formula && !parts.empty() && parts.back().kind == kind)
    parts.back().text.append(text);
  else
    parts.push_back({kind, std::string(text)});
}

std::size_t longest_run(std::string_view s, char c) {
  std::size_t best = 0, cur = 0;
  for (char x : s) {
    cur = x == c ? cur + 1 : 0;
    best = std::max(best, cur);
  }
  return best;
}

// Leading / trailing white space of the concatenated parts, taken from
// plain parts only.
std::string take_leading_space(std::vector<Part>& parts) {
  std::string ws;
  while (!parts.empty() && parts.front().kind == PartKind::Plain) {
    std::string& t = parts.front().text;
    std::string_view rest = text::trim_start(t);
    ws.append(t, 0, t.size() - rest.size());
    if (!rest.empty()) {
      t.erase(0, t.size() - rest.size());
      break;
    }
    parts.erase(parts.begin());
  }
  return ws;
}

std::string take_trailing_space(std::vector<Part>& parts) {
  std::string ws;
  while (!parts.empty() && parts.back().kind == PartKind::Plain) {
    std::string& t = parts.back().text;
    std::string_view kept = text::trim_end(t);
    ws.insert(0, t, kept.size());
    if (!kept.empty()) {
      t.resize(kept.size());
      break;
    }
    parts.pop_back();
  }
  return ws;
}

std::string formula_text(std::string_view latex, bool safe) {
  // A backquote in the plain form would pair with code spans elsewhere.
  if (!safe && latex.find('`') == std::string_view::npos) return "$" + std::string(latex) + "$";
  std::string ticks(longest_run(latex, '`') + 1, '`');
  // Padded like a code span when the source itself starts or ends with a
  // backquote (or with spaces on both ends); the reader strips the padding.
  bool pad = !latex.empty() && (latex.front() == '`' || latex.back() == '`' ||
                                (latex.size() >= 1 && latex.front() == ' ' && latex.back() == ' '));
  if (pad) return "$" + ticks + " " + std::string(latex) + " " + ticks + "$";
  return "$" + ticks + std::string(latex) + ticks + "$";
}

// Inline code: single backquotes when the core has none, double when it has
// no run of exactly two (the usual forms); otherwise the shortest fence that
// no run inside matches. A core starting or ending with a backquote gets a
// space on each side, which the reader strips again.
std::string code_span(std::string_view core) {
  if (core.find('`') == std::string_view::npos) return "`" + std::string(core) + "`";
  std::vector<bool> lens;
  for (std::size_t i = 0; i < core.size();) {
    if (core[i] != '`') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < core.size() && core[j] == '`') ++j;
    if (lens.size() <= j - i) lens.resize(j - i + 1, false);
    lens[j - i] = true;
    i = j;
  }
  std::size_t n = 2;
  if (n < lens.size() && lens[n])
    for (n = 1; n < lens.size() && lens[n];) ++n;
  std::string fence(n, '`');
  if (core.front() == '`' || core.back() == '`') return fence + " " + std::string(core) + " " + fence;
  return fence + std::string(core) + fence;
}

bool lower_prefix(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

// Escapes a plain part.
void escape_plain(std::string_view s, std::string& out) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (b >= 0x80) text::decode(s, i, &n);
    switch (b) {
      case '*':
      case '<':
      case '[':
      case '\\':
      case ']':
      case '_':
      case '`':
      case '~':
        out.push_back('\\');
        break;
      case '$':
        // Every dollar sign of text, so that none reads back as a formula.
        out.push_back('\\');
        break;
      case 'h':
      case 'w': {
        // Text that the reader would turn into an automatic link.
        std::string_view rest = s.substr(i);
        std::size_t k = std::string_view::npos;
        if (lower_prefix(rest, "https://"))
          k = 5;
        else if (lower_prefix(rest, "http://"))
          k = 4;
        else if (lower_prefix(rest, "www."))
          k = 3;
        if (k != std::string_view::npos) {
          out.append(rest.substr(0, k));
          out.push_back('\\');
          out.append(rest.substr(k, 1));
          i += k + 1;
          continue;
        }
        break;
      }
      default:
        break;
    }
    out.append(s.substr(i, n));
    i += n;
  }
}

std::string render_wrapped(const Md& key, std::string core);

// A "!" of text right before a link's "[" would make the two a picture when
// read back: it gets a backslash (unless one escapes it already).
void escape_bang(std::string& out) {
  if (!out.ends_with('!')) return;
  std::size_t n = 0;
  while (n + 1 < out.size() && out[out.size() - 2 - n] == '\\') ++n;
  if (n % 2 == 0) out.insert(out.size() - 1, "\\");
}

std::string render_segment(const Segment& seg, bool safe_formulas) {
  // The common case, one plain part: no copies of the parts.
  if (seg.parts.size() == 1 && seg.parts[0].kind == PartKind::Plain && !seg.key.code) {
    std::string_view t = seg.parts[0].text;
    std::string_view core_text = text::trim(t);
    if (core_text.empty()) return std::string(t);
    std::size_t lead = static_cast<std::size_t>(core_text.data() - t.data());
    std::string core;
    core.reserve(core_text.size() + 8);
    escape_plain(core_text, core);
    return std::string(t.substr(0, lead)) + render_wrapped(seg.key, std::move(core)) +
           std::string(t.substr(lead + core_text.size()));
  }
  std::string all;
  for (const Part& p : seg.parts) all += p.kind == PartKind::Formula ? formula_text(p.text, false) : p.text;
  if (all.empty()) return "";
  if (text::trim(all).empty() && !seg.key.code) return all;

  std::vector<Part> parts = seg.parts;
  std::string lead, trail;
  if (text::trim(all).empty()) {
    // Code made of white space only: kept as code, padded so that the
    // reader's stripping of one space on each side gives it back.
    std::string fence = all.find('`') == std::string::npos ? "`" : "``";
    bool pad = all.size() >= 3 && all.front() == ' ' && all.back() == ' ';
    std::string core = pad ? fence + " " + all + " " + fence : fence + all + fence;
    return render_wrapped(seg.key, std::move(core));
  }
  lead = take_leading_space(parts);
  trail = take_trailing_space(parts);

  std::string core;
  if (seg.key.code) {
    std::string raw;
    for (const Part& p : parts) raw += p.kind == PartKind::Formula ? formula_text(p.text, false) : p.text;
    core = code_span(raw);
  } else {
    for (const Part& p : parts) {
      switch (p.kind) {
        case PartKind::Plain: escape_plain(p.text, core); break;
        case PartKind::Markup:
          if (p.text.starts_with('[')) escape_bang(core);
          core += p.text;
          break;
        case PartKind::Formula: core += formula_text(p.text, safe_formulas); break;
      }
    }
  }
  return lead + render_wrapped(seg.key, std::move(core)) + trail;
}

std::string render_wrapped(const Md& key, std::string core) {
  const Md& k = key;
  if (k.underline) core = "<u>" + core + "</u>";
  if (k.strike) core = "~~" + core + "~~";
  if (k.italic) core = "*" + core + "*";
  if (k.bold) core = "**" + core + "**";
  return core;
}

// "[text](destination)" around rendered link text, white space at its edges
// left outside; text of white space alone is written without the link.
std::string wrap_link(std::string_view inner, std::string_view link) {
  std::string_view core = text::trim(inner);
  if (core.empty()) return std::string(inner);
  std::size_t lead = static_cast<std::size_t>(core.data() - inner.data());
  return std::string(inner.substr(0, lead)) + "[" + std::string(core) + "](" + link_destination(link) + ")" +
         std::string(inner.substr(lead + core.size()));
}

// Line feeds of the rendered text become "<br>".
std::string breaks_to_br(std::string out) {
  if (out.find('\n') == std::string::npos) return out;
  std::string res;
  res.reserve(out.size() + 16);
  for (char c : out) {
    if (c == '\n')
      res += "<br>";
    else
      res.push_back(c);
  }
  return res;
}

// Appends a rendered piece. Markers of neighbouring pieces must not merge
// into one longer run ("*a***b**"): an empty underline pair keeps them apart.
void append_piece(std::string& out, const std::string& piece) {
  if (!out.empty() && !piece.empty() && out.back() == piece.front() && (piece.front() == '*' || piece.front() == '~'))
    out += "<u></u>";
  out += piece;
}

std::string render_segments(const std::vector<Segment>& segs, bool safe_formulas) {
  if (segs.size() == 1 && !segs[0].key.link) return breaks_to_br(render_segment(segs[0], safe_formulas));
  std::string out;
  for (std::size_t i = 0; i < segs.size();) {
    const std::optional<std::string>& link = segs[i].key.link;
    if (!link) {
      std::string piece = render_segment(segs[i], safe_formulas);
      if (piece.starts_with('[')) escape_bang(out);
      append_piece(out, piece);
      ++i;
      continue;
    }
    // Neighbouring segments with one destination are one link: written as
    // links of their own, a destination read back could pair with the next.
    std::string inner;
    for (; i < segs.size() && segs[i].key.link == link; ++i) {
      Segment s = segs[i];
      s.key.link.reset();
      std::string piece = render_segment(s, safe_formulas);
      if (piece.starts_with('[')) escape_bang(inner);
      append_piece(inner, piece);
    }
    std::string linked = wrap_link(inner, *link);
    if (linked.starts_with('[')) escape_bang(out);
    append_piece(out, linked);
  }
  return breaks_to_br(std::move(out));
}

// LaTeX sources of the formulas of a text, one per object character.
std::vector<std::string> formulas_of(const model::RichText& t) {
  std::vector<std::string> out;
  for (const auto& sp : t.spans()) {
    if (!sp.marks.object()) continue;
    if (const auto* m = sp.marks.object()->kind.get_if<model::InlineKind::Math>()) {
      std::size_t n = char_count(std::string_view(t.text).substr(sp.start, sp.end - sp.start));
      for (std::size_t k = 0; k < n; ++k) out.push_back(m->latex);
    }
  }
  return out;
}

// A backslash before a line-start marker, so that a paragraph (or list item
// text) does not read back as another kind of block.
std::string escape_start(std::string line) {
  std::string_view t = text::trim(line);
  if (t.empty()) return line;
  // A backquote here opens a code span, which a backslash would break; a
  // span fenced with three or more would read as a code fence, so an empty
  // underline pair goes first.
  if (t.front() == '`') {
    if (paste::code_fence(text::trim_start(line))) line.insert(line.size() - text::trim_start(line).size(), "<u></u>");
    return line;
  }
  paste::MdOptions o;
  bool misread = paste::list_item_at(line, o) || paste::todo_box(t) || paste::heading_at(t) ||
                 paste::divider(t) || paste::quote_line(t) || paste::code_fence(text::trim_start(line)) ||
                 paste::image_line(t);
  if (!misread) return line;
  std::size_t k = line.size() - text::trim_start(line).size();
  std::size_t d = k;
  while (d < line.size() && line[d] >= '0' && line[d] <= '9') ++d;
  line.insert(d > k && d < line.size() ? d : k, "\\");
  return line;
}

// A formula alone in its paragraph whose source has several lines, which the
// one-line form cannot hold: "$$", its lines without the white space at their
// ends (the reader drops it), "$$". None when a line would close it early.
std::optional<std::string> formula_lines(const model::RichText& t) {
  if (t.text != model::OBJECT_CHAR || t.runs.size() != 1) return std::nullopt;
  const model::Marks& m = t.runs[0].marks;
  if (!m.object() || m.bold || m.italic || m.underline || m.strike || m.code || m.link()) return std::nullopt;
  const auto* math = m.object()->kind.get_if<model::InlineKind::Math>();
  if (!math || math->latex.find('\n') == std::string::npos || text::trim(math->latex).empty()) return std::nullopt;
  std::string_view src = math->latex;
  std::string out = "$$\n";
  for (std::size_t start = 0; start <= src.size();) {
    std::size_t e = src.find('\n', start);
    if (e == std::string_view::npos) e = src.size();
    std::string_view line = text::trim_end(src.substr(start, e - start));
    if (text::trim(line) == "$$") return std::nullopt;
    out.append(line);
    out.push_back('\n');
    start = e + 1;
  }
  return out + "$$";
}

}  // namespace

bool is_list(const model::Block& b) {
  auto t = b.kind.tag();
  return t == model::BlockKind::Tag::Bulleted || t == model::BlockKind::Tag::Numbered ||
         t == model::BlockKind::Tag::Checkbox;
}

std::size_t kept_end(std::string_view s) {
  std::size_t end = text::trim_end(s).size();
  // An empty list item keeps the space after its marker ("- ", "1. ",
  // "- [ ] "), or it would read back as a paragraph.
  if (end < s.size() && s[end] == ' ') {
    std::size_t ls = s.rfind('\n', end == 0 ? 0 : end - 1);
    ls = ls == std::string_view::npos || end == 0 ? 0 : ls + 1;
    std::string_view with = s.substr(ls, end - ls + 1);
    // Inside quotes, look at the quoted text.
    for (std::string_view q = text::trim_start(with); q.starts_with('>'); q = text::trim_start(with)) {
      with = q.substr(1);
      if (with.starts_with(' ')) with.remove_prefix(1);
    }
    paste::MdOptions o;
    auto item = paste::list_item_at(with, o);
    if (item && (text::trim(item->text).empty() || (item->box && text::trim(item->text.substr(item->box->len)).empty())))
      return end + 1;
    if (!item) {
      // "- [ ]": the box needs its trailing space too.
      std::string_view t = text::trim_start(with);
      if (t == "- [ ] " || t == "- [x] " || t == "- [X] ") return end + 1;
    }
  }
  return end;
}

std::string escape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    switch (c) {
      case '*':
      case '<':
      case '[':
      case '\\':
      case ']':
      case '_':
      case '`':
      case '~': out.push_back('\\'); break;
      default: break;
    }
    out.push_back(c);
  }
  return out;
}

std::string link_target(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == ' ')
      out += "%20";
    else if (c == '(')
      out += "%28";
    else if (c == ')')
      out += "%29";
    else
      out.push_back(c);
  }
  return out;
}

std::string link_destination(std::string_view link) {
  std::string out;
  out.reserve(link.size() + 8);
  for (std::size_t i = 0; i < link.size();) {
    std::size_t n = 1;
    char32_t c = text::decode(link, i, &n);
    if (c == ' ') {
      out += "%20";
    } else if (c == ')') {
      out += "%29";
    } else if (c == '\\' || c == '`' || c == '>') {
      // A backquote would pair with one further on the line; ">" at the end
      // would be taken for a closing angle bracket.
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (text::is_space(c)) {
      // Any other white space would end the destination.
      static constexpr char hex[] = "0123456789ABCDEF";
      for (std::size_t k = 0; k < n; ++k) {
        auto b = static_cast<unsigned char>(link[i + k]);
        out.push_back('%');
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
      }
    } else {
      out.append(link.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string indent(std::string_view text, std::string_view prefix) {
  bool blank_prefix = text::trim(prefix).empty();
  std::string out;
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    std::size_t e = text.find('\n', start);
    std::string_view line = text.substr(start, e == std::string_view::npos ? std::string_view::npos : e - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!first) out.push_back('\n');
    first = false;
    if (line.empty()) {
      if (!blank_prefix) out.append(text::trim_end(prefix));
    } else {
      std::string full = std::string(prefix) + std::string(line);
      out.append(std::string_view(full).substr(0, kept_end(full)));
    }
    if (e == std::string_view::npos) break;
    start = e + 1;
  }
  return out;
}

std::string inline_md(const model::RichText& t, Writer& w) {
  std::vector<Segment> segs;
  bool has_formula = false;
  for (const auto& sp : t.spans()) {
    std::string_view run = std::string_view(t.text).substr(sp.start, sp.end - sp.start);
    const model::Marks& m = sp.marks;
    Md key;
    key.bold = m.bold;
    key.italic = m.italic;
    key.underline = m.underline;
    key.strike = m.strike;
    key.code = m.code;
    std::vector<Part> parts;
    bool link_set = false;
    if (!m.object()) {
      add_part(parts, PartKind::Plain, run);
    } else {
      std::size_t count = char_count(run);
      const model::InlineKind& k = m.object()->kind;
      if (const auto* math = k.get_if<model::InlineKind::Math>()) {
        has_formula = true;
        for (std::size_t i = 0; i < count; ++i) add_part(parts, PartKind::Formula, math->latex);
      } else if (const auto* file = k.get_if<model::InlineKind::File>()) {
        for (std::size_t i = 0; i < count; ++i) add_part(parts, PartKind::Plain, file->name);
        if (auto link = w.file_link(*file)) {
          key.link = *link;
          link_set = true;
        }
      } else {
        auto [summary, link] = docxml::raw_summary(m.object()->xml);
        bool button = k.is<model::InlineKind::Button>() && link && paste::link_ok(*link);
        for (std::size_t i = 0; i < count; ++i) {
          if (button) {
            add_part(parts, PartKind::Markup, "[");
            add_part(parts, PartKind::Plain, summary);
            add_part(parts, PartKind::Markup, "](" + link_destination(*link) + ")");
          } else {
            add_part(parts, PartKind::Plain, summary);
          }
        }
      }
    }
    if (!link_set && m.link() && paste::link_ok(*m.link())) key.link = *m.link();
    if (!segs.empty() && segs.back().key == key) {
      for (Part& p : parts) add_part(segs.back().parts, p.kind, p.text);
    } else {
      segs.push_back({std::move(key), std::move(parts)});
    }
  }
  std::string out = render_segments(segs, false);
  // A formula glued to text (or starting with a digit) would read back as
  // plain text in the "$…$" form: use the delimited form for such a line.
  if (has_formula && formulas_of(paste::md_inline(out)) != formulas_of(t)) out = render_segments(segs, true);
  return out;
}

// A cell cannot hold a picture block, so a picture written in a cell reads as
// its text (or, with a web address, as "!" and a link): written back as it
// stood, "![alt](target)" without backslashes, where that reads the same.
std::string cell_pictures(const std::string& md) {
  std::string out;
  out.reserve(md.size());
  bool changed = false;
  for (std::size_t i = 0; i < md.size();) {
    // "\![": a backslash that escapes the "!" (not one escaped itself).
    if (md.compare(i, 3, "\\![") == 0 && !(i > 0 && md[i - 1] == '\\')) {
      ++i;
      changed = true;
      continue;
    }
    if (md.compare(i, 3, "!\\[") == 0) {
      std::size_t close = md.find("\\](", i + 3);
      if (close != std::string::npos && md.find(')', close + 3) != std::string::npos &&
          md.find_first_of("[]", i + 3) > close) {
        out += "![";
        out.append(md, i + 3, close - i - 3);
        out += "](";
        i = close + 3;
        changed = true;
        continue;
      }
    }
    out.push_back(md[i++]);
  }
  if (!changed) return md;
  return paste::md_inline(out) == paste::md_inline(md) ? out : md;
}

std::string table(const model::Table& t, Writer& w) {
  std::size_t cols = 1;
  for (const auto& row : t.rows) cols = std::max(cols, row.size());
  auto cell_text = [&](const model::TableCell& c) {
    std::string s;
    bool first = true;
    for (const auto& b : c.blocks) {
      // The reader trims every cell.
      std::string md(text::trim(inline_md(b.text, w)));
      if (md.empty()) continue;
      if (!first) s += "<br>";
      first = false;
      s += md;
    }
    s = cell_pictures(s);
    std::string out;
    for (char ch : s) {
      if (ch == '|')
        out += "\\|";
      else
        out.push_back(ch);
    }
    return out;
  };
  auto line = [&](const std::vector<model::TableCell>* row) {
    std::string s = "|";
    for (std::size_t k = 0; k < cols; ++k) {
      s += " ";
      if (row && k < row->size()) s += cell_text((*row)[k]);
      s += " |";
    }
    return s;
  };
  std::string out = line(t.rows.empty() ? nullptr : &t.rows[0]);
  out += "\n|";
  for (std::size_t k = 0; k < cols; ++k) out += " --- |";
  for (std::size_t r = 1; r < t.rows.size(); ++r) out += "\n" + line(&t.rows[r]);
  return out;
}

std::string Writer::blocks(const std::vector<Piece>& pieces) {
  std::string out;
  for (const Piece& p : pieces) {
    out.append(p.sep);
    out.append(p.text);
  }
  return out;
}

std::string joined(const std::vector<Piece>& pieces) {
  std::string out = Writer::blocks(pieces);
  out.resize(kept_end(out));
  out.push_back('\n');
  return out;
}

std::vector<Piece> Writer::pieces(const std::vector<model::Block>& blocks, std::vector<std::size_t>* sources,
                                  const BlockTokens* tokens, RenderMemo* memo) {
  std::vector<Piece> out;
  std::uint32_t number = 0;
  const model::Block* prev = nullptr;
  const model::Block* last_written = nullptr;
  if (tokens && tokens->size() != blocks.size()) tokens = nullptr;
  std::unordered_map<const void*, RenderMemo::Entry> kept;
  if (tokens && memo) kept.reserve(blocks.size());
  for (const model::Block& b : blocks) {
    if (setup.pause) setup.pause();
    const auto* num = b.kind.get_if<model::BlockKind::Numbered>();
    if (num) {
      if (num->seq)
        number = *num->seq;
      else if (prev && prev->kind.is<model::BlockKind::Numbered>())
        number = number + 1;
      else
        number = 1;
    }
    const std::uint32_t printed = num ? number : 0;
    std::string text;
    const void* token = tokens && memo ? (*tokens)[static_cast<std::size_t>(&b - blocks.data())].get() : nullptr;
    RenderMemo::Entry* hit = nullptr;
    if (token) {
      auto it = memo->entries.find(token);
      if (it != memo->entries.end() && it->second.number == printed) hit = &it->second;
    }
    if (hit) {
      text = hit->text;
      kept.emplace(token, std::move(*hit));
    } else {
      const std::uint64_t asked = link_calls;
      text = block(b, printed);
      if (token && link_calls == asked) kept.emplace(token, RenderMemo::Entry{printed, text});
    }
    if (!text.empty() || is_list(b)) {
      std::string_view sep = "\n\n";
      if (out.empty())
        sep = "";
      else if (prev && is_list(b) && prev->kind.tag() == b.kind.tag() && !(num && num->seq))
        sep = "\n";
      if (!out.empty() && last_written && is_list(*last_written) && b.kind.is<model::BlockKind::Paragraph>()) {
        // An indented line after a list item would read back as the item's
        // child: such a paragraph loses its leading white space.
        std::size_t eol = std::min(text.find('\n'), text.size());
        std::string first(text::trim_start(std::string_view(text).substr(0, eol)));
        text = escape_start(std::move(first)) + text.substr(eol);
      }
      out.push_back({std::move(text), sep});
      if (sources) sources->push_back(static_cast<std::size_t>(&b - blocks.data()));
      last_written = &b;
    }
    prev = &b;
  }
  if (tokens && memo) {
    memo->entries = std::move(kept);
    memo->owners = *tokens;
  }
  return out;
}

std::string Writer::block(const model::Block& b, std::uint32_t number) {
  using Tag = model::BlockKind::Tag;
  // Children of a list item are indented to the item's text, which is where
  // the reader takes them back without leftover spaces; the reader does not
  // nest under paragraphs and headings, so their children follow unindented.
  auto with_children = [&](std::string line, std::size_t width) {
    std::string inner = b.children.empty() ? std::string() : blocks(pieces(b.children));
    if (inner.empty()) return line;
    return line + "\n" + indent(inner, std::string(width, ' '));
  };
  // The reader drops white space at the end of a line, so the writer does too.
  auto text_line = [&] {
    std::string l = inline_md(b.text, *this);
    l.resize(text::trim_end(l).size());
    return l;
  };
  // Headings and list items lose white space at both ends when read.
  auto trimmed_line = [&] { return std::string(text::trim(text_line())); };
  // "- --" would read back as a divider: escape the text's first hyphen.
  auto item = [&](std::string marker) {
    std::string l = escape_start(trimmed_line());
    if (paste::divider(marker + l)) l.insert(l.find('-'), "\\");
    return marker + l;
  };
  switch (b.kind.tag()) {
    case Tag::Paragraph:
      if (auto lines = formula_lines(b.text)) return with_children(std::move(*lines), 0);
      return with_children(escape_start(text_line()), 0);
    case Tag::Heading: {
      int level = b.kind.get_if<model::BlockKind::Heading>()->level;
      level = std::clamp(level, 1, 6);
      std::string l = trimmed_line();
      // The reader drops trailing "#" of a heading; keep a written one. An
      // empty heading is written with a closing "#", which reads back empty.
      if (l.ends_with('#')) l.insert(l.size() - 1, "\\");
      if (text::trim(l).empty()) l = "#";
      return with_children(std::string(static_cast<std::size_t>(level), '#') + " " + l, 0);
    }
    case Tag::Bulleted: return with_children(item("- "), 2);
    case Tag::Numbered: {
      std::string marker = std::to_string(number) + ". ";
      return with_children(item(marker), marker.size());
    }
    case Tag::Checkbox: {
      bool done = b.kind.get_if<model::BlockKind::Checkbox>()->done;
      return with_children(item(done ? "- [x] " : "- [ ] "), 2);
    }
    case Tag::Code: {
      const auto* code = b.kind.get_if<model::BlockKind::Code>();
      std::string lang;
      std::string lower;
      for (char c : code->lang) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
      if (lower != "plain text")
        for (char c : lower)
          if (c != ' ') lang.push_back(c);
      const std::string& src = b.text.text;
      // A fence longer than any backquote run in the code, at least three.
      std::string fence(std::max<std::size_t>(3, longest_run(src, '`') + 1), '`');
      return fence + lang + "\n" + src + "\n" + fence;
    }
    case Tag::Quote: {
      // A quote with nothing written in it is not written at all.
      std::string inner = blocks(pieces(b.children));
      return inner.empty() ? inner : indent(inner, "> ");
    }
    case Tag::Callout: {
      const auto* c = b.kind.get_if<model::BlockKind::Callout>();
      std::string inner = blocks(pieces(b.children));
      std::string head = c->emoji.empty() ? inner : c->emoji + " " + inner;
      return indent(head, "> ");
    }
    case Tag::Divider: return "---";
    case Tag::Image: return image_block(*b.kind.get_if<model::BlockKind::Image>());
    case Tag::Table: return table(*b.kind.get_if<model::Table>(), *this);
    case Tag::Grid:
    case Tag::Column: return blocks(pieces(b.children));
    case Tag::SubPageList: {
      std::string out;
      for (const std::string& title : setup.sub_pages) {
        if (!out.empty()) out.push_back('\n');
        out += "- " + escape(model::display_title(title));
      }
      return out;
    }
    case Tag::Countdown: return "";
    case Tag::File: {
      const auto* f = b.kind.get_if<model::BlockKind::File>();
      if (auto link = file_link(*f)) return "[" + escape(f->name) + "](" + link_destination(*link) + ")";
      return escape(f->name);
    }
    case Tag::Raw: {
      auto [summary, link] = docxml::raw_summary(b.kind.get_if<model::BlockKind::Raw>()->xml);
      if (link && paste::link_ok(*link))
        return "[" + escape(summary.empty() ? *link : summary) + "](" + link_destination(*link) + ")";
      std::string out;
      for (char c : escape(summary)) out += c == '\n' ? std::string("<br>") : std::string(1, c);
      return out;
    }
  }
  return "";
}

}  // namespace markdown
