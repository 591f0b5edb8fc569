// The theme preview: a short fixed document drawn from a theme's style values only.
#include <algorithm>
#include <cmath>

#include "settings/sample_page.h"
#include "settings/view.h"
#include "settings/widgets.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"

namespace settings {

using gui::px;

namespace sample {

// Tests for the key before reading it, so that a value the theme leaves out comes back as nothing
// and the caller can choose its own fallback.
std::optional<gui::Hsla> set_color(const themes::Style& s, std::string_view key) {
  auto it = s.values.find(key);
  if (it == s.values.end()) return std::nullopt;
  return s.color(key);
}

// Resolves a palette token in three steps: an unknown name gives black, a token the theme sets
// itself goes through theme::adapt, and otherwise the base look of this style (tovik or varnel)
// supplies its value.
gui::Hsla token(const themes::Style& s, std::string_view name) {
  const int i = themes::token_index(name);
  if (i < 0) return gui::black();
  if (s.tokens[size_t(i)]) return theme::adapt(*s.tokens[size_t(i)]);
  return s.tovik ? themes::TOKENS[size_t(i)].tovik() : themes::TOKENS[size_t(i)].varnel();
}

// For parts that have a palette token of their own: the theme's value for key first, then the
// token tok.
gui::Hsla color_or(const themes::Style& s, std::string_view key, std::string_view tok) {
  if (auto c = set_color(s, key)) return *c;
  return token(s, tok);
}

gui::Hsla page_color(const themes::Style& s) { return color_or(s, "page.color", "text"); }

// For parts that otherwise look like running text: without a value of their own they take the
// page's text colour, which itself falls back to the token "text".
gui::Hsla color_or_page(const themes::Style& s, std::string_view key) {
  if (auto c = set_color(s, key)) return *c;
  return page_color(s);
}

// The floor of 0.5 keeps a small or zero value from collapsing to nothing: 0.6 at scale 0.5 would
// be 0.3 and becomes 0.5. A caller for which zero means "none" must therefore test the unscaled
// number first.
float scaled(const themes::Style& s, std::string_view key, float scale) { return std::max(s.num(key) * scale, 0.5f); }

// The column is 1.35 times the scaled page width, capped at 760: a width of 720 at scale 0.5 gives
// 360 * 1.35 = 486, and the cap takes over once the scaled width passes about 563. A gap of 12 at
// the same scale stays 6, while 30 would be 15 and is held at 9.
Metrics metrics(const themes::Style& s, float scale) {
  Metrics m;
  m.column = std::min(760.f, 1.35f * std::max(s.num("page.width") * scale, 0.5f));
  m.gap = std::clamp(scaled(s, "p.gap", scale), 4.f, 9.f);
  // Tested before scaling, because scaled() would turn a zero border into 0.5. A border that
  // exists is at least 1 wide at any scale.
  if (s.num("callout.border") > 0) m.callout_border = std::max(scaled(s, "callout.border", scale), 1.f);
  return m;
}

}  // namespace sample

namespace {

using namespace sample;

// Sets size and line height only. Font and text colour come down from the root element in
// sample_page() unless a caller sets its own.
gui::Div body(const themes::Style& s, float scale) {
  return gui::div().text_size(scaled(s, "page.size", scale)).line_height(scaled(s, "page.line", scale));
}

// The level selects the style keys, so level 2 reads "h2.size", "h2.line", "h2.weight" and
// "h2.color". The weight is not scaled.
gui::Div heading(const themes::Style& s, float scale, int level, std::string_view text) {
  const std::string h = "h" + std::to_string(level);
  return gui::div()
      .text_size(scaled(s, h + ".size", scale))
      .line_height(scaled(s, h + ".line", scale))
      .font_weight(s.num(h + ".weight"))
      .text_color(color_or_page(s, h + ".color"))
      .child(std::string(text));
}

// To-dos, bullets and numbers share this fixed column, so their texts start at the same x. It
// never shrinks and is at least 10 wide, which leaves room for the marker at small scales.
gui::Div marker_column(const themes::Style& s, float scale) {
  return gui::div().w(px(std::max(scaled(s, "list.indent", scale), 10.f))).flex_none().flex().items_center().justify_center();
}

gui::Div item(gui::Div marker, gui::Div text) { return gui::div().flex().items_center().child(std::move(marker)).child(std::move(text)); }

// The two states use different style keys: a checked box is filled and carries an icon, an open
// one has only a border. The text changes colour, and may be struck through, only when checked.
gui::Div todo(const themes::Style& s, float scale, bool checked, std::string_view text) {
  const float side = scaled(s, "task.size", scale);
  auto box = gui::div().size(px(side)).flex_none().rounded(scaled(s, "task.radius", scale)).flex().items_center().justify_center();
  auto words = body(s, scale).child(std::string(text));
  if (checked) {
    // The icon takes three quarters of the box, rounded to whole units: a size of 16 at scale 0.6
    // gives 9.6 * 0.75 = 7.2, so 7.
    const float icon = std::round(s.num("task.size") * scale * 0.75f);
    box = std::move(box)
              .bg(color_or(s, "task.checked", "primary"))
              .child(look::icon_el("todo-check", set_color(s, "task.check").value_or(colors::text_on_fill()), icon));
    words = std::move(words).text_color(color_or(s, "done.color", "todo_done"));
    if (s.flag("done.strike")) words = std::move(words).strikethrough(gui::StrikethroughStyle{1, std::nullopt});
  } else {
    box = std::move(box).border(1).border_color(color_or(s, "task.border", "todo_box"));
  }
  return item(marker_column(s, scale).child(std::move(box)), std::move(words));
}

// The dot is 6 wide before scaling and never under 3, so below scale 0.5 it stops shrinking with
// the text.
gui::Div bullet(const themes::Style& s, float scale, std::string_view text) {
  const float d = std::max(6 * scale, 3.f);
  return item(marker_column(s, scale).child(gui::div().size(px(d)).rounded_full().bg(color_or_page(s, "bullet.color"))),
              body(s, scale).child(std::string(text)));
}

// The marker is drawn as given; nothing counts the items, so the caller keeps the numbers in
// sequence.
gui::Div numbered(const themes::Style& s, float scale, std::string_view marker, std::string_view text) {
  return item(marker_column(s, scale).child(
                  body(s, scale).text_color(color_or_page(s, "number.color")).child(std::string(marker))),
              body(s, scale).child(std::string(text)));
}

// Blanks at the ends of a piece would vanish at its edge; no-break spaces keep their width.
std::string keep_blanks(std::string_view text) {
  // Replaces a blank only when it is the first or last byte; inner blanks stay ordinary ones.
  // Going byte by byte is sound for UTF-8, where the byte of a blank never occurs inside a longer
  // character.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool edge = i == 0 || i + 1 == text.size();
    out += (text[i] == ' ' && edge) ? std::string("\u00A0") : std::string(1, text[i]);
  }
  return out;
}

gui::Div piece(std::string text) { return gui::div().child(keep_blanks(text)); }

// A piece and the closing punctuation after it, which never starts a line of its own.
gui::Div with_closing(gui::Div before, const char* id, std::string_view mark) {
  // The inner row does not wrap, so the wrapping paragraph around it moves the piece and its mark
  // to the next line together. The id belongs to the mark, not to the pair.
  return gui::div().flex().flex_row().child(std::move(before)).child(piece(std::string(mark)).id(id));
}

// Draws the rule on a canvas, since the number of dots or dashes depends on a width known only
// when painting. Style 1 is one solid bar, 0 is round dots, and any other value gives dashes.
gui::AnyElement divider(const themes::Style& s, float scale) {
  const float t = std::max(s.num("hr.width") * scale, 0.6f);
  const gui::Hsla colour = color_or(s, "hr.color", "separator_dots");
  const uint8_t kind = s.line("hr.style");
  // Captures plain values, not the style, because it runs at paint time, after divider() has
  // returned.
  auto paint = [t, colour, kind](gui::Bounds b, gui::Window& w, gui::App&) {
    if (kind == 1) {
      w.paint_quad(gui::Quad{gui::Bounds{b.origin, gui::Size{b.size.w, t}}, {}, gui::Background{colour}});
      return;
    }
    // A dot is as wide as the line is thick, with 2.5 between dots; dashes are 4 long, one every
    // 8.
    const float len = kind == 0 ? t : 4, step = kind == 0 ? t + 2.5f : 8;
    const float radius = kind == 0 ? t / 2 : 0;
    // Draws only marks that fit whole. With t = 1 and a width of 10, dots start at 0, 3.5 and 7;
    // the next would end at 11.5 and is left out.
    for (int n = 0; n * step + len <= b.size.w; ++n)
      w.paint_quad(gui::Quad{gui::Bounds{gui::Point{b.origin.x + n * step, b.origin.y}, gui::Size{len, t}},
                             gui::Corners<float>::all(radius), gui::Background{colour}});
  };
  return gui::AnyElement(gui::div().id("sample-divider").w_full().py(2).child(gui::AnyElement(
      gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {}, paint).w_full().h(px(t)))));
}

gui::AnyElement code(const themes::Style& s, float scale) {
  struct Token {
    std::string_view kind, zh;
  };
  // Built once and kept, so it holds the Chinese source text. Translation happens below for each
  // drawing, which lets the preview follow a change of language.
  static const std::vector<std::vector<Token>> LINES = {
      {{"comment", "# "}, {"comment", "备份文档库"}},
      {{"function", "cd "},
       {"", "~/Documents "},
       {"keyword", "&& "},
       {"function", "tar "},
       {"attr", "-czf "},
       {"string", "\"Velto.tar.gz\" "},
       {"", "Velto.md"}},
      {{"function", "echo "}, {"string", "\"done\""}},
  };
  auto block = gui::div()
                   .id("sample-code")
                   .w_full()
                   .overflow_hidden()
                   .px_(10)
                   .py(7)
                   .rounded(scaled(s, "pre.radius", scale))
                   .bg(color_or(s, "pre.bg", "code_bg"))
                   .border(1)
                   .border_color(color_or(s, "pre.border", "code_border"))
                   .font_family(s.font("pre.font"))
                   .text_size(scaled(s, "pre.size", scale))
                   .line_height(scaled(s, "pre.line", scale))
                   .text_color(color_or(s, "pre.color", "code_text"))
                   .flex()
                   .flex_col();
  // Line numbers are an option of the theme. Their column has a fixed width, so the code of each
  // line starts at the same x.
  const bool numbers = s.flag("pre.numbers");
  for (size_t l = 0; l < LINES.size(); ++l) {
    auto line = gui::div().id(gui::ElementId("sample-code-line", int64_t(l))).flex();
    if (numbers)
      line = std::move(line).child(gui::div()
                                       .id(gui::ElementId("sample-code-number", int64_t(l)))
                                       .w(px(16))
                                       .flex_none()
                                       .mr(8)
                                       .text_color(color_or(s, "pre.number-color", "code_line_number"))
                                       .child(std::to_string(l + 1)));
    // Pieces do not wrap; what is too long is clipped by the block. Each piece is an element of
    // its own, so keep_blanks() has to preserve the blank that ends "tar " or the words would
    // touch.
    for (const Token& t : LINES[l])
      line = std::move(line).child(gui::div()
                                       .whitespace_nowrap()
                                       .text_color(code_token_color(s, t.kind))
                                       .child(keep_blanks(localize(t.zh))));
    block = std::move(block).child(std::move(line));
  }
  return gui::AnyElement(std::move(block));
}

gui::AnyElement table(const themes::Style& s, float scale) {
  const gui::Hsla line = color_or(s, "table.line", "table_line");
  struct Row {
    std::string_view a, b_zh;
  };
  // Not static, unlike the code lines: the first heading is passed through localized() here, anew
  // at every call. The second column is looked up when its cell is built, while the first is drawn
  // as it stands.
  const Row rows[] = {{localized("按键"), "作用"}, {"Ctrl+N", "新建文档"}, {"Ctrl+J", "搜索所有文档"}};
  auto t = gui::div()
               .w_full()
               .overflow_hidden()
               .rounded(scaled(s, "table.radius", scale))
               .border(1)
               .border_color(line)
               .text_size(scaled(s, "table.size", scale))
               .line_height(scaled(s, "table.line-height", scale))
               .flex()
               .flex_col();
  // The row count 3 here and the 2 in the border test below belong to the size of rows and must
  // change with it.
  for (size_t r = 0; r < 3; ++r) {
    // Both cells of a row share its width equally, as min_w(0) lets long text shrink instead of
    // pushing the column wider. Row 0 alone gets the header's fill and weight.
    auto cell = [&](std::string_view text) {
      auto c = gui::div().flex_1().min_w(px(0)).pt(3).pb(3).px_(6).child(std::string(text));
      if (r == 0) c = std::move(c).bg(color_or(s, "th.bg", "table_header")).font_weight(600);
      return c;
    };
    auto tr = gui::div().flex().child(cell(rows[r].a).border_r(1).border_color(line)).child(cell(localize(rows[r].b_zh)));
    // The last row has no line of its own, since the table's outer border already closes it.
    if (r < 2) tr = std::move(tr).border_b(1).border_color(line);
    t = std::move(t).child(std::move(tr));
  }
  return gui::AnyElement(std::move(t));
}

}  // namespace

// A kind becomes a style key, "keyword" giving "syntax.keyword". Both plain text and a kind the
// theme does not colour end up in the page colour.
gui::Hsla code_token_color(const themes::Style& s, std::string_view kind) {
  if (kind.empty()) return page_color(s);
  return color_or_page(s, "syntax." + std::string(kind));
}

// Builds the parts that need several decisions first, then stacks them in one column and lays a
// fade over its end. The theme is read through its style alone, and a theme without one is drawn
// with PLAIN.
gui::AnyElement sample_page(const themes::Theme& theme, float scale) {
  const themes::Style& s = theme.style ? *theme.style : *themes::PLAIN();
  const Metrics m = metrics(s, scale);
  const gui::Hsla page_bg = color_or(s, "page.bg", "bg_body");

  // The padding gets a floor of 2 above the 0.5 of scaled(), so the fill stays visible beside the
  // single character. The chip shares the code block's font key.
  auto chip = gui::div()
                  .px_(std::max(scaled(s, "code.pad", scale), 2.f))
                  .rounded(scaled(s, "code.radius", scale))
                  .bg(color_or(s, "code.bg", "code_chip"))
                  .border(1)
                  .border_color(color_or(s, "code.border", "code_chip_border"))
                  .font_family(s.font("pre.font"))
                  .text_color(color_or_page(s, "code.color"))
                  .child(std::string("/"));
  // Without a colour of its own a link takes the look's link colour, as in a document.
  auto link = gui::div()
                  .id("sample-link")
                  .text_color(color_or(s, "a.color", "link"))
                  .child(std::string(localized("写作基础")));
  if (s.flag("a.underline")) link = std::move(link).underline(gui::UnderlineStyle{1, std::nullopt, false});
  // Each piece is a separate flex item, so differently styled words can flow and wrap as one
  // paragraph. The blanks on either side of the chip survive because piece() makes them no-break
  // spaces.
  auto para = body(s, scale)
                  .id("sample-paragraph")
                  .flex()
                  .flex_wrap()
                  .items_center()
                  .child(piece(std::string(localized("Velto.md 是一款"))))
                  .child(with_closing(gui::div()
                                          .font_weight(s.num("strong.weight"))
                                          .text_color(color_or_page(s, "strong.color"))
                                          .child(std::string(localized("安静的本地笔记应用"))),
                                      "sample-comma", localized("，")))
                  .child(piece(std::string(localized("文档就是电脑上的文件。"))))
                  .child(piece(std::string(localized("输入 "))))
                  .child(std::move(chip))
                  .child(piece(std::string(localized(" 插入内容，"))))
                  .child(piece(std::string(localized("详见"))))
                  .child(with_closing(std::move(link), "sample-stop", localized("。")));

  // Taken from the previewed style, not from the process-wide TOVIK flag, so a theme that is not
  // the chosen one still falls back to its own base look.
  const bool tovik = s.tovik;
  // The theme's palette entry wins, then the default of its base look. If neither has a colour,
  // the callout is drawn without a fill.
  auto callout_bg = s.palette("callout", "light-yellow");
  if (!callout_bg) callout_bg = tovik ? tovik_theme::callout_bg("light-yellow") : theme::block_bg("light-yellow");
  auto callout = gui::div()
                     .id("sample-callout")
                     .px_(scaled(s, "callout.pad-x", scale))
                     .py(scaled(s, "callout.pad-y", scale))
                     .rounded(scaled(s, "callout.radius", scale))
                     .flex()
                     .gap(6)
                     .child(std::string("💡"))
                     .child(body(s, scale).child(std::string(localized("一边读一边动手试，记得最快。"))));
  if (callout_bg) callout = std::move(callout).bg(*callout_bg);
  // Present only when the theme asks for a border. Its colour is found like the fill's, but ends
  // at the page colour, as a border must have one.
  if (m.callout_border) {
    auto border = s.palette("border", "yellow");
    if (!border) border = tovik ? tovik_theme::callout_border("yellow") : theme::callout_border("yellow");
    callout = std::move(callout).border(*m.callout_border).border_color(border.value_or(page_color(s)));
  }

  // The indent counts from the quote's left edge and so includes the bar, which is taken off here.
  // Indent 20 and bar 3 at scale 0.5 give 8.5; indent 5 would leave 2, is raised to 4 and gives 2.
  const float quote_gap = std::max(std::max(s.num("quote.indent") - s.num("quote.bar"), 4.f) * scale, 0.5f);
  auto quote_text = body(s, scale).flex_1().min_w(px(0)).text_color(color_or_page(s, "quote.color")).child(
      std::string(localized("每一篇指南都是用 Velto.md 写成的，放心修改。")));
  if (s.flag("quote.italic")) quote_text = std::move(quote_text).italic();
  auto quote = gui::div()
                   .flex()
                   .gap(quote_gap)
                   .child(gui::div()
                              .w(px(std::max(scaled(s, "quote.bar", scale), 1.f)))
                              .flex_none()
                              .rounded(1)
                              .bg(color_or(s, "quote.bar-color", "quote_bar")))
                   .child(std::move(quote_text));

  // Fills the available width up to the limit from metrics(). The title is not built with
  // heading(): its line height is derived from its size, 30 at scale 0.5 giving 18.75, and it has
  // a font of its own.
  auto column = gui::div()
                    .id("sample-column")
                    .w_full()
                    .max_w(px(m.column))
                    .px_(32)
                    .pt(22)
                    .flex()
                    .flex_col()
                    .gap(m.gap)
                    .child(gui::div()
                               .text_size(scaled(s, "title.size", scale))
                               .line_height(std::max(s.num("title.size") * 1.25f * scale, 0.5f))
                               .font_weight(s.num("title.weight"))
                               .font_family(s.font("title.font"))
                               .text_color(color_or_page(s, "title.color"))
                               .child(std::string(localized("开始指南"))))
                    .child(std::move(para))
                    .child(std::move(callout))
                    .child(heading(s, scale, 1, localized("五分钟上手")))
                    .child(todo(s, scale, true, localized("打开这份指南")))
                    .child(todo(s, scale, false, localized("按 Ctrl+N 新建一篇文档")))
                    .child(heading(s, scale, 2, localized("三种输入方式")))
                    .child(bullet(s, scale, localized("斜杠菜单：输入 / 插入任意内容块")))
                    .child(bullet(s, scale, localized("Markdown：# 加空格变标题")))
                    .child(numbered(s, scale, "1.", localized("先读「写作基础」")))
                    .child(numbered(s, scale, "2.", localized("再看「内容块」")))
                    .child(std::move(quote))
                    .child(heading(s, scale, 3, localized("最常用的快捷键")))
                    .child(table(s, scale))
                    .child(divider(s, scale))
                    .child(code(s, scale));

  // Fades the lower 56 units into the page, so that a document cut off at the bottom has no hard
  // edge. The clear end keeps the page's hue, saturation and lightness with zero alpha, so no
  // other colour shows in between.
  auto fade = gui::div()
                  .absolute()
                  .left(px(0))
                  .right(px(0))
                  .bottom(px(0))
                  .h(px(56))
                  .rounded_bl(7)
                  .rounded_br(7)
                  .bg(gui::linear_gradient(180, gui::stop(gui::Hsla{page_bg.h, page_bg.s, page_bg.l, 0}, 0),
                                           gui::stop(page_bg, 1)));
  // The root clips the column and anchors the absolutely placed fade, which must come last to lie
  // on top. The font and colour set here are what parts without their own inherit; the fade's
  // lower corners repeat the radius 7.
  return gui::AnyElement(gui::div()
                             .id("sample-page")
                             .relative()
                             .size_full()
                             .overflow_hidden()
                             .rounded(7)
                             .bg(page_bg)
                             .font_family(s.font("page.font"))
                             .text_color(page_color(s))
                             .child(std::move(column))
                             .child(std::move(fade)));
}

}  // namespace settings
