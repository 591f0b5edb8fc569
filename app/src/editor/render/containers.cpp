// Quotes and callouts, which hold their child blocks, dividers, and raw elements the
// editor keeps verbatim and shows only by their tag name.
#include <cmath>

#include "base/localize.h"
#include "editor/emoji/emoji_picker.h"
#include "editor/render/containers.h"
#include "editor/view/render.h"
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

float callout_border_width(float n) {
  const float r = std::round(n);  // halves away from zero
  if (r <= 0) return 0;
  return r >= 2 ? 2.f : 1.f;
}

std::vector<gui::Bounds> divider_rects(uint8_t style, gui::Bounds b, float t) {
  std::vector<gui::Bounds> out;
  const float x = b.origin.x, w = b.size.w;
  const float top = b.origin.y + b.size.h / 2 - t / 2;
  if (style == 0) {
    const int n = w > 0 ? int(std::floor(w / 5)) : 0;
    if (n <= 0) return out;
    const float x0 = x + (w - (5.f * float(n) - 3.5f)) / 2;
    for (int i = 0; i < n; ++i) out.push_back(gui::Bounds{{x0 + 5.f * float(i), top}, {t, t}});
  } else if (style == 1) {
    out.push_back(gui::Bounds{{x, top}, {w, t}});
  } else {
    for (float xi = x; xi < x + w; xi += 10) out.push_back(gui::Bounds{{xi, top}, {std::min(6.f, x + w - xi), t}});
  }
  return out;
}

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

std::string raw_label(std::string_view tag, bool english) {
  return english ? "<" + std::string(tag) + "> Editing is not supported; original content is preserved"
                 : "<" + std::string(tag) + "> 本地版暂不支持编辑，已原样保留";
}

gui::AnyElement R::quote(const Block& b, const Place& place) {
  const bool tv = themes::tovik();
  auto style = editor_theme::style();
  const float indent = tv ? 14.f : style->num("quote.indent");
  const float bar = tv ? 2.f : style->num("quote.bar");
  const float radius = tv ? 1.f : std::min(bar * 0.25f, 1.f);
  const gui::Hsla fill = tv ? tovik_theme::c(0xBBBFC4) : text::Tokens::quote_bar();
  Place inner = place;
  inner.width -= indent;
  inner.in_quote = true;
  if (tv) inner.color = tovik_theme::c(0x646A73);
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

gui::AnyElement R::callout(const Block& b, const Place& place) {
  const auto* c = b.kind.get_if<model::BlockKind::Callout>();
  const bool tv = themes::tovik();
  auto style = editor_theme::style();
  auto resolve = [&](const std::optional<model::ColorName>& name, auto standard, auto tov) -> std::optional<gui::Hsla> {
    if (!name) return std::nullopt;
    return tv ? tov(*name) : standard(*name);
  };
  std::optional<gui::Hsla> bg, border, color;
  if (c) {
    bg = resolve(c->bg, editor_theme::callout_bg, tovik_theme::callout_bg);
    border = resolve(c->border, editor_theme::callout_border, tovik_theme::callout_border);
    color = resolve(c->text_color, editor_theme::text_color, tovik_theme::text_color);
  }
  const gui::Hsla fill = bg.value_or(tv ? tovik_theme::c(0xFFF5EB) : tovik_theme::c(0xFFF7ED));
  const gui::Hsla line = border.value_or(tv ? tovik_theme::c(0xFED4A4) : tovik_theme::c(0xFFD6A8));
  const float pad_x = tv ? 16.f : style->num("callout.pad-x");
  const float pad_y = tv ? 16.f : style->num("callout.pad-y");
  const float radius = tv ? 8.f : style->num("callout.radius");
  const float width = tv ? 1.f : callout_border_width(style->num("callout.border"));
  const gui::Hsla ring = tv ? tovik_theme::c(0xC2D4FF) : text::Tokens::code_hover_ring();

  const bool panel_open =
      editor.menus().menu() && (editor.menus().menu()->is(view::Menu::Kind::Insert) || editor.menus().menu()->is(view::Menu::Kind::Block)) &&
      editor.menus().menu()->block == b.id;
  const bool sel = !panel_open && selected->count(b.id) != 0;

  gui::Div box = gui::div().relative().flex().flex_row().w_full().px_(pad_x).py(pad_y).rounded(radius);
  if (width > 0) box = std::move(box).border(width);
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
    box = std::move(box).border_color(tv ? tovik_theme::c(0x336DF4) : text::Tokens::primary_500());
  } else {
    box = std::move(box).border_color(tv ? line : scaled_alpha(line, 0.45f)).bg(fill);
  }

  gui::WeakEntity<view::Editor> weak = cx.weak();
  const BlockId id = b.id;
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
                         s.bg(tv ? scaled_alpha(tovik_theme::c(0x1F2329), 0.08f) : text::Tokens::fill_hover());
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
  inner.color = color ? color : place.color;
  inner.width -= tv ? 66.f : 64.f;
  inner.in_callout = true;
  box = std::move(box)
            .child(gui::AnyElement(std::move(emoji)))
            .child(gui::AnyElement(gui::div()
                                       .flex_grow(1)
                                       .flex_shrink(1)
                                       .flex_basis(gui::px(0))
                                       .min_w(gui::px(0))
                                       .ml(tv ? 8.f : 10.f)
                                       .child(blocks(b.children, inner))));
  return gui::AnyElement(std::move(box));
}

gui::AnyElement R::divider() {
  if (themes::tovik()) {
    return gui::AnyElement(gui::div().flex().flex_row().items_center().w_full().h(gui::px(25)).child(
        gui::AnyElement(gui::div().w_full().h(gui::px(1)).bg(scaled_alpha(tovik_theme::c(0x1F2329), 0.15f)))));
  }
  auto style = editor_theme::style();
  const float t = style->num("hr.width");
  const uint8_t line_style = style->line("hr.style");
  const gui::Hsla color = text::Tokens::separator_dots();
  return gui::AnyElement(gui::div().w_full().h(gui::px(20)).child(gui::AnyElement(
      gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                  [t, line_style, color](gui::Bounds bounds, gui::Window& w, gui::App&) {
                    for (const gui::Bounds& r : divider_rects(line_style, bounds, t)) {
                      gui::Quad q;
                      q.bounds = r;
                      if (line_style == 0) q.radii = gui::Corners<float>::all(t / 2);
                      q.background = gui::Background{color};
                      w.paint_quad(std::move(q));
                    }
                  })
          .w_full()
          .h(gui::px(20)))));
}

gui::AnyElement R::raw_element(const Block& b) {
  const auto* raw = b.kind.get_if<model::BlockKind::Raw>();
  const bool tv = themes::tovik();
  return gui::AnyElement(
      gui::div()
          .w_full()
          .px_(12)
          .py(8)
          .rounded(tv ? 8.f : 5.f)
          .bg(tv ? tovik_theme::c(0xF5F6F7) : text::Tokens::bg_overlay())
          .text_size(gui::px(tv ? 14.f : 13.f))
          .line_height(tv ? 22.f : 20.f)
          .text_color(tv ? tovik_theme::c(0x646A73) : text::Tokens::text_caption())
          .child(gui::AnyElement(raw_label(raw ? raw->tag : std::string(), settings::ENGLISH.load()))));
}

}  // namespace editor::render
