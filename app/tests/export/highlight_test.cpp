// Syntax colouring: the spans of each scanner as (text, class) pairs, the colours and the
// character boundaries of every span.
#include <gtest/gtest.h>

#include <random>

#include "richtext/highlight.h"
#include "themes/themes.h"
#include "themes/tovik_theme.h"

namespace highlight_test {

using highlight::Token;

// The order matters: a key's index here must equal the numeric value of its Token, because
// pieces() turns the index straight back into a Token.
constexpr const char* KEYS[] = {"syntax.comment", "syntax.keyword", "syntax.literal", "syntax.string", "syntax.number",
                                "syntax.function", "syntax.type",   "syntax.tag",     "syntax.attr"};

// A style whose nine syntax colours differ, so a span's colour names its class.
class DistinctColours {
 public:
  // Swaps the global active style for one where key i has hue i / 10, from 0 to 0.8. The old style
  // is held by shared pointer and put back by the destructor, so the change lasts as long as this
  // object.
  DistinctColours() : previous_(themes::ACTIVE.load()) {
    themes::Style s = themes::Style::plain(false);
    for (size_t i = 0; i < 9; ++i) s.values[KEYS[i]] = themes::Val::of_color(gui::hsla(float(i) / 10.f, 0.5f, 0.5f, 1));
    themes::ACTIVE.store(std::make_shared<const themes::Style>(std::move(s)));
  }
  ~DistinctColours() { themes::ACTIVE.store(previous_); }

 private:
  std::shared_ptr<const themes::Style> previous_;
};

// A coloured stretch by its text and class, which reads more easily in the expectations than byte
// offsets.
struct Piece {
  std::string text;
  Token token;
  bool operator==(const Piece&) const = default;
};

// Lets gtest print a mismatch as text and token number instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Piece& p) { return os << "[" << p.text << "]:" << int(p.token); }

// Runs the scanner and recovers each span's class from its colour. It only gives meaningful tokens
// while a DistinctColours is alive, since any other style has other hues.
std::vector<Piece> pieces(std::string_view lang, std::string_view text) {
  std::vector<Piece> out;
  for (const auto& s : highlight::spans(lang, text)) {
    // Hue 0.3 becomes 3, the index of syntax.string. Rounding is needed because a float such as
    // 0.3 times 10 may land just beside the whole number.
    Token t = Token(std::lround(s.color.h * 10.f));
    out.push_back({std::string(text.substr(s.start, s.end - s.start)), t});
  }
  return out;
}

// Short names that keep the expectation table below readable.
constexpr Token C = Token::Comment, K = Token::Keyword, L = Token::Literal, S = Token::String, N = Token::Number,
                F = Token::Function, T = Token::Type, G = Token::Tag, A = Token::Attr;

struct Case {
  const char* lang;
  const char* text;
  std::vector<Piece> want;
};

TEST(Highlight, Scanners) {
  DistinctColours colours;
  // Text missing from the expected pieces must have no span at all. Language names are
  // case-sensitive, so "rust" gives nothing where "Rust" does. In "1.5e-3 .5 x1" the minus splits
  // the number into 1.5e and 3, the leading dot is left out, and the digit in x1 belongs to a
  // name. An unclosed string in C ends at the line break, while an unclosed comment runs to the
  // end of the text.
  const Case cases[] = {
      // No colouring.
      {"Plain Text", "let x = 1", {}},
      {"LaTeX", "\\frac{1}{2} % c", {}},
      {"rust", "fn main() {}", {}},
      {"Rust", "", {}},
      // Rust: macros, lifetimes, character literals, definitions.
      {"Rust", "println!(\"hi\")", {{"println!", F}, {"\"hi\"", S}}},
      {"Rust", "x!=y", {{"x!", F}}},
      {"Rust", "fn f<'a>(c: char) { 'x'; '\\n' }",
       {{"fn", K}, {"f", F}, {"char", T}, {"'x'", S}, {"'\\n'", S}}},
      // Numbers.
      {"C", "1.5e-3 .5 x1", {{"1.5e", N}, {"3", N}, {"5", N}}},
      // Comments and strings.
      {"C", "/*/ still", {{"/*/ still", C}}},
      {"C", "a /* b */ c // d\ne", {{"/* b */", C}, {"// d", C}}},
      {"C", "\"open\nx \"a\\\"b\"", {{"\"open", S}, {"\"a\\\"b\"", S}}},
      {"JavaScript", "`a\nb` null", {{"`a\nb`", S}, {"null", L}}},
      // Python: prefixes, triple quotes, definitions across comments.
      {"Python", "f'x' rb\"y\" abc'z'", {{"f'x'", S}, {"rb\"y\"", S}, {"'z'", S}}},
      {"Python", "\"\"\"doc\nmore", {{"\"\"\"doc\nmore", S}}},
      {"Python", "f\"\"\"x", {{"f\"\"", S}, {"\"x", S}}},
      {"Python", "def # note\n name(self):", {{"def", K}, {"# note", C}, {"name", F}, {"self", F}}},
      {"Python", "def (x)", {{"def", K}}},
      // SQL ignores case; Ruby's types and sigils; shell variables.
      {"SQL", "SELECT Select select", {{"SELECT", K}, {"Select", K}, {"select", K}}},
      {"Ruby", "Foo String @name $stdout @ Écu", {{"Foo", T}, {"String", T}, {"@name", T}, {"$stdout", T}, {"Écu", T}}},
      {"Shell", "echo $HOME $1 ${HOME} $(ls)", {{"echo", F}, {"$HOME", T}, {"$1", T}, {"${HOME}", T}, {"ls", F}}},
      // Markup.
      {"HTML", "<a href=\"x\">t</a><!-->z", {{"a", G}, {"href", A}, {"\"x\"", S}, {"a", G}, {"<!-->", C}}},
      {"XML", "<!-- open", {{"<!-- open", C}}},
      // Style sheets.
      {"CSS", "a:hover { color: red; b: #fff 10px 50% }", {{"a", G}, {"hover", G}, {"color", F}, {"b", F},
                                                            {"#fff", N}, {"10px", N}, {"50%", N}}},
      {"CSS", ".c #i $v @media", {{".c", T}, {"#i", F}, {"$v", T}, {"@media", K}}},
      {"SCSS", "} a { } b", {}},
      // Diff and Markdown lines.
      {"Diff", "+++ b/file\ndiff --git\n-x\n@@ -1 +1 @@", {{"+++ b/file", S}, {"-x", G}, {"@@ -1 +1 @@", F}}},
      {"Markdown", "#tag\n  - item\n-item\n> q", {{"#tag", G}, {"-", F}, {">", F}}},
  };
  for (const Case& c : cases) EXPECT_EQ(pieces(c.lang, c.text), c.want) << c.lang << ": " << c.text;
}

TEST(Highlight, ColoursComeFromTheStyleWithAFallback) {
  // A style without syntax colours falls back to the fixed grey; comments are italic.
  auto previous = themes::ACTIVE.load();
  themes::Style bare = themes::Style::plain(false);
  // An Inherit value carries no colour of its own, so setting it for all nine keys forces the
  // fallback.
  themes::Val none;
  none.tag = themes::Val::Inherit;
  for (const char* k : KEYS) bare.values[k] = none;
  themes::ACTIVE.store(std::make_shared<const themes::Style>(std::move(bare)));
  auto spans = highlight::spans("Python", "# c\nx = 1");
  // The comment and the number 1; the name x and the equals sign get no span.
  ASSERT_EQ(spans.size(), 2u);
  for (const auto& s : spans) EXPECT_EQ(s.color, tovik_theme::c(0x8D9096));
  EXPECT_TRUE(spans[0].italic);
  EXPECT_FALSE(spans[1].italic);
  themes::ACTIVE.store(previous);
}

// Random UTF-8 texts in every scanner: spans ascend, never overlap, and fall on boundaries.
TEST(Highlight, SpansFallOnCharacterBoundaries) {
  // Openers without their closers, escapes and characters of one to four bytes, so that random
  // joins produce unfinished tokens right next to multi-byte text.
  const char* pieces[] = {"a", "Z", "_", "1", ".", "\"", "'", "`", "\\", "/", "*", "#", "$", "@", "{", "}", "<",
                          ">", "!", "-", "+", " ", "\n", "é", "中", "😀", "\u00a0", "Ā", "fn", "def", "<!--"};
  const char* langs[] = {"C", "Rust", "Python", "Ruby", "SQL", "Shell", "Go", "HTML", "CSS", "Diff", "Markdown",
                         "Fortran", "PHP"};
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    // From 0 to 39 pieces, so the empty text can come up too.
    const int n = int(rng() % 40);
    for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
    // True at the end of the text or at any byte that is not a UTF-8 continuation byte (10xxxxxx).
    // A span edge inside 中, at its second or third byte, would fail.
    auto boundary = [&](size_t at) { return at == text.size() || (uint8_t(text[at]) & 0xC0) != 0x80; };
    for (const char* lang : langs) {
      size_t last = 0;
      for (const auto& s : highlight::spans(lang, text)) {
        ASSERT_LT(s.start, s.end) << lang << ": " << text;
        // Spans may touch, but none may start before the previous one ended.
        ASSERT_LE(last, s.start) << lang << ": " << text;
        // Checked before the boundaries, because boundary() indexes the text and must not be given
        // an offset past its end.
        ASSERT_LE(s.end, text.size());
        ASSERT_TRUE(boundary(s.start) && boundary(s.end)) << lang << ": " << text;
        last = s.end;
      }
    }
  }
}

}  // namespace highlight_test
