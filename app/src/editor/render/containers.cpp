// Quotes and callouts, which hold their child blocks, dividers, and raw elements the
// editor keeps verbatim and shows only by their tag name.
#include <cmath>

#include "base/localize.h"
#include "editor/emoji/emoji_picker.h"
#include "editor/render/containers.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "themes/colors.h"
#include "themes/metrics.h"
#include "themes/editor_theme.h"
#include "themes/look.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/tip.h"

namespace editor::render {

namespace {

using Tag = model::BlockKind::Tag;

gui::Hsla scaled_alpha(gui::Hsla c, float k) {
  c.a *= k;
  return c;
}

}  // namespace

// Limits the style's number to 0, 1 or 2 px: 0.4 gives 0, 0.5 and 1.4 give 1, 1.5 and 7 give 2.
// Negative values give 0, and callout() then draws no border.
float callout_border_width(float n) {
  const float r = std::round(n);  // halves away from zero
  if (r <= 0) return 0;
  return r >= 2 ? 2.f : 1.f;
}

// Style 0 gives dots, 1 a solid line, and any other value dashes. The function only computes
// rectangles and paints nothing, so it can be used without a window.
std::vector<gui::Bounds> divider_rects(uint8_t style, gui::Bounds b, float t) {
  std::vector<gui::Bounds> out;
  const float x = b.origin.x, w = b.size.w;
  // Centres the line on the height: for a 20 px area and t = 2, it starts 9 px down.
  const float top = b.origin.y + b.size.h / 2 - t / 2;
  if (style == 0) {
    // One dot for each full 5 px. A width below 5 gives no dots, and a zero or negative width is
    // caught before the division.
    const int n = w > 0 ? int(std::floor(w / 5)) : 0;
    if (n <= 0) return out;
    // The row is centred by its length, n - 1 steps of 5 px plus 1.5 px for the last dot. A width
    // of 103 holds 20 dots, the row is 96.5 long, and the first dot starts 3.25 px in.
    const float x0 = x + (w - (5.f * float(n) - 3.5f)) / 2;
    for (int i = 0; i < n; ++i) out.push_back(gui::Bounds{{x0 + 5.f * float(i), top}, {t, t}});
  } else if (style == 1) {
    out.push_back(gui::Bounds{{x, top}, {w, t}});
  } else {
    // Dashes are 6 px with gaps of 4 px, and the last one is cut at the right edge. A width of 23
    // gives dashes at 0, 10 and 20 with lengths 6, 6 and 3.
    for (float xi = x; xi < x + w; xi += 10) out.push_back(gui::Bounds{{xi, top}, {std::min(6.f, x + w - xi), t}});
  }
  return out;
}

// The top margin that lines the emoji up with the callout's first line. Only a heading of level 1
// to 4 as the first child changes it; an empty callout or any other first child gets 1. The empty
// test must come before front().
float callout_emoji_top(const Block& callout) {
  if (callout.children.empty()) return 1;
  const Block& first = callout.children.front();
  if (first.kind.tag() != Tag::Heading) return 1;
  switch (level_of(first)) {
    case 1: return 6;
    case 2: return 3;
    case 3: return 2;
    case 4: return 0;
    default: return 1;
  }
}

// The tag fills the placeholder, so "video" is shown as <video> followed by the notice. The
// language is a parameter so that the function does not read the global setting itself.
std::string raw_label(std::string_view tag, bool english) {
  return settings::filled("<{}> 本地版暂不支持编辑，已原样保留", {tag}, english);
}

// The bar is absolute and stretches from top to bottom, so it follows the height of the children,
// while the left padding keeps their text off it.
gui::AnyElement Rows::quote(const Block& b, const Place& place) {
  const bool tv = themes::tovik();
  auto style = editor_theme::style();
  const float indent = metrics::quote_indent.or_style(tv, style->num("quote.indent"));
  const float bar = metrics::quote_bar.or_style(tv, style->num("quote.bar"));
  // Outside the tv look the radius is a quarter of the bar's width, at most 1 px: a 2 px bar gets
  // 0.5 and a 6 px bar gets 1.
  const float radius = metrics::quote_bar_radius.or_style(tv, std::min(bar * 0.25f, 1.f));
  const gui::Hsla fill = colors::quote_bar.or_style(tv, text::Tokens::quote_bar());
  // The children get a changed copy of the place. Its width shrinks by the same indent as the
  // padding, so a quote inside a quote loses the indent twice and its content is still given the
  // room it really has.
  Place inner = place;
  inner.width -= indent;
  inner.in_quote = true;
  // Only the tv look recolours quoted text; otherwise the colour from the enclosing place carries
  // through.
  if (tv) inner.color = colors::quote_text();
  return gui::AnyElement(gui::div()
                             .relative()
                             .w_full()
                             .pl(indent)
                             .child(gui::AnyElement(gui::div()
                                                        .absolute()
                                                        .left(gui::px(0))
                                                        .top(gui::px(0))
                                                        .bottom(gui::px(0))
                                                        .w(gui::px(bar))
                                                        .rounded(radius)
                                                        .bg(fill)))
                             .child(blocks(b.children, inner)));
}

gui::AnyElement Rows::callout(const Block& b, const Place& place) {
  // This can be null when the block is of another kind. The default colours and an empty emoji are
  // then used.
  const auto* c = b.kind.get_if<model::BlockKind::Callout>();
  const bool tv = themes::tovik();
  auto style = editor_theme::style();
  // An unset name stays empty instead of becoming a colour, so each use below can choose its own
  // default. The second argument is the lookup function for the part being coloured.
  auto resolve = [&](const std::optional<model::ColorName>& name, auto in_look) -> std::optional<gui::Hsla> {
    if (!name) return std::nullopt;
    return in_look(tv, *name);
  };
  std::optional<gui::Hsla> bg, border, color;
  if (c) {
    bg = resolve(c->bg, editor_theme::callout_bg_in);
    border = resolve(c->border, editor_theme::callout_border_in);
    color = resolve(c->text_color, editor_theme::text_color_in);
  }
  const gui::Hsla fill = bg.value_or(colors::callout_bg(tv));
  const gui::Hsla line = border.value_or(colors::callout_border(tv));
  const float pad_x = metrics::callout_pad_x.or_style(tv, style->num("callout.pad-x"));
  const float pad_y = metrics::callout_pad_y.or_style(tv, style->num("callout.pad-y"));
  const float radius = metrics::callout_radius.or_style(tv, style->num("callout.radius"));
  // Only the style's number goes through the 0, 1 or 2 px limit; the metric is passed as it is.
  const float width = metrics::callout_border_width.or_style(tv, callout_border_width(style->num("callout.border")));
  const gui::Hsla ring = colors::callout_hover_ring.or_style(tv, text::Tokens::code_hover_ring());

  const bool panel_open =
      editor.menus().menu() && (editor.menus().menu()->is(view::Menu::Kind::Insert) || editor.menus().menu()->is(view::Menu::Kind::Block)) &&
      editor.menus().menu()->block == b.id;
  // As in a code block, an open menu on this block hides the selected state.
  const bool sel = !panel_open && selected->count(b.id) != 0;

  gui::Div box = gui::div().relative().flex().flex_row().w_full().px_(pad_x).py(pad_y).rounded(radius);
  if (width > 0) box = std::move(box).border(width);
  // One of three states is drawn: ring, selection border or plain. The background fill is set only
  // in the plain state.
  if (panel_open) {
    box = std::move(box).border_color(ring).child(gui::AnyElement(gui::div()
                                                                        .absolute()
                                                                        .top(gui::px(-2))
                                                                        .left(gui::px(-2))
                                                                        .right(gui::px(-2))
                                                                        .bottom(gui::px(-2))
                                                                        .rounded(9)
                                                                        .border(1)
                                                                        .border_color(ring)));
  } else if (sel) {
    box = std::move(box).border_color(colors::callout_selected_border.or_style(tv, text::Tokens::primary_500()));
  } else {
    box = std::move(box).border_color(scaled_alpha(line, metrics::callout_border_alpha(tv))).bg(fill);
  }

  gui::WeakEntity<view::Editor> weak = cx.weak();
  const BlockId id = b.id;
  // The press handler keeps the block id and a weak editor handle, so it does not depend on the
  // block reference after this call.
  gui::Div emoji = gui::div()
                       .id(gui::ElementId("callout-emoji", int64_t(id)))
                       .flex()
                       .flex_none()
                       .w(gui::px(24))
                       .h(gui::px(24))
                       .mt(callout_emoji_top(b))
                       .rounded(4)
                       .items_center()
                       .justify_center()
                       .text_size(gui::px(20))
                       .line_height(24.f)
                       .cursor_pointer()
                       .hover([tv](gui::StyleRefinement& s) {
                         s.bg(colors::callout_hover_fill.or_style(tv, text::Tokens::fill_hover()));
                       })
                       .on_mouse_down(gui::MouseButton::Left,
                                      [weak, id](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                        w.stop_propagation();
                                        w.prevent_default();  // the picker's field keeps the focus
                                        weak.update(app, [&](view::Editor& e, view::Editor::Cx& c) {
                                          emoji_picker::toggle_emoji_picker(
                                              e, emoji_picker::EmojiTarget::callout(id), w, c);
                                        });
                                      })
                       .child(gui::AnyElement(c ? c->emoji : std::string()));
  emoji = ui::tip_label(std::move(emoji), ui::doc_tip(settings::localize("点击更换图标")), ui::TipPlacement::Above);

  Place inner = place;
  // The callout's own text colour wins; without one the children keep the colour of the place
  // around it.
  inner.color = color ? color : place.color;
  // The icon takes its room beside the children, so the width they are laid out for must shrink by
  // that amount.
  inner.width -= metrics::callout_icon_room(tv);
  inner.in_callout = true;
  box = std::move(box)
            .child(gui::AnyElement(std::move(emoji)))
            .child(gui::AnyElement(gui::div()
                                       .flex_grow(1)
                                       .flex_shrink(1)
                                       .flex_basis(gui::px(0))
                                       .min_w(gui::px(0))
                                       .ml(metrics::callout_icon_gap(tv))
                                       .child(blocks(b.children, inner))));
  return gui::AnyElement(std::move(box));
}

// The tv look needs only a faint 1 px line centred in a 25 px row. The other look paints on a
// canvas, because the number of dots or dashes depends on the width, which is known only at paint
// time.
gui::AnyElement Rows::divider() {
  if (themes::tovik()) {
    return gui::AnyElement(gui::div().flex().flex_row().items_center().w_full().h(gui::px(25)).child(
        gui::AnyElement(gui::div().w_full().h(gui::px(1)).bg(scaled_alpha(colors::divider_line(), 0.15f)))));
  }
  auto style = editor_theme::style();
  const float t = style->num("hr.width");
  const uint8_t line_style = style->line("hr.style");
  const gui::Hsla color = text::Tokens::separator_dots();
  // The first callback does nothing, since there is nothing to prepare before painting.
  return gui::AnyElement(gui::div().w_full().h(gui::px(20)).child(gui::AnyElement(
      gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                  [t, line_style, color](gui::Bounds bounds, gui::Window& w, gui::App&) {
                    for (const gui::Bounds& r : divider_rects(line_style, bounds, t)) {
                      gui::Quad q;
                      q.bounds = r;
                      // Half the side as radius turns each t by t square into a round dot. Lines
                      // and dashes keep square corners.
                      if (line_style == 0) q.radii = gui::Corners<float>::all(t / 2);
                      q.background = gui::Background{color};
                      w.paint_quad(std::move(q));
                    }
                  })
          .w_full()
          .h(gui::px(20)))));
}

// Shows a notice in place of the element and adds no handlers of its own. For a block of another
// kind the tag is empty and the label starts with <>. The language is read each time the element
// is built.
gui::AnyElement Rows::raw_element(const Block& b) {
  const auto* raw = b.kind.get_if<model::BlockKind::Raw>();
  const bool tv = themes::tovik();
  return gui::AnyElement(
      gui::div()
          .w_full()
          .px_(12)
          .py(8)
          .rounded(metrics::raw_radius(tv))
          .bg(colors::raw_bg.or_style(tv, text::Tokens::bg_overlay()))
          .text_size(gui::px(metrics::raw_text_size(tv)))
          .line_height(metrics::raw_line_height(tv))
          .text_color(colors::raw_text.or_style(tv, text::Tokens::text_caption()))
          .child(gui::AnyElement(raw_label(raw ? raw->tag : std::string(), settings::ENGLISH.load()))));
}

}  // namespace editor::render
