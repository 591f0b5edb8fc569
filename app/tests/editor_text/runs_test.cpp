// Styled runs of rich text: where runs split, their fonts, colours, underlines, weights and
// backgrounds, and how inline objects and placeholders are shaped.
#include "fixture.h"
#include "themes/editor_theme.h"

namespace rt_test {
namespace {

// The slice of text a run covers and the font family it got. Comparing vectors of these checks the
// split points and the fonts together.
struct Piece {
  std::string text;
  std::string family;
  bool operator==(const Piece&) const = default;
};
// Lets a failed comparison print readable pieces. It has to be in the namespace of Piece to be
// found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Piece& p) { return os << "{" << p.text << ", " << p.family << "}"; }

// Runs hold lengths, not positions, so the offset is summed up on the way. substr cuts a last run
// that is too long without complaint, which is why the sum is compared with the text size
// afterwards.
std::vector<Piece> pieces(const std::string& s, const gui::RunList& runs) {
  std::vector<Piece> out;
  size_t at = 0;
  for (const auto& r : runs) {
    out.push_back({s.substr(at, r.len), r.font.family});
    at += r.len;
  }
  EXPECT_EQ(at, s.size());
  return out;
}

model::RichText rich(std::vector<std::pair<std::string, model::Marks>> parts) {
  model::RichText t;
  for (auto& [s, m] : parts) t.push(s, m);
  return t;
}

// Turns the page font off, so that ordinary text resolves to the system font and the families in
// the tables do not depend on a theme.
TextSpec system_spec() {
  TextSpec s = plain_spec();
  s.page_font = false;
  return s;
}

using Runs = RichTextTest;

// Certain punctuation gets a run of its own: the full-width comma and bracket in the CJK font,
// curly quotes in Helvetica Neue. "你好，世界" therefore makes three runs. Inside inline code the split
// remains but each piece keeps the code font, and full-width letters such as ＡＢ are ordinary text.
TEST_F(Runs, PunctuationAndQuotesStandAloneInTheirFonts) {
  const std::string sys = ".SystemUIFont", cjk = "PingFang SC", hn = "Helvetica Neue";
  const model::Marks code = marks([](auto& m) { m.code = true; });
  struct Case {
    const char* name;
    bool tovik;
    model::RichText text;
    std::vector<Piece> want;
  };
  std::vector<Case> cases = {
      {"comma between words", false, model::RichText::plain("你好，世界"),
       {{"你好", sys}, {"，", cjk}, {"世界", sys}}},
      {"curly quotes around a word", false, model::RichText::plain("say \u201Chi\u201D now"),
       {{"say ", sys}, {"\u201C", hn}, {"hi", sys}, {"\u201D", hn}, {" now", sys}}},
      {"comma and quote inside inline code keep the code font", false, rich({{"a，\u2018b", code}}),
       {{"a", ".AppleSystemUIFontMonospaced"},
        {"，", ".AppleSystemUIFontMonospaced"},
        {"\u2018", ".AppleSystemUIFontMonospaced"},
        {"b", ".AppleSystemUIFontMonospaced"}}},
      {"tovik code font", true, rich({{"x、", code}}), {{"x", "Menlo"}, {"、", "Menlo"}}},
      {"full-width forms beyond the set join the text", false, model::RichText::plain("ＡＢ（"),
       {{"ＡＢ", sys}, {"（", cjk}}},
  };
  for (auto& c : cases) {
    use_style(c.tovik);
    // Built after use_style, because the code font differs between the looks: Menlo under tovik,
    // the system monospaced font otherwise.
    auto runs = build_runs(c.text, system_spec());
    EXPECT_EQ(pieces(c.text.text, runs), c.want) << c.name;
    for (const auto& r : runs) {
      EXPECT_EQ(r.font.fallbacks, (std::vector<std::string>{"PingFang SC", "Apple Color Emoji"})) << c.name;
      EXPECT_FALSE(r.strikethrough) << c.name;
    }
  }
}

// In a long text the lone marks are looked for sixteen bytes at a time: each is found wherever it
// falls in such a stretch, with ideographs, letters, joiners and other three-byte characters
// that start as the marks do around it.
// However many runs they make, the runs name three styles, each held once.
TEST_F(Runs, LoneMarksAreFoundAnywhereInALongText) {
  const std::string sys = ".SystemUIFont", cjk = "PingFang SC", hn = "Helvetica Neue";
  use_style(false);
  std::string text;
  std::vector<Piece> want;
  std::string plain;
  // The stretch length repeats every 17 rounds, the mark every 4 and the filler every 3. As 17 * 4
  // = 68 is below 72, each length meets each mark at least once. For i = 5 the stretch is five
  // letters in 8 bytes, the filler is the joiner and the ideographic space in 6, and the mark is
  // the full-width comma in the CJK font.
  for (size_t i = 0; i < 72; ++i) {
    // A stretch whose length walks through every remainder of sixteen, then a mark.
    for (size_t k = 0; k < i % 17; ++k) plain += k % 2 ? "a" : "\u00E9";
    // No marks: a radical, an ideograph and a dash, a joiner and the ideographic space (the
    // radical, dash and joiner start with E2, the space with E3 80, as marks do).
    plain += i % 3 == 0 ? "\u2E80" : i % 3 == 1 ? "\u4E2D\u2014" : "\u200D\u3000";
    text += plain;
    // The filler keeps plain from being empty even when i % 17 is 0, so two marks never touch and
    // the expected list has exactly two pieces per round.
    want.push_back({plain, sys});
    plain.clear();
    const char* mark = i % 4 == 0 ? "\u201C" : i % 4 == 1 ? "\uFF0C" : i % 4 == 2 ? "\u3002" : "\uFF1F";
    text += mark;
    want.push_back({mark, i % 4 == 0 ? hn : cjk});
  }
  const gui::RunList runs = build_runs(model::RichText::plain(text), system_spec());
  EXPECT_EQ(pieces(text, runs), want);
  // One style each for the system font, the CJK font and Helvetica Neue, although there are 144
  // runs.
  EXPECT_EQ(runs.styles().size(), 3u);
}

// The order of precedence is the family in the spec, then the theme's page font if page_font is
// set, then the system font. Each step takes away the source that won before, while the theme
// keeps its page font throughout.
TEST_F(Runs, FamilyComesFromTheSpecThenThePageFont) {
  use_style(false, [](themes::Style& s) { s.values["page.font"] = themes::Val::family("Times New Roman"); });
  TextSpec spec = plain_spec();
  spec.page_font = true;
  EXPECT_EQ(build_runs(model::RichText::plain("a"), spec)[0].font.family, "Times New Roman");
  spec.family = "Menlo";
  EXPECT_EQ(build_runs(model::RichText::plain("a"), spec)[0].font.family, "Menlo");
  spec.family.reset();
  spec.page_font = false;
  EXPECT_EQ(build_runs(model::RichText::plain("a"), spec)[0].font.family, ".SystemUIFont");
}

TEST_F(Runs, Colours) {
  const gui::Hsla code_color = gui::rgb(0x00AA00);
  // Only the look without tovik gets a code colour from the theme; the tovik cases run on the
  // style as it comes.
  auto styled = [&](bool tovik) {
    use_style(tovik, [&](themes::Style& s) {
      if (!tovik) s.values["code.color"] = themes::Val::of_color(code_color);
    });
  };
  const uint32_t text = 0x1F2225;
  struct Case {
    const char* name;
    bool tovik;
    bool quoted;
    model::Marks marks;
    // Evaluated after styled() has run for the case, so that a wanted colour may depend on the
    // active style.
    std::function<uint32_t()> want;
  };
  std::vector<Case> cases = {
      {"struck opaque text", false, false, marks([](auto& m) { m.strike = true; }),
       [&] { return rgba8(text, 0.65f); }},
      {"struck link keeps the link colour", false, false,
       marks([](auto& m) {
         m.strike = true;
         m.set_link("https://x");
       }),
       [] { return rgba8(0x105592, 1); }},
      {"tovik link is primary-500", true, false, marks([](auto& m) { m.set_link("https://x"); }),
       [] { return rgba8(0x336DF4, 1); }},
      {"tovik does not dim struck text", true, false, marks([](auto& m) { m.strike = true; }),
       [&] { return rgba8(text, 1); }},
      {"inline code takes the theme's code colour", false, false, marks([](auto& m) { m.code = true; }),
       [&] { return u32(code_color); }},
      {"an unknown colour name falls back to the code colour", false, false,
       marks([](auto& m) {
         m.code = true;
         m.set_color("nope");
       }),
       [&] { return u32(code_color); }},
      {"a named colour in a quote at 70 %", false, true, marks([](auto& m) { m.set_color("red"); }),
       [] { return u32(editor_theme::text_color("red")->opacity(0.7f)); }},
  };
  for (auto& c : cases) {
    styled(c.tovik);
    TextSpec spec = plain_spec();
    spec.quoted = c.quoted;
    model::RichText t = rich({{"word", c.marks}});
    // Checked both directly and through build_runs, since the two must agree: the painting tests
    // use span_color to find the strikethrough, which has to match the glyphs it crosses.
    EXPECT_EQ(u32(span_color(spec, c.marks)), c.want()) << c.name;
    EXPECT_EQ(u32(build_runs(t, spec)[0].color), c.want()) << c.name;
  }
}

// Two things can underline a link: the caret being in it, in either look, or the theme flag, which
// counts only without tovik. The theme's underline colour replaces the link colour when the flag
// is what draws the line, and under tovik the caret's underline keeps the link colour even with a
// theme colour set.
TEST_F(Runs, LinkUnderlines) {
  const model::Marks link = marks([](auto& m) { m.set_link("https://x"); });
  const gui::Hsla chosen = gui::rgb(0xFF0000);
  struct Case {
    bool tovik, theme_flag, theme_color, caret_here;
    std::optional<uint32_t> want;  // underline colour
  };
  const uint32_t link_c = rgba8(0x105592, 1), tovik_c = rgba8(0x336DF4, 1);
  std::vector<Case> cases = {
      {false, false, false, false, std::nullopt},
      {false, false, false, true, link_c},
      {false, true, false, false, link_c},
      {false, true, true, false, u32(chosen)},
      {true, true, true, false, std::nullopt},  // the theme flag does not apply to tovik
      {true, true, true, true, tovik_c},
  };
  for (const auto& c : cases) {
    use_style(c.tovik, [&](themes::Style& s) {
      s.values["a.underline"] = themes::Val::on(c.theme_flag);
      if (c.theme_color) s.values["a.underline-color"] = themes::Val::of_color(chosen);
    });
    TextSpec spec = plain_spec();
    spec.caret_here = c.caret_here;
    auto runs = build_runs(rich({{"go", link}}), spec);
    ASSERT_EQ(runs.size(), 1u);
    // Left empty when the run has no underline, so absence and colour are compared in a single
    // check.
    std::optional<uint32_t> got;
    if (runs[0].underline) {
      EXPECT_EQ(runs[0].underline->thickness, 1);
      EXPECT_FALSE(runs[0].underline->wavy);
      got = u32(*runs[0].underline->color);
    }
    EXPECT_EQ(got, c.want) << "tovik " << c.tovik << " flag " << c.theme_flag << " colour " << c.theme_color
                           << " caret " << c.caret_here;
  }
}

// The heading weighs 700. Bold code follows the theme's strong.weight, 650, in place of the
// heading's weight, and code that is not bold drops to 400 and does not inherit the 700.
TEST_F(Runs, WeightsOfBoldAndCodeInAHeading) {
  TextSpec heading = plain_spec(24, 32);
  heading.weight = 700;
  const model::Marks bold_code = marks([](auto& m) {
    m.bold = true;
    m.code = true;
  });
  const model::Marks code = marks([](auto& m) { m.code = true; });
  use_style(false, [](themes::Style& s) { s.values["strong.weight"] = themes::Val::number(650); });
  auto runs = build_runs(rich({{"a", bold_code}, {"b", code}}), heading);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].font.weight, 650);
  EXPECT_EQ(runs[1].font.weight, 400);
  use_style(true);
  EXPECT_EQ(build_runs(rich({{"a", bold_code}}), heading)[0].font.weight, 700);
  // A code block has no bold.
  TextSpec block = plain_spec();
  block.code = true;
  // The mark is set on the text, but the code flag of the spec overrides it and the weight stays
  // at 400.
  EXPECT_EQ(build_runs(rich({{"a", marks([](auto& m) { m.bold = true; })}}), block)[0].font.weight, 400);
}

// With no highlight colour in the theme, the name resolves through theme::bg_color. Once the theme
// defines highlight.red, that one is used.
TEST_F(Runs, BackgroundsPreferTheThemesHighlightPalette) {
  const model::Marks red_bg = marks([](auto& m) { m.set_bg("red"); });
  use_style(false);
  auto plain = build_runs(rich({{"x", red_bg}}), plain_spec());
  ASSERT_TRUE(plain[0].background);
  EXPECT_EQ(u32(*plain[0].background), u32(*theme::bg_color("red")));

  use_style(false, [](themes::Style& s) { s.colors["highlight.red"] = gui::rgb(0x00FF00); });
  const auto themed = themes::active()->palette("highlight", "red");
  ASSERT_TRUE(themed);
  TextSpec quoted = plain_spec();
  quoted.quoted = true;
  auto runs = build_runs(rich({{"x", red_bg}}), quoted);
  ASSERT_TRUE(runs[0].background);
  // The quote fades the background to 70 %, while the text gets the colour that on_mark derives
  // from the spec's colour.
  EXPECT_EQ(u32(*runs[0].background), u32(themed->opacity(0.7f)));
  EXPECT_EQ(u32(runs[0].color), u32(theme::on_mark(quoted.color)));

  // A name nobody defines gives no background and keeps the text colour.
  auto none = build_runs(rich({{"x", marks([](auto& m) { m.set_bg("no-such"); })}}), plain_spec());
  EXPECT_FALSE(none[0].background);
  EXPECT_EQ(u32(none[0].color), u32(plain_spec().color));
}

// The marked range 2 to 4 cuts "abcdef" into ab, cd and ef, and only the middle run is underlined,
// in its own text colour.
TEST_F(Runs, MarkedTextAndHighlightsSplitRuns) {
  use_style(false);
  const model::RichText t = model::RichText::plain("abcdef");
  auto runs = build_runs(t, plain_spec(), ByteRange{2, 4});
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].len, 2u);
  EXPECT_FALSE(runs[0].underline);
  ASSERT_TRUE(runs[1].underline);
  EXPECT_EQ(*runs[1].underline->color, runs[1].color);

  // The red italic span covers 1 to 3 and the blue one the whole text, so they overlap on "bc".
  // The result is a in blue, bc in red and def in blue: the later span fills only what the earlier
  // one left.
  std::vector<HighlightSpan> spans = {{{1, 3}, gui::rgb(0xFF0000), true}, {{0, 6}, gui::rgb(0x0000FF), false}};
  runs = build_runs(t, plain_spec(), std::nullopt, &spans);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(u32(runs[0].color), rgba8(0x0000FF, 1));
  EXPECT_EQ(u32(runs[1].color), rgba8(0xFF0000, 1));  // the first span in list order wins
  EXPECT_EQ(runs[1].font.style, gui::FontStyle::Italic);
  EXPECT_EQ(runs[2].font.style, gui::FontStyle::Normal);
}

// Each object character takes three bytes, which puts the formula at 2, "c" at 5, the button at 6
// and the raw element at 9. The en dash that replaces an object also takes three bytes in UTF-8,
// so offsets in the shaped text still hold for the original.
TEST_F(Runs, ObjectsShapeAsInvisibleDashes) {
  use_style(false);
  model::RichText t;
  t.push("ab", {});
  t.push(OBJ, math_marks("x^2"));
  t.push("c", marks([](auto& m) { m.underline = true; }));
  t.push(OBJ, with_object(model::InlineKind::Button{"Go", "https://x", "blue", model::ButtonAction::OpenLink}));
  t.push(OBJ, with_object(model::InlineKind::Raw{"span"}));
  const TextSpec spec = plain_spec();
  // Holds pointers to the text and the spec, so both have to outlive the calls that use it.
  ShapingArgs args;
  args.text = &t;
  args.spec = &spec;
  // Keyed by byte offset: 6 is the button, whose stored label "Go" and colour blue give way to the
  // preview's "Live" and red.
  args.button_preview = std::pair{size_t(6), model::InlineButton{"Live", "https://y", "red", model::ButtonAction::OpenLink}};
  ShapingInput in = shaping_input(args);

  EXPECT_EQ(in.text.size(), t.text.size());
  EXPECT_EQ(in.text, "ab\u2013c\u2013" + OBJ);  // a kept raw element is not an object here
  ASSERT_EQ(in.objects.size(), 2u);
  EXPECT_EQ(in.objects[0].key, 2u);
  EXPECT_EQ(std::get<ObjSrc::Eq>(in.objects[0].kind).latex, "x^2");
  const auto& button = std::get<ObjSrc::Button>(in.objects[1].kind);
  EXPECT_EQ(in.objects[1].key, 6u);
  EXPECT_EQ(button.label, "Live");
  EXPECT_EQ(button.color, "red");
  EXPECT_EQ(button.preview, 1);

  size_t at = 0;
  for (const auto& r : in.runs) {
    // True when byte 2 or byte 6, where the two objects start, falls inside this run.
    bool holds_object = (at <= 2 && 2 < at + r.len) || (at <= 6 && 6 < at + r.len);
    if (holds_object) {
      // Full transparency keeps the dash from showing where the object goes. An underline or
      // background would still be drawn, so the run must have neither.
      EXPECT_EQ(r.color, (gui::Hsla{0, 0, 0, 0})) << "run at " << at;
      EXPECT_FALSE(r.underline);
      EXPECT_FALSE(r.background);
    } else {
      EXPECT_GT(r.color.a, 0) << "run at " << at;
    }
    at += r.len;
  }
  EXPECT_EQ(at, in.text.size());
}

// With empty text, the hint is shaped in its place, in one run and with no objects. Its colour is
// the placeholder token unless the arguments give one. Without a hint there is nothing to shape:
// neither text nor runs come back.
TEST_F(Runs, PlaceholderAndEmptyText) {
  use_style(false);
  const model::RichText empty;
  const TextSpec spec = plain_spec(20, 30);
  const std::string hint = "输入文字";
  ShapingArgs args;
  args.text = &empty;
  args.spec = &spec;
  args.placeholder = &hint;
  ShapingInput in = shaping_input(args);
  EXPECT_EQ(in.text, hint);
  ASSERT_EQ(in.runs.size(), 1u);
  EXPECT_EQ(u32(in.runs[0].color), u32(Tokens::block_placeholder()));
  EXPECT_TRUE(in.objects.empty());

  args.placeholder_color = gui::rgb(0x888888);
  EXPECT_EQ(u32(shaping_input(args).runs[0].color), rgba8(0x888888, 1));

  args.placeholder = nullptr;
  in = shaping_input(args);
  EXPECT_TRUE(in.text.empty());
  EXPECT_TRUE(in.runs.empty());
}

// Feeds build_runs lengths and ranges that do not fit the text. The rule under test is that the
// result has no empty run, starts each run on a whole character and adds up to the exact text
// size.
TEST_F(Runs, RunsAlwaysCoverTheTextExactly) {
  use_style(false);
  struct Case {
    const char* name;
    model::RichText text;
    std::optional<ByteRange> marked;
  };
  model::RichText too_long = model::RichText::plain("abc");
  too_long.runs[0].len = 50;
  model::RichText too_short = model::RichText::plain("abcdef");
  too_short.runs[0].len = 2;
  model::RichText mid_char = model::RichText::plain("中文");
  // Both characters take three bytes, so runs of 1 and 5 split the first one, and the marked range
  // 1 to 4 begins inside the first and ends inside the second.
  mid_char.runs[0].len = 1;
  mid_char.runs.push_back(model::Run{{}, 5});
  std::vector<Case> cases = {
      {"runs longer than the text", too_long, std::nullopt},
      {"runs that stop early", too_short, ByteRange{1, 99}},
      {"a run ending inside a character", mid_char, ByteRange{1, 4}},
      {"no runs at all", model::RichText{"xyz", {}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto runs = build_runs(c.text, plain_spec(), c.marked);
    size_t total = 0;
    for (const auto& r : runs) {
      // An empty run would leave total where it was and go unnoticed in the final sum, so it is
      // ruled out here.
      EXPECT_GT(r.len, 0u) << c.name;
      // Every run starts on a character boundary.
      EXPECT_NE(static_cast<unsigned char>(c.text.text[total]) & 0xC0, 0x80) << c.name;
      total += r.len;
    }
    EXPECT_EQ(total, c.text.text.size()) << c.name;
  }
}

}  // namespace
}  // namespace rt_test
