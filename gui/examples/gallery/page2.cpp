// Page 2: text. Chinese, English and emoji at 12-28 px, weights, italic, decorations, a
// highlight, an ellipsis row, a two-line clamp, alignment, letter spacing and a line in a
// KaTeX font registered from memory.
#include <fstream>
#include <sstream>

#include "gallery.h"
#include "text/text_element.h"
#include "text/text_system.h"

namespace gallery {

namespace page2 {

using namespace gui;

// Registers the text page, whose render callback stacks a title over four sample groups: sizes,
// styles, wrapping boxes and single-script probes. The setup callback must run first, since it
// installs the text elements and loads the two font files that the probes name by family. label()
// and row() give the groups a shared caption column. Nothing is stored between renders.
const Hsla kPage = rgb(0xF7F7F5);
const Hsla kInk = rgb(0x1F2329);
const Hsla kMuted = rgb(0x8F959E);
const Hsla kBlue = rgb(0x3370FF);
const Hsla kRed = rgb(0xE7000B);
const Hsla kMark = rgb(0xFFE58F);

// The emoji are written as UTF-8 bytes in hex escapes, four bytes to a code point.
const char* kSample = "The quick brown fox 敏捷的棕色狐狸 \xF0\x9F\xA6\x8A\xF0\x9F\x8E\x89";
const char* kLong =
    "A caption far too long for its box keeps one row and ends in an ellipsis 这个标题太长了 \xF0\x9F\x93\x8C";
// Adjacent literals are joined with nothing between them, so the break inside the first emoji does
// not split it. A hex escape swallows any hex digits that follow it, so text placed straight after
// one must not begin with 0-9 or a-f.
const char* kPara =
    "Paragraphs wrap at line-break opportunities, 中文在字与字之间换行，emoji like \xF0\x9F\x91\xA9\xE2\x80\x8D"
    "\xF0\x9F\x92\xBB and \xF0\x9F\x87\xA8\xF0\x9F\x87\xB3 stay whole, and a clamp keeps two rows with an "
    "ellipsis at the end of the second one.";

// Reads the whole file in binary mode, so no byte is translated. If the file can't be opened the
// result is still a valid pointer, to an empty string, and the failure is left to whoever consumes
// the data.
std::shared_ptr<const std::string> read_font(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return std::make_shared<const std::string>(ss.str());
}

// The fixed width and flex_none() stop long samples from squeezing the caption, so samples in
// different rows start at the same x.
Div label(const char* s) { return div().w(px(120)).flex_none().text_size(12).text_color(kMuted).child(s); }

// Returns a row that already holds its caption; callers append the samples after it.
Div row(const char* name) { return div().flex().items_center().gap(12).child(label(name)); }

AnyElement sizes() {
  std::vector<AnyElement> rows;
  // Only the sample takes the size s. The caption sets its own 12 px in label(), so it looks the
  // same in each row.
  for (int s : {12, 14, 16, 20, 24, 28}) {
    std::string name = std::to_string(s) + " px";
    // The id pairs a name with the size, which keeps the six rows distinct.
    rows.push_back(div()
                       .id({"size", s})
                       .flex()
                       .items_center()
                       .gap(12)
                       .child(label(name.c_str()))
                       .child(div().text_size(float(s)).child(kSample)));
  }
  return div().id("sizes").flex_col().gap(4).children(std::move(rows));
}

AnyElement styles() {
  // Each style fills in one field: mark changes only the background and red only the text colour.
  HighlightStyle mark;
  mark.background = kMark;
  HighlightStyle red;
  red.color = kRed;
  std::string hl = "Highlight 高亮 a range of bytes, recolour 另一段 too";
  // Offsets count UTF-8 bytes, not characters. "Highlight " is 10 bytes, so h0 is 10; the phrase
  // has two 3-byte characters and 8 ASCII bytes, so h1 is 24.
  size_t h0 = hl.find("高亮"), h1 = h0 + std::string("高亮 a range").size();
  // By the same count r0 is 44 and r1 is 53. Both phrases must stay in hl word for word, because
  // find() returns npos for a missing one and the range would be meaningless.
  size_t r0 = hl.find("另一段"), r1 = r0 + std::string("另一段").size();
  // The group's 18 px applies to the samples, while the captions keep their own size. The third
  // underline value switches the wavy form on, and the strikethrough leaves its colour empty.
  return div()
      .id("styles")
      .flex_col()
      .gap(6)
      .text_size(18)
      .child(row("weights")
                 .child(div().id("w400").font_weight(400).child("Regular 常规 400"))
                 .child(div().id("w600").font_weight(600).child("Semibold 中粗 600"))
                 .child(div().id("w700").font_weight(700).child("Bold 粗体 700")))
      .child(row("italic").child(div().id("italic").italic().child("Italic text, 斜体为合成 \xF0\x9F\x91\x8D")))
      .child(row("decorations")
                 .child(div().id("underline").underline({1, kBlue, false}).child("Underlined 下划线"))
                 .child(div().id("wavy").underline({1.5f, kRed, true}).child("wavy 波浪线"))
                 .child(div().id("strike").strikethrough({1.5f, {}}).child("Struck through 删除线")))
      .child(row("highlight").child(
          div().id("highlight").child(styled_text(hl).highlights({{{h0, h1}, mark}, {{r0, r1}, red}}))))
      .child(row("letter spacing").child(div().id("spaced").letter_spacing(3).child("SPACED 字距 3 px")));
}

AnyElement boxes() {
  // All the samples use one box of 300 px, so differences between them come only from the
  // truncation, clamp or alignment call added afterwards.
  auto boxed = [](const char* id) {
    return div().id(id).w(px(300)).p(8).bg(rgb(0xFFFFFF)).border(1).border_color(rgb(0xDEE0E3)).rounded(6);
  };
  // items_start() keeps the shorter columns at their own height instead of stretching them to the
  // tallest.
  return div()
      .id("boxes")
      .flex()
      .gap(16)
      .items_start()
      .text_size(15)
      .child(div().flex_col().gap(8).child(label("ellipsis row")).child(boxed("ellipsis").truncate().child(kLong)))
      .child(div().flex_col().gap(8).child(label("two-line clamp")).child(
          boxed("clamp").line_clamp(2).truncate_with("\xE2\x80\xA6").child(kPara)))
      .child(div()
                 .flex_col()
                 .gap(8)
                 .child(label("alignment"))
                 .child(boxed("left").child("left 左对齐"))
                 .child(boxed("center").text_center().child("center 居中"))
                 .child(boxed("right").text_right().child("right 右对齐")));
}

// Each probe holds one kind of text under its own id. The two font_family() names have to match
// the families inside the files loaded at setup, or the text is drawn with other faces.
AnyElement probes() {
  return div()
      .flex()
      .gap(24)
      .items_center()
      .child(label("probes"))
      .child(div().id("cjk").text_size(28).child("你好世界"))
      .child(div().id("emoji").text_size(28).child(
          "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB\xF0\x9F\x87\xA8\xF0\x9F\x87"
          "\xB3"))
      .child(div().id("katex").font_family("KaTeX_Main").text_size(24).child("(a + b)\xC2\xB2 = a\xC2\xB2 + 2ab + b\xC2\xB2"))
      .child(div().id("katex-math").font_family("KaTeX_Math").italic().text_size(24).child("f(x) = ax + b"));
}

const bool registered = register_page(Page{
    2,
    "text",
    [](App& app) {
      install_text_elements();
      // Both files go in with one call, as shared strings already in memory.
      auto r = text_system(app).add_fonts({read_font("/usr/share/fonts/truetype/katex/KaTeX_Main-Regular.ttf"),
                                           read_font("/usr/share/fonts/truetype/katex/KaTeX_Math-Italic.ttf")});
      (void)r;  // a missing KaTeX package shows as fallback faces, which the page makes visible
    },
    [](Window&, App&) {
      // The root sets the default ink colour; captions and highlights override it where they need
      // to.
      return AnyElement(div()
                            .id("page")
                            .size_full()
                            .bg(kPage)
                            .text_color(kInk)
                            .p(28)
                            .flex_col()
                            .gap(22)
                            .child(div().id("title").text_size(28).font_weight(700).child(
                                "Text \xE2\x80\x94 文字排版 \xE2\x9C\xA8"))
                            .child(sizes())
                            .child(styles())
                            .child(boxes())
                            .child(probes()));
    },
    Size{1100, 800},
});

}  // namespace page2

}  // namespace gallery
