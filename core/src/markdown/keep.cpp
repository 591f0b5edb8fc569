// Writing a library Markdown file while keeping the source text of blocks
// that did not change: the old file's blocks are rendered again and matched
// against the new rendering; matched blocks keep their old lines and the
// gaps between them. A candidate is accepted only when it reads back to the
// same rendering as the document; otherwise the fresh rendering is written.
// A candidate that differs from the old file in a few lines is read back
// around those lines only, where the reader provably reads the rest as it
// read the old file.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "markdown/text.h"
#include "markdown/writer.h"

namespace markdown {

namespace {

constexpr std::uint64_t MAX_TABLE = 4'000'000;

paste::MdOptions file_options() {
  paste::MdOptions o;
  o.file_mode = true;
  o.image_captions = true;
  return o;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;
  while (true) {
    std::size_t p = s.find(from, start);
    if (p == std::string_view::npos) break;
    out.append(s.substr(start, p - start));
    out.append(to);
    start = p + from.size();
  }
  out.append(s.substr(start));
  return out;
}

std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t e = s.find('\n', start);
    if (e == std::string_view::npos) {
      lines.push_back(s.substr(start));
      return lines;
    }
    lines.push_back(s.substr(start, e - start));
    start = e + 1;
  }
}

struct OldPiece {
  std::string text;
  paste::LineSpan span;
  std::string_view sep;  // as the rendering wrote it before the text
};

// The kind of list a top-level block's piece is an item of, as other readers tell lists apart
// by their markers: 0 none, 1 bulleted (to-do items too), 2 numbered.
char list_kind(const model::Block& b) {
  using Tag = model::BlockKind::Tag;
  switch (b.kind.tag()) {
    case Tag::Bulleted:
    case Tag::Checkbox: return 1;
    case Tag::Numbered: return 2;
    default: return 0;
  }
}

// Where the character that tells a list item's list lies in its line as the writer puts it:
// the bullet of "- ", the "." of "12. ".
std::size_t marker_at(std::string_view text) {
  std::size_t p = 0;
  while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
  return p;
}

class Keeper {
 public:
  // `lists`: the list kind of each fresh piece (list_kind).
  Keeper(const std::vector<Piece>& fresh, const std::vector<char>& lists, const std::vector<OldPiece>& old,
         const std::vector<std::string_view>& lines)
      : new_(fresh), old_(old), lines_(lines) {
    match();
    whole_lines();
    anchors();
    markers(lists);
  }

  std::string assemble(bool strict) const {
    std::string out;
    const std::size_t m = new_.size();
    for (std::size_t j = 0; j < m; ++j) {
      const Piece& np = new_[j];
      // Written with the first block of its line.
      if (match_[j] != NONE && shares_line(match_[j])) continue;
      if (j == 0) {
        if (anchor_[0] == 0)
          for (std::size_t k = 0; k < old_[0].span.first && k < lines_.size(); ++k) {
            out.append(lines_[k]);
            out.push_back('\n');
          }
      } else {
        auto a = anchor_[j], pa = anchor_[j - 1];
        if (a != NONE && pa != NONE && a == pa + 1) {
          std::string gap = "\n";
          for (std::size_t k = old_[pa].span.second; k < old_[a].span.first && k < lines_.size(); ++k) {
            gap.append(lines_[k]);
            gap.push_back('\n');
          }
          std::size_t g = static_cast<std::size_t>(std::count(gap.begin(), gap.end(), '\n'));
          bool single = np.sep == "\n";
          bool use_gap;
          if (strict)
            use_gap = (single && g == 1) || (!single && g >= 2);
          else if (match_[j] != NONE)
            use_gap = !(match_[j - 1] == NONE && (single || g < 2));
          else
            use_gap = !(single || g < 2);
          out.append(use_gap ? std::string_view(gap) : np.sep);
        } else {
          out.append(np.sep);
        }
      }
      if (match_[j] != NONE) {
        const auto& sp = old_[match_[j]].span;
        for (std::size_t k = sp.first; k < sp.second && k < lines_.size(); ++k) {
          if (k > sp.first) out.push_back('\n');
          out.append(lines_[k]);
        }
      } else {
        const std::size_t at = out.size() + marker_at(np.text);
        out.append(np.text);
        if (marker_[j]) out[at] = marker_[j];
      }
    }
    if (!old_.empty() && m > 0 && anchor_[m - 1] == old_.size() - 1) {
      out.push_back('\n');
      for (std::size_t k = old_.back().span.second; k < lines_.size(); ++k) {
        if (k > old_.back().span.second) out.push_back('\n');
        out.append(lines_[k]);
      }
      if (!out.ends_with('\n')) out.push_back('\n');
    } else {
      out.resize(kept_end(out));
      if (!out.empty()) out.push_back('\n');
    }
    return out;
  }

 private:
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  const std::vector<Piece>& new_;
  const std::vector<OldPiece>& old_;
  const std::vector<std::string_view>& lines_;
  std::vector<std::size_t> match_;   // per new piece: old index or NONE
  std::vector<std::size_t> anchor_;  // per new piece: old index or NONE
  std::vector<char> marker_;         // per new piece written afresh: its list's marker, or 0

  // The marker of an old list item of the kind as its line writes it: "*", "+" or "-", or the
  // "." or ")" after a number; 0 for another.
  char old_marker(std::size_t k, char kind) const {
    const std::size_t line = old_[k].span.first;
    if (line >= lines_.size()) return 0;
    std::string_view l = text::trim_start(lines_[line]);
    const std::size_t at = kind == 2 ? marker_at(l) : 0;
    if (kind == 2 && at == 0) return 0;
    if (at + 1 >= l.size() || (l[at + 1] != ' ' && l[at + 1] != '\t')) return 0;
    const char c = l[at];
    if (kind == 1 ? c == '*' || c == '+' || c == '-' : c == '.' || c == ')') return c;
    return 0;
  }

  // Other readers start a new list where the bullet or the number's delimiter changes: an item
  // written afresh takes the marker of the list it joins, from the kept item before it in the
  // list, else the one after it; in a list none of whose items is kept (one renumbered), from
  // the old item in its place.
  void markers(const std::vector<char>& lists) {
    const std::size_t m = new_.size();
    marker_.assign(m, 0);
    if (lists.size() != m) return;
    for (std::size_t a = 0; a < m;) {
      std::size_t b = a + 1;
      while (b < m && lists[b] == lists[a]) ++b;
      const char kind = lists[a];
      if (kind != 0) {
        // Each fresh item without a marker yet takes the last known before it, else after it.
        auto fill = [&](auto known) {
          char last = 0;
          for (std::size_t j = a; j < b; ++j) {
            if (const char k = known(j)) last = k;
            if (match_[j] == NONE && !marker_[j]) marker_[j] = last;
          }
          last = 0;
          for (std::size_t j = b; j-- > a;) {
            if (const char k = known(j)) last = k;
            if (match_[j] == NONE && !marker_[j]) marker_[j] = last;
          }
        };
        fill([&](std::size_t j) { return match_[j] != NONE ? old_marker(match_[j], kind) : 0; });
        fill([&](std::size_t j) {
          return match_[j] == NONE && anchor_[j] != NONE ? old_marker(anchor_[j], kind) : 0;
        });
        // As the writer puts it already.
        for (std::size_t j = a; j < b; ++j) {
          const std::string& t = new_[j].text;
          const std::size_t at = marker_at(t);
          if (at >= t.size() || t[at] == marker_[j]) marker_[j] = 0;
        }
      }
      a = b;
    }
  }

  void match() {
    const std::size_t m = new_.size(), n = old_.size();
    match_.assign(m, NONE);
    std::size_t pre = 0;
    while (pre < m && pre < n && new_[pre].text == old_[pre].text) {
      match_[pre] = pre;
      ++pre;
    }
    std::size_t ne = m, oe = n;
    while (ne > pre && oe > pre && new_[ne - 1].text == old_[oe - 1].text) {
      --ne;
      --oe;
      match_[ne] = oe;
    }
    const std::size_t nn = oe - pre, mm = ne - pre;
    if (nn == 0 || mm == 0 || static_cast<std::uint64_t>(nn) * mm > MAX_TABLE) return;
    const std::size_t w = mm + 1;
    std::vector<std::uint32_t> dp((nn + 1) * w, 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return dp[i * w + j]; };
    for (std::size_t i = nn; i-- > 0;)
      for (std::size_t j = mm; j-- > 0;)
        at(i, j) = old_[pre + i].text == new_[pre + j].text ? at(i + 1, j + 1) + 1
                                                             : std::max(at(i + 1, j), at(i, j + 1));
    std::size_t i = 0, j = 0;
    while (i < nn && j < mm) {
      if (old_[pre + i].text == new_[pre + j].text) {
        match_[pre + j] = pre + i;
        ++i;
        ++j;
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        ++i;
      } else {
        ++j;
      }
    }
  }

  // Whether an old piece came from the same line as the one before it (a
  // paragraph cut at the pictures written in it).
  bool shares_line(std::size_t k) const { return k > 0 && old_[k].span == old_[k - 1].span; }

  // A line that gave several blocks is kept only when all of them are,
  // one after the other: otherwise none of them keeps it.
  void whole_lines() {
    const std::size_t n = old_.size();
    std::vector<std::size_t> matched_by(n, NONE);
    for (std::size_t j = 0; j < match_.size(); ++j)
      if (match_[j] != NONE) matched_by[match_[j]] = j;
    for (std::size_t a = 0; a < n;) {
      std::size_t b = a + 1;
      while (b < n && shares_line(b)) ++b;
      bool whole = true;
      for (std::size_t k = a; k < b && b - a > 1; ++k)
        whole = whole && matched_by[k] != NONE && (k == a || matched_by[k] == matched_by[k - 1] + 1);
      if (!whole)
        for (std::size_t k = a; k < b; ++k)
          if (matched_by[k] != NONE) match_[matched_by[k]] = NONE;
      a = b;
    }
  }

  void anchors() {
    const std::size_t m = new_.size();
    std::vector<bool> taken(old_.size(), false);
    for (std::size_t j = 0; j < m; ++j)
      if (match_[j] != NONE) taken[match_[j]] = true;
    anchor_.assign(m, NONE);
    for (std::size_t j = 0; j < m; ++j) {
      if (match_[j] != NONE) {
        anchor_[j] = match_[j];
      } else if (j == 0) {
        if (!old_.empty() && !taken[0]) anchor_[j] = 0;
      } else if (anchor_[j - 1] != NONE && anchor_[j - 1] + 1 < old_.size() && !taken[anchor_[j - 1] + 1]) {
        anchor_[j] = anchor_[j - 1] + 1;
      }
    }
  }
};

// One top-level block of a body read back: its lines, whether it is a list
// item (the next block's separator and number depend on that) and where its
// pieces start.
struct BlockLines {
  paste::LineSpan span;
  bool list = false;
  bool written = false;           // it rendered a piece
  std::size_t pieces_before = 0;  // pieces rendered by the blocks before it
};

// The old file's blocks rendered as the document is (same separators,
// numbers and mends), each piece with the lines it came from.
struct OldBody {
  std::vector<OldPiece> pieces;
  std::vector<BlockLines> blocks;
  std::string rendering;  // what the old file reads as, rendered afresh
  bool spans_ok = false;  // one span per block
  bool linked = false;    // the rendering asked a link rule (it depends on files)
};

// The blocks' line facts, from their spans and the block of each piece.
std::vector<BlockLines> block_lines(const std::vector<model::Block>& blocks, const std::vector<paste::LineSpan>& spans,
                                    const std::vector<std::size_t>& sources) {
  std::vector<BlockLines> out(blocks.size());
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    out[k].span = spans[k];
    out[k].list = is_list(blocks[k]);
  }
  for (std::size_t s : sources) out[s].written = true;
  std::size_t count = 0;
  for (BlockLines& b : out) {
    b.pieces_before = count;
    count += b.written ? 1 : 0;
  }
  return out;
}

OldBody render_old(std::string_view old_body, const Setup& setup) {
  auto [blocks, spans] = paste::markdown_to_blocks_with_lines(old_body, file_options());
  resolve_sources(blocks, setup.base);
  Writer w(setup);
  std::vector<std::size_t> sources;
  std::vector<Piece> pieces = w.pieces(blocks, &sources);
  OldBody out;
  out.rendering = joined(pieces);
  out.linked = w.link_calls != 0;
  out.spans_ok = blocks.size() == spans.size();
  if (!out.spans_ok) return out;
  out.blocks = block_lines(blocks, spans, sources);
  out.pieces.reserve(pieces.size());
  for (std::size_t k = 0; k < pieces.size(); ++k)
    out.pieces.push_back({std::move(pieces[k].text), spans[sources[k]], pieces[k].sep});
  return out;
}

bool blank_line(std::string_view line) { return text::trim(line).empty(); }

// A candidate read back around the lines where it differs from the old body.
//
// The reader reads line by line and a construct looks ahead only to the end
// of its own lines, with two exceptions: a "$$" looks for the next "$$"
// however far, and a list item looks past blank lines to the next line that
// is not blank. So where a blank line that no block took is followed by an
// unindented line that starts a block, the reader starts afresh, and what
// comes before was read from those two lines at most. The window runs from
// such a place before the change to one after it (or the end), holds no
// "$$", and every block before it, in it and after it is as the old body's
// (or the window's) read gave it. Blocks render from the block before them
// only; at both edges that block is a written block that is no list item,
// so the pieces around the window render as they did.
struct Near {
  std::size_t first_block = 0;  // the old blocks before the window
  std::size_t next_block = 0;   // the first old block after it
  std::size_t start = 0;        // the window's first line in the candidate
  std::ptrdiff_t shift = 0;     // candidate line = old line + shift, after the window
  std::vector<model::Block> blocks;
  std::vector<paste::LineSpan> spans;  // in the window
  std::vector<Piece> pieces;
  std::vector<std::size_t> sources;
  bool linked = false;
  std::string rendering;

  // The candidate's read, taking the old read's pieces (it is not used again).
  std::shared_ptr<OldBody> take(OldBody& old) {
    auto out = std::make_shared<OldBody>();
    const std::size_t p_end = old.blocks[first_block].pieces_before;
    const std::size_t s_begin = next_block < old.blocks.size() ? old.blocks[next_block].pieces_before : old.pieces.size();
    auto moved = [&](paste::LineSpan sp) {
      return paste::LineSpan{static_cast<std::size_t>(static_cast<std::ptrdiff_t>(sp.first) + shift),
                             static_cast<std::size_t>(static_cast<std::ptrdiff_t>(sp.second) + shift)};
    };
    out->pieces.reserve(p_end + pieces.size() + (old.pieces.size() - s_begin));
    for (std::size_t k = 0; k < p_end; ++k) out->pieces.push_back(std::move(old.pieces[k]));
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const paste::LineSpan sp = spans[sources[k]];
      std::string_view sep = k == 0 ? std::string_view(p_end > 0 ? "\n\n" : "") : pieces[k].sep;
      out->pieces.push_back({std::move(pieces[k].text), {sp.first + start, sp.second + start}, sep});
    }
    for (std::size_t k = s_begin; k < old.pieces.size(); ++k)
      out->pieces.push_back({std::move(old.pieces[k].text), moved(old.pieces[k].span), old.pieces[k].sep});

    out->blocks.assign(old.blocks.begin(), old.blocks.begin() + static_cast<std::ptrdiff_t>(first_block));
    for (BlockLines b : block_lines(blocks, spans, sources)) {
      b.span = {b.span.first + start, b.span.second + start};
      b.pieces_before += p_end;
      out->blocks.push_back(b);
    }
    for (std::size_t k = next_block; k < old.blocks.size(); ++k) {
      BlockLines b = old.blocks[k];
      b.span = moved(b.span);
      b.pieces_before = b.pieces_before - s_begin + p_end + pieces.size();
      out->blocks.push_back(b);
    }
    out->rendering = std::move(rendering);
    out->spans_ok = true;
    out->linked = old.linked || linked;
    return out;
  }
};

std::optional<Near> read_near(std::string_view candidate, const std::vector<std::string_view>& old_lines,
                              std::string_view old_body, const OldBody& old, const Setup& setup) {
  if (!old.spans_ok || old.blocks.empty()) return std::nullopt;
  // A lone CR ends a line for the reader but not for the line split here.
  if (std::memchr(candidate.data(), '\r', candidate.size()) || std::memchr(old_body.data(), '\r', old_body.size()))
    return std::nullopt;
  const std::vector<std::string_view> lines = split_lines(candidate);
  const std::size_t n = lines.size(), m = old_lines.size();
  std::size_t same_start = 0;
  while (same_start < n && same_start < m && lines[same_start] == old_lines[same_start]) ++same_start;
  if (same_start == n && n == m) return std::nullopt;  // nothing differs
  std::size_t same_end = 0;
  while (same_end < n - same_start && same_end < m - same_start &&
         lines[n - 1 - same_end] == old_lines[m - 1 - same_end])
    ++same_end;
  const std::size_t changed_old_end = m - same_end;  // old lines from here on are in the candidate too
  const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(n) - static_cast<std::ptrdiff_t>(m);

  const std::vector<BlockLines>& ob = old.blocks;
  // Block k starts afresh: the blank line before it taken by no block, the
  // block before it written and no list item, its own line unindented.
  auto fresh_start = [&](std::size_t k) {
    const std::size_t s = ob[k].span.first;
    if (k == 0 || s == 0 || s >= m || ob[k - 1].span.second > s - 1) return false;
    if (ob[k - 1].list || !ob[k - 1].written) return false;
    if (!blank_line(old_lines[s - 1]) || blank_line(old_lines[s])) return false;
    return old_lines[s][0] != ' ' && old_lines[s][0] != '\t';
  };

  Near near;
  near.shift = shift;
  // The window starts at an old block that starts before the first changed line.
  std::size_t ka = static_cast<std::size_t>(
      std::lower_bound(ob.begin(), ob.end(), same_start,
                       [](const BlockLines& b, std::size_t line) { return b.span.first < line; }) - ob.begin());
  if (ka > 0) --ka;
  while (ka > 0 && !fresh_start(ka)) --ka;
  near.first_block = ka;
  near.start = ka == 0 ? 0 : ob[ka].span.first;

  // It ends at an old block whose blank line before it is past the change.
  std::size_t kb = static_cast<std::size_t>(
      std::lower_bound(ob.begin(), ob.end(), changed_old_end + 1,
                       [](const BlockLines& b, std::size_t line) { return b.span.first < line; }) - ob.begin());
  while (kb < ob.size() && !fresh_start(kb)) ++kb;
  if (kb <= ka) return std::nullopt;
  near.next_block = kb;
  std::size_t end = n;
  if (kb < ob.size()) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(ob[kb].span.first) + shift;
    if (at <= static_cast<std::ptrdiff_t>(near.start) || at > static_cast<std::ptrdiff_t>(n)) return std::nullopt;
    end = static_cast<std::size_t>(at);
  } else {
    // The reader drops the line feeds at the end of a text.
    while (end > near.start && lines[end - 1].empty()) --end;
  }

  std::vector<std::string_view> window(lines.begin() + static_cast<std::ptrdiff_t>(near.start),
                                       lines.begin() + static_cast<std::ptrdiff_t>(end));
  if (!window.empty()) {
    std::string_view bytes(window.front().data(),
                           static_cast<std::size_t>(window.back().data() + window.back().size() - window.front().data()));
    if (bytes.find("$$") != std::string_view::npos || !text::valid_utf8(bytes)) return std::nullopt;
  }
  near.blocks = paste::md_blocks(window, file_options(), &near.spans);
  if (near.spans.size() != near.blocks.size()) return std::nullopt;
  resolve_sources(near.blocks, setup.base);
  Writer w(setup);
  near.pieces = w.pieces(near.blocks, &near.sources);
  near.linked = w.link_calls != 0;

  const std::size_t p_end = ob[ka].pieces_before;
  const std::size_t s_begin = kb < ob.size() ? ob[kb].pieces_before : old.pieces.size();
  if (kb < ob.size()) {
    // The window's blank last line taken by no block, its last block written
    // and no list item.
    if (near.blocks.empty() || near.spans.back().second >= window.size()) return std::nullopt;
    if (is_list(near.blocks.back()) || near.sources.empty() || near.sources.back() != near.blocks.size() - 1)
      return std::nullopt;
  }

  // The candidate's rendering: the old pieces before and after, the window's between.
  std::string& r = near.rendering;
  std::size_t size = 0;
  for (const OldPiece& p : old.pieces) size += p.text.size() + 2;
  for (const Piece& p : near.pieces) size += p.text.size() + 2;
  r.reserve(size + 1);
  for (std::size_t k = 0; k < p_end; ++k) {
    r.append(old.pieces[k].sep);
    r.append(old.pieces[k].text);
  }
  for (std::size_t k = 0; k < near.pieces.size(); ++k) {
    r.append(k == 0 ? std::string_view(p_end > 0 ? "\n\n" : "") : near.pieces[k].sep);
    r.append(near.pieces[k].text);
  }
  for (std::size_t k = s_begin; k < old.pieces.size(); ++k) {
    r.append(old.pieces[k].sep);
    r.append(old.pieces[k].text);
  }
  r.resize(kept_end(r));
  r.push_back('\n');
  return near;
}

// The body, keeping old source where it reads back the same; `read`
// receives the accepted candidate read back (none when the fresh text is
// the body). The old read's pieces may be taken when a candidate is accepted.
std::string keep_body(const std::vector<Piece>& fresh_pieces, const std::vector<char>& lists, const std::string& fresh,
                      std::string_view old_body, OldBody& old, const Setup& setup, std::shared_ptr<OldBody>& read) {
  if (!old.spans_ok) return fresh;
  const std::vector<std::string_view> old_lines = split_lines(old_body);
  Keeper keeper(fresh_pieces, lists, old.pieces, old_lines);
  for (bool strict : {false, true}) {
    std::string candidate = keeper.assemble(strict);
    // Read back around the change when that tells; otherwise whole.
    if (auto near = read_near(candidate, old_lines, old_body, old, setup); near && near->rendering == fresh) {
      read = near->take(old);
      return candidate;
    }
    auto back = std::make_shared<OldBody>(render_old(candidate, setup));
    if (back->rendering == fresh) {
      read = std::move(back);
      return candidate;
    }
  }
  return fresh;
}

}  // namespace

struct KeepCache {
  RenderMemo memo;  // the document's blocks as the last write rendered them
  // An old body as the last write left the file (CR LF as LF), and that body
  // read back and rendered; kept only when the rendering asked no link rule.
  std::string body;
  std::shared_ptr<OldBody> read;
};

std::shared_ptr<KeepCache> make_keep_cache() { return std::make_shared<KeepCache>(); }

Export write_file_with(const model::Document& doc, std::string_view front_matter_text, const Setup& given,
                       KeepCache& cache, const BlockTokens* tokens) {
  Setup setup = given;
  setup.sub_pages.clear();
  setup.assets.reset();
  setup.keep = true;

  Writer w(setup);
  std::vector<std::size_t> sources;
  std::vector<Piece> pieces = w.pieces(doc.blocks, &sources, tokens, &cache.memo);
  std::string fresh = joined(pieces);

  std::string body;
  bool crlf = false;
  bool unchanged = false;
  // What the written file reads as, when known: the next write need not read it again.
  std::string written_body;
  std::shared_ptr<OldBody> written_read;
  if (!setup.previous) {
    body = fresh;
  } else {
    std::string_view prev = text::skip_boms(*setup.previous);
    std::string_view rest = front_matter(prev).second;
    crlf = rest.find("\r\n") != std::string_view::npos;
    std::string old_body = replace_all(rest, "\r\n", "\n");
    std::shared_ptr<OldBody> old;
    if (cache.read && cache.body == old_body)
      old = cache.read;
    else
      old = std::make_shared<OldBody>(render_old(old_body, setup));
    // A document that reads as the file does keeps the file as it is, byte
    // for byte, whatever the line ends and white space around its blocks.
    unchanged = old->rendering == fresh;
    if (unchanged) {
      body = std::string(rest);
      written_read = old;
    } else {
      std::vector<char> lists(sources.size());
      for (std::size_t k = 0; k < sources.size(); ++k) lists[k] = list_kind(doc.blocks[sources[k]]);
      body = keep_body(pieces, lists, fresh, old_body, *old, setup, written_read);
    }
    if (written_read) written_body = unchanged ? std::move(old_body) : body;
  }
  // A file that used CR LF keeps it, also when the fresh rendering is written.
  if (crlf && !unchanged) body = replace_all(replace_all(body, "\r\n", "\n"), "\n", "\r\n");

  // Byte-order marks at the start of a file are skipped when it is read: a
  // paragraph starting with U+FEFF gets an empty underline pair in front.
  if (front_matter_text.empty() && body.starts_with(text::BOM)) body.insert(0, "<u></u>");
  // A leading divider must not read back as the opening of a front matter.
  if (front_matter_text.empty() && (body.starts_with("---\n") || body.starts_with("---\r\n")) &&
      !front_matter(body).first.empty())
    body.replace(0, 3, "***");

  // The next write compares its previous text's body with this one.
  if (written_read && !written_read->linked) {
    cache.body = std::move(written_body);
    cache.read = std::move(written_read);
  } else {
    cache.body.clear();
    cache.read.reset();
  }

  Export out;
  out.text = std::string(front_matter_text);
  if (unchanged || !text::trim(body).empty()) out.text += body;
  out.copies = std::move(w.copies);
  return out;
}

Export write_file_with(const model::Document& doc, std::string_view front_matter_text, const Setup& given) {
  KeepCache once;
  return write_file_with(doc, front_matter_text, given, once, nullptr);
}

std::string write_file(const model::Document& doc, std::string_view front_matter_text,
                       const std::optional<std::filesystem::path>& base) {
  Setup setup;
  setup.base = base;
  return write_file_with(doc, front_matter_text, setup).text;
}

}  // namespace markdown
