#include "text/text_system.h"

#include <hb.h>
#include <malloc.h>
#include <unicode/locid.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

#include "app.h"
#include "text/text_impl.h"

namespace gui {

namespace {

constexpr size_t kCacheCap = 100000;  // entries; beyond this a generation passes by itself
constexpr size_t kLayoutCap = 20000;  // laid-out texts, likewise

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}
uint64_t hash_str(std::string_view s) { return std::hash<std::string_view>{}(s); }
uint64_t hash_f(float f) { return std::bit_cast<uint32_t>(f); }
uint64_t hash_color(const Hsla& c) {
  return mix(mix(hash_f(c.h), hash_f(c.s)), mix(hash_f(c.l), hash_f(c.a)));
}

// Every field of a run but its length.
bool same_style(const TextRun& a, const TextRun& b) {
  return a.font == b.font && a.color == b.color && a.background == b.background && a.underline == b.underline &&
         a.strikethrough == b.strikethrough;
}

uint64_t hash_style(const TextRun& r) {
  uint64_t h = r.font.family.identity();
  h = mix(h, hash_f(r.font.weight));
  h = mix(h, uint64_t(r.font.style));
  h = mix(h, r.font.fallbacks.identity());
  h = mix(h, r.font.features.identity());
  h = mix(h, hash_color(r.color));
  if (r.background) h = mix(h, hash_color(*r.background));
  if (r.underline) h = mix(h, 1 + hash_f(r.underline->thickness));
  if (r.strikethrough) h = mix(h, 2 + hash_f(r.strikethrough->thickness));
  return h;
}

// The hashes of a list's styles, each found once.
class StyleHashes {
 public:
  explicit StyleHashes(uint64_t& counted) : counted_(counted) {}
  uint64_t of(const RunSlice& runs, size_t i) {
    if (runs.styles.data() != table_ || runs.styles.size() != hashes_.size()) {
      table_ = runs.styles.data();
      hashes_.assign(runs.styles.size(), 0);
      known_.assign(runs.styles.size(), false);
    }
    const uint32_t s = runs.spans[i].style;
    if (!known_[s]) {
      hashes_[s] = hash_style(runs.styles[s]);
      known_[s] = true;
      ++counted_;
    }
    return hashes_[s];
  }

 private:
  uint64_t& counted_;
  const TextRun* table_ = nullptr;
  std::vector<uint64_t> hashes_;
  std::vector<bool> known_;
};

uint64_t hash_key(std::string_view text, float size, const RunSlice& runs, StyleHashes& styles) {
  uint64_t h = mix(hash_str(text), hash_f(size));
  for (size_t i = 0; i < runs.size(); ++i) h = mix(mix(h, runs.len(i)), styles.of(runs, i));
  return h;
}

// Whether a slice's runs are a list's: lengths alike, and styles equal, each pair of style
// numbers compared once (runs mostly take turns between a style or two).
bool same_runs(const RunSlice& a, const RunList& b, uint64_t& compared) {
  if (a.size() != b.size()) return false;
  const std::span<const RunList::Span> bs = b.spans();
  const std::span<const TextRun> b_styles = b.styles();
  const bool one_table = a.styles.data() == b_styles.data();
  uint64_t equal[4] = {};
  size_t found = 0;
  for (size_t i = 0; i < bs.size(); ++i) {
    if (a.len(i) != bs[i].len) return false;
    const uint32_t x = a.spans[i].style, y = bs[i].style;
    if (one_table && x == y) continue;
    const uint64_t pair = uint64_t(x) << 32 | y;
    if (std::find(equal, equal + std::min<size_t>(found, 4), pair) != equal + std::min<size_t>(found, 4)) continue;
    ++compared;
    if (!same_style(a.styles[x], b_styles[y])) return false;
    equal[found++ % 4] = pair;
  }
  return true;
}

// The laid-out texts' runs, a few a text.
uint64_t hash_key(std::string_view text, float size, const std::vector<TextRun>& runs) {
  uint64_t h = mix(hash_str(text), hash_f(size));
  for (const TextRun& r : runs) h = mix(mix(h, r.len), hash_style(r));
  return h;
}

bool same_runs(const std::vector<TextRun>& a, const std::vector<TextRun>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].len != b[i].len || !same_style(a[i], b[i])) return false;
  return true;
}

uint64_t hash_layout_key(const std::string& text, const std::vector<TextRun>& runs, const TextStyle& style) {
  uint64_t h = hash_key(text, style.font_size, runs);
  h = mix(h, hash_f(style.line_height_px()));
  h = mix(h, hash_f(style.letter_spacing));
  h = mix(h, uint64_t(style.white_space));
  h = mix(h, style.line_clamp ? 1 + *style.line_clamp : 0);
  if (style.truncate) h = mix(h, hash_str(*style.truncate));
  return h;
}

}  // namespace

TextSystem::Impl::Impl() {
  // A long line's text and runs (tens of thousands of runs in CJK prose) are put together anew
  // for each edit: megabytes that the allocator would otherwise map and unmap each time, every
  // page of them faulted in again. Up to that size, memory goes back to the heap and is reused.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  buffer = hb_buffer_create();
  UErrorCode err = U_ZERO_ERROR;
  line_breaks.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), err));
}

TextSystem::Impl::~Impl() { hb_buffer_destroy(buffer); }

RunSlice slice_from(const RunList& list, size_t start, size_t end, size_t& from, size_t& from_at) {
  const std::span<const RunList::Span> runs = list.spans();
  while (from + 1 < runs.size() && from_at + runs[from].len <= start) from_at += runs[from++].len;
  size_t last = from, last_at = from_at;
  while (last + 1 < runs.size() && last_at + runs[last].len < end) last_at += runs[last++].len;
  RunSlice out{runs.subspan(from, last - from + 1), list.styles(), start - from_at, end - last_at};
  from = last;
  from_at = last_at;
  return out;
}

RunList slice_list(const RunSlice& runs) {
  std::vector<RunList::Span> spans(runs.spans.begin(), runs.spans.end());
  for (size_t i = 0; i < spans.size(); ++i) spans[i].len = uint32_t(runs.len(i));
  if (runs.styles.size() <= 8) return RunList(std::vector<TextRun>(runs.styles.begin(), runs.styles.end()), std::move(spans));
  // Only the styles the slice names: the lines of a text in many colours do not each copy them all.
  std::vector<TextRun> styles;
  std::vector<uint32_t> number(runs.styles.size(), UINT32_MAX);
  for (RunList::Span& r : spans) {
    if (number[r.style] == UINT32_MAX) {
      number[r.style] = uint32_t(styles.size());
      styles.push_back(runs.styles[r.style]);
    }
    r.style = number[r.style];
  }
  return RunList(std::move(styles), std::move(spans));
}

bool covers(const RunList& runs, size_t len) {
  size_t covered = 0;
  for (const RunList::Span& r : runs.spans()) covered += r.len;
  return !runs.empty() && covered == len && runs.len(runs.size() - 1) > 0;
}

TextSystem::Impl::CacheEntry& TextSystem::Impl::shape_entry(std::string_view text, float size, const RunList& runs) {
  // A long line's key looks at its text and only at the ends of its runs: an entry is found
  // only when its runs are the same (compared in full), and the key of a piece, which stands
  // for the piece's glyphs and rows, looks at all of its runs.
  const RunSlice all = whole(runs);
  StyleHashes styles(work.styles_compared);
  if (text.size() >= kLongLine && runs.size() > 2) {
    const RunSlice first{all.spans.first(1), all.styles, 0, runs.len(0)};
    const RunSlice last{all.spans.last(1), all.styles, 0, all.end_len};
    const uint64_t h =
        mix(mix(hash_key(text, size, first, styles), runs.size()), hash_key({}, size, last, styles));
    return shape_entry(text, size, all, h, &runs);
  }
  return shape_entry(text, size, all, hash_key(text, size, all, styles), &runs);
}

TextSystem::Impl::CacheEntry& TextSystem::Impl::shape_entry(std::string_view text, float size, const RunSlice& runs,
                                                             uint64_t h, const RunList* owned) {
  if (shape_keys) shape_keys->push_back(h);
  auto& bucket = cache[h];
  for (auto& e : bucket)
    if (e.size == size && e.text == text && same_runs(runs, e.runs, work.styles_compared)) {
      e.stamp = generation;
      ++hits;
      if (!e.pieces.empty()) touch_shapes(e.pieces);
      return e;
    }
  ++misses;
  if (cache_entries >= kCacheCap) {
    end_frame();
    return shape_entry(text, size, runs, h, owned);
  }
  // The runs as seen, copied unless they are handed over whole.
  const bool as_owned = owned && owned->spans().data() == runs.spans.data() && owned->size() == runs.size() &&
                        runs.first_cut == 0 && (runs.size() == 0 || runs.end_len == owned->len(owned->size() - 1));
  CacheEntry made;
  made.runs = as_owned ? *owned : slice_list(runs);
  made.text = std::string(text);
  std::vector<LineCut> cuts;
  if (text.size() >= kLongLine) {
    // Mostly the line last cut after an edit: only the cuts near the edit are searched for.
    cuts = last_cut_text.empty() ? long_line_cuts(text) : long_line_cuts(text, last_cut_text, last_cuts);
    last_cut_text.assign(text);
    last_cuts = cuts;
  }
  if (!cuts.empty()) {
    made.runs_cover = covers(made.runs, text.size());
    made.line = shape_long(text, size, line_runs(made), cuts, made.pieces, &made.breaks);
    made.has_breaks = true;
    made.cuts = std::move(cuts);
  } else {
    made.line = shape(std::string(text), size, made.runs);
  }
  made.size = size;
  made.stamp = generation;
  auto& b2 = cache[h];  // shaping may have ended a generation and dropped the bucket
  b2.push_back(std::move(made));
  ++cache_entries;
  return b2.back();
}

RunList TextSystem::Impl::line_runs(const CacheEntry& e) {
  return e.runs_cover ? e.runs : normalize_runs(e.runs, e.text.size());
}

ShapedLine TextSystem::Impl::shape_long(std::string_view text, float size, RunList runs,
                                        std::span<const LineCut> cuts, std::vector<uint64_t>& pieces,
                                        std::vector<uint32_t>* breaks) {
  ShapedLine out;
  out.runs = std::move(runs);
  out.text = std::string(text);
  LineLayout& L = out.layout;
  L.font_size = !(size > 0) || !std::isfinite(size) ? 0 : std::min(size, 4096.f);
  L.len = text.size();
  // Room for as many runs of glyphs as the last long line put together had (mostly this line
  // before an edit), so that a line changing faces often is not moved while it grows.
  L.runs.reserve(std::max(2 * (cuts.size() + 1), last_long_runs + last_long_runs / 16));
  if (breaks) breaks->reserve(last_long_breaks + last_long_breaks / 16);
  // The line's own key stands for its pieces in a laid-out text.
  std::vector<uint64_t>* keys = shape_keys;
  shape_keys = nullptr;
  StyleHashes styles(work.styles_compared);
  size_t start = 0, run = 0, run_at = 0;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    const size_t end = k < cuts.size() ? cuts[k].at : text.size();
    // The piece's runs are looked at where they lie; copied only when it is shaped.
    const RunSlice rs = slice_from(out.runs, start, end, run, run_at);
    const std::string_view piece = text.substr(start, end - start);
    const uint64_t key = hash_key(piece, size, rs, styles);
    pieces.push_back(key);
    CacheEntry& e = shape_entry(piece, size, rs, key);
    const LineLayout& P = e.line.layout;
    // The piece's glyphs where its entry keeps them, moved to where the piece starts: the same
    // sums a copy would hold.
    const float dx = L.width;
    for (const ShapedRun& r : P.runs) {
      if (r.glyphs.empty()) continue;
      const GlyphList& g = r.glyphs;
      if (g.storage() && g.dx() == 0 && g.di() == 0) {
        L.runs.push_back(
            ShapedRun{r.font, GlyphList(g.storage(), size_t(g.raw() - g.storage()->data()), g.size(), dx, uint32_t(start))});
      } else {
        std::vector<ShapedGlyph> moved(g.begin(), g.end());
        for (ShapedGlyph& c : moved) {
          c.x += dx;
          c.index += start;
        }
        work.glyphs_placed += moved.size();
        L.runs.push_back(ShapedRun{r.font, GlyphList(std::move(moved))});
      }
      ++work.runs_placed;
    }
    L.width += P.width;
    L.ascent = std::max(L.ascent, P.ascent);
    L.descent = std::max(L.descent, P.descent);
    // A piece's end (its last opportunity, if any) is a break opportunity only where the line
    // may break at the cut. Copied in one stretch: CJK prose may break after every character.
    if (breaks) {
      const std::vector<uint32_t>& own = entry_breaks(e);
      size_t n = own.size();
      if (n > 0 && own.back() >= piece.size() && k < cuts.size() && !cuts[k].breakable) --n;
      const size_t at = breaks->size();
      breaks->resize(at + n);
      uint32_t* to = breaks->data() + at;
      for (size_t i = 0; i < n; ++i) to[i] = uint32_t(start) + own[i];
    }
    start = end;
  }
  shape_keys = keys;
  last_long_runs = L.runs.size();
  if (breaks) last_long_breaks = breaks->size();
  return out;
}

WrappedLine TextSystem::Impl::wrap_long(ShapedLine line, float wrap_width, const CacheEntry& entry) {
  // The first byte whose rows may differ from a memo's: where the pieces (or whether the line
  // may break between two of them) first differ. Rows that ended on what lies before it stay.
  auto unchanged = [&](const RowMemo& m) {
    size_t at = 0;
    for (size_t k = 0; k < m.pieces.size() && k < entry.pieces.size(); ++k) {
      if (m.pieces[k] != entry.pieces[k]) return at;
      if (k >= m.cuts.size() || k >= entry.cuts.size()) return at;
      if (m.cuts[k].at != entry.cuts[k].at) return at;
      at = entry.cuts[k].at;
      if (m.cuts[k].breakable != entry.cuts[k].breakable) return at;
    }
    return at;
  };
  RowMemo* best = nullptr;
  size_t best_at = 0;
  for (RowMemo& m : row_memos)
    if (m.width == wrap_width)
      if (size_t at = unchanged(m); at > best_at || !best) {
        best = &m;
        best_at = at;
      }
  size_t keep = 0;
  std::vector<RowEnd> ends;
  if (best) {
    while (keep < best->ends.size() && best->ends[keep].reach < best_at) ++keep;
    if (keep > 0) {
      const WrapBoundary& last = best->wraps[keep - 1];
      const auto& runs = line.layout.runs;
      if (last.run_ix >= runs.size() || last.glyph_ix >= runs[last.run_ix].glyphs.size()) keep = 0;
    }
    ends.assign(best->ends.begin(), best->ends.begin() + ptrdiff_t(keep));
  }
  // The pieces both lines end with (and the cut before them, where the line may break or not):
  // rows that start there are mostly followed by the rows of the memo.
  std::optional<Resync> resync;
  if (best && best->ends.size() == best->wraps.size()) {
    const std::vector<uint64_t>& now = entry.pieces;
    const std::vector<uint64_t>& was = best->pieces;
    size_t i = now.size(), j = was.size();
    while (i > 1 && j > 1 && now[i - 1] == was[j - 1] && entry.cuts.size() >= i - 1 && best->cuts.size() >= j - 1 &&
           entry.cuts[i - 2].breakable == best->cuts[j - 2].breakable)
      --i, --j;
    if (i < now.size() && i > 0 && j > 0) {
      Resync r;
      r.from = entry.cuts[i - 1].at;
      r.shift = int64_t(entry.cuts[i - 1].at) - int64_t(best->cuts[j - 1].at);
      // A pen is a float: far along a long line, a step between two of them is a few ulps.
      const float w = std::max(line.layout.width, 1.f);
      r.eps = 8 * (std::nextafter(w, INFINITY) - w);
      r.rows = best->ends;
      resync = r;
    }
  }
  WrappedLine out = wrap(std::move(line), wrap_width, &entry.breaks,
                         best ? std::span<const WrapBoundary>(best->wraps.data(), keep) : std::span<const WrapBoundary>(),
                         &ends, resync ? &*resync : nullptr);
  if (!best) {
    if (row_memos.size() >= 4) row_memos.erase(row_memos.begin());
    row_memos.emplace_back();
    best = &row_memos.back();
  }
  best->width = wrap_width;
  best->pieces = entry.pieces;
  best->cuts = entry.cuts;
  best->wraps = out.wraps;
  best->ends = std::move(ends);
  return out;
}

const std::vector<uint32_t>& TextSystem::Impl::entry_breaks(CacheEntry& e) {
  if (!e.has_breaks) {
    line_break_positions(e.line.text, e.breaks);
    e.has_breaks = true;
  }
  return e.breaks;
}

TextSystem::Impl::LayoutEntry& TextSystem::Impl::layout_entry(const std::string& text,
                                                               const std::vector<TextRun>& runs,
                                                               const TextStyle& style) {
  uint64_t h = hash_layout_key(text, runs, style);
  if (auto it = layouts.find(h); it != layouts.end())
    for (auto& e : it->second)
      if (e.text == text && e.style == style && same_runs(runs, e.runs)) {
        e.stamp = generation;
        return e;
      }
  if (layout_entries >= kLayoutCap) end_frame();
  auto& bucket = layouts[h];
  bucket.push_back(LayoutEntry{text, runs, style, std::nullopt, {}, generation});
  ++layout_entries;
  return bucket.back();
}

void TextSystem::Impl::touch_shapes(std::span<const uint64_t> keys) {
  for (uint64_t k : keys)
    if (auto it = cache.find(k); it != cache.end())
      for (auto& e : it->second) e.stamp = generation;
}

void TextSystem::Impl::end_frame() {
  ++generation;
  for (auto it = layouts.begin(); it != layouts.end();) {
    auto& v = it->second;
    size_t before = v.size();
    std::erase_if(v, [&](const LayoutEntry& e) { return e.stamp + 1 < generation; });
    layout_entries -= before - v.size();
    if (v.empty())
      it = layouts.erase(it);
    else
      ++it;
  }
  for (auto it = cache.begin(); it != cache.end();) {
    auto& v = it->second;
    size_t before = v.size();
    std::erase_if(v, [&](const CacheEntry& e) { return e.stamp + 1 < generation; });
    cache_entries -= before - v.size();
    if (v.empty())
      it = cache.erase(it);
    else
      ++it;
  }
}

void TextSystem::Impl::frame_tick(uint64_t window, uint64_t frame) {
  auto it = window_frames.find(window);
  if (it != window_frames.end() && it->second == frame) return;
  window_frames[window] = frame;
  if (seen_in_generation.count(window)) {
    end_frame();
    seen_in_generation.clear();
  }
  seen_in_generation.insert(window);
}

namespace {

// Kept for the life of the process, so a copy never dangles. Few values are ever kept: a list
// is searched through.
template <class T>
const T* interned(T&& value) {
  static std::mutex lock;
  static auto* kept = new std::deque<T>();
  std::lock_guard<std::mutex> held(lock);
  for (const T& k : *kept)
    if (k == value) return &k;
  return &kept->emplace_back(std::move(value));
}

}  // namespace

FamilyName::FamilyName() {
  static const std::string* const system = interned(std::string(".SystemUIFont"));
  name_ = system;
}

FamilyName::FamilyName(std::string_view name) : name_(interned(std::string(name))) {}

template <class T>
SharedList<T>::SharedList(std::vector<T>&& items) {
  if (!items.empty()) list_ = interned(std::move(items));
}

template <class T>
const std::vector<T>& SharedList<T>::items() const {
  static const std::vector<T> none;
  return list_ ? *list_ : none;
}

template class SharedList<std::string>;
template class SharedList<FontFeature>;

TextSystem::TextSystem() : impl_(std::make_unique<Impl>()) {}
TextSystem::~TextSystem() = default;

Result<void> TextSystem::add_fonts(std::vector<std::shared_ptr<const std::string>> fonts) {
  auto r = impl_->fonts.add_fonts(fonts);
  // Lines shaped before may now resolve differently.
  clear_caches();
  return r;
}

void TextSystem::add_fonts_on_demand(std::vector<std::string> families,
                                     std::function<std::vector<std::string_view>()> load) {
  impl_->fonts.add_fonts_on_demand(std::move(families), std::move(load));
  clear_caches();
}

FontId TextSystem::resolve(const Font& font) { return impl_->fonts.resolve(font); }
std::vector<std::string> TextSystem::all_font_names() { return impl_->fonts.all_font_names(); }

FontMetrics TextSystem::metrics(FontId id) {
  if (id.value == UINT32_MAX) return {};
  return impl_->fonts.face(id).metrics;
}

std::string TextSystem::family_of(FontId id) {
  if (id.value == UINT32_MAX) return {};
  const auto& f = impl_->fonts.face(id).families;
  return f.empty() ? std::string() : f.back();
}
float TextSystem::weight_of(FontId id) { return id.value == UINT32_MAX ? 0 : impl_->fonts.face(id).weight; }
bool TextSystem::is_color(FontId id) { return id.value != UINT32_MAX && impl_->fonts.face(id).color; }
bool TextSystem::synthetic_italic(FontId id) {
  return id.value != UINT32_MAX && impl_->fonts.synthetic_italic(id);
}

ShapedLine TextSystem::shape_line(std::string text, float font_size, std::span<const TextRun> runs) {
  return impl_->shape_cached(text, font_size, RunList(std::vector<TextRun>(runs.begin(), runs.end())));
}

std::vector<WrappedLine> TextSystem::shape_text(std::string_view text, float font_size, std::span<const TextRun> runs,
                                                std::optional<float> wrap_width) {
  return shape_text(text, font_size, RunList(std::vector<TextRun>(runs.begin(), runs.end())), wrap_width);
}

std::vector<WrappedLine> TextSystem::shape_text(std::string_view text, float font_size, const RunList& given,
                                                std::optional<float> wrap_width) {
  // Runs that cover the text as they are, and a text of one line, are used where they lie: a
  // long line's runs (one per CJK punctuation mark) are not copied for nothing.
  const RunList all = normalize_runs(given, text.size());
  const bool one_line = text.find('\n') == std::string_view::npos;
  std::vector<WrappedLine> out;
  size_t start = 0, run = 0, run_at = 0;
  RunList line_runs;
  while (true) {
    size_t nl = one_line ? std::string_view::npos : text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    size_t content_end = end > start && text[end - 1] == '\r' && nl != std::string::npos ? end - 1 : end;
    if (!one_line) {
      if (content_end > start) {
        line_runs = slice_list(slice_from(all, start, content_end, run, run_at));
      } else {
        // An empty line takes the style of the run that reaches its start.
        while (run + 1 < all.size() && run_at + all.len(run) < start) run_at += all.len(run++);
        TextRun empty = all.style(run);
        empty.len = 0;
        line_runs = RunList{empty};
      }
    }
    const RunList& rs = one_line ? all : line_runs;
    std::string_view hard_line(text.data() + start, content_end - start);
    Impl::CacheEntry& e = impl_->shape_entry(hard_line, font_size, rs);
    auto known = wrap_width ? std::find_if(e.wraps.begin(), e.wraps.end(),
                                           [&](const auto& w) { return w.first == *wrap_width; })
                            : e.wraps.end();
    if (!e.pieces.empty()) {
      // A long line is not copied out of its entry (its text and runs are long): the line shaped
      // just now is handed over whole, later asks put it together again from its pieces.
      ShapedLine line;
      if (!e.lent) {
        line = std::move(e.line);
        e.line = ShapedLine{};
        e.lent = true;
      }
      std::optional<std::vector<WrapBoundary>> wraps;
      if (known != e.wraps.end()) wraps = known->second;
      Impl::CacheEntry* entry = &e;
      if (line.text.empty()) {
        std::vector<uint64_t> keys;
        const std::vector<LineCut> cuts = e.cuts;
        line = impl_->shape_long(hard_line, font_size, Impl::line_runs(*entry), cuts, keys, nullptr);
      }
      if (wraps) {
        out.push_back(WrappedLine{std::move(line), std::move(*wraps), wrap_width});
      } else if (!wrap_width) {
        out.push_back(impl_->wrap(std::move(line), wrap_width, &entry->breaks));
      } else {
        out.push_back(impl_->wrap_long(std::move(line), *wrap_width, *entry));
        if (entry->wraps.size() >= 3) entry->wraps.erase(entry->wraps.begin());
        entry->wraps.emplace_back(*wrap_width, out.back().wraps);
      }
    } else if (known != e.wraps.end()) {
      out.push_back(WrappedLine{e.line, known->second, wrap_width});
    } else {
      // A long line's break opportunities come from its pieces, found when they were shaped.
      out.push_back(impl_->wrap(e.line, wrap_width, nullptr));
      if (wrap_width) {
        if (e.wraps.size() >= 3) e.wraps.erase(e.wraps.begin());
        e.wraps.emplace_back(*wrap_width, out.back().wraps);
      }
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

void TextSystem::note_frame(uint64_t window_id, uint64_t frame_count) { impl_->frame_tick(window_id, frame_count); }
void TextSystem::end_frame() { impl_->end_frame(); }
void TextSystem::clear_caches() {
  impl_->cache.clear();
  impl_->row_memos.clear();
  impl_->last_cut_text.clear();
  impl_->last_cuts.clear();
  impl_->cache_entries = 0;
  impl_->layouts.clear();
  impl_->layout_entries = 0;
  impl_->clear_word_cache();
}
size_t TextSystem::cache_size() const { return impl_->cache_entries + impl_->layout_entries; }
uint64_t TextSystem::cache_hits() const { return impl_->hits; }
uint64_t TextSystem::cache_misses() const { return impl_->misses; }

namespace {
struct TextSystemGlobal {
  std::shared_ptr<TextSystem> ts;
};
}  // namespace

TextSystem& text_system(App& app) {
  if (!app.has_global<TextSystemGlobal>()) app.set_global(TextSystemGlobal{std::make_shared<TextSystem>()});
  return *app.global<TextSystemGlobal>().ts;
}

}  // namespace gui
