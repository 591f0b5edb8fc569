// Long hard lines: shaped and line-broken in pieces that an edit mostly leaves alone, with the
// glyphs, break opportunities and rows of the line shaped whole.
#include <gtest/gtest.h>

#include <QImage>
#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "div.h"
#include "testing/test_platform.h"
#include "text/text_impl.h"
#include "text/text_system.h"
#include "window.h"

namespace gui {
namespace long_line_test {

TextRun plain_run(size_t len) {
  TextRun r;
  r.len = len;
  r.font.family = ".SystemUIFont";
  r.font.fallbacks = {"PingFang SC"};
  return r;
}

TextSystem& shared_ts() {
  static TextSystem* t = new TextSystem();  // faces load once for the whole program
  return *t;
}

// Words of varied lengths (no period the cuts could lock onto), sentences, digits.
std::string prose(size_t bytes) {
  static const char* words[] = {"log",  "entry",  "request", "of",    "the", "server", "answered", "in",
                                "12ms", "while", "queue",   "depth", "was", "7,",     "retrying", "later."};
  std::string s;
  uint32_t seed = 7;
  while (s.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    s += words[(seed >> 16) % 16];
    s += ' ';
  }
  return s;
}

std::string ideographs(size_t bytes) {
  static const char* chars[] = {"长", "文", "本", "的", "段", "落", "测", "试", "中", "国"};
  std::string s;
  uint32_t seed = 3;
  while (s.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    s += chars[(seed >> 16) % 10];
  }
  return s;
}

// A minified script: long stretches of letters and digits with few spaces.
std::string minified(size_t bytes) {
  std::string s;
  uint32_t seed = 11;
  while (s.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t v = seed >> 16;
    s += char('a' + v % 26);
    if (v % 97 == 0) s += "0";
  }
  return s;
}

// Prose with an ideograph every few words: the line changes faces hundreds of times.
std::string mixed_faces(size_t bytes) {
  std::string s = prose(bytes);
  for (size_t at = 40; at < s.size(); at += 41) {
    at = s.find(' ', at);
    if (at == std::string::npos) break;
    s.insert(at + 1, "中 ");
  }
  return s;
}

void append_utf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | c >> 6);
    s += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += char(0xE0 | c >> 12);
    s += char(0x80 | (c >> 6 & 0x3F));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xF0 | c >> 18);
    s += char(0x80 | (c >> 12 & 0x3F));
    s += char(0x80 | (c >> 6 & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
}

// Emoji without spaces: a thumb with a skin tone, a family sequence, flags (one after another
// too) and an "e" with three combining marks, in random order.
std::string emoji(size_t bytes) {
  static const char* units[] = {"\U0001F44D\U0001F3FD",
                                "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
                                "\U0001F1EF\U0001F1F5", "\U0001F1EB\U0001F1F7", "e\u0301\u0302\u0303",
                                "\u2764\uFE0F"};
  std::string s;
  uint32_t seed = 5;
  while (s.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    s += units[(seed >> 16) % 6];
  }
  return s;
}

// Ideographs in clauses ended by a full-width comma or stop, without spaces.
std::string clauses(size_t bytes) {
  std::string s;
  uint32_t seed = 9;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  while (s.size() < bytes) {
    for (uint32_t i = 0, n = 4 + next() % 12; i < n; ++i) append_utf8(s, 0x4E00 + next() % 3000);
    s += next() % 3 == 0 ? "\u3002" : "\uFF0C";
  }
  return s;
}

// Words of letters that each carry one to three combining marks.
std::string marked_words(size_t bytes) {
  std::string s;
  uint32_t seed = 13;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  while (s.size() < bytes) {
    for (uint32_t i = 0, n = 2 + next() % 7; i < n; ++i) {
      s += char('a' + next() % 26);
      for (uint32_t m = 0, k = 1 + next() % 3; m < k; ++m) append_utf8(s, 0x300 + next() % 0x70);
    }
    s += ' ';
  }
  return s;
}

// The start of the grapheme cluster at or after byte i.
size_t next_cluster(const std::string& s, size_t i) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
  UText* ut = utext_openUTF8(nullptr, s.data(), int64_t(s.size()), &err);
  it->setText(ut, err);
  const int32_t at = it->isBoundary(int32_t(i)) ? int32_t(i) : it->following(int32_t(i));
  utext_close(ut);
  return size_t(at);
}

std::vector<std::pair<size_t, size_t>> rows_of(const WrappedLine& wl) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t r = 0; r < wl.row_count(); ++r) out.push_back(wl.row_range(r));
  return out;
}

struct Flat {
  uint32_t id;
  size_t index;
  float x;
};
std::vector<Flat> flat(const LineLayout& L) {
  std::vector<Flat> out;
  for (const auto& r : L.runs)
    for (const auto& g : r.glyphs) out.push_back({g.id, g.index, g.x});
  return out;
}

// An edited line against the same text shaped afresh: the same rows and the same glyphs at the
// same pens.
void expect_as_fresh(const WrappedLine& got, const WrappedLine& want) {
  EXPECT_EQ(rows_of(got), rows_of(want));
  const std::vector<Flat> a = flat(got.line.layout), b = flat(want.line.layout);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].id, b[i].id) << i;
    ASSERT_EQ(a[i].index, b[i].index) << i;
    ASSERT_EQ(a[i].x, b[i].x) << i;
  }
}

TEST(LongLines, PiecesGiveTheWholeLinesGlyphsAndRows) {
  struct Case {
    const char* name;
    std::string text;
    bool exact_rows;  // cuts between two letters may drop a kerning pair: rows may then differ
  };
  const Case cases[] = {
      {"prose", prose(60000), true},
      {"ideographs", ideographs(60000), true},
      {"minified script", minified(60000), false},
      {"short line, one piece", prose(2000), true},
      {"faces changing every few words", mixed_faces(60000), true},
      {"emoji, flags and combining marks", emoji(60000), true},
      {"ideographs in clauses", clauses(60000), true},
      {"words of letters with combining marks", marked_words(60000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextSystem& ts = shared_ts();
    const TextRun r = plain_run(c.text.size());
    const std::vector<WrappedLine> got = ts.shape_text(c.text, 16, std::span<const TextRun>(&r, 1), 300.f);
    ASSERT_EQ(got.size(), 1u);
    // The same line shaped in one go and broken with the break iterator over all of it.
    const ShapedLine whole = ts.impl().shape(c.text, 16, {r});
    const WrappedLine want = ts.wrap_line(whole, 300.f);
    const std::vector<Flat> a = flat(got[0].line.layout), b = flat(whole.layout);
    ASSERT_EQ(a.size(), b.size());
    // Pens: the line shaped whole adds every advance to one float, which drifts by pixels over
    // hundreds of thousands of them; pieces add up short sums. So compare the steps from glyph
    // to glyph (a float's step at these x is 1/32 px), and the rows where the drift is small.
    size_t steps_apart = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].id, b[i].id) << i;
      ASSERT_EQ(a[i].index, b[i].index) << i;
      if (i > 0 && std::abs((a[i].x - a[i - 1].x) - (b[i].x - b[i - 1].x)) > 0.1f) ++steps_apart;
    }
    // A cut between two letters loses the kerning pair across it.
    EXPECT_LE(steps_apart, c.exact_rows ? 0u : long_line_cuts(c.text).size());
    const auto rows = rows_of(got[0]), want_rows = rows_of(want);
    const size_t early = std::min<size_t>(100, want_rows.size());
    ASSERT_GE(rows.size(), early);
    if (c.exact_rows) {
      EXPECT_EQ(std::vector(rows.begin(), rows.begin() + ptrdiff_t(early)),
                std::vector(want_rows.begin(), want_rows.begin() + ptrdiff_t(early)));
    }
    EXPECT_NEAR(double(rows.size()), double(want_rows.size()), 0.01 * double(want_rows.size()) + 1);
    EXPECT_NEAR(got[0].line.layout.width, whole.layout.width, 1e-4f * whole.layout.width);
    EXPECT_EQ(got[0].line.layout.ascent, whole.layout.ascent);
    EXPECT_EQ(got[0].line.layout.descent, whole.layout.descent);
    ts.end_frame();
    ts.end_frame();
  }
}

// Put together from its pieces, a line holds no glyphs of its own: its runs show the pieces'
// glyphs where the pieces keep them, which hold about the line's glyphs and no more, also when
// the line changes faces often.
TEST(LongLines, ALineShowsItsPiecesGlyphsWhereTheyLie) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"one face", prose(200000)},
      {"faces changing every few words", mixed_faces(200000)},
      {"ideographs in clauses", clauses(200000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextSystem ts;
    const TextRun r = plain_run(c.text.size());
    const RunList handed{r};
    const std::vector<WrappedLine> got = ts.shape_text(c.text, 16, handed, 300.f);
    ASSERT_EQ(got.size(), 1u);
    const LineLayout& L = got[0].line.layout;
    EXPECT_EQ(ts.impl().work.glyphs_placed, 0u);
    EXPECT_EQ(got[0].line.runs.spans().data(), handed.spans().data()) << "runs handed over whole are kept as they are";
    std::vector<const std::vector<ShapedGlyph>*> storages;
    for (const ShapedRun& run : L.runs) {
      ASSERT_TRUE(run.glyphs.storage());
      if (storages.empty() || storages.back() != run.glyphs.storage().get())
        storages.push_back(run.glyphs.storage().get());
    }
    EXPECT_EQ(storages.size(), long_line_cuts(c.text).size() + 1) << "a piece's runs share its storage";
    size_t room = 0;
    for (const auto* s : storages) room += s->capacity();
    if (c.text.find("中 ") != std::string::npos) {
      EXPECT_GT(L.runs.size(), 1000u);
    }
    EXPECT_LE(double(room), 1.25 * double(L.glyph_count()) + 64);
    // Asked for again, the line shows the same glyphs and text runs (held once).
    const std::vector<WrappedLine> again = ts.shape_text(c.text, 16, std::span<const TextRun>(&r, 1), 300.f);
    EXPECT_EQ(again[0].line.runs.spans().data(), got[0].line.runs.spans().data());
    EXPECT_EQ(again[0].line.layout.runs.back().glyphs.raw(), L.runs.back().glyphs.raw());
    EXPECT_EQ(ts.impl().work.glyphs_placed, 0u);
  }
}

// The same line after an edit shows the glyphs of the pieces the edit left alone where they
// lay before (none copied) and comes out as a fresh text system makes it, pens, indexes and
// rows alike.
TEST(LongLines, AnEditedLineIsTheLineAFreshTextSystemMakes) {
  struct Edit {
    const char* name;
    size_t at;
    std::string insert;
    bool starts_alike;  // its first piece is the line's before
  };
  struct Kind {
    const char* name;
    std::string text;
  };
  const Kind kinds[] = {{"prose", prose(120000)}, {"ideographs in clauses", clauses(120000)},
                        {"emoji, flags and combining marks", emoji(120000)}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string& base = k.text;
    const Edit edits[] = {{"letter in the middle", next_cluster(base, 60001), "a", true},
                          {"word at the start", 0, "Note: ", false},
                          {"letter at the end", base.size(), "z", true},
                          {"the same line again", 0, "", true},
                          {"most of the line cut away", next_cluster(base, 20000), "", true}};
    for (const Edit& e : edits) {
      SCOPED_TRACE(e.name);
      TextSystem ts;
      TextRun r = plain_run(base.size());
      std::vector<WrappedLine> before = ts.shape_text(base, 16, std::span<const TextRun>(&r, 1), 300.f);
      const auto first = before[0].line.layout.runs[0].glyphs.storage();
      before.clear();
      ts.end_frame();
      std::string edited = base;
      if (e.insert.empty() && e.at > 0)
        edited.resize(e.at);
      else
        edited.insert(e.at, e.insert);
      r.len = edited.size();
      const TextSystem::Impl::Work was = ts.impl().work;
      const std::vector<WrappedLine> got = ts.shape_text(edited, 16, std::span<const TextRun>(&r, 1), 300.f);
      EXPECT_EQ(got[0].line.layout.runs[0].glyphs.storage() == first, e.starts_alike);
      EXPECT_EQ(ts.impl().work.glyphs_placed, was.glyphs_placed);
      EXPECT_EQ(ts.impl().work.runs_placed - was.runs_placed, got[0].line.layout.runs.size());
      TextSystem fresh;
      const std::vector<WrappedLine> want = fresh.shape_text(edited, 16, std::span<const TextRun>(&r, 1), 300.f);
      expect_as_fresh(got[0], want[0]);
      EXPECT_EQ(got[0].line.layout.width, want[0].line.layout.width);
    }
  }
}

// Runs as the editor gives CJK prose: each full-width comma and stop a run of its own, in
// another family.
std::vector<TextRun> punctuation_runs(const std::string& s) {
  std::vector<TextRun> out;
  size_t from = 0;
  for (size_t i = 0; i + 3 <= s.size(); ++i) {
    if (s.compare(i, 3, "\uFF0C") != 0 && s.compare(i, 3, "\u3002") != 0) continue;
    if (i > from) out.push_back(plain_run(i - from));
    TextRun mark = plain_run(3);
    mark.font.family = "PingFang SC";
    out.push_back(mark);
    from = i + 3;
  }
  if (from < s.size()) out.push_back(plain_run(s.size() - from));
  return out;
}

// A letter typed into CJK prose whose every punctuation mark is a run of its own: the line and
// its pieces are found by their runs' lengths and style numbers, so the styles hashed or compared
// in full are a few a piece, however many runs the line holds (tens a piece here); and the line
// is the one a fresh text system makes.
TEST(LongLines, AnEditLooksAtAFewStylesAPieceHoweverManyRunsTheLineHolds) {
  for (size_t bytes : {150000u, 300000u}) {
    SCOPED_TRACE(bytes);
    const std::string base = clauses(bytes);
    TextSystem ts;
    const RunList runs(punctuation_runs(base));
    ASSERT_GT(runs.size(), bytes / 40);
    ts.shape_text(base, 16, runs, 300.f);
    ts.end_frame();
    const size_t at = next_cluster(base, bytes / 2);
    ASSERT_NE(base.compare(at, 3, "\uFF0C"), 0);
    std::string edited = base;
    edited.insert(at, "\u5B57");
    const RunList edited_runs(punctuation_runs(edited));
    const uint64_t compared = ts.impl().work.styles_compared;
    const std::vector<WrappedLine> got = ts.shape_text(edited, 16, edited_runs, 300.f);
    const size_t pieces = long_line_cuts(edited).size() + 1;
    ASSERT_GT(runs.size(), 10 * pieces);
    EXPECT_LE(ts.impl().work.styles_compared - compared, 3 * pieces + 8);
    TextSystem fresh;
    const std::vector<WrappedLine> want = fresh.shape_text(edited, 16, edited_runs, 300.f);
    expect_as_fresh(got[0], want[0]);
    EXPECT_EQ(got[0].line.runs, edited_runs);
  }
}

TEST(LongLines, AnEditReshapesItsOwnPiece) {
  struct Edit {
    const char* name;
    size_t at;
    std::string insert;
  };
  const std::string base = prose(200000);
  const Edit edits[] = {{"letter in the middle", 100003, "a"},
                        {"space in the middle", 100003, " "},
                        {"word at the start", 0, "Note: "},
                        {"letter at the end", base.size(), "z"}};
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    TextSystem ts;
    const std::vector<LineCut> cuts = long_line_cuts(base);
    ASSERT_GT(cuts.size(), 10u);
    TextRun r = plain_run(base.size());
    ts.shape_text(base, 16, std::span<const TextRun>(&r, 1), 400.f);
    std::string edited = base;
    edited.insert(e.at, e.insert);
    r.len = edited.size();
    const uint64_t missed = ts.cache_misses(), hit = ts.cache_hits();
    const std::vector<WrappedLine> got = ts.shape_text(edited, 16, std::span<const TextRun>(&r, 1), 400.f);
    // Shaped anew: the line itself and the piece that changed (its neighbour too when the edit
    // moved a cut); every other piece comes from the cache.
    EXPECT_LE(ts.cache_misses() - missed, 3u);
    EXPECT_GE(ts.cache_hits() - hit, cuts.size() - 1);
    // And the result is the edited line's.
    TextSystem fresh;
    const std::vector<WrappedLine> want = fresh.shape_text(edited, 16, std::span<const TextRun>(&r, 1), 400.f);
    EXPECT_EQ(rows_of(got[0]), rows_of(want[0]));
    EXPECT_EQ(got[0].line.layout.glyph_count(), want[0].line.layout.glyph_count());
  }
}

// Cuts fall on grapheme cluster boundaries, never before a space, and say whether a line may
// break there as line breaking over the whole text does.
// An edit in a long line of any kind of text shapes and segments its own neighbourhood only,
// wherever it falls; what it costs besides (glyphs put together, rows looked at) grows with the
// line no faster than the line does.
TEST(LongLines, AnEditCostsItsNeighbourhoodAndGrowsWithTheLine) {
  struct Kind {
    const char* name;
    std::string (*make)(size_t);
  };
  const Kind kinds[] = {{"prose", prose},
                        {"ideographs in clauses", clauses},
                        {"emoji, flags and combining marks", emoji},
                        {"words of letters with combining marks", marked_words}};
  struct Cost {
    TextSystem::Impl::Work work;
    size_t glyphs, rows;
  };
  // What typing a letter at a fraction of the line costs, the line laid out before.
  auto cost = [](const std::string& base, double at) {
    TextSystem ts;
    TextRun r = plain_run(base.size());
    ts.shape_text(base, 16, std::span<const TextRun>(&r, 1), 300.f);
    ts.end_frame();
    std::string edited = base;
    edited.insert(next_cluster(base, size_t(double(base.size()) * at)), "a");
    r.len = edited.size();
    const TextSystem::Impl::Work before = ts.impl().work;
    const WrappedLine got = ts.shape_text(edited, 16, std::span<const TextRun>(&r, 1), 300.f).at(0);
    const TextSystem::Impl::Work after = ts.impl().work;
    return Cost{{after.shaped_bytes - before.shaped_bytes, after.glyphs_placed - before.glyphs_placed,
                 after.runs_placed - before.runs_placed, after.wrap_steps - before.wrap_steps},
                got.line.layout.glyph_count(), got.row_count()};
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string small = k.make(150000), large = k.make(300000);
    for (double at : {0.5, 0.97}) {
      SCOPED_TRACE(at);
      const Cost a = cost(small, at), b = cost(large, at);
      // The piece edited and a neighbour at most, in lines of either length.
      EXPECT_LT(a.work.shaped_bytes, 40000u);
      EXPECT_LT(b.work.shaped_bytes, 40000u);
      // No glyph copied, a run of glyphs per piece and face; the break opportunities of a piece
      // or two, then a step a row (a row holds several opportunities: looking at all of them
      // after the edit costs more).
      EXPECT_EQ(b.work.glyphs_placed, 0u);
      EXPECT_LE(double(b.work.runs_placed), 2.2 * double(a.work.runs_placed) + 64);
      EXPECT_LE(b.work.wrap_steps, b.rows + 4000);
      EXPECT_LE(double(b.work.wrap_steps), 2.2 * double(a.work.wrap_steps) + 2000);
    }
  }
}

TEST(LongLines, CutsFallWhereNothingLooksAcross) {
  struct Case {
    const char* name;
    std::string text;
    bool any;
  };
  const Case cases[] = {
      {"prose", prose(100000), true},
      {"ideographs", ideographs(100000), true},
      {"ideographs in clauses", clauses(100000), true},
      {"minified script", minified(100000), true},
      {"emoji, flags and combining marks", emoji(100000), true},
      {"one emoji over and over", [] {
         std::string s;
         while (s.size() < 100000) s += "\xF0\x9F\x98\x80";
         return s;
       }(),
       true},
      {"flags only: which indicators pair up is known only from the run's start", [] {
         std::string s;
         while (s.size() < 100000) s += "\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7";
         return s;
       }(),
       false},
      {"words of letters with combining marks", marked_words(100000), true},
      {"punctuation only: no place to cut", [] {
         std::string s;
         while (s.size() < 100000) s += "-=+*";
         return s;
       }(),
       false},
  };
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> chars(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
  std::unique_ptr<icu::BreakIterator> lines(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), err));
  ASSERT_TRUE(U_SUCCESS(err));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LineCut> cuts = long_line_cuts(c.text);
    EXPECT_EQ(!cuts.empty(), c.any);
    UText* ut = utext_openUTF8(nullptr, c.text.data(), int64_t(c.text.size()), &err);
    chars->setText(ut, err);
    lines->setText(ut, err);
    size_t prev = 0;
    for (const LineCut& cut : cuts) {
      ASSERT_GT(cut.at, prev + 1000);
      ASSERT_LT(cut.at, c.text.size());
      const auto next = static_cast<unsigned char>(c.text[cut.at]);
      EXPECT_NE(next, ' ');
      EXPECT_TRUE(chars->isBoundary(int32_t(cut.at))) << cut.at;
      EXPECT_EQ(cut.breakable, lines->isBoundary(int32_t(cut.at))) << cut.at;
      prev = cut.at;
    }
    utext_close(ut);
    // Pieces stay small enough that reshaping one is cheap.
    if (!cuts.empty()) {
      EXPECT_LT(c.text.size() - cuts.back().at, 20000u);
    }
  }
}

// A long line wrapped again after an edit keeps the rows before the edit and wraps from there:
// every row (down to the glyph each starts at) is the one the edited line gets wrapped afresh.
TEST(LongLines, RowsAfterAnEditAreTheRowsOfTheEditedLine) {
  struct Edit {
    size_t at;          // from the text's start; past its end: at the end
    size_t erase;       // bytes removed there first
    std::string insert;
  };
  struct Case {
    const char* name;
    std::string text;
    float width;
    std::vector<Edit> edits;  // applied one after another, each wrapped against the last
  };
  const std::string p = prose(120000), cjk = ideographs(120000), min = minified(120000), emo = emoji(120000),
                    cl = clauses(120000), mw = marked_words(120000);
  // Where the fourth piece of the prose starts, and the byte before it.
  const size_t cut = long_line_cuts(p).at(3).at;
  const Case cases[] = {
      {"prose: letters typed one by one", p, 400.f, {{60001, 0, "a"}, {60002, 0, "b"}, {60003, 0, "c"}}},
      {"prose: backspace, then a space that moves a row end", p, 400.f, {{60010, 1, ""}, {60009, 0, " "}}},
      {"prose: a word typed at a piece's start", p, 400.f, {{cut, 0, "Note "}}},
      {"prose: the byte before a piece's start removed", p, 400.f, {{cut - 1, 1, ""}}},
      {"prose: a paste at the start, a letter at the end", p, 400.f, {{0, 0, prose(9000)}, {SIZE_MAX, 0, "z"}}},
      {"prose: most of the line removed", p, 400.f, {{100, 110000, ""}}},
      {"prose: a narrow column", p, 37.f, {{70001, 0, "wordwordwordword"}}},
      {"ideographs: one typed, one removed", cjk, 300.f, {{60000, 0, "中"}, {30000, 3, ""}}},
      {"ideographs: letters where a cut was", cjk, 300.f, {{long_line_cuts(cjk).at(2).at, 0, "ab"}}},
      {"minified script: a letter and a space", min, 250.f, {{50001, 0, "q"}, {90000, 0, " "}}},
      {"emoji: letters typed, a flag removed, a joiner that makes one cluster of two",
       emo,
       300.f,
       {{next_cluster(emo, 60000), 0, "ab"},
        {emo.find("\U0001F1EF", 30000), 8, ""},
        {emo.find("\U0001F468", 80000), 0, "\U0001F469\u200D"}}},
      {"ideographs in clauses: one typed, a comma removed",
       cl,
       300.f,
       {{60000, 0, "中"}, {cl.find("\uFF0C", 40000), 3, ""}}},
      {"letters with marks: a mark typed, a word removed", mw, 300.f,
       {{mw.find(' ', 60000) - 1, 0, "\u0301"}, {mw.find(' ', 30000), 8, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextSystem ts;
    std::string text = c.text;
    TextRun r = plain_run(text.size());
    ts.shape_text(text, 16, std::span<const TextRun>(&r, 1), c.width);
    for (size_t i = 0; i < c.edits.size(); ++i) {
      SCOPED_TRACE(i);
      const Edit& e = c.edits[i];
      const size_t at = std::min(e.at, text.size());
      text.erase(at, e.erase);
      text.insert(at, e.insert);
      r.len = text.size();
      const WrappedLine got = ts.shape_text(text, 16, std::span<const TextRun>(&r, 1), c.width).at(0);
      TextSystem fresh;
      const WrappedLine want = fresh.shape_text(text, 16, std::span<const TextRun>(&r, 1), c.width).at(0);
      ASSERT_EQ(got.wraps.size(), want.wraps.size());
      for (size_t k = 0; k < want.wraps.size(); ++k) ASSERT_EQ(got.wraps[k], want.wraps[k]) << "row " << k + 1;
      EXPECT_EQ(rows_of(got), rows_of(want));
      ts.end_frame();
    }
  }
}

// Cuts found again after an edit, from the cuts before it, are the cuts of the edited line.
TEST(LongLines, CutsAfterAnEditAreTheEditedLinesCuts) {
  struct Case {
    const char* name;
    std::string before;
    size_t at;     // past the end: at the end
    size_t erase;  // bytes removed there first
    std::string insert;
  };
  const std::string p = prose(150000), cjk = ideographs(150000), min = minified(150000);
  const std::vector<LineCut> pc = long_line_cuts(p);
  ASSERT_GT(pc.size(), 10u);
  const Case cases[] = {
      {"prose: a letter in the middle", p, 75001, 0, "a"},
      {"prose: a letter removed in the middle", p, 75001, 1, ""},
      {"prose: a space on a cut", p, pc[5].at, 0, " "},
      {"prose: the space before a cut removed", p, pc[5].at - 1, 1, ""},
      {"prose: a letter just after a cut", p, pc[5].at + 1, 0, "x"},
      {"prose: a word at the start", p, 0, 0, "Note: "},
      {"prose: a letter at the end", p, SIZE_MAX, 0, "z"},
      {"prose: the last piece removed", p, pc.back().at, SIZE_MAX, ""},
      {"prose: a paste that doubles the line", p, 60000, 0, prose(150000)},
      {"prose: the middle removed", p, 20000, 110000, ""},
      {"ideographs: one typed", cjk, 90000, 0, "中"},
      {"ideographs: letters typed", cjk, 30000, 0, "abc def"},
      {"minified script: a letter and a space", min, 70000, 0, "q "},
      {"another line altogether", min, 0, SIZE_MAX, prose(90000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.before;
    const size_t at = std::min(c.at, text.size());
    text.erase(at, c.erase);
    text.insert(at, c.insert);
    EXPECT_EQ(long_line_cuts(text, c.before, long_line_cuts(c.before)), long_line_cuts(text));
  }
}

// What a window shows of a wrapped line painted with `paint`, as ARGB pixels.
QImage painted(std::function<void(Window&, App&)> paint) {
  struct Canvas {
    std::function<void(Window&, App&)> paint;
    AnyElement render(Window&, EntityCx<Canvas>&) {
      auto f = paint;
      return div().size_full().child(
          canvas([](Bounds, Window&, App&) {}, [f](Bounds, Window& w, App& app) { f(w, app); }).size_full());
    }
  };
  testing::TestApp t;
  auto w = t.open_window<Canvas>({400, 300}, [paint](Window&, App& app) { return app.insert_entity(Canvas{paint}); });
  t.run_until_parked();
  return w.image(1).convertToFormat(QImage::Format_ARGB32);
}

// Painting inside a mask leaves out rows and glyphs the mask hides: what shows inside the mask
// is what the line painted whole shows there.
TEST(LongLines, PaintingInsideAMaskShowsWhatTheWholeLineShows) {
  struct Case {
    const char* name;
    std::optional<float> wrap;
    float origin_x, origin_y;  // where the line starts, against the mask at (100, 100)
  };
  const Case cases[] = {
      {"wrapped, rows above and below the mask", 150.f, 100.f, -10000.f},
      {"wrapped, the mask at the line's start", 150.f, 100.f, 95.f},
      {"not wrapped, the mask in the middle of the line", std::nullopt, -50000.f, 110.f},
  };
  const std::string text = prose(20000);
  const Bounds mask{100, 100, 200, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto draw = [&](bool masked) {
      return painted([&, masked](Window& w, App& app) {
        const TextRun r = plain_run(text.size());
        const WrappedLine wl = text_system(app).shape_text(text, 16, std::span<const TextRun>(&r, 1), c.wrap)[0];
        std::vector<float> tops;
        for (size_t i = 0; i < wl.row_count(); ++i) tops.push_back(20.f * float(i));
        auto paint = [&] { wl.paint(Point{c.origin_x, c.origin_y}, tops, 20, TextAlign::Left, 150, w); };
        if (masked)
          w.with_content_mask(ContentMask{mask}, paint);
        else
          paint();
      });
    };
    const QImage whole = draw(false), masked = draw(true);
    size_t ink = 0, differ = 0;
    for (int y = 100; y < 200; ++y)
      for (int x = 100; x < 300; ++x) {
        if (whole.pixel(x, y) != whole.pixel(0, 0)) ++ink;
        if (whole.pixel(x, y) != masked.pixel(x, y)) ++differ;
      }
    EXPECT_GT(ink, 200u);  // text shows there
    EXPECT_EQ(differ, 0u);
  }
}

}  // namespace long_line_test
}  // namespace gui
