// Formula layout through the engine: display mode, caching, struts, lines and tags, bad input,
// the time limit, generated images, MathML and the embedded fonts.
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QSvgRenderer>
#include <set>

#include "base/assets.h"
#include "math/cache.h"
#include "math/katex.h"
#include "math_test_util.h"
#include "text/text_impl.h"

using namespace math_test;

namespace {

const gui::Hsla kInk = gui::rgb(0x1F2329);

// Passes the same ink and the one shared text system on every call, so two calls with equal
// arguments ask for the same layout. The caching test compares their results as pointers. A null
// result means the formula could not be laid out.
std::shared_ptr<const Math> lay(std::string_view text, bool display = false, uint32_t start = 0, float size = 18) {
  return layout(text, display, kInk, size, start, text_system());
}

// The texts of the glyph runs of a formula, in order.
std::vector<std::string> texts(const Math& m) {
  // Reads only the formula's own items. Runs inside the tag are left out, so a test that wants
  // them passes the tag itself.
  std::vector<std::string> out;
  for (const auto& l : items_of<Item::Line>(m.items)) out.push_back(l.line.text);
  return out;
}

TEST(MathDisplay, IsBlock) {
  struct Case {
    const char* text;
    bool want;
  };
  // The answer comes from the source text alone, so even an unclosed or unknown command gets one.
  // Line breaks may stand between \begin and its brace but a space may not, the environment name
  // must match whole, and \tag matches as a prefix, which is why \tagged counts. A first
  // environment that is no block does not end the search: pmatrix followed by equation is still a
  // block.
  const Case cases[] = {
      {"\\begin{align}a&=b\\end{align}", true},
      {"\\begin{align*}a&=b\\end{align*}", false},
      {"\\begin\n\n{gather}a\\end{gather}", true},
      {"\\begin {gather}a\\end{gather}", false},
      {"x \\tag{1}", true},
      {"x \\tag*{A}", true},
      {"\\tagged", true},
      {"\\begin{CD}A @>>> B\\end{CD}", true},
      {"\\begin{cases}a\\end{cases}", false},
      {"\\begin{aligned}a\\end{aligned}", false},
      {"\\begin{pmatrix}a\\end{pmatrix} \\begin{equation}x\\end{equation}", true},
      {"\\begin{equationx}", false},
      {"\\begin{split", false},
      {"x^2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_block(c.text), c.want) << c.text;
}

TEST(MathLayout, SameInputsShareOneLayoutAndFailuresAreCached) {
  auto a = lay("x^2+y");
  ASSERT_TRUE(a);
  // Compares the pointers, not the contents: a hit must hand back the same object. Start number,
  // size and colour each have to be part of the key, or a formula would appear with another one's
  // number or ink.
  EXPECT_EQ(lay("x^2+y"), a);
  EXPECT_NE(lay("x^2+y", false, 1), a);
  // Floats near 18 lie about 0.0000019 apart, so this is the next one above 18. The size is
  // compared exactly, not rounded.
  EXPECT_NE(lay("x^2+y", false, 0, 18.000002f), a);
  EXPECT_NE(layout("x^2+y", false, gui::rgb(0xFF0000), 18, 0, text_system()), a);

  // The counter runs for the whole process, so only its growth is checked. Growth of exactly one
  // needs a formula that is not yet in the cache: the first call reaches the engine, the second
  // finds the stored failure.
  uint64_t before = katex::calls();
  EXPECT_FALSE(lay("\\frac{1}"));
  EXPECT_FALSE(lay("\\frac{1}"));
  EXPECT_EQ(katex::calls(), before + 1);
}

TEST(MathLayout, OneLineMeetsTheStruts) {
  auto m = lay("x^2");
  ASSERT_TRUE(m);
  // At size 18 the struts give 16.479 above the baseline and 5.121 below it, together 1.2 times
  // the size. Content may exceed them, hence the lower bounds here. The empty formula has exactly
  // these values and zero width, and it counts as a success, not as bad input.
  EXPECT_GE(m->h, 0.9155f * 18);
  EXPECT_GE(m->d, 0.2845f * 18);
  EXPECT_GT(m->w, 0);
  EXPECT_FALSE(m->tag);
  auto empty = lay("");
  ASSERT_TRUE(empty);
  EXPECT_FLOAT_EQ(empty->w, 0);
  EXPECT_FLOAT_EQ(empty->h, 0.9155f * 18);
  EXPECT_FLOAT_EQ(empty->d, 0.2845f * 18);
}

TEST(MathLayout, DisplayLinesAreCentredInlineLinesLeftAligned) {
  // A narrow line above a wide one, so centring has to move the first line well to the right,
  // while left alignment keeps it at 0.
  const char* src = "\\text{i}\\\\\\text{wwwwwwww}";
  auto d = lay(src, true);
  auto i = lay(src, false);
  ASSERT_TRUE(d && i);
  auto first_x = [](const Math& m) { return items_of<Item::Line>(m.items).at(0).x; };
  auto last_y = [](const Math& m) { return items_of<Item::Line>(m.items).back().y; };
  EXPECT_FLOAT_EQ(first_x(*i), 0);
  EXPECT_GT(first_x(*d), 10);
  EXPECT_GT(last_y(*d), 18);     // the second line sits below the first
  // The depth takes in the whole second line: at least one line of 18 plus that line's own strut
  // depth of 5.121.
  EXPECT_GT(d->d, 18 + 0.2845f * 18);
}

TEST(MathLayout, TagsAndEquationNumbersAreLaidOutApart) {
  auto tagged = lay("\\begin{equation}a=b\\tag{7}\\end{equation}", true);
  ASSERT_TRUE(tagged);
  ASSERT_TRUE(tagged->tag);
  // A tag written in the source comes out as three runs, while an automatic number such as (5) is
  // a single run.
  EXPECT_EQ(texts(*tagged->tag), std::vector<std::string>({"(", "7", ")"}));
  for (const auto& t : texts(*tagged)) EXPECT_NE(t, "7");

  // The start is the count of numbers already used, so 4 shows (5) and (6). Since numbers_in gives
  // 2 for this source, a following formula would start at 6.
  auto aligned = lay("\\begin{align}a&=b\\\\c&=d\\end{align}", true, 4);
  ASSERT_TRUE(aligned && aligned->tag);
  EXPECT_EQ(texts(*aligned->tag), std::vector<std::string>({"(5)", "(6)"}));
  EXPECT_EQ(numbers_in("\\begin{align}a&=b\\\\c&=d\\end{align}"), 2u);
}

TEST(MathLayout, BadInputIsAbsent) {
  // Balanced braces, so the nesting depth alone makes this one fail. The last case is a macro that
  // expands to itself without end. Both must come back as null instead of exhausting the stack or
  // hanging.
  std::string braces(5000, '{');
  braces += "x" + std::string(5000, '}');
  const std::string cases[] = {
      "\\frac{1}",
      "\\notacommandatall{x}",
      braces,
      "\\def\\a{\\a}\\a",
  };
  for (const std::string& c : cases) EXPECT_FALSE(lay(c, is_block(c))) << c.substr(0, 40);
  // The engine has to stay usable after the failures above.
  EXPECT_TRUE(lay("\\text{still fine}"));
}

TEST(MathLayout, ARenderPastTheTimeLimitIsInterrupted) {
  std::string slow;
  for (int i = 0; i < 3000; ++i) slow += "\\frac{a_{" + std::to_string(i) + "}}{\\sqrt{b}}+";
  slow += "c";
  // The limit holds for the whole process, so it is put back before anything else is laid out. The
  // check in between is an EXPECT because a failing ASSERT would return early and leave 1 ms in
  // force for later tests.
  auto limit = katex::time_limit();
  katex::set_time_limit(std::chrono::milliseconds(1));
  EXPECT_FALSE(lay(slow));
  katex::set_time_limit(limit);
  // A text not used before, so the interrupted engine has to render it and no cached layout can
  // answer.
  EXPECT_TRUE(lay("\\sqrt{interrupted\\ before}"));
}

TEST(MathLayout, EveryGeneratedImageLoads) {
  const char* formulas[] = {
      "\\xrightarrow[below]{above}", "\\overbrace{a+b+c}^{n}", "\\underbrace{x+y}_{k}", "\\widehat{abc}",
      "\\sqrt[3]{\\frac{a}{b}}",     "\\overrightarrow{AB}",     "\\left(\\frac{\\frac{a}{b}}{c}\\right)",
      "\\cancel{x}",                 "\\xleftrightarrow{long}",  "\\overleftarrow{x+y}",
  };
  std::set<std::string> seen;
  for (const char* f : formulas) {
    auto m = lay(f, true);
    ASSERT_TRUE(m) << f;
    // These pointers lead into the formula, which m keeps alive for the length of the loop body.
    std::vector<const Item*> all;
    collect(*m, all);
    for (const Item* i : all) {
      const auto* s = std::get_if<Item::Svg>(&i->v);
      if (!s) continue;
      seen.insert(s->path);
      auto bytes = svg_asset(s->path);
      ASSERT_TRUE(bytes) << f;
      QSvgRenderer r(QByteArray::fromStdString(*bytes));
      EXPECT_TRUE(r.isValid()) << f << " " << *bytes;
      EXPECT_GT(s->w, 0);
      EXPECT_GT(s->h, 0);
    }
  }
  // Keeps the loop from passing when formulas yield no images. The set drops repeated paths, so at
  // least eight different images must come from the ten formulas.
  EXPECT_GE(seen.size(), 8u);
}

TEST(MathCaches, AnInsertionIntoAFullTableEmptiesIt) {
  BoundedMap<int, int> m;
  for (int i = 0; i < 2001; ++i) m.insert(i, i);
  EXPECT_EQ(m.size(), 2001u);  // 2000 entries take a 2001st
  // The size is tested before the insert. Key 2000 met 2000 entries and fitted; this key meets
  // 2001, so the table is cleared first and holds only the new entry.
  m.insert(5000, 1);
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.find(0), nullptr);
  ASSERT_TRUE(m.find(5000));
}

TEST(MathMl, RendersOrIsAbsent) {
  auto m = mathml("x^2");
  ASSERT_TRUE(m);
  EXPECT_NE(m->find("<math"), std::string::npos);
  EXPECT_EQ(m->find("katex-html"), std::string::npos);
  // No display flag is passed: block display follows from the source itself.
  auto block = mathml("\\begin{equation}x\\end{equation}");
  ASSERT_TRUE(block);
  EXPECT_NE(block->find("display=\"block\""), std::string::npos);
  EXPECT_FALSE(mathml("\\frac{"));
}

TEST(MathHtml, SourceIsTrimmedAndPrefixed) {
  // The bytes E3 80 80 are U+3000, the ideographic space, so trimming must know more than ASCII
  // white space.
  auto a = render_html(" \xE3\x80\x80x\n", false);
  auto b = render_html("x", false);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
}

TEST(MathFonts, TwentyFacesOfTheEngineFamilies) {
  auto fonts = load_fonts();
  ASSERT_EQ(fonts.size(), 20u);
  EXPECT_EQ(load_fonts()[0], fonts[0]);  // read once
  gui::TextSystem ts;
  ASSERT_TRUE(ts.add_fonts(fonts).ok());
  auto names = ts.all_font_names();
  for (std::string_view f : {family::MAIN, family::MATH, family::AMS, family::CALIGRAPHIC, family::FRAKTUR,
                             family::SANS, family::SCRIPT, family::TYPEWRITER, family::SIZE1, family::SIZE4})
    EXPECT_NE(std::find(names.begin(), names.end(), f), names.end()) << f;
  auto licence = assets::read("fonts/katex/LICENSE");
  ASSERT_TRUE(licence);
  EXPECT_NE(licence->find("Khan Academy"), std::string::npos);
}

// How the program registers the math fonts: neither they nor the engine are touched until a
// formula is laid out. It needs a process no formula has used: ctest gives the suite one of its
// own (VELTO_ALONE_SUITES), and run after other tests it runs again in a fresh process.
TEST(MathStart, EngineAndFontsWaitForTheFirstFormula) {
  // A started engine cannot be made unstarted, so the test runs itself again in a child process.
  // The variable marks that child: if the engine is already running there, the test fails instead
  // of starting yet another process.
  if (katex::started()) {
    ASSERT_EQ(std::getenv("VELTO_MATH_START_FRESH"), nullptr) << "the engine started before the first formula";
    QProcess fresh;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("VELTO_MATH_START_FRESH", "1");
    fresh.setProcessEnvironment(env);
    fresh.setProcessChannelMode(QProcess::MergedChannels);
    fresh.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=MathStart.EngineAndFontsWaitForTheFirstFormula", "--gtest_brief=1"});
    ASSERT_TRUE(fresh.waitForFinished(120'000));
    const std::string out = fresh.readAll().toStdString();
    EXPECT_EQ(fresh.exitCode(), 0) << out;
    // The exit code alone is not enough, since a filter that matches no test also exits with 0.
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
    return;
  }
  // A text system of its own, because the shared one reads the fonts as soon as it is created.
  gui::TextSystem ts;
  int loads = 0;
  ts.add_fonts_on_demand(font_families(), [&] {
    ++loads;
    return font_data();
  });
  auto names = ts.all_font_names();
  EXPECT_NE(std::find(names.begin(), names.end(), family::MAIN), names.end()) << "listed before they are read";

  // Text in other families, fallbacks included, reads none of them.
  gui::TextRun run;
  // The length counts UTF-8 bytes, not characters: 11 for the Latin part with its space, 6 for the
  // two Chinese characters, 1 for a space and 3 for the sum sign, 21 in all.
  run.len = std::string_view("Plain text 你好 ∑").size();
  run.font.family = ".SystemUIFont";
  gui::ShapedLine plain = ts.shape_line("Plain text 你好 ∑", 18, std::span<const gui::TextRun>(&run, 1));
  EXPECT_FALSE(plain.layout.runs.empty());
  EXPECT_EQ(loads, 0);
  EXPECT_FALSE(katex::started());

  auto m = layout("\\frac{a}{b}+\\mathbb{R}", false, kInk, 18, 0, ts);
  ASSERT_TRUE(m);
  EXPECT_TRUE(katex::started());
  EXPECT_EQ(loads, 1) << "every math font at once, once";
  size_t runs = 0;
  for (const auto& l : items_of<Item::Line>(m->items))
    for (const auto& r : l.line.layout.runs) {
      ++runs;
      EXPECT_TRUE(ts.family_of(r.font).starts_with("KaTeX_")) << ts.family_of(r.font);
      EXPECT_TRUE(ts.impl().fonts.face(r.font).from_memory) << "the embedded faces, not installed ones";
    }
  // Makes sure the loop above had runs to check: a, b and R at the least.
  EXPECT_GE(runs, 3u);
}

}  // namespace
