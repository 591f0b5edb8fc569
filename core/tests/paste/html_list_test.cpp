// Pasted lists, list items, check boxes and preformatted code.

#include <gtest/gtest.h>

#include "paste/dump.h"
#include "paste/html.h"

namespace {

using paste_test::Case;
using paste_test::case_name;
using paste_test::dump;

class Lists : public paste_test::HtmlCase {};

TEST_P(Lists, GiveTheExpectedItems) { expect_blocks(); }

const Case kListCases[] = {
    {"Bulleted", "<ul><li>a<li>b</ul>", "UL[a] UL[b]"},
    {"MenuIsBulleted", "<menu><li>a</menu>", "UL[a]"},
    {"StartThree", "<ol start=3><li>a<li>b</ol>", "OL3[a] OL[b]"},
    {"StartOne", "<ol start=\" 1 \"><li>a<li>b</ol>", "OL[a] OL[b]"},
    {"StartUnreadable", "<ol start=x><li>a</ol>", "OL[a]"},
    {"ValueAlwaysWins", "<ol start=3><li value=7>a<li value=+8>b<li>c</ol>", "OL7[a] OL8[b] OL[c]"},
    {"ValueIgnoredInBulletedList", "<ul><li value=7>a</ul>", "UL[a]"},
    {"StartNotAfterOtherContent", "<ol start=5><p>x</p><li>a</ol>", "P[x] OL[a]"},
    {"NestedListFollowsItem", "<ul><li>a</li><ul><li>b</ul></ul>", "UL[a]{UL[b]}"},
    {"NestedListBeforeAnyItem", "<ul><ul><li>b</ul><li>a</ul>", "UL[b] UL[a]"},
    {"NestedOrderedInItem", "<ul><li>a<ol><li>b<li>c</ol></ul>", "UL[a]{OL[b] OL[c]}"},
    {"ItemWithTwoParagraphs", "<ul><li><p>a</p><p>b</p></ul>", "UL[a]{P[b]}"},
    {"ItemWithOnlyNestedList", "<ul><li><ul><li>b</ul></ul>", "UL[]{UL[b]}"},
    {"ItemFirstBlockNotParagraph", "<ul><li><blockquote>q</blockquote>t</ul>", "UL[]{QUOTE{P[q]} P[t]}"},
    {"CheckboxCheckedUpperCase", "<ul><li><input TYPE=CheckBox checked>x</ul>", "DONE[x]"},
    {"CheckboxUnchecked", "<ul><li><label><input type=checkbox> x</label></ul>", "TODO[x]"},
    {"CheckboxInNestedListDoesNotCount", "<ul><li>a<ul><li><input type=checkbox checked>b</ul></ul>",
     "UL[a]{DONE[b]}"},
    {"OtherInputIsNoCheckbox", "<ol><li><input type=text>x</ol>", "OL[x]"},
    {"DataListDone", "<ol><li data-list=done>x</ol>", "DONE[x]"},
    {"DataListCheck", "<ul><li data-list=check><input type=checkbox checked>x</ul>", "TODO[x]"},
    {"DataListOtherFallsThrough", "<ol><li data-list=bullet>x</ol>", "OL[x]"},
    {"TextDirectlyInListDropped", "<ul>loose<li>a</li>text</ul>", "UL[a]"},
    {"OtherElementInList", "<ul><div>d</div><li>a</ul>", "P[d] UL[a]"},
    {"ItemAlignmentDropped", "<ul><li style=\"text-align:center\"><p align=right>a</p></ul>", "UL[a]"},
    {"ItemListsMarkdown", "<ul><li>**b**</ul>", "UL[«b|b»]"},
};

INSTANTIATE_TEST_SUITE_P(Html, Lists, testing::ValuesIn(kListCases), case_name);

// A code child or a known way of naming a language makes a code block; otherwise each line becomes
// a paragraph and trailing line feeds vanish. Code loses just one final line feed, so "\ta\n\n"
// keeps its second-last. In CodeNoBreakSpaceAndBreaks a division starts a new line but does not
// end one, hence "de" together. A language that is named but unknown still makes code, as Plain
// Text, while the bare prefix "language-" names nothing and leaves paragraphs.
const Case kPreCases[] = {
    {"PlainPreIsParagraphs", "<pre>a\tb\n\n</pre>", "P[a b]"},
    {"PlainPreKeepsEmptyLines", "<pre>a\r\n\r\nb</pre>", "P[a] P[] P[b]"},
    {"PlainPreTakesContext", "<b><pre style=\"text-align:right\">x  y</pre></b>", "P^r[«b|x  y»]"},
    {"EmptyPre", "<pre></pre>", "P[]"},
    {"PreWithCodeIsPlainText", "<pre><code>x = 1\n</code></pre>", "CODE(Plain Text)[x = 1]"},
    {"LanguageClassOnPre", "<pre class=\"language-python\">def f(): pass</pre>", "CODE(Python)[def f(): pass]"},
    {"LanguageClassOnCode", "<pre><code class=\"foo lang-js\">x</code></pre>", "CODE(JavaScript)[x]"},
    {"HighlightClasses", "<pre><code class=\"hljs-x hljs rust\">x</code></pre>", "CODE(Rust)[x]"},
    {"HljsWithoutLanguage", "<pre class=\"hljs hljs-a\"><code class=\"language-go\">x</code></pre>", "CODE(Go)[x]"},
    {"LanguageFromParent", "<div data-lang=\"Shell\"><pre>ls</pre></div>", "CODE(Bash)[ls]"},
    {"BlankAttributeIgnored", "<pre data-lang=\"  \" data-language=css>x</pre>", "CODE(CSS)[x]"},
    {"UnknownLanguage", "<pre data-vozi-language=\"klingon\">x</pre>", "CODE(Plain Text)[x]"},
    {"EmptyPrefixIsNoLanguage", "<pre class=\"language-\">a\tb</pre>", "P[a b]"},
    {"CodeKeepsTabsAndOneLineFeed", "<pre><code>\ta\n\n</code></pre>", "CODE(Plain Text)[\ta\n]"},
    {"CodeNoBreakSpaceAndBreaks", "<pre><code>a&nbsp;b<br>c<div>d</div>e</code></pre>",
     "CODE(Plain Text)[a b\nc\nde]"},
    {"CodeSkipsScripts", "<pre><code>a<script>x</script><span>b</span></code></pre>", "CODE(Plain Text)[ab]"},
    {"CodeIgnoresFormattingAndMarkdown", "<b><pre><code>**x**</code></pre></b>", "CODE(Plain Text)[**x**]"},
    {"EmptyCode", "<pre><code></code></pre>", "CODE(Plain Text)[]"},
    {"DivisionsStartLines",
     "<pre class=\"language-c\"><div>1</div><div>int x;</div></pre>", "CODE(C)[1\nint x;]"},
};

// Both tables feed the same suite; the prefixes Html and Pre keep the test names apart, so a case
// name need only be unique within its table.
INSTANTIATE_TEST_SUITE_P(Pre, Lists, testing::ValuesIn(kPreCases), case_name);

TEST(HtmlList, CheckboxHelper) {
  // The second box is nested in a span and has checked=no: in HTML the mere presence of the
  // attribute checks the box, whatever its value.
  auto dom = paste::Dom::parse("<ul><li id=a>x<li id=b><span><input type=checkbox checked=no></span></ul>");
  const paste::Node* ul = paste::find(dom->document(), "ul");
  ASSERT_EQ(ul->children.size(), 2u);
  // No value means that the item has no check box, which differs from false, an unchecked one.
  EXPECT_EQ(paste::checkbox(*ul->children[0]), std::nullopt);
  EXPECT_EQ(paste::checkbox(*ul->children[1]), true);
}

// Three of the four classes are decoys. The span is not a code element, so its language-no must
// not count; the first code element names no language; the parent says ruby but is asked last.
// That leaves Go from the second code element.
TEST(HtmlList, CodeLanguageCandidates) {
  auto dom = paste::Dom::parse(
      "<div class=\"highlight-source-ruby\"><pre id=p><span class=language-no></span>"
      "<code class=x></code><code class=\"data-vozi-language-Go\"></code></pre></div>");
  const paste::Node* pre = paste::find(dom->document(), "pre");
  // The own element, then its "code" children in order, then the parent.
  EXPECT_EQ(paste::code_lang(*pre), "Go");
  std::string raw;
  paste::raw_text(*pre, raw);
  // The elements contain no text, and class names must not leak into the code.
  EXPECT_EQ(raw, "");
}

TEST(HtmlList, DeeplyNestedListsAreBounded) {
  std::string html;
  // Far more lists than the nesting limit permits. The text survives as a plain paragraph, not as
  // UL[x], because the item itself is lost at this depth.
  for (int i = 0; i < 20000; ++i) html += "<ul>";
  html += "<li>x";
  const auto blocks = paste::html_to_blocks(html);
  // Nested lists with nothing before them land in the list itself.
  EXPECT_EQ(dump(blocks), "P[x]");
}

}  // namespace
