// Code blocks: a bordered box with the header bar (language, wrap and copy chips), the
// fold button, line numbers that follow wrapped rows of the previous frame, and the code
// text coloured by its language.
#include <algorithm>

#include "base/localize.h"
#include "editor/overlay/slash_run.h"
#include "editor/render/code.h"
#include "editor/view/captions.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "editor/view/slash.h"
#include "richtext/highlight.h"
#include "themes/colors.h"
#include "themes/metrics.h"
#include "themes/editor_theme.h"
#include "themes/look.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/editor_ui.h"
#include "ui/text_field.h"

namespace editor::render {

namespace {

// Outside the tv look the editor theme supplies the icon colour. In it, only dark mode has a glyph
// colour of its own, and light mode takes the app theme's. The tool chips and the fold button
// share the result.
gui::Hsla icon_colour(bool tv) {
  if (!tv) return editor_theme::Theme::icon();
  return theme::dark() ? colors::code_glyph_dark() : theme::Theme::icon();
}

// The line is placed absolutely, so the parent has to be relative(), as chip() and the folded
// language label are. A negative right moves it past the parent's edge: -8 draws it 7 to 8 px
// beyond, near the middle of the 17 px gap between tools.
gui::AnyElement separator(float right, bool tv) {
  return gui::AnyElement(gui::div()
                             .absolute()
                             .top(gui::px(3))
                             .right(gui::px(right))
                             .w(gui::px(1))
                             .h(gui::px(16))
                             .bg(colors::code_divider.or_style(tv, text::Tokens::line_divider())));
}

// Common base of the language, wrap and copy chips. Callers add the press handler and may override
// a setting by calling it again, as the language chip does with its padding, gap and text colour.
// The two background colours are captured by value because the style closures can run after this
// function returns.
gui::Div chip(gui::ElementId id, bool tv) {
  const gui::Hsla hover = colors::code_chip_hover.or_style(tv, text::Tokens::fill_hover_strong());
  const gui::Hsla pressed = colors::code_chip_pressed();
  return gui::div()
      .id(std::move(id))
      .relative()
      .h(gui::px(22))
      .pl(2)
      .pr(4)
      .flex()
      .flex_row()
      .items_center()
      .gap(4)
      .rounded(4)
      .text_size(gui::px(14))
      .line_height(22.f)
      .text_color(colors::code_caption.or_style(tv, text::Tokens::text_caption()))
      .cursor_pointer()
      .hover([hover](gui::StyleRefinement& s) { s.bg(hover); })
      .active([pressed](gui::StyleRefinement& s) { s.bg(pressed); });
}

}  // namespace

// The count is the newlines plus one, so empty text still gives one row and "a\nb\n" gives three.
std::vector<size_t> gutter_rows(std::string_view text, bool wrap, const std::vector<size_t>* stored) {
  std::vector<size_t> rows(size_t(std::count(text.begin(), text.end(), '\n')) + 1, 1);
  // The stored counts come from an earlier layout and may cover more or fewer lines than the text
  // has now, so only the overlap is copied. For two lines, stored {3} gives {3, 1} and stored {0,
  // 2, 5} gives {1, 2}. A zero would give its number no height and pull up the ones below.
  if (wrap && stored)
    for (size_t i = 0; i < std::min(stored->size(), rows.size()); ++i) rows[i] = std::max<size_t>((*stored)[i], 1);
  return rows;
}

// Unfolding returns early and leaves the selection alone. The function asks for no redraw itself,
// so the caller has to notify, as the fold button does.
void toggle_code_fold(view::Editor& e, BlockId id) {
  if (e.geometry().folded_code.count(id)) {
    e.page_writer().fold_code(id, false);
    return;
  }
  e.page_writer().fold_code(id, true);
  const core::Core& c = e.engine();
  // Both ends are tested, so a selection that only starts or only ends in this block is also
  // replaced. A folded block builds no text element, which would leave such an end with no text to
  // show in.
  if (c.selection().head.block == std::optional<BlockId>(id) || c.selection().anchor.block == std::optional<BlockId>(id))
    e.edit().select_block(id);
}

void toggle_code_wrap(view::Editor& e, BlockId id, gui::Window& window, view::Editor::Cx& cx) {
  // Taken before the flip, so that the recorded state still holds the old wrap value.
  e.edit().checkpoint(core::EditKind::Structural);
  // The block is looked up by id at the time of the press, since it may have been removed or
  // turned into another kind after the chip was built.
  if (model::Block* b = e.edit().block_mut(id))
    if (auto* code = b->kind.get_if<model::BlockKind::Code>()) code->wrap = !code->wrap;
  e.changed(window, cx);
}

// Builds the box in layers: the menu ring or gutter band, then the header, the fold button and the
// body. The first ones are absolute and take no layout room, so the body, or a spacer when folded,
// sets the height. Handlers keep the id and a weak editor handle, not the block reference, which
// they could outlive.
gui::AnyElement Rows::code_block(const Block& b, const std::string& lang, bool wrap) {
  const bool tv = themes::tovik();
  auto style = editor_theme::style();
  const BlockId id = b.id;
  // The id makes the hover group unique, so pointing at one block reveals the tools and fold
  // button of that block alone.
  const std::string group = "code-" + std::to_string(id);
  const core::Core& c = editor.engine();
  // Only the head of the selection counts here, and only with focus; an anchor left in the block
  // does not keep the tools visible.
  const bool caret_here = focused && c.selection().head.block == std::optional<BlockId>(id);
  const bool folded = editor.geometry().folded_code.count(id) != 0;
  // Only the insert and block menus count, and only when opened for this block. Other kinds, such
  // as the language list, leave the box as it is.
  const bool menu_open = editor.menus().menu() &&
                         (editor.menus().menu()->is(view::Menu::Kind::Insert) || editor.menus().menu()->is(view::Menu::Kind::Block)) &&
                         editor.menus().menu()->block == id;
  // An open menu outranks the selection, so the two frames are not drawn together.
  const bool sel = !menu_open && selected->count(id) != 0;
  // Zero means no line numbers: the tests on gutter below then drop the band and the number column
  // and give the text its own left padding.
  const float gutter = metrics::code_gutter.or_style(tv, style->flag("pre.numbers") ? 36.f : 0.f);
  const float line = metrics::code_line.or_style(tv, style->num("pre.line"));
  const float radius = metrics::code_radius.or_style(tv, style->num("pre.radius"));
  const gui::Hsla ring = colors::code_hover_ring.or_style(tv, text::Tokens::code_hover_ring());
  gui::WeakEntity<view::Editor> weak = cx.weak();

  gui::Div box = gui::div().group(group).relative().rounded(radius).border(1).w_full();
  box = std::move(box).border_color(menu_open ? ring
                                    : sel     ? colors::code_selected_border.or_style(tv, text::Tokens::primary_500())
                                              : colors::code_border.or_style(tv, text::Tokens::code_border()));
  if (!menu_open) box = std::move(box).bg(colors::code_bg.or_style(tv, text::Tokens::code_bg()));
  // Hover recolours the border only in the plain unfolded state; otherwise it would replace the
  // ring or the selection colour under the pointer.
  if (!menu_open && !folded && !sel) {
    const gui::Hsla hover = colors::code_hover_border(tv);
    box = std::move(box).hover([hover](gui::StyleRefinement& s) { s.border_color(hover); });
  }
  // The extra outline reaches past the box on all four sides. Being absolute, it does not shift
  // the content when a menu opens.
  if (menu_open) {
    box = std::move(box).child(gui::AnyElement(gui::div()
                                                   .absolute()
                                                   .top(gui::px(-2))
                                                   .left(gui::px(-2))
                                                   .right(gui::px(-2))
                                                   .bottom(gui::px(-2))
                                                   .rounded(9)
                                                   .border(1)
                                                   .border_color(ring)));
  } else if (!tv && !folded && gutter > 0) {
    // The band is added before the body so the numbers are drawn over it. It spans the full
    // height, padding included, and takes the box's radius on the left so that it does not stick
    // out of the rounded corners.
    box = std::move(box).child(gui::AnyElement(gui::div()
                                                   .absolute()
                                                   .top(gui::px(0))
                                                   .bottom(gui::px(0))
                                                   .left(gui::px(0))
                                                   .w(gui::px(gutter))
                                                   .rounded_l(radius)
                                                   .bg(text::Tokens::code_gutter())
                                                   .border_r(1)
                                                   .border_color(text::Tokens::code_gutter_line())));
  }

  // Header bar: the tools row, shown on hover or while the caret is here.
  const gui::Hsla icon = icon_colour(tv);
  gui::Div tools = gui::div().flex().flex_row().flex_none().items_center().gap(17);
  // The tools are made transparent, not left out, so the caption field beside them keeps its width
  // when they appear.
  if (!caret_here) tools = std::move(tools).opacity(0).group_hover(group, [](gui::StyleRefinement& s) { s.opacity(1); });
  // A folded block shows its language as plain text without a menu and has no wrap chip. Copy is
  // added after this branch, so it stays in both states.
  if (folded) {
    tools = std::move(tools).child(gui::AnyElement(gui::div()
                                                       .relative()
                                                       .h(gui::px(22))
                                                       .px_(4)
                                                       .flex()
                                                       .flex_row()
                                                       .items_center()
                                                       .text_size(gui::px(14))
                                                       .text_color(colors::code_caption.or_style(tv, text::Tokens::text_caption()))
                                                       .child(gui::AnyElement(lang))
                                                       .child(separator(-8, tv))));
  } else {
    tools = std::move(tools).child(gui::AnyElement(
        chip(gui::ElementId("code-lang", int64_t(id)), tv)
            .pl(0)
            .pr(0)
            .gap(0)
            .text_color(colors::code_language.or_style(tv, text::Tokens::text()))
            .on_mouse_down(gui::MouseButton::Left,
                           [weak, id](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                             // Stops the press here so that enclosing elements do not also handle
                             // it, for example by moving the caret. The other chips and the fold
                             // button do the same.
                             w.stop_propagation();
                             weak.update(app, [&](view::Editor& e, view::Editor::Cx& ecx) { menus::open_lang_menu(e, id, w, ecx); });
                           })
            .child(gui::AnyElement(gui::div().px_(4).child(gui::AnyElement(lang))))
            .child(gui::AnyElement(editor_ui::icon("caret-down", icon, 14)))
            .child(separator(-8, tv))));
    // The label names what a press will do, not the current state: it offers to cancel wrapping
    // while wrapping is on.
    tools = std::move(tools).child(gui::AnyElement(
        chip(gui::ElementId("code-wrap", int64_t(id)), tv)
            .on_mouse_down(gui::MouseButton::Left,
                           [weak, id](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                             w.stop_propagation();
                             weak.update(app, [&](view::Editor& e, view::Editor::Cx& ecx) {
                               toggle_code_wrap(e, id, w, ecx);
                             });
                           })
            .child(gui::AnyElement(editor_ui::icon("wrap-text", icon, metrics::code_tool_icon(tv))))
            .child(gui::AnyElement(settings::label(wrap ? "取消换行" : "自动换行")))
            .child(separator(metrics::code_wrap_divider_right(tv), tv))));
  }
  // The text is taken when the block is built and moved into the handler, so copying needs no
  // access to the editor. It comes from the block and not from the layout, so a folded block still
  // copies in full.
  std::string copied = b.text.plain_text();
  tools = std::move(tools).child(gui::AnyElement(
      chip(gui::ElementId("code-copy", int64_t(id)), tv)
          .on_mouse_down(gui::MouseButton::Left,
                         [copied = std::move(copied)](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                           w.stop_propagation();
                           app.write_to_clipboard(gui::ClipboardItem{{gui::ClipboardString{copied, std::nullopt}}});
                         })
          .child(gui::AnyElement(editor_ui::icon("copy", icon, metrics::code_tool_icon(tv))))
          .child(gui::AnyElement(std::string(settings::localized("复制"))))));
  // The header floats over the top 32 px and adds no height. The body's top padding of 40 or 36 px
  // keeps the first code line clear of it, so change these together.
  gui::Div header = gui::div()
                       .absolute()
                       .top(gui::px(0))
                       .left(gui::px(0))
                       .right(gui::px(0))
                       .h(gui::px(32))
                       .pt(metrics::code_tools_inset(tv))
                       .pr(metrics::code_tools_inset(tv))
                       .flex()
                       .flex_row()
                       .items_center()
                       .justify_end()
                       .font_family(".SystemUIFont");
  // The field appears only while the caption map has an entry for this block. It takes the width
  // the tools leave free.
  if (auto field = caption::ui(editor).fields.find(id); field != caption::ui(editor).fields.end()) {
    // Outside the tv look a 36 px gutter puts the caption at 46 px, and without a gutter it starts
    // at 16 px, level with the code text.
    const float left = metrics::code_text_left.or_style(tv, gutter > 0 ? 10.f + gutter : 16.f);
    header = std::move(header).child(gui::AnyElement(
        gui::div()
            .id(gui::ElementId("code-caption", int64_t(id)))
            .flex_1()
            .min_w(gui::px(50))
            .h(gui::px(30))
            .flex()
            .items_center()
            .mr(16)
            .ml(left)
            .on_mouse_down(gui::MouseButton::Left,
                           [weak](const gui::MouseDownEvent&, gui::Window&, gui::App& app) {
                             // Unlike the chips, this handler does not stop the press, so it can
                             // go on to other handlers. It first closes any menu and drops the
                             // block selection, so neither stays active while the caption is used.
                             weak.update(app, [](view::Editor& e, view::Editor::Cx& ecx) {
                               e.menus().close_menu();
                               e.edit().clear_block_sel();
                               ecx.notify();
                             });
                           })
            .child(gui::AnyElement(gui::div().flex_1().min_w(gui::px(0)).child(gui::AnyElement(field->second.field))))));
  }
  box = std::move(box).child(gui::AnyElement(std::move(header).child(gui::AnyElement(std::move(tools)))));

  // Fold button.
  const gui::Hsla fold_hover = colors::code_fold_hover.or_style(tv, text::Tokens::fill_hover());
  // The pressable area is 24 px square, while the hover fill covers only the 16 px square inside
  // it.
  gui::Div fold = gui::div()
                      .id(gui::ElementId("code-fold", int64_t(id)))
                      .absolute()
                      .left(gui::px(metrics::code_fold_left(tv)))
                      .top(gui::px(7))
                      .w(gui::px(24))
                      .h(gui::px(24))
                      .flex()
                      .items_center()
                      .justify_center()
                      .cursor_pointer()
                      .on_mouse_down(gui::MouseButton::Left,
                                     [weak, id](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                       w.stop_propagation();
                                       weak.update(app, [&](view::Editor& e, view::Editor::Cx& ecx) {
                                         toggle_code_fold(e, id);
                                         // toggle_code_fold does not ask for a redraw, so without
                                         // this the box could stay in its old state.
                                         ecx.notify();
                                       });
                                     })
                      .child(gui::AnyElement(
                          gui::div()
                              .w(gui::px(16))
                              .h(gui::px(16))
                              .rounded(4)
                              .flex()
                              .items_center()
                              .justify_center()
                              .hover([fold_hover](gui::StyleRefinement& s) { s.bg(fold_hover); })
                              .child(gui::AnyElement(
                                  editor_ui::icon(folded ? "code-fold-right" : "code-fold-down", icon, 12)))));
  // When folded, the button stays visible without hover, which marks the block as folded and shows
  // how to open it.
  if (!folded) fold = std::move(fold).opacity(0).group_hover(group, [](gui::StyleRefinement& s) { s.opacity(1); });
  box = std::move(box).child(gui::AnyElement(std::move(fold)));

  // Header and fold button are absolute, so this empty child alone gives the folded box its
  // height. Returning here also skips the text element, the highlighter and the line numbers.
  if (folded) {
    box = std::move(box).child(gui::AnyElement(gui::div().w_full().h(gui::px(metrics::code_folded_height(tv)))));
    return gui::AnyElement(std::move(box));
  }

  // Body: line numbers beside the code text.
  text::TextSpec spec = text::TextSpec::body();
  spec.color = colors::code_text.or_style(tv, text::Tokens::code_text());
  spec.size = metrics::code_text_size.or_style(tv, style->num("pre.size"));
  // This must be the same value the number column uses below, or the numbers drift away from their
  // lines.
  spec.line_height = line;
  spec.weight = 400;
  spec.code = true;
  spec.wrap = wrap;
  text::RichTextElement el = text_el(id, b.text, spec, model::Align{}, std::nullopt);
  // Plain text gets no highlighter and keeps the single colour set in the spec. The name must
  // match exactly.
  if (lang != "Plain Text") {
    // lang is captured by copy because the element keeps the callback, which may run after the
    // caller's string is gone.
    el.highlighter = [lang](const std::string& text) -> std::optional<std::vector<text::HighlightSpan>> {
      std::vector<text::HighlightSpan> out;
      for (const auto& s : highlight::spans(lang, text)) out.push_back({{s.start, s.end}, s.color, s.italic});
      return out;
    };
  }
  gui::Div body = gui::div().flex().flex_row().w_full();
  // Outside the tv look the left padding is 0 with a gutter, because the number column already
  // takes that room, and 16 px without one.
  if (tv) body = std::move(body).pt(40).pb(26).pr(20);
  else body = std::move(body).pt(36).pb(12).pr(16).pl(gutter > 0 ? 0.f : 16.f);
  if (gutter > 0) {
    // Nothing is stored until the block has been laid out once. The pointer is then null, and each
    // line counts as one row for that frame.
    auto stored = editor.geometry().page.code_rows.find(id);
    const std::vector<size_t>* rows_of = stored == editor.geometry().page.code_rows.end() ? nullptr : &stored->second;
    gui::Div numbers = gui::div()
                           .id(gui::ElementId("code-gutter", int64_t(id)))
                           .flex_none()
                           .w(gui::px(gutter))
                           .flex()
                           .flex_col()
                           .items_end()
                           .font_family(metrics::code_number_font(tv))
                           .text_size(gui::px(metrics::code_number_size(tv)))
                           .line_height(line)
                           .text_color(colors::code_line_number.or_style(tv, text::Tokens::code_line_number()));
    numbers = std::move(numbers).pr(metrics::code_number_pad_right(tv)).mr(metrics::code_number_gap(tv));
    size_t n = 0;
    // Each number is as tall as all the rows of its line. With 20 px rows and counts {1, 3, 1},
    // the numbers start at 0, 20 and 80 px, each beside the first row of its line.
    for (size_t r : gutter_rows(b.text.plain_text(), wrap, rows_of))
      numbers = std::move(numbers).child(gui::AnyElement(
          gui::div().h(gui::px(float(r) * line)).child(gui::AnyElement(std::to_string(++n)))));
    body = std::move(body).child(gui::AnyElement(std::move(numbers)));
  }
  // The zero basis and zero minimum width let the column become narrower than its longest line;
  // otherwise such a line could widen the whole body.
  gui::Div column = gui::div().flex_grow(1).flex_shrink(1).flex_basis(gui::px(0)).min_w(gui::px(0)).overflow_hidden();
  // A ghost is left out so that it neither creates nor moves the scroll position kept for the real
  // block.
  if (!wrap && !ghost) {
    // Long lines run on to the right: the text scrolls sideways under the clip, by the wheel
    // and with the caret (the page's reveal), with room for the caret after the last letter.
    el.grow = true;
    // The handle is created on first use and kept with the page, so the sideways position survives
    // rebuilding the element. The wheel handler below moves the same handle that the column
    // tracks.
    gui::ScrollHandle scroll = editor.page_writer().page.code_scroll[id];
    column = std::move(column)
                 .id(gui::ElementId("code-scroll", int64_t(id)))
                 .flex()
                 .flex_row()
                 .pr(CODE_CARET_ROOM)
                 .overflow_x_scroll()
                 .track_scroll(scroll)
                 .on_scroll_wheel([scroll](const gui::ScrollWheelEvent& e, gui::Window& w, gui::App&) mutable {
                   // Shift turns a plain wheel sideways.
                   const gui::Point d = e.pixel_delta();
                   // Only a purely vertical wheel with Shift held is turned. A movement that
                   // already has a sideways part is left to the normal scrolling.
                   if (!e.modifiers.shift || d.x != 0 || d.y == 0) return;
                   // With Shift, a delta of (0, -40) becomes (-40, 0). When scroll_by returns
                   // false, the event is not stopped and outer elements can still use it.
                   if (scroll.scroll_by({d.y, 0}, true, false)) {
                     w.stop_propagation();
                     w.refresh();
                   }
                 });
  }
  body = std::move(body).child(gui::AnyElement(std::move(column).child(gui::AnyElement(std::move(el)))));
  return gui::AnyElement(std::move(box).child(gui::AnyElement(std::move(body))));
}

}  // namespace editor::render
