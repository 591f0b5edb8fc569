// Writing a library Markdown file while keeping the source text of blocks
// that did not change: the old file's blocks are rendered again and matched
// against the new rendering; matched blocks keep their old lines and the
// gaps between them. A candidate is accepted only when it reads back to the
// same rendering as the document; otherwise the fresh rendering is written.

#include <algorithm>
#include <cstdint>

#include "markdown/text.h"
#include "markdown/writer.h"

namespace markdown {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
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
};

class Keeper {
 public:
  Keeper(const std::vector<Piece>& fresh, const std::vector<OldPiece>& old, std::vector<std::string_view> lines)
      : new_(fresh), old_(old), lines_(std::move(lines)) {
    match();
    whole_lines();
    anchors();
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
        out.append(np.text);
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
  std::vector<std::string_view> lines_;
  std::vector<std::size_t> match_;   // per new piece: old index or NONE
  std::vector<std::size_t> anchor_;  // per new piece: old index or NONE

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

// The old file's blocks rendered as the document is (same separators,
// numbers and mends), each piece with the lines it came from.
struct OldBody {
  std::vector<OldPiece> pieces;
  std::string rendering;  // what the old file reads as, rendered afresh
  bool spans_ok = false;  // one span per block
  bool linked = false;    // the rendering asked a link rule (it depends on files)
};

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
  out.pieces.reserve(pieces.size());
  for (std::size_t k = 0; k < pieces.size(); ++k) out.pieces.push_back({std::move(pieces[k].text), spans[sources[k]]});
  return out;
}

// The body, keeping old source where it reads back the same; `read`
// receives the accepted candidate read back (none when the fresh text is
// the body).
std::string keep_body(const std::vector<Piece>& fresh_pieces, const std::string& fresh, std::string_view old_body,
                      const OldBody& old, const Setup& setup, std::shared_ptr<const OldBody>& read) {
  if (!old.spans_ok) return fresh;
  Keeper keeper(fresh_pieces, old.pieces, split_lines(old_body));
  for (bool strict : {false, true}) {
    std::string candidate = keeper.assemble(strict);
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
  std::shared_ptr<const OldBody> read;
};

std::shared_ptr<KeepCache> make_keep_cache() { return std::make_shared<KeepCache>(); }

Export write_file_with(const model::Document& doc, std::string_view front_matter_text, const Setup& given,
                       KeepCache& cache, const BlockTokens* tokens) {
  Setup setup = given;
  setup.sub_pages.clear();
  setup.assets.reset();
  setup.keep = true;

  Writer w(setup);
  std::vector<Piece> pieces = w.pieces(doc.blocks, nullptr, tokens, &cache.memo);
  std::string fresh = joined(pieces);

  std::string body;
  bool crlf = false;
  bool unchanged = false;
  // What the written file reads as, when known: the next write need not read it again.
  std::string written_body;
  std::shared_ptr<const OldBody> written_read;
  if (!setup.previous) {
    body = fresh;
  } else {
    std::string_view prev = *setup.previous;
    while (prev.starts_with(BOM)) prev.remove_prefix(BOM.size());
    std::string_view rest = front_matter(prev).second;
    crlf = rest.find("\r\n") != std::string_view::npos;
    std::string old_body = replace_all(rest, "\r\n", "\n");
    std::shared_ptr<const OldBody> old;
    if (cache.read && cache.body == old_body)
      old = cache.read;
    else
      old = std::make_shared<const OldBody>(render_old(old_body, setup));
    // A document that reads as the file does keeps the file as it is, byte
    // for byte, whatever the line ends and white space around its blocks.
    unchanged = old->rendering == fresh;
    if (unchanged) {
      body = std::string(rest);
      written_read = old;
    } else {
      body = keep_body(pieces, fresh, old_body, *old, setup, written_read);
    }
    if (written_read) written_body = unchanged ? std::move(old_body) : body;
  }
  // A file that used CR LF keeps it, also when the fresh rendering is written.
  if (crlf && !unchanged) body = replace_all(replace_all(body, "\r\n", "\n"), "\n", "\r\n");

  // Byte-order marks at the start of a file are skipped when it is read: a
  // paragraph starting with U+FEFF gets an empty underline pair in front.
  if (front_matter_text.empty() && body.starts_with(BOM)) body.insert(0, "<u></u>");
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
