// Shaping: fallback per grapheme cluster, itemisation, HarfBuzz, and the line's geometry.
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "text/text_impl.h"

namespace gui {

namespace {

// Code points that a face need not cover for a cluster to stay in it.
bool ignorable(UChar32 c) {
  return c == 0x200D || c == 0x200C || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
         c < 0x20 || c == 0x7F;
}

bool wants_emoji(std::string_view cluster) {
  int32_t i = 0, n = int32_t(cluster.size());
  bool first = true;
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(cluster.data()), i, n, c);
    if (c == 0xFE0F) return true;
    if (first && c >= 0x231A && u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) return true;
    first = false;
  }
  return false;
}

hb_feature_t to_hb(const FontFeature& f) {
  hb_feature_t h;
  h.tag = hb_tag_from_string(f.tag.c_str(), int(f.tag.size()));
  h.value = f.value;
  h.start = HB_FEATURE_GLOBAL_START;
  h.end = HB_FEATURE_GLOBAL_END;
  return h;
}

}  // namespace

std::vector<TextRun> normalize_runs(std::span<const TextRun> runs, size_t len) {
  // The runs that start before the end, copied in one block, the last one fitted to the end.
  size_t at = 0, k = 0;
  while (k < runs.size() && at < len) at += runs[k++].len;
  std::vector<TextRun> out(runs.begin(), runs.begin() + ptrdiff_t(k));
  if (out.empty()) {
    TextRun d;
    if (!runs.empty()) d = runs.front();
    d.len = len;
    out.push_back(d);
  } else if (at > len) {
    out.back().len -= at - len;
  } else if (at < len) {
    out.back().len += len - at;
  }
  return out;
}

RunList normalize_runs(const RunList& runs, size_t len) {
  if (covers(runs, len)) return runs;
  size_t at = 0, k = 0;
  while (k < runs.size() && at < len) at += runs.len(k++);
  std::vector<RunList::Span> spans(runs.spans().begin(), runs.spans().begin() + ptrdiff_t(k));
  std::vector<TextRun> styles(runs.styles().begin(), runs.styles().end());
  if (spans.empty()) {
    TextRun d;
    if (!runs.empty()) d = runs.style(0);
    d.len = 0;
    return RunList({d}, {RunList::Span{uint32_t(len), 0}});
  }
  if (at > len)
    spans.back().len -= uint32_t(at - len);
  else if (at < len)
    spans.back().len += uint32_t(len - at);
  return RunList(std::move(styles), std::move(spans));
}

std::vector<TextRun> slice_runs(std::span<const TextRun> runs, size_t start, size_t end) {
  std::vector<TextRun> out;
  size_t at = 0;
  for (const TextRun& r : runs) {
    size_t s = std::max(at, start), e = std::min(at + r.len, end);
    if (e > s || (out.empty() && start == end && at + r.len >= start)) {
      TextRun c = r;
      c.len = e > s ? e - s : 0;
      out.push_back(std::move(c));
    }
    at += r.len;
    if (at >= end && !out.empty()) break;
  }
  if (out.empty() && !runs.empty()) {
    TextRun c = runs.back();
    c.len = 0;
    out.push_back(std::move(c));
  }
  return out;
}

bool is_hanging_space(std::string_view text, size_t byte) {
  unsigned char c = static_cast<unsigned char>(text[byte]);
  if (c == ' ' || c == '\t') return true;
  // U+3000 IDEOGRAPHIC SPACE
  return c == 0xE3 && byte + 2 < text.size() && static_cast<unsigned char>(text[byte + 1]) == 0x80 &&
         static_cast<unsigned char>(text[byte + 2]) == 0x80;
}

namespace {

bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// A CJK ideograph (U+3400..U+9FFF, three bytes) at byte i.
bool ideograph_at(std::string_view t, size_t i) {
  if (i + 3 > t.size()) return false;
  const auto b0 = static_cast<unsigned char>(t[i]), b1 = static_cast<unsigned char>(t[i + 1]),
             b2 = static_cast<unsigned char>(t[i + 2]);
  if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
  return (b0 >= 0xE4 && b0 <= 0xE9) || (b0 == 0xE3 && b1 >= 0x90);
}

// A hash of the bytes just before a possible cut: whether it is taken depends on the text
// around it, not on where it lies.
bool marked_cut(std::string_view t, size_t p) {
  uint32_t h = 2166136261u;
  for (size_t i = p >= 12 ? p - 12 : 0; i < p; ++i) h = (h ^ static_cast<unsigned char>(t[i])) * 16777619u;
  return (h >> 7 & 63) == 0;
}

}  // namespace

namespace {

// The code point that ends just before byte p (> 0) and where it starts; -1 when the bytes there
// are not one whole character.
UChar32 code_point_before(std::string_view t, size_t p, size_t* start) {
  size_t i = p - 1;
  while (i > 0 && p - i < 4 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
  int32_t j = int32_t(i);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(t.data()), j, int32_t(p), c);
  *start = i;
  return size_t(j) == p ? c : -1;
}

int break_class(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_LINE_BREAK); }

// Line-break class of what ends just before p, combining marks taken with their base as line
// breaking takes them; -1 after a joiner, for a mark without a base within reach, or for
// unreadable bytes. Reads at most 60 bytes back.
int class_before(std::string_view t, size_t p) {
  for (size_t at = p; at > 0 && p - at <= 56;) {
    size_t s;
    const UChar32 c = code_point_before(t, at, &s);
    if (c < 0) return -1;
    const int k = break_class(c);
    if (k == U_LB_ZWJ) return -1;
    if (k != U_LB_COMBINING_MARK) return k;
    at = s;
  }
  return -1;
}

// Whether an even number of regional indicators ends at p (a flag's pairs are whole); a run
// longer than eight is not counted.
bool regional_pairs_whole(std::string_view t, size_t p) {
  size_t n = 0;
  for (size_t at = p; at >= 4 && n <= 8; at -= 4, ++n) {
    size_t s;
    const UChar32 c = code_point_before(t, at, &s);
    if (c < 0x1F1E6 || c > 0x1F1FF) break;
  }
  return n % 2 == 0 && n <= 8;
}

// The line-break class of a character at p that starts a grapheme cluster whatever comes
// before it (bar a prefix; after a space also a Hangul syllable or leading jamo); -1 otherwise.
int cluster_start_class(std::string_view t, size_t p, bool after_space) {
  int32_t j = int32_t(p);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(t.data()), j, int32_t(t.size()), c);
  if (c < 0) return -1;
  const int gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
  const bool hangul = gcb == U_GCB_L || gcb == U_GCB_LV || gcb == U_GCB_LVT;
  if (gcb != U_GCB_OTHER && gcb != U_GCB_REGIONAL_INDICATOR && !(after_space && hangul)) return -1;
  return break_class(c);
}

bool among(int k, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), k) != set.end(); }

// After one space, before a letter, digit, ideograph or emoji of any script, where what
// precedes the space is a letter, digit, ideograph, emoji or closing punctuation (not an
// opening bracket or quote, which holds on to what follows its spaces). Shaping looks across no
// space in the faces we use, and a line may break there.
bool any_space_cut(std::string_view t, size_t p) {
  if (t[p - 1] != ' ' || t[p - 2] == ' ') return false;
  const int y = cluster_start_class(t, p, true);
  if (!among(y, {U_LB_ALPHABETIC, U_LB_HEBREW_LETTER, U_LB_NUMERIC, U_LB_IDEOGRAPHIC, U_LB_E_BASE, U_LB_H2, U_LB_H3,
                 U_LB_JL, U_LB_REGIONAL_INDICATOR}))
    return false;
  return among(class_before(t, p - 1),
               {U_LB_ALPHABETIC, U_LB_HEBREW_LETTER, U_LB_NUMERIC, U_LB_IDEOGRAPHIC, U_LB_E_BASE, U_LB_E_MODIFIER,
                U_LB_INFIX_NUMERIC, U_LB_EXCLAMATION, U_LB_CLOSE_PUNCTUATION, U_LB_CLOSE_PARENTHESIS, U_LB_H2,
                U_LB_H3, U_LB_JL, U_LB_JV, U_LB_JT});
}

// Between two grapheme clusters without a space, one side an ideograph or an emoji and the
// other a letter, digit, flag, ideograph or emoji (a mark goes with its base): the two sides are
// not shaped together (faces of their own, or nothing that joins them), and a line may break
// there.
bool cluster_cut(std::string_view t, size_t p) {
  if ((static_cast<unsigned char>(t[p]) & 0xC0) == 0x80 || t[p - 1] == ' ') return false;
  const int y = cluster_start_class(t, p, false);
  if (!among(y, {U_LB_IDEOGRAPHIC, U_LB_E_BASE, U_LB_ALPHABETIC, U_LB_HEBREW_LETTER, U_LB_NUMERIC,
                 U_LB_REGIONAL_INDICATOR}))
    return false;
  const int x = class_before(t, p);
  if (!among(x, {U_LB_IDEOGRAPHIC, U_LB_E_BASE, U_LB_E_MODIFIER, U_LB_ALPHABETIC, U_LB_HEBREW_LETTER, U_LB_NUMERIC,
                 U_LB_REGIONAL_INDICATOR}))
    return false;
  const auto pictographic = [](int k) { return k == U_LB_IDEOGRAPHIC || k == U_LB_E_BASE || k == U_LB_E_MODIFIER; };
  if (!pictographic(x) && !pictographic(y)) return false;
  // A prefix holds on to what follows it.
  size_t s;
  const UChar32 last = code_point_before(t, p, &s);
  if (last < 0 || u_getIntPropertyValue(last, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND) return false;
  return (x != U_LB_REGIONAL_INDICATOR && y != U_LB_REGIONAL_INDICATOR) || regional_pairs_whole(t, p);
}

// The cut after the one at `start` (see long_line_cuts): it depends on the text from there on
// and on the line's length.
std::optional<LineCut> next_cut(std::string_view t, size_t start) {
  // Pieces of about 4 KB: a cut is the first marked place at least kMin bytes after the previous
  // one, else the first unmarked one kMax bytes after it; a stretch without any place is not cut.
  constexpr size_t kMin = 4096, kMax = 12288;
  auto space_cut = [&](size_t p) {
    // After one space that follows a letter, digit or closing punctuation (never after an
    // opening bracket, which holds on to what follows its spaces), before a letter or digit.
    // Other scripts and emoji alike.
    if (t[p - 1] != ' ') return false;
    const auto before = static_cast<unsigned char>(t[p - 2]), next = static_cast<unsigned char>(t[p]);
    if (before >= 0x80 || next >= 0x80) return any_space_cut(t, p);
    return ascii_alnum(next) && (ascii_alnum(before) || before == '.' || before == ',' || before == ';' ||
                                 before == ':' || before == '!' || before == '?');
  };
  auto word_cut = [&](size_t p, bool* breakable) {
    // Between two letters or digits (no break there), or next to an ideograph or an emoji (a
    // break).
    if (t.substr(p - 64, 64).find(' ') != std::string_view::npos) return false;  // spaces are near: cut there
    const bool next_alnum = ascii_alnum(static_cast<unsigned char>(t[p]));
    const bool prev_alnum = ascii_alnum(static_cast<unsigned char>(t[p - 1]));
    const bool next_ideo = !next_alnum && ideograph_at(t, p);
    *breakable = !(prev_alnum && next_alnum);
    if ((next_alnum || next_ideo) && (prev_alnum || (p >= 3 && ideograph_at(t, p - 3)))) return true;
    return cluster_cut(t, p);
  };
  if (t.size() - start <= kMin + kMin / 2) return std::nullopt;
  const size_t end = t.size() - kMin / 2;  // no piece left behind shorter than that
  bool breakable = false;
  for (size_t p = start + kMin; p < end; ++p) {
    if ((space_cut(p) && marked_cut(t, p)) || (p - start >= kMax && space_cut(p))) return LineCut{uint32_t(p), true};
    // Between two letters a cut may cost a kerning pair: those come later, the others (next to
    // an ideograph or an emoji, where a line may break) as early as after a space.
    const bool early = p - start < kMax / 2;
    if (early && static_cast<unsigned char>(t[p]) < 0xE0 && static_cast<unsigned char>(t[p - 1]) < 0x80) continue;
    if ((marked_cut(t, p) || p - start >= kMax) && word_cut(p, &breakable) && (breakable || !early))
      return LineCut{uint32_t(p), breakable};
  }
  return std::nullopt;
}

}  // namespace

std::vector<LineCut> long_line_cuts(std::string_view t) {
  std::vector<LineCut> out;
  for (auto cut = next_cut(t, 0); cut; cut = next_cut(t, cut->at)) out.push_back(*cut);
  return out;
}

std::vector<LineCut> long_line_cuts(std::string_view t, std::string_view before, std::span<const LineCut> cuts) {
  // A cut is found again where the bytes up to just after it (the search reads the character
  // at a place, up to three bytes past it) are the same and it lies as far from the end; after
  // the edit, once a cut falls where one fell before and the text around it is the same, the
  // rest follows.
  // Compared a block at a time (the line is long), then byte by byte in the block that differs.
  constexpr size_t kBlock = 256;
  const size_t most = std::min(t.size(), before.size());
  size_t same_start = 0;
  while (same_start + kBlock <= most && std::memcmp(t.data() + same_start, before.data() + same_start, kBlock) == 0)
    same_start += kBlock;
  while (same_start < most && t[same_start] == before[same_start]) ++same_start;
  const size_t most_end = most - same_start;
  size_t same_end = 0;
  while (same_end + kBlock <= most_end &&
         std::memcmp(t.data() + t.size() - same_end - kBlock, before.data() + before.size() - same_end - kBlock,
                     kBlock) == 0)
    same_end += kBlock;
  while (same_end < most_end && t[t.size() - 1 - same_end] == before[before.size() - 1 - same_end]) ++same_end;
  const auto shift = ptrdiff_t(t.size()) - ptrdiff_t(before.size());
  constexpr size_t kTail = 4096 / 2;
  std::vector<LineCut> out;
  size_t k = 0;
  for (; k < cuts.size() && cuts[k].at + 4 <= same_start && cuts[k].at + kTail < t.size(); ++k) out.push_back(cuts[k]);
  for (auto cut = next_cut(t, out.empty() ? 0 : out.back().at); cut; cut = next_cut(t, cut->at)) {
    out.push_back(*cut);
    if (cut->at < t.size() - same_end + 64) continue;
    const auto old_at = ptrdiff_t(cut->at) - shift;
    auto it = std::lower_bound(cuts.begin(), cuts.end(), old_at,
                               [](const LineCut& c, ptrdiff_t at) { return ptrdiff_t(c.at) < at; });
    if (it == cuts.end() || ptrdiff_t(it->at) != old_at || it->breakable != cut->breakable) continue;
    for (++it; it != cuts.end(); ++it) out.push_back(LineCut{uint32_t(ptrdiff_t(it->at) + shift), it->breakable});
    break;
  }
  return out;
}

// Extended grapheme clusters (UAX #29 rules GB3-GB13 on ICU's properties), without a break
// iterator: ASCII pairs take a fast path and everything else one property lookup a code point.
void TextSystem::Impl::grapheme_starts(std::string_view text, std::vector<uint32_t>& out) {
  out.clear();
  const auto* b = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t n = int32_t(text.size());
  int32_t prev_gcb = -1;   // property of the previous code point; -1 at the start
  bool prev_ext_pict_seq = false;  // ExtPict Extend* seen, possibly followed by ZWJ
  bool prev_zwj_after_pict = false;
  int ri_count = 0;        // regional indicators in a row before this one
  int conjunct = 0;        // 1: after a linking consonant, 2: after consonant + virama
  for (int32_t i = 0; i < n;) {
    int32_t start = i;
    UChar32 c;
    if (b[i] < 0x80) {
      c = b[i++];
    } else {
      U8_NEXT(b, i, n, c);
      if (c < 0) c = 0xFFFD;
    }
    int32_t gcb;
    bool ext_pict = false;
    // Common ranges whose property is Other and never pictographic: printable ASCII, Latin
    // letters, CJK ideographs and full-width forms.
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xC0 && c <= 0x24F) || (c >= 0x3400 && c <= 0x4DBF) ||
        (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF5E)) {
      gcb = U_GCB_OTHER;
    } else {
      gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
      ext_pict = c >= 0xA9 && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
    }
    // Indic conjuncts (as ICU tailors them): consonant virama × consonant, in six scripts.
    int isc = 0;  // 1 linking consonant, 2 virama, 3 other combining (extend with ccc or ZWJ)
    if (c >= 0x0900 && c <= 0x0D7F) {
      UErrorCode serr = U_ZERO_ERROR;
      UScriptCode sc = uscript_getScript(c, &serr);
      if (sc == USCRIPT_DEVANAGARI || sc == USCRIPT_BENGALI || sc == USCRIPT_GUJARATI || sc == USCRIPT_ORIYA ||
          sc == USCRIPT_TELUGU || sc == USCRIPT_MALAYALAM) {
        int32_t cat = u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY);
        if (cat == U_INSC_CONSONANT) isc = 1;
        else if (cat == U_INSC_VIRAMA) isc = 2;
      }
    }
    if (!isc && (gcb == U_GCB_ZWJ || (gcb == U_GCB_EXTEND && u_getCombiningClass(c) != 0))) isc = 3;
    bool brk;
    if (prev_gcb < 0) brk = true;
    else if (isc == 1 && conjunct == 2) brk = false;
    else if (prev_gcb == U_GCB_CR && gcb == U_GCB_LF) brk = false;
    else if (prev_gcb == U_GCB_CONTROL || prev_gcb == U_GCB_CR || prev_gcb == U_GCB_LF) brk = true;
    else if (gcb == U_GCB_CONTROL || gcb == U_GCB_CR || gcb == U_GCB_LF) brk = true;
    else if (prev_gcb == U_GCB_L && (gcb == U_GCB_L || gcb == U_GCB_V || gcb == U_GCB_LV || gcb == U_GCB_LVT)) brk = false;
    else if ((prev_gcb == U_GCB_LV || prev_gcb == U_GCB_V) && (gcb == U_GCB_V || gcb == U_GCB_T)) brk = false;
    else if ((prev_gcb == U_GCB_LVT || prev_gcb == U_GCB_T) && gcb == U_GCB_T) brk = false;
    else if (gcb == U_GCB_EXTEND || gcb == U_GCB_ZWJ || gcb == U_GCB_SPACING_MARK) brk = false;
    else if (prev_gcb == U_GCB_PREPEND) brk = false;
    else if (prev_zwj_after_pict && ext_pict) brk = false;
    else if (prev_gcb == U_GCB_REGIONAL_INDICATOR && gcb == U_GCB_REGIONAL_INDICATOR) brk = ri_count % 2 == 0;
    else brk = true;
    if (brk) out.push_back(uint32_t(start));
    // State for the next code point.
    if (ext_pict) prev_ext_pict_seq = true;
    else if (gcb != U_GCB_EXTEND && gcb != U_GCB_ZWJ) prev_ext_pict_seq = false;
    prev_zwj_after_pict = gcb == U_GCB_ZWJ && prev_ext_pict_seq;
    if (gcb == U_GCB_ZWJ) prev_ext_pict_seq = false;
    ri_count = gcb == U_GCB_REGIONAL_INDICATOR ? ri_count + 1 : 0;
    if (isc == 1) conjunct = 1;
    else if (isc == 2 && conjunct >= 1) conjunct = 2;
    else if (isc != 3) conjunct = 0;
    prev_gcb = gcb;
  }
}

namespace {

// The line-breaking class of the code point at byte `at`.
int line_class(std::string_view text, size_t at) {
  int32_t i = int32_t(at);
  UChar32 c;
  U8_NEXT(text.data(), i, int32_t(text.size()), c);
  return c < 0 ? U_LB_UNKNOWN : u_getIntPropertyValue(c, UCHAR_LINE_BREAK);
}

}  // namespace

bool never_starts_row(std::string_view text, size_t at) {
  switch (line_class(text, at)) {
    case U_LB_CLOSE_PUNCTUATION:
    case U_LB_CLOSE_PARENTHESIS:
    case U_LB_EXCLAMATION:
    case U_LB_INFIX_NUMERIC:
    case U_LB_NONSTARTER:
      return true;
    default:
      return false;
  }
}

bool never_ends_row(std::string_view text, size_t at) { return line_class(text, at) == U_LB_OPEN_PUNCTUATION; }

void TextSystem::Impl::line_break_positions(std::string_view text, std::vector<uint32_t>& out) {
  out.clear();
  work.shaped_bytes += text.size();
  UErrorCode err = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &err);
  if (U_FAILURE(err)) {
    out.push_back(uint32_t(text.size()));
    return;
  }
  line_breaks->setText(ut, err);
  for (int32_t p = line_breaks->next(); p != icu::BreakIterator::DONE; p = line_breaks->next())
    out.push_back(uint32_t(p));
  utext_close(ut);
  if (out.empty() || out.back() != text.size()) out.push_back(uint32_t(text.size()));
}

ShapedLine TextSystem::Impl::shape(std::string text, float size, RunList runs_in) {
  ShapedLine out;
  out.runs = normalize_runs(runs_in, text.size());
  out.text = std::move(text);
  const std::string& t = out.text;
  LineLayout& L = out.layout;
  // A size that is not a sane positive number shapes as nothing at all.
  if (!(size > 0) || !std::isfinite(size)) size = 0;
  size = std::min(size, 4096.f);
  L.font_size = size;
  L.len = t.size();

  auto add_metrics = [&](FontId id) {
    if (id.value == UINT32_MAX) return;
    const FontMetrics& m = fonts.face(id).metrics;
    L.ascent = std::max(L.ascent, m.ascent * m.scale(size));
    L.descent = std::max(L.descent, m.descent * m.scale(size));
  };
  if (t.empty()) {
    add_metrics(fonts.resolve(out.runs.style(0).font));
    return out;
  }

  work.shaped_bytes += t.size();
  std::vector<uint32_t> starts;
  starts.reserve(t.size());
  grapheme_starts(t, starts);

  // Assign a font to every cluster, then shape maximal stretches of one run and one font.
  struct Item {
    uint32_t start, end;
    size_t run;
    FontId font;
  };
  std::vector<Item> items;
  items.reserve(64);
  struct CpChoice {
    UChar32 cp = -1;
    const std::vector<FontId>* cands = nullptr;
    FontId font;
  };
  constexpr size_t kCpCache = 256;
  CpChoice cp_cache[kCpCache];
  size_t run = 0, run_end = out.runs.len(0);
  const std::vector<FontId>* cands = &fonts.candidates(out.runs.style(0).font);
  size_t cands_run = 0;  // the run whose font gave cands
  const std::vector<FontId>* other = nullptr;  // and the font before it
  size_t other_run = 0;
  const Face* primary = cands->empty() ? nullptr : &fonts.face((*cands)[0]);
  const auto* bytes = reinterpret_cast<const uint8_t*>(t.data());
  for (size_t ci = 0; ci < starts.size(); ++ci) {
    uint32_t s = starts[ci], e = ci + 1 < starts.size() ? starts[ci + 1] : uint32_t(t.size());
    while (s >= run_end && run + 1 < out.runs.size()) {
      ++run;
      run_end += out.runs.len(run);
      // Runs mostly take turns between two fonts (punctuation in runs of its own).
      const Font& f = out.runs.style(run).font;
      if (!(f == out.runs.style(cands_run).font)) {
        if (other && f == out.runs.style(other_run).font) {
          std::swap(cands, other);
          std::swap(cands_run, other_run);
        } else {
          other = cands;
          other_run = cands_run;
          cands = &fonts.candidates(f);
          cands_run = run;
        }
      }
      primary = cands->empty() ? nullptr : &fonts.face((*cands)[0]);
    }
    FontId chosen{UINT32_MAX};
    if (!cands->empty()) chosen = (*cands)[0];
    if (e - s == 1 && bytes[s] < 0x80) {
      // ASCII: the run's own face when it covers the character, else the first that does.
      if (primary && !primary->covers_ascii(bytes[s]) && !ignorable(bytes[s])) {
        for (FontId id : *cands)
          if (fonts.face(id).covers(bytes[s])) {
            chosen = id;
            break;
          }
      }
    } else {
      // One code point: the choice depends only on it and the run's candidates.
      UChar32 single = -1;
      if (e - s <= 4) {
        int32_t i = int32_t(s);
        UChar32 c;
        U8_NEXT(bytes, i, int32_t(e), c);
        if (uint32_t(i) == e && c >= 0) single = c;
      }
      CpChoice* slot = single >= 0 ? &cp_cache[uint32_t(single) & (kCpCache - 1)] : nullptr;
      if (slot && slot->cp == single && slot->cands == cands) {
        chosen = slot->font;
      } else {
      std::string_view cluster(t.data() + s, e - s);
      auto covers_all = [&](FontId id, UChar32* missing) {
        const Face& f = fonts.face(id);
        int32_t i = 0, n = int32_t(cluster.size());
        while (i < n) {
          UChar32 c;
          U8_NEXT(reinterpret_cast<const uint8_t*>(cluster.data()), i, n, c);
          if (c < 0) c = 0xFFFD;
          if (ignorable(c)) continue;
          if (!f.covers(char32_t(c))) {
            if (missing) *missing = c;
            return false;
          }
        }
        return true;
      };
      bool found = false;
      if (wants_emoji(cluster)) {
        for (FontId id : *cands)
          if (fonts.face(id).color && covers_all(id, nullptr)) {
            chosen = id;
            found = true;
            break;
          }
      }
      UChar32 missing = -1;
      for (size_t k = 0; !found && k < cands->size(); ++k)
        if (covers_all((*cands)[k], k == 0 ? &missing : nullptr)) {
          chosen = (*cands)[k];
          found = true;
        }
      if (!found && missing >= 0) {
        if (auto fb = fonts.fallback_for(char32_t(missing), out.runs.style(run).font); fb && covers_all(*fb, nullptr))
          chosen = *fb;
      }
      if (slot) *slot = CpChoice{single, cands, chosen};
      }
    }
    if (!items.empty() && items.back().run == run && items.back().font == chosen)
      items.back().end = e;
    else
      items.push_back({s, e, run, chosen});
  }

  std::vector<WordGlyph> scratch;
  std::vector<ShapedGlyph> glyphs;
  glyphs.reserve(t.size());
  std::vector<std::pair<FontId, size_t>> spans;
  for (const Item& it : items) {
    if (it.font.value == UINT32_MAX) continue;
    Face& face = fonts.face(it.font);
    add_metrics(it.font);
    int scale = int(std::lround(size * 64));
    hb_font_set_scale(face.hb_font, scale, scale);
    const auto& feats = out.runs.style(it.run).font.features;
    std::vector<hb_feature_t> hbf;
    uint64_t feat_hash = 0;
    for (const auto& f : feats) {
      hbf.push_back(to_hb(f));
      feat_hash = feat_hash * 1000003u + hbf.back().tag * 31u + f.value;
    }
    if (spans.empty() || !(spans.back().first == it.font)) spans.emplace_back(it.font, 0);
    size_t before = glyphs.size();

    auto shape_range = [&](uint32_t s0, uint32_t e0, std::vector<WordGlyph>& into) {
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf8(buffer, t.data(), int(t.size()), s0, int(e0 - s0));
      hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(face.hb_font, buffer, hbf.data(), unsigned(hbf.size()));
      unsigned n = 0;
      hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
      hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
      into.clear();
      for (unsigned g = 0; g < n; ++g)
        into.push_back(WordGlyph{info[g].codepoint, pos[g].x_advance, pos[g].x_offset, pos[g].y_offset,
                                 info[g].cluster - s0});
    };
    auto append = [&](const std::vector<WordGlyph>& ws, uint32_t base) {
      for (const WordGlyph& w : ws) {
        glyphs.push_back(ShapedGlyph{w.id, L.width + float(w.x_offset) / 64.f, -float(w.y_offset) / 64.f,
                                     size_t(w.cluster) + base, face.color});
        L.width += float(w.x_advance) / 64.f;
      }
    };

    // Words: a stretch of non-spaces with the spaces after it. A face whose lookups involve
    // the space (kerning "space A", say) is shaped whole instead.
    const bool by_words = face.words_independent();
    uint32_t ws = it.start;
    while (ws < it.end) {
      uint32_t we = ws;
      if (by_words) {
        while (we < it.end && t[we] != ' ') ++we;
        while (we < it.end && t[we] == ' ') ++we;
      } else {
        we = it.end;  // the whole item at once (still kept when short)
      }
      if (we - ws > 48) {
        shape_range(ws, we, scratch);
        append(scratch, ws);
        ws = we;
        continue;
      }
      std::string_view word(t.data() + ws, we - ws);
      uint64_t h = std::hash<std::string_view>{}(word) ^ (uint64_t(scale) * 0x9E3779B97F4A7C15ull) ^
                   (reinterpret_cast<uintptr_t>(&face) * 31u) ^ (feat_hash << 1);
      auto& bucket = words[h];
      const WordEntry* hit = nullptr;
      for (const auto& e : bucket)
        if (e.face == &face && e.scale == scale && e.features == feat_hash && e.text == word) {
          hit = &e;
          break;
        }
      if (!hit) {
        shape_range(ws, we, scratch);
        if (word_count >= 200000) {
          clear_word_cache();
          append(scratch, ws);
          ws = we;
          continue;
        }
        bucket.push_back(WordEntry{&face, scale, feat_hash, std::string(word), scratch});
        ++word_count;
        hit = &bucket.back();
      }
      append(hit->glyphs, ws);
      ws = we;
    }
    spans.back().second += glyphs.size() - before;
  }
  // Runs of one font over the flat glyph list, kept as it is unless it was reserved much larger
  // (a glyph a byte: ideographs).
  L.runs.reserve(spans.size());
  if (glyphs.capacity() > glyphs.size() + glyphs.size() / 4) glyphs.shrink_to_fit();
  const std::shared_ptr<const std::vector<ShapedGlyph>> storage =
      std::make_shared<std::vector<ShapedGlyph>>(std::move(glyphs));
  size_t at = 0;
  for (const auto& [font, count] : spans) {
    L.runs.push_back(ShapedRun{font, GlyphList(storage, at, count)});
    at += count;
  }
  if (L.ascent == 0 && L.descent == 0) add_metrics(fonts.resolve(out.runs.style(0).font));
  return out;
}

// ---- RunList ----

RunList::RunList(std::vector<TextRun> runs) {
  if (runs.empty()) return;
  auto d = std::make_shared<Data>();
  d->spans.reserve(runs.size());
  for (const TextRun& r : runs) {
    TextRun style = r;
    style.len = 0;
    // Runs mostly take turns between a style or two: the last ones are tried first.
    size_t k = d->styles.size();
    while (k > 0 && !(d->styles[k - 1] == style)) --k;
    if (k == 0) {
      d->styles.push_back(style);
      k = d->styles.size();
    }
    d->spans.push_back(Span{uint32_t(std::min<size_t>(r.len, UINT32_MAX)), uint32_t(k - 1)});
  }
  d_ = std::move(d);
}

RunList::RunList(std::vector<TextRun> styles, std::vector<Span> spans) {
  if (spans.empty()) return;
  for (TextRun& s : styles) s.len = 0;
  d_ = std::make_shared<Data>(Data{std::move(styles), std::move(spans)});
}

std::vector<TextRun> RunList::runs() const {
  std::vector<TextRun> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
  return out;
}

bool RunList::operator==(const RunList& o) const {
  if (d_ == o.d_) return true;
  if (size() != o.size()) return false;
  for (size_t i = 0; i < size(); ++i)
    if (len(i) != o.len(i) || !(style(i) == o.style(i))) return false;
  return true;
}

// ---- GlyphList ----

GlyphList::GlyphList(std::vector<ShapedGlyph> glyphs) {
  if (glyphs.empty()) return;
  size_ = glyphs.size();
  storage_ = std::make_shared<std::vector<ShapedGlyph>>(std::move(glyphs));
  data_ = storage_->data();
}

GlyphList::GlyphList(std::shared_ptr<const std::vector<ShapedGlyph>> storage, size_t from, size_t count, float dx,
                     uint32_t di)
    : storage_(std::move(storage)), size_(count), dx_(dx), di_(di) {
  data_ = storage_ && count > 0 ? storage_->data() + from : nullptr;
  if (!data_) storage_.reset();
}

std::span<ShapedGlyph> GlyphList::edit() {
  if (size_ == 0) return {};
  if (storage_.use_count() != 1 || dx_ != 0 || di_ != 0 || data_ != storage_->data() || storage_->size() != size_)
    *this = GlyphList(std::vector<ShapedGlyph>(begin(), end()));
  // Held here alone (and never made const): changing it changes no other list.
  auto* own = const_cast<std::vector<ShapedGlyph>*>(storage_.get());
  return {own->data(), own->size()};
}

bool GlyphList::operator==(const GlyphList& o) const {
  if (size_ != o.size_) return false;
  for (size_t i = 0; i < size_; ++i)
    if (!((*this)[i] == o[i])) return false;
  return true;
}

// ---- LineLayout ----

size_t LineLayout::glyph_count() const {
  size_t n = 0;
  for (const auto& r : runs) n += r.glyphs.size();
  return n;
}

size_t LineLayout::index_for_x(float x) const {
  size_t best = 0;
  float best_d = std::abs(x);
  bool have = false;
  size_t prev = SIZE_MAX;
  auto consider = [&](size_t index, float bx) {
    float d = std::abs(x - bx);
    if (!have || d < best_d) {
      best = index;
      best_d = d;
      have = true;
    }
  };
  for (const auto& r : runs)
    for (const auto& g : r.glyphs) {
      if (g.index != prev) consider(g.index, g.x);
      prev = g.index;
    }
  consider(len, width);
  return best;
}

float LineLayout::x_for_index(size_t i) const {
  // Glyph indexes never decrease along a left-to-right line: binary search runs, then glyphs.
  auto run = std::partition_point(runs.begin(), runs.end(), [&](const ShapedRun& r) {
    return r.glyphs.empty() || r.glyphs.back().index < i;
  });
  for (; run != runs.end(); ++run) {
    auto g = std::partition_point(run->glyphs.begin(), run->glyphs.end(),
                                  [&](const ShapedGlyph& gl) { return gl.index < i; });
    if (g != run->glyphs.end()) return (*g).x;
  }
  return width;
}

void apply_letter_spacing(ShapedLine& line, float spacing) {
  if (spacing == 0) return;
  size_t clusters = 0, prev = SIZE_MAX;
  for (auto& r : line.layout.runs)
    for (auto& g : r.glyphs.edit()) {
      if (g.index != prev) {
        if (prev != SIZE_MAX) ++clusters;
        prev = g.index;
      }
      g.x += spacing * float(clusters);
    }
  if (prev != SIZE_MAX) ++clusters;
  line.layout.width += spacing * float(clusters);
}

// ---- wrapping ----

namespace {

// The glyphs of a line numbered across its runs, for walks that mostly move forward. A cluster
// is known by its first glyph's number: glyph byte indexes never decrease along a line.
class GlyphWalk {
 public:
  explicit GlyphWalk(const LineLayout& L) : L_(L) {
    first_.reserve(L.runs.size() + 1);
    size_t n = 0;
    for (const ShapedRun& r : L.runs) {
      first_.push_back(n);
      n += r.glyphs.size();
    }
    first_.push_back(n);
  }
  size_t count() const { return first_.back(); }
  // Glyph k (< count()).
  ShapedGlyph operator[](size_t k) {
    // Mostly in the run of the glyph before: one comparison (wrapping walks every glyph).
    if (k - lo_ < len_) return moved(at_[k - lo_]);
    if (k >= first_[run_ + 1] && k < first_[std::min(run_ + 2, first_.size() - 1)]) {
      ++run_;
      while (k >= first_[run_ + 1]) ++run_;  // past empty runs
    } else {
      // Far away (a jump over rows taken from before): bisect.
      run_ = size_t(std::upper_bound(first_.begin(), first_.end() - 1, k) - first_.begin()) - 1;
    }
    lo_ = first_[run_];
    len_ = first_[run_ + 1] - lo_;
    const GlyphList& g = L_.runs[run_].glyphs;
    at_ = g.raw();
    dx_ = g.dx();
    di_ = g.di();
    return moved(at_[k - lo_]);
  }
  size_t number(const WrapBoundary& b) const { return first_[b.run_ix] + b.glyph_ix; }
  WrapBoundary boundary(size_t k) {
    (*this)[k];
    return {run_, k - first_[run_]};
  }
  // The first glyph of the cluster after the one glyph k starts (count() at the end).
  size_t next_cluster(size_t k) {
    const size_t at = (*this)[k].index;
    do ++k;
    while (k < count() && (*this)[k].index == at);
    return k;
  }

 private:
  const LineLayout& L_;
  std::vector<size_t> first_;
  size_t run_ = 0;
  // The glyphs of run_: numbers [lo_, lo_ + len_) at at_, moved by dx_ and di_ (none until the
  // first lookup).
  size_t lo_ = 0, len_ = 0;
  const ShapedGlyph* at_ = nullptr;
  float dx_ = 0;
  uint32_t di_ = 0;
  ShapedGlyph moved(ShapedGlyph g) const {
    g.x += dx_;
    g.index += di_;
    return g;
  }
};

}  // namespace

WrappedLine TextSystem::wrap_line(ShapedLine line, std::optional<float> wrap_width) {
  return impl_->wrap(std::move(line), wrap_width, nullptr);
}

WrappedLine TextSystem::Impl::wrap(ShapedLine line, std::optional<float> wrap_width,
                                   const std::vector<uint32_t>* known_breaks, std::span<const WrapBoundary> kept,
                                   std::vector<RowEnd>* ends, const Resync* resync) {
  WrappedLine out;
  out.wrap_width = wrap_width;
  out.line = std::move(line);
  const ShapedLine& L = out.line;
  if (!ends || ends->size() < kept.size()) kept = {};
  if (ends) ends->resize(kept.size());
  if (!wrap_width || L.text.empty() || L.layout.width <= *wrap_width + 0.5f) {
    if (ends) ends->clear();
    return out;
  }
  const float limit = std::max(0.f, *wrap_width) + 0.5f;

  GlyphWalk gl(L.layout);
  const size_t n = gl.count();  // stands for the line's end
  // Kept rows: the glyphs before the last one's start are never looked at again.
  const size_t k0 = kept.empty() ? 0 : gl.number(kept.back());
  if (kept.empty() && (n == 0 || gl.next_cluster(0) == n)) {
    if (ends) ends->clear();
    return out;
  }
  // The first cluster starting at or after a byte. Lookups mostly move forward along the line,
  // so the search walks on from the previous answer, in growing steps when it is far, and
  // bisects when it would go back.
  size_t cursor = k0;
  auto bisect = [&](size_t lo, size_t hi, size_t byte) {
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (gl[mid].index < byte)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  auto seek = [&](size_t byte) {
    if (cursor > k0 && gl[cursor - 1].index >= byte) {
      cursor = bisect(k0, cursor, byte);
      return cursor;
    }
    for (int i = 0; i < 8 && cursor < n && gl[cursor].index < byte; ++i) ++cursor;
    if (cursor < n && gl[cursor].index < byte) {
      size_t lo = cursor, step = 16;  // gl[lo] lies before the byte
      while (lo + step < n && gl[lo + step].index < byte) {
        lo += step;
        step *= 2;
      }
      cursor = bisect(lo + 1, std::min(lo + step, n), byte);
    }
    return cursor;
  };
  auto trimmed = [&](size_t start, size_t end) {
    while (end > start && is_hanging_space(L.text, end - 1)) --end;
    // U+3000 is three bytes; step back over its lead byte too.
    while (end >= start + 3 && static_cast<unsigned char>(L.text[end - 3]) == 0xE3 &&
           static_cast<unsigned char>(L.text[end - 2]) == 0x80 && static_cast<unsigned char>(L.text[end - 1]) == 0x80)
      end -= 3;
    return end;
  };

  std::vector<uint32_t> found;
  if (!known_breaks) line_break_positions(L.text, found);
  const std::vector<uint32_t>& breaks = known_breaks ? *known_breaks : found;

  size_t row_start = 0;
  float row_x = 0;
  std::optional<size_t> last_ok;
  float last_ok_w = 0;  // the row's width up to last_ok
  size_t bi = 0;  // the next break opportunity to look at
  // The last byte the current row's end depends on so far: breaks and clusters looked at.
  uint32_t row_reach = 0;
  auto note = [&](size_t cluster) {
    const uint32_t at = cluster < n ? uint32_t(gl[cluster].index) : UINT32_MAX;
    row_reach = std::max(row_reach, at);
  };
  auto x_of = [&](size_t k) { return k == n ? L.layout.width : gl[k].x; };
  auto end_row = [&](size_t k, uint32_t reach, float slack) {
    out.wraps.push_back(gl.boundary(k));
    if (ends) ends->push_back(RowEnd{uint32_t(gl[k].index), reach, slack, k});
  };
  // Whether the row from glyph s ends at byte e (glyph ge) as this loop ends rows at break
  // opportunities: up to e it fits, up to the next opportunity it does not. Gives how that row
  // ends.
  auto row_ends_at = [&](size_t s, size_t e, size_t ge) -> std::optional<RowEnd> {
    const size_t s_at = gl[s].index;
    auto it = std::lower_bound(breaks.begin(), breaks.end(), uint32_t(e));
    if (it == breaks.end() || *it != e || e >= L.text.size() || ge >= n || gl[ge].index != e) return std::nullopt;
    const size_t te = trimmed(s_at, e);
    const float fit = x_of(te == e ? ge : seek(te)) - gl[s].x;
    if (fit > limit || ++it == breaks.end()) return std::nullopt;
    const size_t after = seek(trimmed(s_at, *it));
    const float over = x_of(after) - gl[s].x;
    if (over <= limit) return std::nullopt;
    return RowEnd{uint32_t(e), std::max(*it, after < n ? uint32_t(gl[after].index) : UINT32_MAX),
                  std::min(limit - fit, over - limit), ge};
  };
  // Past the edit, a row that starts where a row of the line before started is mostly followed
  // by that line's rows: the same glyphs and break opportunities lie after it, the pens moved by
  // one amount. A row is taken as it was when its end was decided by more than the roundings
  // of the pens, else when this line ends it there too. Returns the glyph where wrapping goes
  // on (n: the line is done), or none.
  auto resynced = [&](size_t i) -> std::optional<size_t> {
    const size_t at = gl[i].index;
    if (!resync || at < resync->from) return std::nullopt;
    const int64_t old_at = int64_t(at) - resync->shift;
    const auto found = std::lower_bound(resync->rows.begin(), resync->rows.end(), old_at,
                                        [](const RowEnd& r, int64_t v) { return int64_t(r.start) < v; });
    if (found == resync->rows.end() || int64_t(found->start) != old_at) return std::nullopt;
    const size_t j = size_t(found - resync->rows.begin());
    const int64_t glyph_shift = int64_t(i) - int64_t(found->number);
    size_t s = i;
    for (size_t r = j + 1; r < resync->rows.size(); ++r) {
      const RowEnd& was = resync->rows[r];
      ++work.wrap_steps;
      const int64_t e = int64_t(was.start) + resync->shift;
      const int64_t ge = int64_t(was.number) + glyph_shift;
      if (e <= int64_t(gl[s].index) || ge <= int64_t(s) || ge >= int64_t(n)) return s;
      if (was.slack > resync->eps) {
        const uint32_t reach = was.reach == UINT32_MAX ? UINT32_MAX : uint32_t(int64_t(was.reach) + resync->shift);
        end_row(size_t(ge), reach, was.slack);
      } else if (const std::optional<RowEnd> now = row_ends_at(s, size_t(e), size_t(ge))) {
        end_row(size_t(ge), now->reach, now->slack);
      } else {
        return s;
      }
      s = size_t(ge);
    }
    // The last row: it reaches the line's end without overflowing.
    if (x_of(seek(trimmed(gl[s].index, L.text.size()))) - gl[s].x > limit) return s;
    return n;
  };
  // Wrapping goes on with a row starting at glyph i.
  auto begin_row = [&](size_t i) {
    row_reach = 0;
    row_start = gl[i].index;
    row_x = gl[i].x;
    last_ok.reset();
    cursor = i;
    bi = size_t(std::upper_bound(breaks.begin(), breaks.end(), uint32_t(row_start)) - breaks.begin());
  };
  auto start_row = [&](size_t byte, float slack) {
    size_t i = seek(byte);
    note(i);
    if (i == n) return false;
    end_row(i, row_reach, slack);
    if (const std::optional<size_t> goes_on = resynced(i)) {
      if (*goes_on == n) return false;
      begin_row(*goes_on);
      return true;
    }
    row_reach = 0;
    row_start = gl[i].index;
    row_x = gl[i].x;
    last_ok.reset();
    return true;
  };
  if (!kept.empty()) {
    out.wraps.assign(kept.begin(), kept.end());
    row_start = gl[k0].index;
    row_x = gl[k0].x;
    bi = size_t(std::upper_bound(breaks.begin(), breaks.end(), uint32_t(row_start)) - breaks.begin());
  }
  while (bi < breaks.size()) {
    ++work.wrap_steps;
    size_t b = breaks[bi];
    if (b <= row_start) {
      ++bi;
      continue;
    }
    row_reach = std::max(row_reach, uint32_t(b));
    const size_t end_cluster = seek(trimmed(row_start, b));
    note(end_cluster);
    float w = x_of(end_cluster) - row_x;
    if (w <= limit) {
      last_ok = b;
      last_ok_w = w;
      ++bi;
      continue;
    }
    if (last_ok && *last_ok < L.text.size()) {
      if (!start_row(*last_ok, std::min(limit - last_ok_w, w - limit))) break;
      continue;
    }
    // One word wider than the row: cut at the grapheme that overflows (at least one per row).
    // Closing punctuation hangs past the edge rather than start the next row, and opening
    // punctuation goes down with what it opens.
    size_t cut = SIZE_MAX;
    size_t prev_at = SIZE_MAX;  // the grapheme before, when it lies in this row past its first
    for (size_t k = seek(row_start + 1), next; k < n; k = next) {
      next = gl.next_cluster(k);
      const size_t at = gl[k].index;
      if (at >= b) break;
      const size_t before = prev_at;
      prev_at = at;
      if (is_hanging_space(L.text, at)) continue;  // spaces hang, they never overflow
      if (never_starts_row(L.text, at)) continue;
      float right = x_of(next) - row_x;
      note(next);
      if (right > limit) {
        if (!never_ends_row(L.text, before == SIZE_MAX ? row_start : before)) {
          cut = at;
          break;
        }
        // An opening mark goes down with what it opens, or, first in its row, keeps it there.
        if (before != SIZE_MAX) {
          cut = before;
          break;
        }
      }
    }
    if (cut == SIZE_MAX) {
      last_ok = b;
      last_ok_w = w;
      ++bi;
      continue;
    }
    if (!start_row(cut, 0)) break;
  }
  return out;
}

std::pair<size_t, size_t> WrappedLine::row_range(size_t r) const {
  auto start_of = [&](size_t row) -> size_t {
    if (row == 0) return 0;
    if (row > wraps.size()) return line.text.size();
    const auto& w = wraps[row - 1];
    return line.layout.runs[w.run_ix].glyphs[w.glyph_ix].index;
  };
  return {start_of(r), r + 1 <= wraps.size() ? start_of(r + 1) : line.text.size()};
}

float WrappedLine::row_start_x(size_t r) const {
  if (r == 0 || r > wraps.size()) return 0;
  const auto& w = wraps[r - 1];
  return line.layout.runs[w.run_ix].glyphs[w.glyph_ix].x;
}

float WrappedLine::row_width(size_t r) const {
  auto [s, e] = row_range(r);
  while (e > s && is_hanging_space(line.text, e - 1)) --e;
  while (e >= s + 3 && static_cast<unsigned char>(line.text[e - 3]) == 0xE3 &&
         static_cast<unsigned char>(line.text[e - 2]) == 0x80 && static_cast<unsigned char>(line.text[e - 1]) == 0x80)
    e -= 3;
  return line.layout.x_for_index(e) - row_start_x(r);
}

}  // namespace gui
