// The inline Markdown reader: one line of text to rich text. A single
// left-to-right scan; emphasis is closed by searching forward for a run of the
// same length, and enclosed text is read again recursively.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "docxml/docxml.h"
#include "markdown/paste_markdown.h"
#include "markdown/text.h"
#include "model/rich_text.h"

namespace paste {

using markdown::text::decode;
using markdown::text::decode_before;
using markdown::text::is_alnum;
using markdown::text::is_ascii_punct;
using markdown::text::is_space;

bool link_ok(std::string_view target) {
  static constexpr std::array<std::string_view, 4> schemes{"http://", "https://", "mailto:", "ftp://"};
  for (std::string_view s : schemes) {
    if (target.size() < s.size()) continue;
    bool eq = true;
    for (std::size_t i = 0; i < s.size() && eq; ++i) {
      char c = target[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      eq = c == s[i];
    }
    if (eq) return true;
  }
  return false;
}

std::optional<std::size_t> find_run(std::string_view haystack, std::string_view run, char c) {
  std::size_t at = 0;
  while (true) {
    std::size_t q = haystack.find(run, at);
    if (q == std::string_view::npos) return std::nullopt;
    std::size_t after = q + run.size();
    bool ok = q != 0 && haystack[q - 1] != c && (after >= haystack.size() || haystack[after] != c);
    if (ok) return q;
    at = run.empty() ? q + 1 : after;
    while (at < haystack.size() && haystack[at] == c) ++at;
    if (at > haystack.size()) return std::nullopt;
  }
}

namespace {

// Deeper emphasis, links and underline tags are read as plain text.
constexpr int MAX_INLINE_DEPTH = 64;

// Bytes at which the scan may do more than copy text.
constexpr std::array<bool, 256> make_special() {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("$`\\[*_~hw<!")) t[c] = true;
  return t;
}
constexpr std::array<bool, 256> SPECIAL = make_special();

// Bytes the pass over a whole line stops at.
constexpr std::array<bool, 256> make_prepare_stop() {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("\\`[]")) t[c] = true;
  return t;
}
constexpr std::array<bool, 256> PREPARE_STOP = make_prepare_stop();

// One remembered forward search: the first hit at or after `from` within the
// current level. Searches of one level start at growing positions, so a hit
// stays valid while the new start lies before it and a miss stays a miss.
struct Memo {
  std::size_t from = std::string_view::npos;
  std::size_t hit = std::string_view::npos;  // npos: none
  bool valid(std::size_t start) const {
    return from != std::string_view::npos && from <= start && (hit == std::string_view::npos || start < hit);
  }
};

// What a left-to-right pass over the whole line learns once: escaped
// characters, code spans (inside which nothing else counts) and matching
// brackets. Link labels and emphasis closers are searched with it, so that
// brackets and delimiters inside code or behind a backslash never count.
bool ascii_alnum(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

// The first byte of d in [q, end) that may start markup: a special byte,
// but "h" and "w" only when followed by "t" or "w" as in "http" and "www".
std::size_t next_stop(const char* d, std::size_t q, std::size_t end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time; the pair test looks one byte further.
  auto stops = [](const char* at) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i next = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1)), _mm_set1_epi8(0x20));
    auto eq = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    __m128i hit = _mm_or_si128(_mm_or_si128(eq('$'), eq('`')), _mm_or_si128(eq('\\'), eq('[')));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_or_si128(eq('*'), eq('_')), _mm_or_si128(eq('~'), eq('<'))));
    hit = _mm_or_si128(hit, eq('!'));
    hit = _mm_or_si128(hit, _mm_and_si128(eq('h'), _mm_cmpeq_epi8(next, _mm_set1_epi8('t'))));
    hit = _mm_or_si128(hit, _mm_and_si128(eq('w'), _mm_cmpeq_epi8(next, _mm_set1_epi8('w'))));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  };
  while (q + 17 <= end) {
    if (unsigned m = stops(d + q)) return q + static_cast<std::size_t>(__builtin_ctz(m));
    q += 16;
  }
  if (q < end && end >= 17) {
    // The last bytes: the sixteen before the last one, those before q
    // masked off, then the last byte alone (no byte follows it).
    std::size_t at = end - 17;
    unsigned m = stops(d + at) & ~((1u << (q - at)) - 1);
    if (m) return at + static_cast<std::size_t>(__builtin_ctz(m));
    char c = d[end - 1];
    return SPECIAL[static_cast<unsigned char>(c)] && c != 'h' && c != 'w' ? end - 1 : end;
  }
  if (q < end) {
    // A short line, copied where zeros follow it (a zero stops nothing).
    char tail[33] = {};
    std::size_t n = end - q;
    std::memcpy(tail, d + q, n);
    unsigned m = stops(tail) & ((1u << n) - 1);
    return m ? q + static_cast<std::size_t>(__builtin_ctz(m)) : end;
  }
  return end;
#endif
  for (; q < end; ++q) {
    char c = d[q];
    if (!SPECIAL[static_cast<unsigned char>(c)]) continue;
    if ((c == 'h' || c == 'w') && (q + 1 >= end || (d[q + 1] | 0x20) != (c == 'h' ? 't' : 'w'))) continue;
    return q;
  }
  return end;
}

// The same, passing over "h" and "w" inside words, which cannot start an
// automatic link either.
std::size_t next_markup(const char* d, std::size_t begin, std::size_t q, std::size_t end) {
  q = next_stop(d, q, end);
  while (q < end && (d[q] == 'h' || d[q] == 'w') && q > begin && ascii_alnum(d[q - 1])) q = next_stop(d, q + 1, end);
  return q;
}

// Working memory of the reader, kept by the thread from line to line.
struct Work {
  // The runs read so far: how many a line has is not known in advance, and
  // growing each text's own vector would cost several allocations, so they
  // are gathered here and handed over at their exact count.
  std::vector<model::Run> runs;
  // What the pass over a line learns (see Line).
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  std::vector<std::uint8_t> flags;
  std::vector<std::pair<std::size_t, std::size_t>> ticks;
  std::vector<std::size_t> stack;

  std::size_t bytes() const {
    return runs.capacity() * sizeof(model::Run) + (matches.capacity() + ticks.capacity()) * sizeof(ticks[0]) +
           flags.capacity() + stack.capacity() * sizeof(std::size_t);
  }
  void clear() {
    runs.clear();
    matches.clear();
    flags.clear();
    ticks.clear();
    stack.clear();
  }
  // Moves the runs read so far onto `t`.
  void hand_over(model::RichText& t) {
    t.runs.reserve(t.runs.size() + runs.size());
    for (model::Run& r : runs) t.runs.push_back(std::move(r));
    runs.clear();
  }
};

// The thread's working memory, or memory of its own while that is in use.
class WorkLease {
 public:
  WorkLease() {
    Shared& s = shared();
    if (!s.busy) {
      s.busy = true;
      shared_ = &s;
      work_ = &s.work;
    }
  }
  ~WorkLease() {
    work_->clear();
    if (shared_) {
      // What a very long line needed is not kept.
      if (work_->bytes() > (std::size_t{1} << 20)) *work_ = Work{};
      shared_->busy = false;
    }
  }
  WorkLease(const WorkLease&) = delete;
  WorkLease& operator=(const WorkLease&) = delete;
  Work& operator*() { return *work_; }

 private:
  struct Shared {
    Work work;
    bool busy = false;
  };
  static Shared& shared() {
    static thread_local Shared s;
    return s;
  }
  Shared* shared_ = nullptr;
  Work own_;
  Work* work_ = &own_;
};

struct Line {
  std::string_view s;
  Work& w;
  bool ready = false;
  // In w: (offset of "[", offset of its matching "]"), ordered by the first,
  // in matches; per byte, 1 escaped by a backslash, 2 inside a code span
  // (fences included), in flags, which stay empty when the line has neither
  // backslashes nor backquotes.

  bool escaped(std::size_t i) const { return !w.flags.empty() && (w.flags[i] & 1); }
  bool in_code(std::size_t i) const { return !w.flags.empty() && (w.flags[i] & 2); }
  std::size_t match(std::size_t open) const {
    auto it = std::lower_bound(w.matches.begin(), w.matches.end(), std::make_pair(open, std::size_t{0}));
    return it != w.matches.end() && it->first == open ? it->second : std::string_view::npos;
  }

  void prepare() {
    ready = true;
    const std::size_t n = s.size();
    std::size_t tick = s.find('`');
    bool special = tick != std::string_view::npos || s.find('\\') != std::string_view::npos;
    std::vector<std::uint8_t>& flags = w.flags;
    if (special) flags.assign(n, 0);
    // Maximal backquote runs as (length, start), sorted, for finding
    // code-span closers. Any length counts: the writer fences code with a
    // run longer than any inside.
    std::vector<std::pair<std::size_t, std::size_t>>& runs = w.ticks;
    for (std::size_t i = tick; i < n;) {
      if (s[i] != '`') {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < n && s[j] == '`') ++j;
      runs.emplace_back(j - i, i);
      i = j;
    }
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<std::size_t, std::size_t>>& matches = w.matches;
    std::vector<std::size_t>& stack = w.stack;
    for (std::size_t i = 0; i < n; ++i) {
      char c = s[i];
      if (!PREPARE_STOP[static_cast<unsigned char>(c)]) continue;
      if (c == '\\' && i + 1 < n && is_ascii_punct(static_cast<unsigned char>(s[i + 1]))) {
        flags[i + 1] |= 1;
        ++i;
      } else if (c == '`') {
        std::size_t j = i;
        while (j < n && s[j] == '`') ++j;
        std::size_t len = j - i;
        std::size_t close = std::string_view::npos;
        // The first run of the same length starting after this one ends.
        auto it = std::upper_bound(runs.begin(), runs.end(), std::make_pair(len, j));
        if (it != runs.end() && it->first == len) close = it->second;
        if (close == std::string_view::npos) {
          i = j - 1;
        } else {
          for (std::size_t k = i; k < close + len; ++k) flags[k] |= 2;
          i = close + len - 1;
        }
      } else if (c == '[') {
        stack.push_back(i);
      } else if (c == ']' && !stack.empty()) {
        matches.emplace_back(stack.back(), i);
        stack.pop_back();
      }
    }
    std::sort(matches.begin(), matches.end());
  }
};

bool ascii_ieq(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lower[i]) return false;
  }
  return true;
}

// Whether the last character is escaped by an odd run of backslashes.
bool escaped_end(std::string_view s) {
  std::size_t n = 0;
  while (n + 1 < s.size() && s[s.size() - 2 - n] == '\\') ++n;
  return n % 2 == 1;
}

// A link destination with its backslash escapes resolved.
std::string unescape(std::string_view s) {
  if (s.find('\\') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && is_ascii_punct(static_cast<unsigned char>(s[i + 1]))) ++i;
    out.push_back(s[i]);
  }
  return out;
}

// Reads a range of a line onto the end of a text and a list of runs. Nested
// constructs (emphasis, link labels, underline) are read by a scanner one
// level deeper onto the same text and runs, and those runs then take the
// construct's marks, so no text is built twice.
class Scanner {
 public:
  Scanner(Line& line, std::size_t begin, std::size_t end, int depth, model::RichText& out,
          PictureSplit* pictures = nullptr)
      : L_(line), s_(line.s), begin_(begin), end_(end), depth_(depth), pictures_(pictures), out_(&out),
        runs_(&line.w.runs), floor_(runs_->size()) {}

  void run() {
    std::size_t p = begin_;
    while (p < end_) {
      // Copy plain bytes in one go, "h" and "w" included where they cannot
      // start an automatic link: inside words, or not followed by "t" or "w".
      std::size_t q = next_markup(s_.data(), begin_, p, end_);
      if (q > p) {
        put(s_.substr(p, q - p));
        p = q;
        continue;
      }
      p = step(p);
    }
    flush();
  }

 private:
  Line& L_;
  std::string_view s_;
  std::size_t begin_, end_;
  int depth_;
  PictureSplit* pictures_;  // cut at pictures (top level only) when given
  model::RichText* out_;    // the text; its runs gather in runs_
  std::vector<model::Run>* runs_;
  std::size_t floor_;        // runs below this index are the caller's: never merged into
  std::size_t pending_ = 0;  // bytes at the end of the text not yet covered by a run
  // Searches: closing emphasis runs ("*", "_", "~" by length 1..3), "$",
  // "$$", ")", "</u>", and backquote runs of any length.
  std::array<Memo, 9> emph_;
  Memo dollar_, ddollar_, paren_, uclose_;
  std::vector<std::pair<std::size_t, Memo>> ticks_;
  std::vector<std::pair<std::size_t, Memo>> fticks_;

  // Plain text, covered by a run at the next flush.
  void put(std::string_view piece) {
    out_->text.append(piece);
    pending_ += piece.size();
  }
  void put(char c) {
    out_->text.push_back(c);
    ++pending_;
  }

  void add_run(model::Marks m, std::size_t len) {
    std::vector<model::Run>& runs = *runs_;
    if (runs.size() > floor_ && runs.back().marks == m)
      runs.back().len += len;
    else
      runs.push_back(model::Run{std::move(m), len});
  }

  void flush() {
    if (pending_) {
      add_run(model::Marks{}, pending_);
      pending_ = 0;
    }
  }

  // RichText::push, taking the marks by value to spare a copy.
  void push(std::string_view piece, model::Marks m) {
    if (piece.empty()) return;
    flush();
    out_->text.append(piece);
    add_run(std::move(m), piece.size());
  }

  // Reads [b, e) one level deeper onto the text; returns the index of its first run.
  std::size_t nested(std::size_t b, std::size_t e) {
    flush();
    std::size_t first = runs_->size();
    Scanner(L_, b, e, depth_ + 1, *out_).run();
    return first;
  }

  // Sets a flag on the runs from `first` on.
  void flag_from(std::size_t first, bool model::Marks::*flag) {
    std::vector<model::Run>& runs = *runs_;
    for (std::size_t k = first; k < runs.size(); ++k) runs[k].marks.*flag = true;
  }
  // Merges equal neighbours from `first` on, the caller's run before it
  // included, once the marks of those runs have changed.
  void merge_from(std::size_t first) {
    std::vector<model::Run>& runs = *runs_;
    std::size_t w = first > floor_ ? first - 1 : first;
    if (w >= runs.size()) return;
    for (std::size_t k = w + 1; k < runs.size(); ++k) {
      if (runs[w].marks == runs[k].marks) {
        runs[w].len += runs[k].len;
      } else if (++w != k) {
        runs[w] = std::move(runs[k]);
      }
    }
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(w + 1), runs.end());
  }

  std::optional<char32_t> prev(std::size_t p) const {
    if (p <= begin_) return std::nullopt;
    auto b = static_cast<unsigned char>(s_[p - 1]);
    if (b < 0x80) return static_cast<char32_t>(b);
    return decode_before(s_.substr(begin_), p - begin_);
  }
  bool prev_none_or_space(std::size_t p) const {
    auto c = prev(p);
    return !c || is_space(*c);
  }
  bool none_or_space_at(std::size_t p) const {
    if (p >= end_) return true;
    std::size_t n = 0;
    return is_space(decode(s_.substr(0, end_), p, &n));
  }
  std::size_t char_len(std::size_t p) const {
    std::size_t n = 0;
    decode(s_.substr(0, end_), p, &n);
    return n;
  }
  std::size_t literal(std::size_t p) {
    std::size_t n = char_len(p);
    put(s_.substr(p, n));
    return p + n;
  }

  std::size_t find_plain(Memo& m, std::string_view needle, std::size_t start) {
    return find_where(m, needle, start, [](std::size_t) { return true; });
  }

  // First hit of needle at or after start that `accept` takes; `accept` may
  // look only at the text around the hit, so the memo stays valid.
  template <class Accept>
  std::size_t find_where(Memo& m, std::string_view needle, std::size_t start, Accept accept) {
    if (m.valid(start)) return m.hit;
    std::string_view hay = s_.substr(0, end_);
    std::size_t at = start;
    std::size_t hit = std::string_view::npos;
    while ((at = hay.find(needle, at)) != std::string_view::npos) {
      if (accept(at)) {
        hit = at;
        break;
      }
      ++at;
    }
    m.from = start;
    m.hit = hit;
    return hit;
  }

  // find_run over the haystack [h, end_) in absolute offsets.
  std::size_t find_run_abs(Memo& m, std::size_t h, std::size_t len, char c) {
    if (m.valid(h)) return m.hit;
    std::string run(len, c);
    auto r = find_run(s_.substr(h, end_ - h), run, c);
    m.from = h;
    m.hit = r ? h + *r : std::string_view::npos;
    return m.hit;
  }

  // The closing run of an emphasis in [h, end_): exactly n unescaped c's,
  // not at the haystack's start and not touching another unescaped c. An
  // escaped delimiter ("\\*") never closes or extends a run.
  std::size_t find_close(Memo& m, std::size_t h, std::size_t n, char c) {
    if (m.valid(h)) return m.hit;
    if (!L_.ready) L_.prepare();
    std::string_view hay = s_.substr(0, end_);
    std::size_t at = h, hit = std::string_view::npos;
    while (at < end_) {
      std::size_t q = hay.find(c, at);
      if (q == std::string_view::npos) break;
      if (L_.escaped(q) || L_.in_code(q)) {
        at = q + 1;
        continue;
      }
      std::size_t r = q;
      while (r < end_ && s_[r] == c && !L_.escaped(r) && !L_.in_code(r)) ++r;
      bool touches = q > 0 && s_[q - 1] == c && !L_.escaped(q - 1) && !L_.in_code(q - 1);
      if (q > h && !touches && r - q == n) {
        hit = q;
        break;
      }
      at = r;
    }
    m.from = h;
    m.hit = hit;
    return hit;
  }

  Memo& tick_memo(std::vector<std::pair<std::size_t, Memo>>& v, std::size_t n) {
    for (auto& [len, m] : v)
      if (len == n) return m;
    v.emplace_back(n, Memo{});
    return v.back().second;
  }

  void formula(std::string_view latex) {
    flush();
    model::Marks m;
    m.set_object(docxml::to_inline(model::InlineKind{model::InlineKind::Math{std::string(latex)}}));
    push(model::OBJECT_CHAR, std::move(m));
  }

  std::size_t run_len(std::size_t p, char c) const {
    std::size_t q = p;
    while (q < end_ && s_[q] == c) ++q;
    return q - p;
  }

  std::size_t step(std::size_t p) {
    switch (s_[p]) {
      case '$': return dollar(p);
      case '`': return code(p);
      case '\\': return backslash(p);
      case '[': return link(p);
      case '*':
      case '_':
      case '~': return emphasis(p);
      case 'h':
      case 'w': return autolink(p);
      case '<': return tag(p);
      case '!': return picture(p);
      default: return literal(p);
    }
  }

  // "![alt](target)": the text so far ends and a picture follows. Its target
  // is read as in a line holding only a picture.
  std::size_t picture(std::size_t p) {
    if (!pictures_ || depth_ != 0 || p + 1 >= end_ || s_[p + 1] != '[') return literal(p);
    if (!L_.ready) L_.prepare();
    std::size_t j = L_.match(p + 1);
    if (j == std::string_view::npos || j + 1 >= end_ || s_[j + 1] != '(') return literal(p);
    std::size_t k = find_plain(paren_, ")", j + 2);
    if (k == std::string_view::npos) return literal(p);
    std::string_view part = s_.substr(j + 2, k - j - 2);
    std::string_view target = part.substr(0, part.find_first_of(" \t"));
    while (!target.empty() && target.front() == '<') target.remove_prefix(1);
    while (!target.empty() && target.back() == '>') target.remove_suffix(1);
    if (target.empty()) return literal(p);
    flush();
    L_.w.hand_over(*out_);
    pictures_->texts.push_back(std::move(*out_));
    *out_ = {};
    floor_ = 0;
    pictures_->pictures.push_back({s_.substr(p + 2, j - p - 2), target});
    return k + 1;
  }

  std::size_t dollar(std::size_t p) {
    // "$`…`$": the form the writer uses where "$…$" would not read back.
    if (p + 1 < end_ && s_[p + 1] == '`') {
      std::size_t n = run_len(p + 1, '`');
      std::string close(n, '`');
      close.push_back('$');
      // The closing run must be exactly n backquotes long.
      std::size_t q = find_where(tick_memo(fticks_, n), close, p + 1 + n,
                                 [&](std::size_t at) { return s_[at - 1] != '`'; });
      if (q != std::string_view::npos) {
        std::string_view content = s_.substr(p + 1 + n, q - (p + 1 + n));
        if (content.size() >= 3 && content.front() == ' ' && content.back() == ' ')
          content = content.substr(1, content.size() - 2);
        formula(content);
        return q + close.size();
      }
    }
    if (!prev_none_or_space(p)) return literal(p);
    if (p + 1 < end_ && s_[p + 1] == '$') {
      if (p + 2 < end_ && s_[p + 2] != '$') {
        std::size_t q = find_plain(ddollar_, "$$", p + 2);
        if (q != std::string_view::npos) {
          std::string_view content = s_.substr(p + 2, q - p - 2);
          if (!markdown::text::trim(content).empty() && content[0] != ' ' && none_or_space_at(q + 2)) {
            formula(content);
            return q + 2;
          }
        }
      }
      return literal(p);
    }
    if (p + 1 < end_) {
      std::size_t q = find_plain(dollar_, "$", p + 1);
      if (q != std::string_view::npos) {
        std::string_view content = s_.substr(p + 1, q - p - 1);
        if (!content.empty() && content[0] != ' ' && !(content[0] >= '0' && content[0] <= '9') &&
            !markdown::text::trim(content).empty() && none_or_space_at(q + 1)) {
          formula(content);
          return q + 1;
        }
      }
    }
    return literal(p);
  }

  std::size_t code(std::size_t p) {
    std::size_t n = run_len(p, '`');
    std::size_t q = find_run_abs(tick_memo(ticks_, n), p + n, n, '`');
    if (q == std::string_view::npos) {
      put(s_.substr(p, n));
      return p + n;
    }
    std::string_view content = s_.substr(p + n, q - p - n);
    if (content.size() >= 3 && content.front() == ' ' && content.back() == ' ')
      content = content.substr(1, content.size() - 2);
    flush();
    model::Marks m;
    m.code = true;
    push(content, std::move(m));
    return q + n;
  }

  std::size_t backslash(std::size_t p) {
    if (p + 1 < end_) {
      auto c = static_cast<unsigned char>(s_[p + 1]);
      if (is_ascii_punct(c)) {
        put(static_cast<char>(c));
        return p + 2;
      }
      // The writer also escapes these line-start markers: "。", "》", "【".
      for (std::string_view m : {"\xE3\x80\x82", "\xE3\x80\x8B", "\xE3\x80\x90"}) {
        if (s_.substr(p + 1, end_ - p - 1).starts_with(m)) {
          put(m);
          return p + 1 + m.size();
        }
      }
    }
    return literal(p);
  }

  std::size_t link(std::size_t p) {
    if (depth_ >= MAX_INLINE_DEPTH) return literal(p);
    if (!L_.ready) L_.prepare();
    std::size_t j = L_.match(p);
    if (j == std::string_view::npos || j >= end_ || j + 1 >= end_ || s_[j + 1] != '(') return literal(p);
    std::size_t k = find_plain(paren_, ")", j + 2);
    if (k == std::string_view::npos) return literal(p);
    std::string_view dest = markdown::text::trim(s_.substr(j + 2, k - j - 2));
    std::size_t w = 0;
    while (w < dest.size()) {
      std::size_t n = 0;
      if (is_space(decode(dest, w, &n))) break;
      w += n;
    }
    dest = dest.substr(0, w);
    while (!dest.empty() && (dest.front() == '<' || dest.front() == '>')) dest.remove_prefix(1);
    while (!dest.empty() && (dest.back() == '<' || dest.back() == '>') && !escaped_end(dest)) dest.remove_suffix(1);
    std::string target = unescape(dest);
    if (target.empty() || !(link_ok(target) || target.starts_with("www."))) return literal(p);
    std::size_t at = out_->text.size();
    std::size_t first = nested(p + 1, j);
    if (out_->text.size() == at) {
      out_->text.append(target);
      runs_->push_back(model::Run{model::Marks{}, target.size()});
    }
    std::vector<model::Run>& runs = *runs_;
    for (std::size_t r = first; r + 1 < runs.size(); ++r) runs[r].marks.set_link(target);
    runs.back().marks.set_link(std::move(target));
    merge_from(first);
    return k + 1;
  }

  std::size_t emphasis(std::size_t p) {
    char c = s_[p];
    std::size_t n = run_len(p, c);
    std::size_t maxlen = c == '~' ? 2 : 3;
    if (n > maxlen || depth_ >= MAX_INLINE_DEPTH) {
      put(s_.substr(p, n));
      return p + n;
    }
    bool bounded = c == '_' || (c == '~' && n == 1);
    auto fail = [&] {
      put(s_.substr(p, n));
      return p + n;
    };
    if (bounded && !prev_none_or_space(p)) return fail();
    std::size_t slot = (c == '*' ? 0 : c == '_' ? 3 : 6) + (n - 1);
    std::size_t q = find_close(emph_[slot], p + n, n, c);
    if (q == std::string_view::npos) return fail();
    std::string_view content = s_.substr(p + n, q - p - n);
    if (markdown::text::starts_with_space(content) || markdown::text::ends_with_space(content)) return fail();
    if (bounded && !none_or_space_at(q + n)) return fail();
    std::size_t first = nested(p + n, q);
    if (c == '~') {
      flag_from(first, n == 1 ? &model::Marks::underline : &model::Marks::strike);
    } else {
      if (n != 1) flag_from(first, &model::Marks::bold);
      if (n != 2) flag_from(first, &model::Marks::italic);
    }
    merge_from(first);
    return q + n;
  }

  std::size_t autolink(std::size_t p) {
    char lowered[8];
    std::size_t len = 0;
    for (std::size_t i = p; i < end_ && len < 8; ++i, ++len) {
      char c = s_[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      lowered[len] = c;
    }
    std::string_view low(lowered, len);
    bool www = low.starts_with("www.");
    if (!(low.starts_with("https://") || low.starts_with("http://") || www)) return literal(p);
    auto pc = prev(p);
    if (pc && is_alnum(*pc)) return literal(p);
    std::size_t e = p;
    while (e < end_) {
      auto c = static_cast<unsigned char>(s_[e]);
      if (c >= 0x80 || c == ' ' || (c >= 0x09 && c <= 0x0D) || c == '<' || c == '>' || c == '"' ||
          c == '\'' || c == '`')
        break;
      ++e;
    }
    std::string_view cand = s_.substr(p, e - p);
    while (!cand.empty() && std::string_view(".,;:!?)]}*_~").find(cand.back()) != std::string_view::npos)
      cand.remove_suffix(1);
    std::string_view host = cand;
    if (auto k = cand.find("://"); k != std::string_view::npos) host = cand.substr(k + 3);
    if (host.size() < 4 || host.find('.') == std::string_view::npos) return literal(p);
    flush();
    model::Marks m;
    m.set_link(www ? "https://" + std::string(cand) : std::string(cand));
    push(cand, std::move(m));
    return p + cand.size();
  }

  // "<u>…</u>" and "<br>": the writer's forms of underline and line breaks.
  std::size_t tag(std::size_t p) {
    std::string_view rest = s_.substr(p, end_ - p);
    for (std::string_view br : {"<br>", "<br/>", "<br />"}) {
      if (rest.size() >= br.size() && ascii_ieq(rest.substr(0, br.size()), br)) {
        put('\n');
        return p + br.size();
      }
    }
    if (rest.size() >= 3 && ascii_ieq(rest.substr(0, 3), "<u>") && depth_ < MAX_INLINE_DEPTH) {
      if (!L_.ready) L_.prepare();
      // The closing tag, not one written as text ("\</u>") or inside code.
      std::size_t q = find_where(uclose_, "</", p + 3, [&](std::size_t at) {
        return at + 4 <= end_ && ascii_ieq(s_.substr(at, 4), "</u>") && !L_.escaped(at) && !L_.in_code(at);
      });
      if (q != std::string_view::npos) {
        std::size_t first = nested(p + 3, q);
        flag_from(first, &model::Marks::underline);
        merge_from(first);
        return q + 4;
      }
    }
    return literal(p);
  }
};

}  // namespace

model::RichText md_inline(std::string_view text) {
  if (next_markup(text.data(), 0, 0, text.size()) == text.size()) return model::RichText::plain(text);
  WorkLease work;
  Line line{text, *work};
  model::RichText out;
  out.text.reserve(text.size());  // the text read is never longer than the line
  Scanner(line, 0, text.size(), 0, out).run();
  (*work).hand_over(out);
  return out;
}

PictureSplit md_inline_pictures(std::string_view text) {
  WorkLease work;
  Line line{text, *work};
  PictureSplit out;
  model::RichText last;
  last.text.reserve(text.size());
  Scanner(line, 0, text.size(), 0, last, &out).run();
  (*work).hand_over(last);
  out.texts.push_back(std::move(last));
  return out;
}

}  // namespace paste
