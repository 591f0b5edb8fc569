#pragma once
// Internals shared by the text system's sources.
#include <unicode/brkiter.h>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "text/font_registry.h"
#include "text/text_system.h"

typedef struct hb_buffer_t hb_buffer_t;

namespace gui {

struct TextLayout;  // text_element.h

// Hard lines at least this long are shaped and line-broken in pieces.
constexpr size_t kLongLine = 16384;
// Where a long line is cut into pieces of a few kilobytes: after a space before a letter, digit,
// ideograph or emoji, where neither shaping (words are shaped alone) nor line breaking looks
// across; in a stretch without spaces between two letters or digits, or between two grapheme
// clusters one of which is an ideograph or an emoji. A cut depends only on
// the text from the previous cut on, so an edit moves the cuts of its own piece only and the
// pieces after it are found in the cache again. `breakable`: whether a line may break there.
struct LineCut {
  uint32_t at;
  bool breakable;
  bool operator==(const LineCut&) const = default;
};
std::vector<LineCut> long_line_cuts(std::string_view text);
// The same for a line edited from `before`, whose cuts were `cuts`: only the cuts the edit can
// move are searched for.
std::vector<LineCut> long_line_cuts(std::string_view text, std::string_view before, std::span<const LineCut> cuts);

// Runs as the stretch [start, end) of the text sees them: clipped to it, without copying.
struct RunSlice {
  std::span<const RunList::Span> spans;  // those that overlap the stretch
  std::span<const TextRun> styles;        // that they name
  size_t first_cut = 0;                   // bytes of the first run before the stretch
  size_t end_len = 0;                     // bytes of the last run inside the stretch
  size_t size() const { return spans.size(); }
  size_t len(size_t i) const {
    size_t l = i + 1 == spans.size() ? end_len : spans[i].len;
    return i == 0 ? l - first_cut : l;
  }
  const TextRun& style(size_t i) const { return styles[spans[i].style]; }
};

inline RunSlice whole(const RunList& runs) {
  return RunSlice{runs.spans(), runs.styles(), 0, runs.empty() ? 0 : runs.len(runs.size() - 1)};
}

// The runs over [start, end) of runs that cover a text, from the run at `from` (which starts at
// byte `from_at`, at or before start); `from` and `from_at` then name the first run that reaches
// past end, for a walk over stretches in order.
RunSlice slice_from(const RunList& runs, size_t start, size_t end, size_t& from, size_t& from_at);
// A slice's runs as a list of their own (the styles they name, the lengths they see).
RunList slice_list(const RunSlice& runs);

struct TextSystem::Impl {
  Impl();
  ~Impl();

  FontRegistry fonts;
  hb_buffer_t* buffer = nullptr;
  std::unique_ptr<icu::BreakIterator> line_breaks;

  struct CacheEntry {
    std::string text;
    float size = 0;
    RunList runs;  // as asked for (a long line's shared with its line when they cover the text)
    bool runs_cover = false;  // they do, found once
    ShapedLine line;
    // Where the line soft-wraps, per wrap width: a few widths, the latest last.
    std::vector<std::pair<float, std::vector<WrapBoundary>>> wraps;
    uint64_t stamp = 0;
    // A long line is shaped in pieces, each a cache entry of its own (see long_line_cuts): their
    // keys, kept in use while the line is, and the line's break opportunities gathered from them.
    std::vector<uint64_t> pieces;
    std::vector<LineCut> cuts;
    std::vector<uint32_t> breaks;
    bool has_breaks = false;
    bool lent = false;  // a long line went to the text that asked first
  };
  // Work done so far, for tests that look at what an edit costs: bytes shaped or segmented
  // (grapheme clusters and faces, HarfBuzz, line-break opportunities), glyphs put together into
  // long lines (copied or moved; a piece's glyphs shown where they lie count none), runs of glyphs
  // they are shown in, break opportunities and rows looked at while wrapping, and text run styles
  // hashed or compared in full to find lines in the cache.
  struct Work {
    uint64_t shaped_bytes = 0, glyphs_placed = 0, runs_placed = 0, wrap_steps = 0, styles_compared = 0;
  };
  Work work;
  std::unordered_map<uint64_t, std::vector<CacheEntry>> cache;
  size_t cache_entries = 0;
  uint64_t generation = 0;
  uint64_t hits = 0, misses = 0;
  // Shaped words: a line is shaped word by word (a word with its trailing spaces), and short
  // words are kept, so a cold line mostly reuses words seen before. Nothing shapes across a
  // space in the faces we use, so the result is the same as shaping the whole item.
  struct WordGlyph {
    uint32_t id;
    int32_t x_advance, x_offset, y_offset;
    uint32_t cluster;  // from the word's start
  };
  struct WordEntry {
    const void* face;
    int scale;
    uint64_t features;
    std::string text;
    std::vector<WordGlyph> glyphs;
  };
  std::unordered_map<uint64_t, std::vector<WordEntry>> words;
  size_t word_count = 0;
  void clear_word_cache() {
    words.clear();
    word_count = 0;
  }

  // Laid-out interface texts (text_element.cpp), per text, runs and style, then per width; kept
  // like shaped lines, so a text that did not change is not shaped or line-broken again.
  struct LayoutEntry {
    std::string text;
    std::vector<TextRun> runs;
    TextStyle style;
    std::optional<float> min_content;
    struct Laid {
      std::optional<float> width;
      std::shared_ptr<const TextLayout> layout;
      std::vector<uint64_t> shapes;  // keys of the shaped lines it was made of
    };
    std::vector<Laid> widths;
    uint64_t stamp = 0;
  };
  std::unordered_map<uint64_t, std::vector<LayoutEntry>> layouts;
  size_t layout_entries = 0;
  // The entry of a text, made empty when there is none; valid until the next call.
  LayoutEntry& layout_entry(const std::string& text, const std::vector<TextRun>& runs, const TextStyle& style);
  // While set, the keys of the lines shape_cached looks up are added here.
  std::vector<uint64_t>* shape_keys = nullptr;
  // Keeps the shaped lines under these keys as used in this frame, as a laid-out text that
  // reuses them stands for them.
  void touch_shapes(std::span<const uint64_t> keys);

  std::map<uint64_t, uint64_t> window_frames;
  std::set<uint64_t> seen_in_generation;

  ShapedLine shape(std::string text, float size, RunList runs);
  // A long line put together from its pieces' cache entries, so that an edit reshapes one piece:
  // its runs of glyphs are the pieces' own, shown where the piece starts, none copied.
  // `runs` cover the text exactly (line_runs).
  ShapedLine shape_long(std::string_view text, float size, RunList runs, std::span<const LineCut> cuts,
                        std::vector<uint64_t>& pieces, std::vector<uint32_t>* breaks);
  // An entry's runs made to cover its text, shared when they already do.
  static RunList line_runs(const CacheEntry& e);
  size_t last_long_runs = 0;    // runs of glyphs of the last long line put together
  size_t last_long_breaks = 0;  // and its break opportunities
  // The line-break opportunities of an entry (see line_break_positions), found once.
  const std::vector<uint32_t>& entry_breaks(CacheEntry& e);
  const ShapedLine& shape_cached(std::string_view text, float size, const RunList& runs) {
    CacheEntry& e = shape_entry(text, size, runs);
    if (e.lent) {
      // Lent long line: put together again, and kept this time.
      std::vector<uint64_t> keys;
      const std::vector<LineCut> cuts = e.cuts;
      ShapedLine line = shape_long(text, size, line_runs(e), cuts, keys, nullptr);
      CacheEntry& again = shape_entry(text, size, runs);
      again.line = std::move(line);
      again.lent = false;
      return again.line;
    }
    return e.line;
  }
  // Valid until the next lookup or the end of the frame. An entry made now keeps `runs` as they
  // are.
  CacheEntry& shape_entry(std::string_view text, float size, const RunList& runs);
  // The same for runs seen through a slice under the key h; runs are copied only when the line
  // is shaped, unless `owned` holds them as they are.
  CacheEntry& shape_entry(std::string_view text, float size, const RunSlice& runs, uint64_t h,
                          const RunList* owned = nullptr);
  void end_frame();
  void frame_tick(uint64_t window, uint64_t frame);

  // Grapheme cluster starts of text (ascending, first is 0, the text's end excluded).
  void grapheme_starts(std::string_view text, std::vector<uint32_t>& out);
  // How a row of a wrapped line ended (the row before the boundary of the same number): where
  // the next row starts (byte and glyph number), the last byte its end depended on (breaks and
  // clusters looked at), and by how much the decision held: how far its width stayed within the
  // limit and the next opportunity's went past it (0 for a word cut where it overflows).
  struct RowEnd {
    uint32_t start = 0;
    uint32_t reach = 0;
    float slack = 0;
    size_t number = 0;
  };
  // The rows of a line wrapped before, for the same line after an edit: from `from` on, its bytes
  // (and so its glyphs and break opportunities) are those of the line before, `shift` bytes
  // further on, and its pens differ from them by one amount plus roundings below `eps`.
  struct Resync {
    uint32_t from = 0;
    int64_t shift = 0;
    float eps = 0;
    std::span<const RowEnd> rows;
  };
  // Soft-wraps a line (TextSystem::wrap_line) at the given break opportunities (none: found here).
  // With `ends`, the rows in `kept` are taken as they are (`ends` then starts with theirs) and
  // wrapping goes on from the start of the row after them; `ends` gets an entry per row ended.
  // With `resync`, once a row starts where a row of the line before started, past `from`, the
  // rows that follow are taken from there as long as this line ends them alike.
  WrappedLine wrap(ShapedLine line, std::optional<float> wrap_width, const std::vector<uint32_t>* breaks,
                   std::span<const WrapBoundary> kept = {}, std::vector<RowEnd>* ends = nullptr,
                   const Resync* resync = nullptr);

  // The rows of the last long lines wrapped (a few widths), so that the same line after an edit
  // is wrapped again only from the first row the edit can change to the first row after the edit
  // that starts where it started before.
  struct RowMemo {
    float width = 0;
    std::vector<uint64_t> pieces;
    std::vector<LineCut> cuts;
    std::vector<WrapBoundary> wraps;
    std::vector<RowEnd> ends;
  };
  std::vector<RowMemo> row_memos;
  // The last long line cut into pieces, and its cuts.
  std::string last_cut_text;
  std::vector<LineCut> last_cuts;
  // Wraps a long line (an entry made of pieces), reusing the rows of a memo where they hold.
  WrappedLine wrap_long(ShapedLine line, float wrap_width, const CacheEntry& entry);
  // Line-break opportunities (ascending, each > 0, the text's end included).
  void line_break_positions(std::string_view text, std::vector<uint32_t>& out);
};

// Runs made to cover exactly `len` bytes: the last run extended or runs clipped; one default
// run when none is given.
std::vector<TextRun> normalize_runs(std::span<const TextRun> runs, size_t len);
RunList normalize_runs(const RunList& runs, size_t len);
// Whether runs cover a text of len bytes as they are (normalize_runs would keep them).
bool covers(const RunList& runs, size_t len);
// The runs covering bytes [start, end), re-based at start.
std::vector<TextRun> slice_runs(std::span<const TextRun> runs, size_t start, size_t end);
bool is_hanging_space(std::string_view text, size_t byte);
// Whether no row may start with the grapheme at byte `at` (closing punctuation and the like),
// and whether no row may end with it (opening punctuation).
bool never_starts_row(std::string_view text, size_t at);
bool never_ends_row(std::string_view text, size_t at);
// Paints bytes [from, to) of a line with every glyph shifted by dx, in a row at `top`.
void paint_text_segment(const ShapedLine& line, size_t from, size_t to, float dx, float top, float line_height,
                        Window& window, bool background, bool foreground);

}  // namespace gui
