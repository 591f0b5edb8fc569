/*
 * Follows a theme's CSS text into a themes::Parsed, which holds a Style, metadata and a list of
 * problems. Most cases pass a short sheet to the ok helper and then read the style by keys such as
 * h1.size. Failure has two levels: a bad --theme-base makes themes::parse return an error for the
 * whole sheet, while a single unusable declaration goes into problems and the rest still takes
 * effect. The ThemeText cases call the text steps directly: removing comments, splitting rules,
 * normalising selectors, replacing variables and unquoting. The last two cases feed in very large
 * expansions to check that the work stays bounded.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "base/localize.h"
#include "theme_test_util.h"
#include "themes/themes.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using themes::Parsed;

namespace {

class Parser : public ThemeState {
 protected:
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a refusal
  // the caller gets an empty Parsed and goes on, so later failures in the same test may only be
  // follow-ups.
  Parsed ok(std::string_view css, const std::vector<std::string>& fonts = {}) {
    auto r = themes::parse(css, fonts);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? std::move(*r) : Parsed{};
  }
};

TEST_F(Parser, RelativeSizesFollowPageAndGroup) {
  // The page size defaults to 15, so 2em is 30. The bare line height then multiplies the heading's
  // own size: 1.5 × 30 = 45.
  Parsed p = ok("h1 { font-size: 2em; line-height: 1.5 }");
  EXPECT_THAT(p.problems, IsEmpty());
  EXPECT_FLOAT_EQ(p.style.num("h1.size"), 30);
  EXPECT_FLOAT_EQ(p.style.num("h1.line"), 45);
  // A page size set in the same file changes what em means.
  Parsed q = ok(".page { font-size: 20px } h2 { font-size: 1.5em; margin-top: 1em }");
  // 1.5 × the page's 20 px; the default page size would have given 22.5.
  EXPECT_FLOAT_EQ(q.style.num("h2.size"), 30);
  EXPECT_FLOAT_EQ(q.style.num("h2.mt"), 30);  // em of a non-font-size property is the group size
}

TEST_F(Parser, LengthRangeAndBareNumbers) {
  Parsed p = ok("h1 { font-size: 16 } p { margin-bottom: 0 } table { font-size: 2000px } th { font-size: 1px }");
  // A refused value is quoted in the problem, while a property with no row for that selector is
  // named without its value, as for th. Only zero may go without a unit, and 2000px is already out
  // of range.
  EXPECT_THAT(p.problems, ElementsAre("h1 { font-size: 16 }", "table { font-size: 2000px }", "th { font-size }"));
  EXPECT_FLOAT_EQ(p.style.num("p.gap"), 0);
  EXPECT_FLOAT_EQ(p.style.num("h1.size"), 21);  // refused: default stays
  Parsed q = ok("table { font-size: 1999.5px }");
  EXPECT_THAT(q.problems, IsEmpty());
  EXPECT_FLOAT_EQ(q.style.num("table.size"), 1999.5f);
}

TEST_F(Parser, BorderShorthands) {
  Parsed p = ok("hr { border: 1px solid #ccc } .callout { border: 1px solid red }");
  EXPECT_FLOAT_EQ(p.style.num("hr.width"), 1);
  EXPECT_EQ(p.style.line("hr.style"), 1);
  EXPECT_EQ(u32(p.style.color("hr.color")), 0xCCCCCCFF);
  EXPECT_FLOAT_EQ(p.style.num("callout.border"), 1);
  // The width from the shorthand is kept even though the callout has no key for a border colour;
  // only that part is reported.
  EXPECT_THAT(p.problems, ElementsAre(".callout { border-color }"));
  // The spaces inside rgba() must not split the colour into several words. The word none sets the
  // width to 0, and the colour is stored all the same.
  Parsed q = ok("blockquote { border-left: none rgba(1, 2, 3, 0.5) }");
  EXPECT_THAT(q.problems, IsEmpty());
  EXPECT_FLOAT_EQ(q.style.num("quote.bar"), 0);
  EXPECT_EQ(u32(q.style.color("quote.bar-color")), 0x01020380);
}

TEST_F(Parser, NameExpansions) {
  Parsed p = ok("code { background: #010203 } .task { height: 20px } hr { border-style: dashed }");
  EXPECT_THAT(p.problems, IsEmpty());
  EXPECT_EQ(u32(p.style.color("code.bg")), 0x010203FF);
  EXPECT_FLOAT_EQ(p.style.num("task.size"), 20);
  EXPECT_EQ(p.style.line("hr.style"), 2);
  // Top takes the first value. Left takes the fourth if there is one, otherwise the second,
  // otherwise the first, so "5px 6px 7px" gives 5 and 6. A fifth value is ignored.
  struct Case {
    const char* padding;
    float top, left;
  } cases[] = {{"5px", 5, 5}, {"5px 6px", 5, 6}, {"5px 6px 7px", 5, 6}, {"1px 2px 3px 4px 9px", 1, 4}};
  for (const auto& c : cases) {
    Parsed q = ok(std::string(".callout { padding: ") + c.padding + " }");
    EXPECT_THAT(q.problems, IsEmpty());
    EXPECT_FLOAT_EQ(q.style.num("callout.pad-y"), c.top) << c.padding;
    EXPECT_FLOAT_EQ(q.style.num("callout.pad-x"), c.left) << c.padding;
  }
  // Only padding-left exists for inline code.
  EXPECT_THAT(ok("code { padding: 1px 2px }").problems, ElementsAre("code { padding-top }"));
}

TEST_F(Parser, ListMarkerSelectorCoversBothLists) {
  Parsed p = ok("li::marker { color: #123456 }");
  EXPECT_THAT(p.problems, IsEmpty());
  EXPECT_EQ(u32(p.style.color("bullet.color")), 0x123456FF);
  EXPECT_EQ(u32(p.style.color("number.color")), 0x123456FF);
  Parsed q = ok("li::marker { color: nope }");
  // The selector is split into its two lists before the value is read, so one bad colour is
  // reported once for each list.
  EXPECT_THAT(q.problems, ElementsAre("ol li::marker { color: nope }", "ul li::marker { color: nope }"));
}

TEST_F(Parser, LinkDecorationWords) {
  Parsed p = ok("a { text-decoration: underline wavy }");
  EXPECT_TRUE(p.style.flag("a.underline"));
  // In a link, the word after underline is read as the decoration colour. It fails there without
  // undoing the underline.
  EXPECT_THAT(p.problems, ElementsAre("a { text-decoration-color: wavy }"));
  Parsed q = ok(".task-done { text-decoration-line: line-through red }");
  EXPECT_THAT(q.problems, IsEmpty());  // further words dropped outside links
  EXPECT_TRUE(q.style.flag("done.strike"));
}

TEST_F(Parser, TovikBaseReportsUndrawnRows) {
  Parsed p = ok(":root { --theme-base: tovik } h1 { color: #f00 } h2 { color: bogus }");
  EXPECT_TRUE(p.style.tovik);
  // The value is checked before its use: h2 is reported for a bad colour, and only the valid h1
  // colour gets the note that this base ignores it.
  EXPECT_THAT(p.problems, ElementsAre("h1 { color } — unused by the tovik base", "h2 { color: bogus }"));
  EXPECT_FALSE(p.style.color("h1.color"));
  // The wording of the note follows the language setting at the time of parsing; the fixture
  // switches it back to English afterwards.
  settings::ENGLISH.store(false);
  Parsed q = ok(":root { --theme-base: tovik } h1 { color: #f00 }");
  EXPECT_THAT(q.problems, ElementsAre("h1 { color } — tovik基础样式不使用"));
}

TEST_F(Parser, BaseLook) {
  // The look name must match by exact case, and a wrong one refuses the whole sheet instead of
  // adding a problem.
  auto bad = themes::parse(":root { --theme-base: Tovik }", {});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "--theme-base: Tovik");
  EXPECT_TRUE(ok(":root { --theme-base: \"tovik\" }").style.tovik);
  EXPECT_FALSE(ok(":root { --theme-base: varnel }").style.tovik);
  EXPECT_FALSE(ok("").style.tovik);
  EXPECT_FALSE(ok(":root { --theme-base: }").style.tovik);  // an empty value is no declaration
  EXPECT_FALSE(themes::parse(":root { --b: x; --theme-base: var(--b) }", {}).ok());
}

TEST_F(Parser, NamedColoursAndTokens) {
  Parsed p = ok(
      ":root { --color-pink: #fff; --color-red: nope; --token-nope: #fff; --token-text-caption: #010203;"
      " --highlight-light-red: #ff000080; --background-primary: #fff; --token-caption: bad }");
  // An unknown name after --token- is reported, but --color-pink and --background-primary are
  // passed over in silence.
  EXPECT_THAT(p.problems,
              ElementsAre("--color-red: nope", "--token-caption: bad", "--token-nope: #fff"));
  EXPECT_EQ(p.style.colors.size(), 1u);
  EXPECT_EQ(u32(p.style.palette("highlight", "light-red")), 0xFF000080);
  EXPECT_FALSE(p.style.palette("color", "pink"));
  // Dashes in the CSS name stand for underscores in the token name.
  int caption = themes::token_index("text_caption");
  ASSERT_TRUE(p.style.tokens[caption]);
  EXPECT_EQ(u32(*p.style.tokens[caption]), 0x010203FF);
}

TEST_F(Parser, ColourDeclarationOverridesItsToken) {
  Parsed p = ok(".page { color: #102030 }");
  // A page colour is stored under the text token as well, so keys whose default names that token
  // change with it.
  ASSERT_TRUE(p.style.tokens[themes::token_index("text")]);
  EXPECT_EQ(u32(*p.style.tokens[themes::token_index("text")]), 0x102030FF);
  Parsed q = ok(".page { color: red }");
  EXPECT_THAT(q.problems, ElementsAre(".page { color: red }"));
  // The word inherit is accepted but clears the page colour, and the text token keeps its default.
  Parsed r = ok(".page { color: inherit }");
  EXPECT_FALSE(r.style.color("page.color"));
  EXPECT_FALSE(r.style.tokens[themes::token_index("text")]);
}

TEST_F(Parser, FontFamilies) {
  // With an empty font list there is nothing to check against, so the first family is taken as
  // written.
  EXPECT_EQ(ok("h1 { font-family: \"Foo Bar\", serif }").style.font("h1.font"), "Foo Bar");
  // Installed families are matched without regard to case, and the theme's own spelling is kept.
  EXPECT_EQ(ok("h1 { font-family: 'Foo Bar', serif }", {"foo bar"}).style.font("h1.font"), "Foo Bar");
  // Foo Bar is not installed, so the search moves on to serif, which stands for a fixed family.
  EXPECT_EQ(ok("h1 { font-family: 'Foo Bar', serif }", {"Other"}).style.font("h1.font"), "Times New Roman");
  EXPECT_EQ(ok("pre { font-family: SFMono-Regular, x }", {"Other"}).style.font("pre.font"),
            ".AppleSystemUIFontMonospaced");
  // A family that starts with a dot is accepted although the list does not contain it.
  EXPECT_EQ(ok(".page { font-family: .Custom }", {"Other"}).style.font("page.font"), ".Custom");
  Parsed p = ok("h1 { font-family: Nope }", {"Other"});
  EXPECT_THAT(p.problems, ElementsAre("h1 { font-family: Nope }"));
}

TEST_F(Parser, FontProviderOnlyForUnknownFamilies) {
  int calls = 0;
  themes::FontProvider fonts = [&calls] {
    ++calls;
    return std::vector<std::string>{"Menlo"};
  };
  ASSERT_TRUE(themes::parse_with_fonts(".page { font-family: system-ui } pre { font-family: ui-monospace }", fonts).ok());
  // Generic names resolve without the list, so the provider must not be called for them.
  EXPECT_EQ(calls, 0);
  auto r = themes::parse_with_fonts("pre { font-family: menlo } h1 { font-family: Menlo }", fonts);
  ASSERT_TRUE(r.ok());
  // A lower bound only: how often the provider is asked for two unknown names is left open.
  EXPECT_GE(calls, 1);
  EXPECT_EQ(r->style.font("pre.font"), "menlo");
}

TEST_F(Parser, KindsOfValues) {
  // Weights run up to and including 1000. Keywords are matched by exact case, so bold gives 700
  // while Bold is refused, as is Solid. The word oblique counts as italic.
  Parsed p = ok(
      "h1 { font-weight: bold } h2 { font-weight: 1000 } h3 { font-weight: 1001 } h4 { font-weight: Bold }"
      " .line-numbers { display: none } blockquote { font-style: oblique } hr { border-top-style: Solid }");
  EXPECT_FLOAT_EQ(p.style.num("h1.weight"), 700);
  EXPECT_FLOAT_EQ(p.style.num("h2.weight"), 1000);
  EXPECT_FALSE(p.style.flag("pre.numbers"));
  EXPECT_TRUE(p.style.flag("quote.italic"));
  EXPECT_THAT(p.problems, ElementsAre("h3 { font-weight: 1001 }", "h4 { font-weight: Bold }",
                                      "hr { border-top-style: Solid }"));
}

// Each expansion rescans the joined text one level deeper, so chains of variables resolve;
// only a reference that keeps producing itself stops at the depth limit, as written.
TEST_F(Parser, VariableDepth) {
  std::string css = ":root { --v0: #123456;";
  // Each variable names the one before it, so --v10 takes eleven lookups to reach the colour in
  // --v0.
  for (int i = 1; i <= 10; ++i) css += " --v" + std::to_string(i) + ": var(--v" + std::to_string(i - 1) + ");";
  css += " --self: var(--self); } .page { color: var(--v10) } p { margin-bottom: var(--self) }";
  Parsed p = ok(css);
  EXPECT_THAT(p.problems, ElementsAre("p { margin-bottom: var(--self) }"));
  EXPECT_EQ(u32(p.style.color("page.color")), 0x123456FFu);
  // --a refers to --b before --b is declared, so variables have to be collected before any are
  // replaced.
  Parsed q = ok(":root { --a: var(--b); --b: #010203 } .page { color: var(--a) }");
  EXPECT_THAT(q.problems, IsEmpty());
  EXPECT_EQ(u32(q.style.color("page.color")), 0x010203FFu);
}

TEST_F(Parser, SkipsWhatItCannotUse) {
  // Dropped without a problem: the media block, a nested rule, declarations that lack a colon, a
  // name or a value, and text after the last rule. The valid margin between them must still be
  // read.
  Parsed p = ok(
      "@media (prefers-color-scheme: dark) { .page { color: nope } }"
      " .a { .b { color: x } } p { margin-bottom: 3px; nocolon; : 4px; x: } trailing");
  EXPECT_THAT(p.problems, IsEmpty());
  EXPECT_FLOAT_EQ(p.style.num("p.gap"), 3);
  Parsed q = ok("h1 { --x: 1px }");
  // A custom property outside :root is treated like any unknown property and named without its
  // value.
  EXPECT_THAT(q.problems, ElementsAre("h1 { --x }"));
}

TEST_F(Parser, ProblemsSortedWithoutRepeats) {
  Parsed p = ok(":root { --color-red: x } zz { a: 1 } zz { a: 2 } .q { b: 1 }");
  // The order is by character code: "-" comes before "." and both before letters. The two zz rules
  // differ only in a value that the text leaves out, so they merge into one entry.
  EXPECT_THAT(p.problems, ElementsAre("--color-red: x", ".q { b }", "zz { a }"));
}

TEST_F(Parser, Metadata) {
  Parsed p = ok(":root { --n: 'Mine'; --theme-name: var(--n); --theme-author: \"\" } :root { --theme-name-en: 'x' }");
  EXPECT_EQ(p.meta.name, "Mine");
  EXPECT_EQ(p.meta.name_en, "x");
  // An empty quoted string counts as given, unlike the description, which was never declared and
  // stays unset.
  EXPECT_EQ(p.meta.author, "");
  EXPECT_FALSE(p.meta.description);
}

TEST(ThemeText, Comments) {
  EXPECT_EQ(themes::strip_comments("a/* x */b /* y */ c"), "ab  c");
  // An unclosed comment swallows the rest of the text.
  EXPECT_EQ(themes::strip_comments("keep /* open"), "keep ");
  EXPECT_EQ(themes::strip_comments("/**/"), "");
}

TEST(ThemeText, Rules) {
  // Empty selectors are dropped and the others normalised, so "p  code" becomes code. A semicolon
  // inside quotes or brackets does not end a declaration. Property names are lower-cased, but
  // values keep their case.
  auto r = themes::rules("H1 , ,p  code { color: A !important!important; content: 'a;b'; x: f(a;b); Y :v ; }");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_THAT(r[0].selectors, ElementsAre("h1", "code"));
  ASSERT_EQ(r[0].declarations.size(), 4u);
  EXPECT_EQ(r[0].declarations[0], (std::pair<std::string, std::string>{"color", "A"}));
  EXPECT_EQ(r[0].declarations[1].second, "'a;b'");
  EXPECT_EQ(r[0].declarations[2].second, "f(a;b)");
  EXPECT_EQ(r[0].declarations[3], (std::pair<std::string, std::string>{"y", "v"}));
  // Two marks with a space between them lose only the last one, while the joined pair above
  // disappears completely.
  auto twice = themes::rules("a { color: x !important !important }");
  EXPECT_EQ(twice[0].declarations[0].second, "x !important");
  auto open = themes::rules("a { color: x; b { } p { margin-bottom: 1px");
  ASSERT_EQ(open.size(), 0u);  // the first block never closes and holds a "{"
  auto unclosed = themes::rules("p { margin-bottom: 1px");
  // The end of the text closes a block, provided no other brace was opened inside it.
  ASSERT_EQ(unclosed.size(), 1u);
  EXPECT_EQ(unclosed[0].declarations[0].second, "1px");
}

TEST(ThemeText, CanonicalSelectors) {
  // Case and runs of whitespace are evened out first, then known spellings map to one name. A
  // selector without a mapping, such as "div > p", comes back as it is.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"  B ", "strong"},
               {"TD", "table"},
               {"p   code", "code"},
               {":not(pre) > code", "code"},
               {"BODY", ".page"},
               {"pre\tcode", "pre"},
               {"input[type=\"checkbox\"]:checked", ".task:checked"},
               {".task.done", ".task-done"},
               {"ul  ::marker", "ul li::marker"},
               {"H2", "h2"},
               {"div > p", "div > p"}};
  for (const auto& c : cases) EXPECT_EQ(themes::canon_sel(c.in), c.out) << c.in;
}

TEST(ThemeText, SubstAndUnquote) {
  themes::Variables v{{"--a", "1px"}, {"--b", "var(--a) var(--a)"}};
  EXPECT_EQ(themes::subst("var(--b)", v, 0), "1px 1px");
  // The fallback after the comma is used without its leading space; with no fallback, a missing
  // variable becomes empty text.
  EXPECT_EQ(themes::subst("var(--missing, 2px)", v, 0), "2px");
  EXPECT_EQ(themes::subst("x var(--missing) y", v, 0), "x  y");
  EXPECT_EQ(themes::subst("var(--A)", v, 0), "");  // names compare exactly
  EXPECT_EQ(themes::subst("var(--a", v, 0), "1px");
  // A call that starts at depth 9 is at the limit and returns its text untouched.
  EXPECT_EQ(themes::subst("var(--a)", v, 9), "var(--a)");
  EXPECT_EQ(themes::unquote("'\"a'b\"'"), "a'b");
  EXPECT_EQ(themes::unquote("\"\""), "");
}

// A file whose variables double at every level must not blow up time or memory.
TEST_F(Parser, VariableBombIsBounded) {
  std::string css = ":root { --v0: " + std::string(4000, 'x') + ";";
  // Every level doubles the text: fully expanded, --v9 would hold 512 × 4000 = 2,048,000
  // characters, and 200 rules below ask for it.
  for (int i = 1; i <= 9; ++i)
    css += " --v" + std::to_string(i) + ": var(--v" + std::to_string(i - 1) + ") var(--v" + std::to_string(i - 1) + ");";
  css += "}";
  for (int i = 0; i < 200; ++i) css += " .page { color: var(--v9) }";
  auto r = themes::parse(css, {});
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->problems.empty());
}

TEST_F(Parser, ProblemFloodIsBounded) {
  std::string sels, decls;
  for (int i = 0; i < 3000; ++i) sels += (i ? ",x" : "x") + std::to_string(i);
  // 3000 selectors with 3000 declarations make nine million possible problems.
  for (int i = 0; i < 3000; ++i) decls += "p" + std::to_string(i) + ": 1;";
  auto r = themes::parse(sels + " { " + decls + " } p { margin-bottom: 2px }", {});
  ASSERT_TRUE(r.ok());
  EXPECT_LE(r->problems.size(), 1000u);
  // The cap limits the list, not the reading: a rule after the flood still takes effect.
  EXPECT_FLOAT_EQ(r->style.num("p.gap"), 2);
}

}  // namespace
