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

uint64_t hash_key(std::string_view text, float size, const RunSlice& runs) {
  uint64_t h = mix(hash_str(text), hash_f(size));
  // Runs mostly take turns between a style or two: each style is hashed once.
  const TextRun* seen[2] = {nullptr, nullptr};
  uint64_t seen_hash[2] = {0, 0};
  for (size_t i = 0; i < runs.size(); ++i) {
    const TextRun& r = runs.runs[i];
    uint64_t style;
    if (seen[0] && same_style(*seen[0], r)) {
      style = seen_hash[0];
    } else if (seen[1] && same_style(*seen[1], r)) {
      style = seen_hash[1];
      std::swap(seen[0], seen[1]);
      std::swap(seen_hash[0], seen_hash[1]);
    } else {
      style = hash_style(r);
      seen[1] = seen[0];
      seen_hash[1] = seen_hash[0];
      seen[0] = &r;
      seen_hash[0] = style;
    }
    h = mix(mix(h, runs.len(i)), style);
  }
  return h;
}

uint64_t hash_key(std::string_view text, float size, std::span<const TextRun> runs) {
  return hash_key(text, size, whole(runs));
}

template <class Runs>
bool same_runs(const RunSlice& a, const Runs& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (a.len(i) != b[i].len || !same_style(a.runs[i], b[i])) return false;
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

bool same_runs(std::span<const TextRun> a, const std::vector<TextRun>& b) { return same_runs(whole(a), b); }

// Whether runs cover a text of len bytes as they are (normalize_runs would keep them).
bool covers(const RunList& runs, size_t len) {
  size_t covered = 0;
  for (const TextRun& r : runs) covered += r.len;
  return !runs.empty() && covered == len && runs.back().len > 0;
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

RunSlice slice_from(std::span<const TextRun> runs, size_t start, size_t end, size_t& from, size_t& from_at) {
  while (from + 1 < runs.size() && from_at + runs[from].len <= start) from_at += runs[from++].len;
  size_t last = from, last_at = from_at;
  while (last + 1 < runs.size() && last_at + runs[last].len < end) last_at += runs[last++].len;
  RunSlice out{runs.subspan(from, last - from + 1), start - from_at, end - last_at};
  from = last;
  from_at = last_at;
  return out;
}

TextSystem::Impl::CacheEntry& TextSystem::Impl::shape_entry(std::string_view text, float size,
                                                             std::span<const TextRun> runs, const RunList* owned) {
  // A long line's key looks at its text and only at the ends of its runs: an entry is found
  // only when its runs are the same (compared in full), and the key of a piece, which stands
  // for the piece's glyphs and rows, looks at all of its runs.
  if (text.size() >= kLongLine && runs.size() > 2) {
    const uint64_t h =
        mix(mix(hash_key(text, size, runs.first(1)), runs.size()), hash_key({}, size, runs.last(1)));
    return shape_entry(text, size, whole(runs), h, owned);
  }
  return shape_entry(text, size, whole(runs), hash_key(text, size, runs), owned);
}

TextSystem::Impl::CacheEntry& TextSystem::Impl::shape_entry(std::string_view text, float size, const RunSlice& runs,
                                                             uint64_t h, const RunList* owned) {
  if (shape_keys) shape_keys->push_back(h);
  auto& bucket = cache[h];
  for (auto& e : bucket)
    if (e.size == size && e.text == text && same_runs(runs, e.runs)) {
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
  std::vector<TextRun> rv;
  const bool as_owned = owned && owned->begin() == runs.runs.data() && owned->size() == runs.size() &&
                        runs.first_cut == 0 && (runs.size() == 0 || runs.end_len == owned->back().len);
  if (!as_owned) {
    rv.reserve(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      rv.push_back(runs.runs[i]);
      rv.back().len = runs.len(i);
    }
  }
  CacheEntry made;
  made.text = std::string(text);
  std::vector<LineCut> cuts;
  if (text.size() >= kLongLine) {
    // Mostly the line last cut after an edit: only the cuts near the edit are searched for.
    cuts = last_cut_text.empty() ? long_line_cuts(text) : long_line_cuts(text, last_cut_text, last_cuts);
    last_cut_text.assign(text);
    last_cuts = cuts;
  }
  if (!cuts.empty()) {
    made.runs = as_owned ? *owned : RunList(std::move(rv));
    // Runs handed over whole were found to cover the text already.
    made.runs_cover = as_owned || covers(made.runs, text.size());
    made.line = shape_long(text, size, line_runs(made), cuts, made.pieces, &made.breaks);
    made.has_breaks = true;
    made.cuts = std::move(cuts);
  } else {
    if (as_owned) rv.assign(owned->begin(), owned->end());
    made.line = shape(std::string(text), size, rv);
    made.runs = as_owned ? *owned : RunList(std::move(rv));
  }
  made.size = size;
  made.stamp = generation;
  auto& b2 = cache[h];  // shaping may have ended a generation and dropped the bucket
  b2.push_back(std::move(made));
  ++cache_entries;
  return b2.back();
}

RunList TextSystem::Impl::line_runs(const CacheEntry& e) {
  return e.runs_cover ? e.runs : RunList(normalize_runs(e.runs, e.text.size()));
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
  // The line's own key stands for its pieces in a laid-out text.
  std::vector<uint64_t>* keys = shape_keys;
  shape_keys = nullptr;
  size_t start = 0, run = 0, run_at = 0;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    const size_t end = k < cuts.size() ? cuts[k].at : text.size();
    // The piece's runs are looked at where they lie; copied only when it is shaped.
    const RunSlice rs = slice_from(out.runs, start, end, run, run_at);
    const std::string_view piece = text.substr(start, end - start);
    const uint64_t key = hash_key(piece, size, rs);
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
    // A piece's end is a break opportunity only where the line may break at the cut.
    if (breaks)
      for (uint32_t b : entry_breaks(e))
        if (b < piece.size() || k == cuts.size() || cuts[k].breakable) breaks->push_back(uint32_t(start + b));
    start = end;
  }
  shape_keys = keys;
  last_long_runs = L.runs.size();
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
  return impl_->shape_cached(text, font_size, runs);
}

std::vector<WrappedLine> TextSystem::shape_text(std::string_view text, float font_size, std::span<const TextRun> runs,
                                                std::optional<float> wrap_width) {
  return shape_text(text, font_size, runs, nullptr, wrap_width);
}

std::vector<WrappedLine> TextSystem::shape_text(std::string_view text, float font_size, const RunList& runs,
                                                std::optional<float> wrap_width) {
  return shape_text(text, font_size, runs, &runs, wrap_width);
}

std::vector<WrappedLine> TextSystem::shape_text(std::string_view text, float font_size, std::span<const TextRun> runs,
                                                const RunList* owned, std::optional<float> wrap_width) {
  // Runs that cover the text as they are, and a text of one line, are used where they lie: a
  // long line's runs (one per CJK punctuation mark) are not copied for nothing.
  size_t covered = 0;
  bool exact = !runs.empty();
  for (const TextRun& r : runs) {
    covered += r.len;
    exact = exact && r.len > 0;
  }
  std::vector<TextRun> normalized;
  if (!exact || covered != text.size()) normalized = normalize_runs(runs, text.size());
  const std::span<const TextRun> all = normalized.empty() ? runs : std::span<const TextRun>(normalized);
  const bool one_line = text.find('\n') == std::string_view::npos;
  std::vector<WrappedLine> out;
  size_t start = 0, run = 0, run_at = 0;
  std::vector<TextRun> line_runs;
  while (true) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    size_t content_end = end > start && text[end - 1] == '\r' && nl != std::string::npos ? end - 1 : end;
    if (!one_line) {
      line_runs.clear();
      if (content_end > start) {
        const RunSlice slice = slice_from(all, start, content_end, run, run_at);
        for (size_t i = 0; i < slice.size(); ++i) {
          line_runs.push_back(slice.runs[i]);
          line_runs.back().len = slice.len(i);
        }
      } else {
        line_runs = slice_runs(all, start, content_end);
      }
    }
    const std::span<const TextRun> rs = one_line ? all : std::span<const TextRun>(line_runs);
    std::string_view hard_line(text.data() + start, content_end - start);
    Impl::CacheEntry& e = impl_->shape_entry(hard_line, font_size, rs, one_line && normalized.empty() ? owned : nullptr);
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
