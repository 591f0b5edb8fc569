/*
 * Checks the Markdown shortcuts and automatic links that act while text is typed. Most tests are
 * tables: each case builds a document with ^ at the caret, Typist types into it one character at a
 * time, and the result is compared as a dump of the document and, where given, as the marked runs
 * of the caret's block. When a shortcut acted, one undo must bring back the text as typed. Tests
 * that need return values, marks or a step in the middle of typing drive the core directly.
 */
#include <gtest/gtest.h>

#include <functional>

#include "build.h"
#include "caret_doc.h"
#include "engine/core.h"

using namespace editor::core;
using namespace build;
using caret_doc::dump;
using caret_doc::make;
using model::Marks;

namespace shortcuts_test {

using K = model::BlockKind;

// Types like the editor view does: each character goes in through
// insert_text and is then offered to the shortcuts. Keeps the document as it
// was right before the last shortcut that acted.
struct Typist {
  explicit Typist(Core& core) : c(core) {}
  Core& c;
  // Empty as long as no shortcut has acted, which is how run_cases knows whether there is a
  // shortcut to undo.
  std::optional<model::Document> before_shortcut;

  void type(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are taken along with its
      // first byte. The full-width bracket 】 goes in as one insert of three bytes, never as broken
      // pieces.
      std::size_t n = 1;
      while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
      std::string_view ch = s.substr(i, n);
      i += n;
      c.insert_text(ch);
      // Copied after the character is in but before any shortcut runs: undoing a shortcut must
      // leave the character that set it off. For "# " the copy holds the hash and the space, not
      // the heading.
      model::Document typed = c.document();
      bool fired = false;
      // A hyphen can finish a divider at once, while three stars have to wait for the space, since
      // they may also open bold italic text. On a space the first shortcut that acts stops the
      // others, so the order matters: block markers, then the divider, then links.
      if (ch == "-") fired = c.markdown_divider();
      else if (ch == " ") fired = c.markdown_block_shortcut() || c.markdown_divider() || c.autolink();
      // Offered after every character, even when a block shortcut has just acted, so it must not
      // be folded into the chain above.
      if (c.markdown_inline_shortcut()) fired = true;
      if (fired) before_shortcut = std::move(typed);
    }
  }
  void enter() {
    // Enter puts in no character, so the copy is simply the document before the key. The plain
    // split runs only when the shortcut declines; otherwise a fence would become a code block and
    // be split as well.
    model::Document typed = c.document();
    if (c.markdown_enter_shortcut()) before_shortcut = std::move(typed);
    else c.enter();
  }
};

// The runs of a text: flags (b i u s c), "l=<target>" and "m=<formula>",
// a colon and the text; runs joined by '|'.
std::string runs(const model::RichText& t) {
  // Flags are written in a fixed order, so equal marks give equal strings. Plain "a" followed by
  // italic "b" gives ":a|i:b", and an italic formula e starts with "im=e:".
  std::string out;
  for (const model::Span& s : t.spans()) {
    if (!out.empty()) out += '|';
    // Colour is not written out, so a test that cares about it has to look at the marks itself.
    const Marks& m = s.marks;
    if (m.bold) out += 'b';
    if (m.italic) out += 'i';
    if (m.underline) out += 'u';
    if (m.strike) out += 's';
    if (m.code) out += 'c';
    if (m.link()) out += "l=" + *m.link();
    // An inline object stands in the text as the character U+FFFC, three bytes in UTF-8. Only a
    // formula adds its source here; another kind of object would show as that character alone.
    if (m.object())
      if (const auto* math = m.object()->kind.get_if<model::InlineKind::Math>()) out += "m=" + math->latex;
    out += ':' + t.text.substr(s.start, s.end - s.start);
  }
  return out;
}

// The document comes from a function so that each case builds its own when it runs. The caret mark
// ^ is also part of the expected dump, which therefore checks where the caret ends up.
struct Case {
  const char* name;
  std::function<model::Document()> doc;
  const char* typed;
  const char* after;
  const char* head_runs;  // runs of the caret's block; null: not checked
};

// After the typing the document is as expected, and when a shortcut acted
// one undo gives back what was typed.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Core c = make(k.doc());
    Typist t(c);
    t.type(k.typed);
    EXPECT_EQ(dump(c), k.after);
    if (k.head_runs) {
      // The caret may be in the title, where the head has no block; text_of then has to give the
      // title's text. A failed ASSERT returns from run_cases, so the cases after it do not run.
      const model::RichText* text = c.text_of(c.selection().head.block);
      ASSERT_TRUE(text);
      EXPECT_EQ(runs(*text), k.head_runs);
    }
    // Compares whole documents, not dumps, so marks that the dump leaves out must come back too.
    // Cases where nothing acted skip this and rest on the dump alone.
    if (t.before_shortcut) {
      ASSERT_TRUE(c.undo());
      EXPECT_EQ(c.document(), *t.before_shortcut);
    }
  }
}

// Without a number the item continues the numbering and dumps as N; with one it starts there, so 3
// dumps as N3.
Block numbered(std::optional<uint32_t> seq, const std::string& s) { return of(K::Numbered{seq}, s); }

TEST(BlockShortcut, Table) {
  // In the dumps P is a paragraph, H a heading with its level, B a bullet, N a numbered item,
  // T"..." a to-do, Q a quote, K a callout, C code, D a divider and TB a table; the leading T is
  // the title. Numbers must fit 32 bits: 4294967295 converts, one more stays text. A marker that
  // would change nothing, such as one hash in a level one heading, stays as typed, and in a
  // heading "1. " numbers the heading instead of making a list item.
  std::vector<Case> cases = {
      {"hash", [] { return doc("T", {para("^")}); }, "# ", R"(T | H1"^")", nullptr},
      {"three hashes", [] { return doc("T", {para("^")}); }, "### ", R"(T | H3"^")", nullptr},
      {"ten hashes stay text", [] { return doc("T", {para("^")}); }, "########## ", R"(T | P"########## ^")",
       nullptr},
      {"same level heading stays", [] { return doc("T", {heading(1, "^")}); }, "# ", R"(T | H1"# ^")", nullptr},
      {"level two in level one", [] { return doc("T", {heading(1, "^")}); }, "## ", R"(T | H2"^")", nullptr},
      {"hyphen bullet", [] { return doc("T", {para("^")}); }, "- ", R"(T | B"^")", nullptr},
      {"star bullet keeps text after", [] { return doc("T", {para("^rest")}); }, "* ", R"(T | B"^rest")", nullptr},
      {"plus bullet", [] { return doc("T", {todo("^")}); }, "+ ", R"(T | B"^")", nullptr},
      {"to-do", [] { return doc("T", {para("^")}); }, "[] ", R"(T | T"^")", nullptr},
      {"to-do with space", [] { return doc("T", {para("^")}); }, "[ ] ", R"(T | T"^")", nullptr},
      {"full-width to-do", [] { return doc("T", {para("^")}); }, "【】 ", R"(T | T"^")", nullptr},
      {"quote", [] { return doc("T", {para("^x")}); }, "> ", R"(T | Q[P"^x"])", nullptr},
      {"full-width quote", [] { return doc("T", {para("^")}); }, "》 ", R"(T | Q[P"^"])", nullptr},
      {"bar quote", [] { return doc("T", {para("^")}); }, "| ", R"(T | Q[P"^"])", nullptr},
      {"quote in quote stays", [] { return doc("T", {quote({para("^")})}); }, "> ", R"(T | Q[P"> ^"])", nullptr},
      {"quote in a cell stays", [] { return doc("T", {table({{{para("^")}}})}); }, "> ", R"(T | TB{P"> ^"})",
       nullptr},
      {"one continues numbering", [] { return doc("T", {para("^")}); }, "1. ", R"(T | N"^")", nullptr},
      {"three starts at three", [] { return doc("T", {para("^")}); }, "3. ", R"(T | N3"^")", nullptr},
      {"ideographic full stop", [] { return doc("T", {para("^")}); }, "12。 ", R"(T | N12"^")", nullptr},
      {"number too large", [] { return doc("T", {para("^")}); }, "4294967296. ", R"(T | P"4294967296. ^")",
       nullptr},
      {"largest number", [] { return doc("T", {para("^")}); }, "4294967295. ", R"(T | N4294967295"^")", nullptr},
      {"numbered to another number", [] { return doc("T", {numbered(std::nullopt, "^")}); }, "7. ", R"(T | N7"^")",
       nullptr},
      {"heading numbers itself", [] { return doc("T", {heading(2, "^")}); }, "1. ", R"(T | H2#"^")", nullptr},
      {"code fence", [] { return doc("T", {para("^")}); }, "```js ", R"(T | C"^")", nullptr},
      {"code fence in callout stays", [] { return doc("T", {callout({para("^")})}); }, "```js ", R"(T | K[P"```js ^"])",
       nullptr},
      {"marker not at start", [] { return doc("T", {para("x^")}); }, "# ", R"(T | P"x# ^")", nullptr},
      {"three hyphens", [] { return doc("T", {para("^")}); }, "---", R"(T | D P"^")", nullptr},
      {"hyphens take text and children", [] { return doc("T", {bullet("^rest", {para("k")})}); }, "---",
       R"(T | D P"^rest"[P"k"])", nullptr},
      {"three stars on space", [] { return doc("T", {para("^")}); }, "*** ", R"(T | D P"^")", nullptr},
      {"three stars wait for space", [] { return doc("T", {para("^")}); }, "***", R"(T | P"***^")", nullptr},
      {"divider not in cell", [] { return doc("T", {table({{{para("^")}}})}); }, "---", R"(T | TB{P"---^"})",
       nullptr},
      {"divider not in callout", [] { return doc("T", {callout({para("^")})}); }, "---", R"(T | K[P"---^"])",
       nullptr},
  };
  run_cases(cases);
}

TEST(BlockShortcut, CodeFenceLanguageAndPlainText) {
  auto d = doc("T", {para("^x")});
  d.blocks[0].text.update_marks(0, 1, [](Marks& m) { m.bold = true; });
  Core c = make(std::move(d));
  Typist t(c);
  // The word between the fence and the space picks the language, and it is stored under its
  // display name: "python" becomes "Python".
  t.type("```python ");
  const auto* code = c.document().blocks[0].kind.get_if<K::Code>();
  ASSERT_TRUE(code);
  EXPECT_EQ(code->lang, "Python");
  EXPECT_FALSE(code->wrap);
  EXPECT_FALSE(code->caption);
  EXPECT_EQ(runs(c.document().blocks[0].text), ":x");
}

TEST(EnterShortcut, FenceAndDivider) {
  {
    Core c = make(doc("T", {para("^")}));
    Typist t(c);
    t.type("```");
    t.enter();
    ASSERT_TRUE(c.document().blocks[0].kind.get_if<K::Code>());
    // A fence with no language after it gets this name rather than an empty one.
    EXPECT_EQ(c.document().blocks[0].kind.get_if<K::Code>()->lang, "Plain Text");
    EXPECT_EQ(dump(c), R"(T | C"^")");
    // One undo gives back the three backquotes in a paragraph, with the caret after them.
    c.undo();
    EXPECT_EQ(dump(c), R"(T | P"```^")");
  }
  {
    Core c = make(doc("T", {para("^")}));
    Typist t(c);
    // Three stars alone do nothing yet; Enter completes the divider just as a space would, and the
    // caret stays in the paragraph below it.
    t.type("***");
    t.enter();
    EXPECT_EQ(dump(c), R"(T | D P"^")");
  }
  {
    // No other prefix reacts to Enter.
    Core c = make(doc("T", {para("^")}));
    Typist t(c);
    t.type("#");
    EXPECT_FALSE(c.markdown_enter_shortcut());
    c.set_anchor(Pos{c.selection().anchor.block, 0});
    EXPECT_FALSE(c.markdown_block_shortcut());  // not collapsed
  }
}

TEST(InlineShortcut, Table) {
  // The closing marker sets off the change, and both markers leave the text. Since every character
  // is offered, half-typed forms matter: "**word*" must not turn italic, or "**word**" could never
  // become bold, and "$$x$" has to wait for its second dollar in the same way. Stars work inside a
  // word, as in "a*b*", but underscores do not, so names like a_b_ survive. A formula is replaced
  // by one object character that carries its source, spaces included.
  std::vector<Case> cases = {
      {"bold", [] { return doc("T", {para("^")}); }, "**word**", R"(T | P"word^")", "b:word"},
      {"bold needs its second star", [] { return doc("T", {para("^")}); }, "**word*", R"(T | P"**word*^")",
       ":**word*"},
      {"italic inside a word", [] { return doc("T", {para("^")}); }, "a*b*", R"(T | P"ab^")", ":a|i:b"},
      {"underscores inside a word", [] { return doc("T", {para("^")}); }, "a_b_", R"(T | P"a_b_^")", ":a_b_"},
      {"underscores", [] { return doc("T", {para("^")}); }, "x _b_", R"(T | P"x b^")", ":x |i:b"},
      {"inner may end with a space", [] { return doc("T", {para("^")}); }, "*b *", R"(T | P"b ^")", "i:b "},
      {"inner may not start with a space", [] { return doc("T", {para("^")}); }, "x * b*", R"(T | P"x * b*^")",
       ":x * b*"},
      {"bold italic", [] { return doc("T", {para("^")}); }, "***x***", R"(T | P"x^")", "bi:x"},
      {"double underscore", [] { return doc("T", {para("^")}); }, "__x__", R"(T | P"x^")", "b:x"},
      {"strike", [] { return doc("T", {para("^")}); }, "~~s~~", R"(T | P"s^")", "s:s"},
      {"underline", [] { return doc("T", {para("^")}); }, "~u~", R"(T | P"u^")", "u:u"},
      {"code", [] { return doc("T", {para("^")}); }, "`c`", R"(T | P"c^")", "c:c"},
      {"formula", [] { return doc("T", {para("^")}); }, "$x$", "T | P\"\xEF\xBF\xBC^\"",
       "m=x:\xEF\xBF\xBC"},
      {"display formula", [] { return doc("T", {para("^")}); }, "$$x$$", "T | P\"\xEF\xBF\xBC^\"",
       "m=x:\xEF\xBF\xBC"},
      {"one dollar after two", [] { return doc("T", {para("^")}); }, "$$x$", R"(T | P"$$x$^")", ":$$x$"},
      {"formula needs space before", [] { return doc("T", {para("^")}); }, "a$x$", R"(T | P"a$x$^")", ":a$x$"},
      {"formula of spaces", [] { return doc("T", {para("^")}); }, "$  $", R"(T | P"$  $^")", ":$  $"},
      {"formula keeps inner spaces", [] { return doc("T", {para("^")}); }, "$ x $", "T | P\"\xEF\xBF\xBC^\"",
       "m= x :\xEF\xBF\xBC"},
      {"needs space after the caret", [] { return doc("T", {para("^y")}); }, "_a_", R"(T | P"_a_^y")", ":_a_y"},
      {"title", [] { return doc("^", {para("p")}); }, "**b**", R"(**b**^ | P"p")", ":**b**"},
      {"code block", [] { return doc("T", {code("^")}); }, "**b**", R"(T | C"**b**^")", ":**b**"},
  };
  run_cases(cases);
}

TEST(InlineShortcut, NextCharacterIsPlain) {
  auto d = doc("T", {para("^")});
  Core c = make(std::move(d));
  model::Marks red;
  red.set_color("red");
  // Pending marks apply to the text typed next, so the whole word comes out red. After the closing
  // stars the bold must end but the red must go on: x is red and not bold.
  c.set_pending_marks(red);
  Typist t(c);
  t.type("**w**x");
  EXPECT_EQ(runs(c.document().blocks[0].text), "b:w|:x");
  EXPECT_EQ(c.document().blocks[0].text.runs[0].marks.color(), "red");
  EXPECT_EQ(c.document().blocks[0].text.runs[1].marks.color(), "red");
}

TEST(InlineShortcut, CodeRunsAndObjectsInside) {
  // "*a" then code "b" then "*": the marks do not cross inline code.
  auto with_code = [] {
    auto d = doc("T", {para("*ab^")});
    // The caret mark is the last character, so bytes 2 to 3 are the "b" alone.
    d.blocks[0].text.update_marks(2, 3, [](Marks& m) { m.code = true; });
    return d;
  };
  {
    Core c = make(with_code());
    Typist t(c);
    t.type("*");
    EXPECT_EQ(c.document().blocks[0].text.text, "*ab*");
    // Typing on must not make the earlier stars act late, and a lone backquote has no partner to
    // close.
    t.type(" `");
    EXPECT_EQ(c.document().blocks[0].text.text, "*ab* `");
  }
  {
    auto d = doc("T", {para("`ab^")});
    d.blocks[0].text.update_marks(2, 3, [](Marks& m) { m.code = true; });
    Core c = make(std::move(d));
    Typist t(c);
    t.type("`");
    // Unlike the stars, backquotes may enclose text that is already code: "a" and "b" end up in
    // one code run.
    EXPECT_EQ(runs(c.document().blocks[0].text), "c:ab");
  }
  // Marks convert around an inline object; formulas do not.
  for (const char* marker : {"*", "$"}) {
    SCOPED_TRACE(marker);
    Core c = make(doc("T", {para("^")}));
    Typist t(c);
    t.type(std::string(marker) + "a");
    // The formula is put in directly, so an object lies between the markers without any dollar
    // being typed for it.
    c.insert_equation("e");
    t.type(std::string("b") + marker);
    // The italic covers the object as well as the letters, and the formula keeps its source. With
    // dollars the opening one must still be there, which the first two bytes show.
    if (std::string(marker) == "*") EXPECT_EQ(runs(c.document().blocks[0].text), "i:a|im=e:\xEF\xBF\xBC|i:b");
    else EXPECT_EQ(c.document().blocks[0].text.text.substr(0, 2), "$a");
  }
}

TEST(Autolink, Table) {
  std::vector<Case> cases = {
      {"full stop stays out", [] { return doc("T", {para("^")}); }, "https://x.org. ",
       R"(T | P"https://x.org. ^")", "l=https://x.org:https://x.org|:. "},
      {"www gets https", [] { return doc("T", {para("^")}); }, "see www.ex.com ", R"(T | P"see www.ex.com ^")",
       ":see |l=https://www.ex.com:www.ex.com|: "},
      {"letter case kept", [] { return doc("T", {para("^")}); }, "HTTP://X.ORG ", R"(T | P"HTTP://X.ORG ^")",
       "l=HTTP://X.ORG:HTTP://X.ORG|: "},
      {"trailing punctuation", [] { return doc("T", {para("^")}); }, "https://a.b/c), ",
       R"(T | P"https://a.b/c), ^")", "l=https://a.b/c:https://a.b/c|:), "},
      {"bracket before the address", [] { return doc("T", {para("^")}); }, "(https://a.b) ",
       R"(T | P"(https://a.b) ^")", ":(https://a.b) "},
      {"full-width marks", [] { return doc("T", {para("^")}); }, "https://a.cn。】 ", R"(T | P"https://a.cn。】 ^")",
       "l=https://a.cn:https://a.cn|:。】 "},
      {"too short", [] { return doc("T", {para("^")}); }, "http://a ", R"(T | P"http://a ^")", ":http://a "},
      {"no letter or digit", [] { return doc("T", {para("^")}); }, "https://-- ", R"(T | P"https://-- ^")",
       ":https://-- "},
      {"other scheme", [] { return doc("T", {para("^")}); }, "ftp://x.org ", R"(T | P"ftp://x.org ^")",
       ":ftp://x.org "},
      {"heading", [] { return doc("T", {heading(1, "^")}); }, "www.a.io ", R"(T | H1"www.a.io ^")",
       "l=https://www.a.io:www.a.io|: "},
      {"not in code", [] { return doc("T", {code("^")}); }, "www.a.io ", R"(T | C"www.a.io ^")", ":www.a.io "},
  };
  run_cases(cases);
}

TEST(Autolink, NotOverLinksOrCode) {
  for (bool code : {false, true}) {
    auto d = doc("T", {para("www.a.io^")});
    d.blocks[0].text.update_marks(0, 8, [&](Marks& m) {
      if (code) m.code = true;
      else m.set_link("https://other");
    });
    Core c = make(std::move(d));
    // Inserted without Typist, which would call autolink itself and hide its answer.
    c.insert_text(" ");
    EXPECT_FALSE(c.autolink());
  }
}

TEST(Shortcuts, RequireCollapsedCaretInATextBlock) {
  Core c = make(doc("T", {para("<# ^")}));
  EXPECT_FALSE(c.markdown_block_shortcut());
  EXPECT_FALSE(c.markdown_inline_shortcut());
  EXPECT_FALSE(c.autolink());
  EXPECT_FALSE(c.markdown_divider());
  // Nothing was typed here, so an entry could only come from one of the calls above: a shortcut
  // that declines must not leave an undo step behind.
  EXPECT_TRUE(c.undo_stack().empty());
}

}  // namespace shortcuts_test
