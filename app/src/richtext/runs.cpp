#include "richtext/runs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>

#include "base/utf8_steps.h"
#include "themes/editor_theme.h"
#include "themes/look.h"
#include "themes/theme.h"
#include "themes/themes.h"
#include "themes/tovik_theme.h"

namespace editor::text {

namespace {

constexpr const char* SYSTEM_FONT = ".SystemUIFont";
constexpr const char* CJK_FONT = "PingFang SC";
constexpr const char* EMOJI_FONT = "Apple Color Emoji";
constexpr const char* QUOTE_FONT = "Helvetica Neue";

int link_token() {
  static const int index = themes::token_index("link");
  return index;
}

// What build_runs reads of the theme, once per call.
struct Look {
  std::shared_ptr<const themes::Style> style = themes::active();
  bool tovik = themes::tovik();
  gui::FamilyName code_font = style->font("pre.font");
  gui::FamilyName page_font = style->font("page.font");
  // Names found once a call, not once a run (a run's family is then copied as a pointer).
  static inline const gui::FamilyName system_font = SYSTEM_FONT, quote_font = QUOTE_FONT, cjk_font = CJK_FONT;
  gui::FamilyName text_font;  // of text that is not code: the family the text asks for, else the page font or the system font
  explicit Look(const TextSpec& spec)
      : text_font(spec.family ? gui::FamilyName(*spec.family) : spec.page_font ? page_font : system_font) {}
  float strong = tovik ? 700.f : style->num("strong.weight");
  bool link_underline = !tovik && style->flag("a.underline");
  std::optional<gui::Hsla> link_underline_color = link_underline ? style->color("a.underline-color") : std::nullopt;
};

gui::Hsla color_for(const Look& look, const TextSpec& spec, const model::Marks& marks) {
  if (marks.link()) {
    if (const auto& o = look.style->tokens[size_t(link_token())]) return theme::adapt(*o);
    return look.tovik ? tovik_theme::Theme::primary_500() : theme::Theme::link();
  }
  std::optional<gui::Hsla> base;
  if (!look.tovik && !spec.code) {
    if (marks.code)
      base = look.style->color("code.color");
    else if (marks.bold)
      base = look.style->color("strong.color");
  }
  gui::Hsla c = spec.color;
  std::optional<gui::Hsla> named;
  if (marks.color()) named = editor_theme::text_color(*marks.color());
  if (named) {
    c = *named;
    if (spec.quoted) c.a *= 0.7f;
  } else if (base) {
    c = *base;
  }
  if (marks.strike && !look.tovik) c.a *= 0.65f * c.a;
  return c;
}

// The first highlight span (in list order) that contains [a, b).
class SpanIndex {
 public:
  explicit SpanIndex(const std::vector<HighlightSpan>* spans) : spans_(spans) {
    if (!spans_) return;
    sorted_ = std::is_sorted(spans_->begin(), spans_->end(), [](const HighlightSpan& x, const HighlightSpan& y) {
      return x.range.first < y.range.first;
    });
    for (size_t i = 1; sorted_ && i < spans_->size(); ++i)
      if ((*spans_)[i].range.first < (*spans_)[i - 1].range.second) sorted_ = false;
  }
  const HighlightSpan* containing(size_t a, size_t b) const {
    if (!spans_) return nullptr;
    if (sorted_) {
      // Disjoint and ordered: only the last span starting at or before a can contain it.
      auto it = std::upper_bound(spans_->begin(), spans_->end(), a,
                                 [](size_t v, const HighlightSpan& s) { return v < s.range.first; });
      if (it == spans_->begin()) return nullptr;
      --it;
      return it->range.second >= b ? &*it : nullptr;
    }
    for (const auto& s : *spans_)
      if (s.range.first <= a && b <= s.range.second) return &s;
    return nullptr;
  }

 private:
  const std::vector<HighlightSpan>* spans_;
  bool sorted_ = false;
};

// Runs as they are made: the styles met, each once (their lengths 0), and a span per run naming
// one. A megabyte of CJK prose makes a run for each punctuation mark, tens of thousands, of two
// or three styles.
struct RunsMade {
  std::vector<gui::TextRun> styles;
  std::vector<gui::RunList::Span> spans;
  // The number of a style (its length ignored), added when new.
  uint32_t style(gui::TextRun s) {
    s.len = 0;
    for (size_t k = styles.size(); k > 0; --k)
      if (styles[k - 1] == s) return uint32_t(k - 1);
    styles.push_back(s);
    return uint32_t(styles.size() - 1);
  }
  void add(size_t len, uint32_t style) { spans.push_back(gui::RunList::Span{uint32_t(len), style}); }
};

// The first byte from i on (before e) that may start a character standing alone, else e: an E3
// or EF with the second byte of such a character, or an E2 with the second and third (a joiner
// in an emoji sequence, E2 80 8D, is passed over). Sixteen bytes at a time; the last few are
// taken by their first byte only.
size_t next_lone_lead(const std::string& s, size_t i, size_t e) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
#if defined(__SSE2__)
  auto all = [](unsigned char c) { return _mm_set1_epi8(char(c)); };
  for (; i + 18 <= e; i += 16) {
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 2));
    const __m128i second_80 = _mm_cmpeq_epi8(b1, all(0x80));
    const __m128i quote = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(b0, all(0xE2)), second_80),
                                        _mm_cmpeq_epi8(_mm_and_si128(b2, all(0xF8)), all(0x98)));
    const __m128i cjk = _mm_and_si128(_mm_cmpeq_epi8(b0, all(0xE3)), second_80);
    const __m128i wide = _mm_and_si128(_mm_cmpeq_epi8(b0, all(0xEF)),
                                       _mm_cmpeq_epi8(_mm_and_si128(b1, all(0xFE)), all(0xBC)));
    const __m128i hit = _mm_or_si128(quote, _mm_or_si128(cjk, wide));
    if (const int m = _mm_movemask_epi8(hit)) return i + size_t(std::countr_zero(unsigned(m)));
  }
#endif
  for (; i < e; ++i)
    if (p[i] == 0xE2 || p[i] == 0xE3 || p[i] == 0xEF) return i;
  return e;
}

void emit_runs(const Look& look, const std::string& s, size_t r, size_t e, const model::Marks& marks,
               const TextSpec& spec, const std::optional<ByteRange>& marked,
               const std::vector<HighlightSpan>* highlights, const SpanIndex& spans, std::vector<size_t>& cuts,
               RunsMade& out) {
  cuts.clear();
  cuts.push_back(r);
  auto clampin = [&](size_t v) { return std::clamp(v, r, e); };
  bool unordered = false;
  if (marked) {
    cuts.push_back(clampin(marked->first));
    cuts.push_back(clampin(marked->second));
    unordered = true;
  }
  if (highlights)
    for (const auto& h : *highlights) {
      if (h.range.second <= r || h.range.first >= e) continue;
      cuts.push_back(clampin(h.range.first));
      cuts.push_back(clampin(h.range.second));
      unordered = true;
    }
  // Every character that stands alone is U+2018..U+201D, U+3001..U+301B or U+FF01..U+FF65:
  // its first byte is E2, E3 or EF, which only a few other characters share (a megabyte of
  // ideographs or emoji is passed over sixteen bytes at a time, nothing decoded). Calls f(start, end,
  // character) for each, in text order.
  auto each_lone = [&](auto&& f) {
    for (size_t i = next_lone_lead(s, r, e); i < e; i = next_lone_lead(s, i, e)) {
      size_t next = 0;
      char32_t c = utf8::decode(s, i, &next);
      if (isolated_punct(c) && next <= e) f(i, next, c);
      i = std::max(next, i + 1);
    }
  };
  if (unordered) {
    each_lone([&](size_t a, size_t b, char32_t) {
      cuts.push_back(a);
      cuts.push_back(b);
    });
    cuts.push_back(e);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  }

  // What every run of these marks shares; a run then differs by its highlight, its marked
  // underline and, for a lone punctuation mark, its family.
  const bool code = spec.code || marks.code;
  const gui::Hsla plain_color = color_for(look, spec, marks);
  gui::TextRun base;
  base.font.family = code ? look.code_font : look.text_font;
  float weight = spec.weight;  // a code block has no bold
  if (marks.bold && !spec.code) weight = look.strong;
  if (marks.code && !spec.code) weight = marks.bold ? look.strong : 400.f;
  base.font.weight = weight;
  const bool italic = spec.italic || marks.italic;
  static const gui::FontList fallbacks{CJK_FONT, EMOJI_FONT};
  base.font.fallbacks = fallbacks;
  std::optional<gui::Hsla> background;
  if (marks.bg()) {
    background = look.style->palette("highlight", *marks.bg());
    if (!background) background = look.tovik ? tovik_theme::bg_color(*marks.bg()) : theme::bg_color(*marks.bg());
    if (background && spec.quoted) background->a *= 0.7f;
  }
  // A run of these marks in a colour, italic or not, underlined as marked text or not.
  auto styled = [&](gui::Hsla color, bool more_italic, bool marked_here) {
    gui::TextRun run = base;
    if (marked_here || marks.underline)
      run.underline = gui::UnderlineStyle{1, color, false};
    else if (marks.link() && look.link_underline)
      run.underline = gui::UnderlineStyle{1, look.link_underline_color.value_or(color), false};
    else if (marks.link() && spec.caret_here)
      run.underline = gui::UnderlineStyle{1, color, false};
    run.font.style = italic || more_italic ? gui::FontStyle::Italic : gui::FontStyle::Normal;
    if (background) {
      run.background = background;
      color = theme::on_mark(color);
    }
    run.color = color;
    return run;
  };
  // A lone punctuation mark in a run of its own takes a family of its own (not in code).
  auto lone_family = [&](gui::TextRun& run, char32_t c) {
    if (!code) run.font.family = curly_quote(c) ? look.quote_font : look.cjk_font;
  };
  if (!unordered) {
    // No highlight and no marked text here: every run is alike but for a lone punctuation
    // mark's family (a megabyte of CJK prose holds tens of thousands of them). The runs are
    // made as the scan finds the marks, in room for prose with a mark every few words.
    if (const size_t need = out.spans.size() + (e - r) / 16 + 1; out.spans.capacity() < need)
      out.spans.reserve(std::max(2 * out.spans.capacity(), need));
    const gui::TextRun whole = styled(plain_color, false, false);
    const uint32_t plain = out.style(whole);
    std::optional<uint32_t> cjk, quote;  // found when first met
    size_t from = r;
    each_lone([&](size_t a, size_t b, char32_t c) {
      if (a > from) out.add(a - from, plain);
      std::optional<uint32_t>& id = curly_quote(c) ? quote : cjk;
      if (!id) {
        gui::TextRun run = whole;
        lone_family(run, c);
        id = out.style(run);
      }
      out.add(b - a, *id);
      from = b;
    });
    if (e > from) out.add(e - from, plain);
    return;
  }
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    size_t a = cuts[k], b = cuts[k + 1];
    if (a >= b) continue;
    gui::Hsla color = plain_color;
    bool hl_italic = false;
    if (const HighlightSpan* h = spans.containing(a, b)) {
      color = h->color;
      hl_italic = h->italic;
    }
    gui::TextRun run = styled(color, hl_italic, marked && marked->first <= a && b <= marked->second);
    if (const auto lead = static_cast<unsigned char>(s[a]); lead == 0xE2 || lead == 0xE3 || lead == 0xEF) {
      size_t next = 0;
      const char32_t c = utf8::decode(s, a, &next);
      if (next == b && isolated_punct(c)) lone_family(run, c);
    }
    out.add(b - a, out.style(run));
  }
}

}  // namespace

bool curly_quote(char32_t c) { return c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D; }

bool isolated_punct(char32_t c) {
  return curly_quote(c) || (c >= 0x3001 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011) ||
         (c >= 0x3014 && c <= 0x301B) || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
         (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65);
}

gui::Hsla span_color(const TextSpec& spec, const model::Marks& marks) { return color_for(Look(spec), spec, marks); }

namespace {

RunsMade made_runs(const model::RichText& text, const TextSpec& spec, std::optional<ByteRange> marked,
                   const std::vector<HighlightSpan>* highlights) {
  const std::string& s = text.text;
  RunsMade out;
  if (s.empty()) return out;
  Look look(spec);
  // Offsets from outside are taken at character boundaries.
  if (marked) marked = ByteRange{utf8::floor(s, marked->first), utf8::floor(s, marked->second)};
  std::vector<HighlightSpan> snapped;
  if (highlights) {
    snapped.reserve(highlights->size());
    for (const auto& h : *highlights)
      snapped.push_back({{utf8::floor(s, h.range.first), utf8::floor(s, h.range.second)}, h.color, h.italic});
    highlights = &snapped;
  }
  SpanIndex spans(highlights);
  std::vector<size_t> cuts;
  size_t pos = 0;
  for (const model::Run& run : text.runs) {
    if (pos >= s.size()) break;
    size_t e = utf8::floor(s, std::min(pos + run.len, s.size()));
    if (e <= pos) continue;
    emit_runs(look, s, pos, e, run.marks, spec, marked, highlights, spans, cuts, out);
    pos = e;
  }
  if (pos < s.size()) emit_runs(look, s, pos, s.size(), model::Marks{}, spec, marked, highlights, spans, cuts, out);
  return out;
}

}  // namespace

gui::RunList build_runs(const model::RichText& text, const TextSpec& spec, std::optional<ByteRange> marked,
                        const std::vector<HighlightSpan>* highlights) {
  RunsMade made = made_runs(text, spec, marked, highlights);
  return gui::RunList(std::move(made.styles), std::move(made.spans));
}

ShapingInput shaping_input(const ShapingArgs& args) {
  ShapingInput in;
  const model::RichText& text = *args.text;
  if (!text.empty()) {
    std::optional<std::vector<HighlightSpan>> highlights;
    if (args.highlighter && *args.highlighter) highlights = (*args.highlighter)(text.text);
    RunsMade runs = made_runs(text, *args.spec, args.marked, highlights ? &*highlights : nullptr);
    in.text = text.text;
    size_t pos = 0;
    for (const model::Run& run : text.runs) {
      size_t end = std::min(pos + run.len, text.text.size());
      if (run.marks.object() && run.marks.object()->kind.tag() != model::InlineKind::Tag::Raw) {
        const model::InlineKind& kind = run.marks.object()->kind;
        for (size_t i = text.text.find(model::OBJECT_CHAR, pos); i != std::string::npos && i + 3 <= end;
             i = text.text.find(model::OBJECT_CHAR, i + 3)) {
          ObjSrc src;
          src.key = i;
          if (const auto* m = kind.get_if<model::InlineKind::Math>()) {
            src.kind = ObjSrc::Eq{m->latex};
          } else if (const auto* f = kind.get_if<model::InlineKind::File>()) {
            src.kind = ObjSrc::File{f->src_key, f->src, f->name};
          } else if (const auto* b = kind.get_if<model::InlineKind::Button>()) {
            const model::InlineButton* from = b;
            uint8_t preview = 0;
            if (args.button_preview && args.button_preview->first == i) {
              from = &args.button_preview->second;
              preview = 1;
            }
            src.kind = ObjSrc::Button{from->label, from->src, from->bg, uint8_t(from->action), preview};
          } else if (const auto* r = kind.get_if<model::InlineKind::Reminder>()) {
            src.kind = ObjSrc::Reminder{r->expire_time, r->notify_time, uint8_t(r->should_notify),
                                        uint8_t(r->is_whole_day)};
          } else if (const auto* d = kind.get_if<model::InlineKind::DocLink>()) {
            src.kind = ObjSrc::Doc{d->doc_id};
          } else {
            continue;
          }
          in.objects.push_back(std::move(src));
          in.text.replace(i, 3, "\xE2\x80\x93");  // U+2013, also three bytes
        }
      }
      pos = end;
    }
    // Substitute glyphs reserve their place and are never seen.
    size_t at = 0, k = 0;
    for (gui::RunList::Span& run : runs.spans) {
      size_t s = at, e = at + run.len;
      at = e;
      while (k < in.objects.size() && in.objects[k].key < s) ++k;
      if (k < in.objects.size() && in.objects[k].key < e) {
        gui::TextRun hidden = runs.styles[run.style];
        hidden.color = gui::transparent_black();
        hidden.background.reset();
        hidden.underline.reset();
        run.style = runs.style(hidden);
      }
    }
    in.runs = gui::RunList(std::move(runs.styles), std::move(runs.spans));
  } else if (args.placeholder && !args.placeholder->empty()) {
    TextSpec spec = *args.spec;
    spec.color = args.placeholder_color ? *args.placeholder_color : Tokens::block_placeholder();
    model::RichText ph = model::RichText::plain(*args.placeholder);
    in.runs = build_runs(ph, spec);
    in.text = *args.placeholder;
  }
  return in;
}

}  // namespace editor::text
