// The paint step of rich text, in this order: inline-code chips, selection band, formula
// backgrounds, text rows, inline objects, strikethrough lines, find highlights, caret.
#include <algorithm>

#include "richtext/rich_text_element.h"
#include "themes/colors.h"
#include "themes/look.h"
#include "themes/theme.h"
#include "themes/themes.h"
#include "window.h"

namespace editor::text {

namespace {

void quad(gui::Window& w, gui::Bounds b, gui::Hsla color, float radius = 0) {
  gui::Quad q;
  q.bounds = b;
  q.radii = gui::Corners<float>::all(radius);
  q.background = gui::Background{color};
  w.paint_quad(std::move(q));
}

// The label shaped again in another colour (hover, press, disabled, opacity).
gui::ShapedLine recolored(gui::TextSystem& ts, const gui::ShapedLine& label, gui::Hsla color) {
  // The colour lives in the runs, so a new colour means shaping again. Text, font size and the
  // rest of each run are taken from the old label, and a label in several colours comes out in
  // one.
  std::vector<gui::TextRun> runs = label.runs.runs();
  for (auto& r : runs) r.color = color;
  return ts.shape_line(label.text, label.layout.font_size, runs);
}

// A tinted vector image; a translucent tint fades the whole image.
void tinted_svg(gui::Window& w, gui::Bounds b, const char* path, gui::Hsla color) {
  // The alpha goes to the opacity scope and the tint itself is made opaque, so it counts once: a
  // tint of alpha 0.5 paints at 0.5, not at 0.25.
  w.with_opacity(color.a, [&] { w.paint_svg(b, path, color.alpha(1)); });
}

std::vector<gui::BoxShadow> small_shadow() {
  return {gui::BoxShadow{colors::shade_drop().alpha(theme::dark() ? 0.15f : 0.05f), gui::Point{0, 1}, 1.5f, 0}};
}

}  // namespace

// Needs a prepaint of the same frame before it: that stores the TextLayout under this id in
// `layouts` and fills `placed_` with the boxes and hitboxes read here. Later steps cover earlier
// ones, so moving a step changes what hides what.
void RichTextElement::paint(gui::Bounds bounds, gui::Window& window, gui::App& app) {
  if (!layouts) return;
  auto found = layouts->find(id);
  if (found == layouts->end()) {
    // Even with no layout to paint, a press recorded for this window still needs its mouse-up
    // listener, or it would stay recorded after the button is released.
    if (equation_pressed(app, window.id())) listen_equations(window, app);
    return;
  }
  const TextLayout& L = found->second;
  const bool tovik = themes::tovik();
  const auto style = themes::active();
  const float lh = L.line_height, size = spec.size;
  gui::TextSystem& ts = gui::text_system(app);

  // Inline-code chips.
  if (!text.empty() && !spec.code) {
    const float pad = tovik ? 2.f : style->num("code.pad");
    const float radius = tovik ? 4.f : style->num("code.radius");
    const gui::Hsla bg = tovik ? Tokens::bg_overlay() : Tokens::code_chip();
    const gui::Hsla border = tovik ? Tokens::line_border() : Tokens::code_chip_border();
    // Runs carry only lengths, so `pos` adds them up into byte offsets; `end` is held to the text
    // size in case the lengths run past it.
    size_t pos = 0;
    for (const model::Run& run : text.runs) {
      size_t end = std::min(pos + run.len, text.size());
      if (run.marks.code)
        for (const gui::Bounds& r : L.rects_for(pos, end)) {
          // Trims the rect above and below. Outside the fixed look the chip is 1.32 times the font
          // size, centred: at size 16 in a rect 28 high, (28 - 21.12) / 2 = 3.44 goes from each
          // side. A lower rect gives 0 instead of a chip taller than its row.
          float v = tovik ? 3.f : std::max((r.size.h - 1.32f * size) / 2, 0.f);
          gui::Quad q;
          q.bounds = gui::Bounds{r.left() - pad, r.top() + v, r.size.w + 2 * pad, r.size.h - 2 * v};
          q.radii = gui::Corners<float>::all(radius);
          q.background = gui::Background{bg};
          q.border_widths = gui::Edges<float>::all(1);
          q.border_color = border;
          window.paint_quad(std::move(q));
        }
      pos = end;
    }
  }

  // Selection band; objects inside it get their own selected look.
  if (selection) {
    const gui::Hsla sel = Tokens::selection();
    if (text.empty()) {
      // Empty text has no characters to cover, so a strip 5 wide shows that the block is selected.
      quad(window, gui::Bounds{bounds.origin, gui::Size{5, lh}}, sel);
    } else {
      std::vector<size_t> keys;
      for (const auto& p : L.chips) keys.push_back(p.key);
      for (const auto& p : L.eqs) keys.push_back(p.key);
      // Keys come from two lists, and the walk below needs them in ascending text order.
      std::sort(keys.begin(), keys.end());
      const auto [start, end] = *selection;
      std::vector<ByteRange> ranges;
      // `c` is where the next stretch of plain text starts. An object takes 3 bytes, the UTF-8
      // length of U+FFFC: selection 2 to 12 with an object at 5 gives the ranges 2 to 5 and 8 to
      // 12.
      size_t c = start;
      for (size_t k : keys)
        if (start <= k && k < end) {
          if (c < k) ranges.push_back({c, k});
          c = k + 3;
        }
      // A selection of exactly one object leaves `c` at `end` and adds no range, so no band is
      // painted under it. A selection with equal ends still passes on its one empty range.
      if (c < end || (ranges.empty() && c == start)) ranges.push_back({c, end});
      for (const auto& [a, b] : ranges)
        for (const gui::Bounds& r : L.rects_for(a, b)) quad(window, r, sel);
    }
  }

  // An object counts as selected only when all 3 of its bytes lie inside the selection.
  auto selected = [&](size_t key) { return selection && selection->first <= key && key + 3 <= selection->second; };
  const auto eq_pressed = equation_pressed(app, window.id());
  // The window holds one press for all its blocks, so both the block id and the key must match.
  auto pressed = [&](size_t key) { return eq_pressed && eq_pressed->first == id && eq_pressed->second == key; };

  // Formula backgrounds.
  for (const PlacedEq& p : placed_) {
    if (p.geom->extent) continue;
    const bool ph = p.geom->placeholder;
    std::optional<gui::Hsla> bg;
    // The first state that holds wins: selected, pressed, hovered, then the resting look, which
    // only placeholders have. A laid-out formula at rest gets no background.
    if (selected(p.geom->key))
      bg = Tokens::block_selected();
    else if (pressed(p.geom->key))
      bg = ph ? colors::formula_placeholder_pressed() : Tokens::fill_pressed();
    else if (p.hitbox.is_hovered(window))
      bg = ph ? colors::formula_placeholder_hover() : Tokens::fill_hover_strong();
    else if (ph)
      bg = colors::formula_placeholder();
    if (bg) quad(window, p.rect, *bg, 4);
  }

  // Text rows, one hard line at a time at the tops of its rows.
  {
    // Rows are in line order: each line's tops are one stretch of them.
    std::vector<float> tops;
    size_t next = 0;
    for (size_t i = 0; i < L.lines.size(); ++i) {
      tops.clear();
      for (; next < L.rows.size() && L.rows[next].line <= i; ++next)
        if (L.rows[next].line == i) tops.push_back(L.rows[next].y + L.rows[next].shift);
      gui::TextAlign a = gui::TextAlign::Left;
      if (L.lines[i].aligned) a = align == 1 ? gui::TextAlign::Center : gui::TextAlign::Right;
      L.lines[i].line.paint(bounds.origin, tops, lh, a, bounds.size.w, window);
    }
  }

  // Inline objects.
  const float opacity = spec.struck ? 0.7f : 1.f;
  // Services handed to this element win over those of the thread.
  const ObjectServices& objects = services ? *services : object_services();
  for (const PlacedEq& p : placed_) {
    const EqGeom& g = *p.geom;
    const gui::Point ref = p.origin;
    const gui::Bounds rect = p.rect;
    const bool sel = selected(g.key);
    const bool hovered = p.hitbox.is_hovered(window);
    if (const auto* m = std::get_if<GeomMath>(&g.kind)) {
      m->math->paint(ref + m->origin, window);
      if (m->tag)
        if (auto tag = m->math->tag()) tag->paint(ref + m->tag_origin, window);
    } else if (const auto* lb = std::get_if<GeomLabel>(&g.kind)) {
      const auto& ll = lb->label.layout;
      // The stored y is the baseline while painting starts from the top, hence the ascent is taken
      // off: a baseline at 20 with ascent 15 starts at 5. Ascent plus descent as line height adds
      // no space that would shift the text.
      lb->label.paint(gui::Point{ref.x + lb->origin.x, ref.y + lb->origin.y - ll.ascent}, ll.ascent + ll.descent,
                      window);
      if (lb->icon)
        tinted_svg(window, gui::Bounds{ref + *lb->icon, gui::Size{14, 14}}, "editor-icons/equation-error.svg",
                   colors::formula_error_icon());
    } else if (const auto* b = std::get_if<GeomButton>(&g.kind)) {
      // The band is as high as the button's row, which can differ from the chip's own height.
      if (sel) quad(window, gui::Bounds{rect.left(), rect.top(), rect.size.w, b->row_height}, Tokens::selection());
      const ButtonPalette pal = objects.buttons->palette(b->color);
      const bool down = pressed(g.key);
      gui::Hsla fill, label;
      std::vector<gui::BoxShadow> shadows;
      // Tested first, so a disabled button shows neither hover nor press. Only colour names that
      // begin with "deep" switch to the disabled fill; others keep their normal fill and change
      // just the label.
      if (b->disabled) {
        fill = b->color.size() >= 4 && b->color.starts_with("deep") ? pal.disabled_fill : pal.fill;
        label = Tokens::text_disabled();
        shadows = small_shadow();
      } else if (hovered || down) {
        // A press lasts until the mouse button is released, so the pressed look stays when the
        // pointer leaves the chip.
        fill = down ? pal.pressed_fill : pal.hover_fill;
        label = down ? pal.pressed_label : pal.hover_label;
        shadows = theme::shadow_menu();
      } else {
        fill = pal.fill;
        label = pal.label;
        shadows = b->preview ? theme::shadow_menu() : small_shadow();
      }
      const auto radii = gui::Corners<float>::all(5);
      window.paint_shadows(rect, radii, shadows);
      quad(window, rect, fill, 5);
      // The strike goes on before the label, so the text lies over it. On a chip 20 high its top
      // is (20 - 1.6) * 0.55 = 10.12 down.
      if (spec.struck)
        quad(window, gui::Bounds{rect.left(), rect.top() + (rect.size.h - 1.6f) * 0.55f, rect.size.w, 1.6f},
             colors::text_secondary());
      gui::ShapedLine line = recolored(ts, b->label, label.opacity(opacity));
      // The mask keeps 8 free at both ends and clips a longer label. Its width stops at 0, so a
      // chip 12 wide gets an empty mask, not one of -4.
      paint_button(line, gui::Point{rect.left() + b->inset, rect.top()}, b->chip_height,
                   gui::Bounds{rect.left() + 8, rect.top(), std::max(rect.size.w - 16, 0.f), rect.size.h}, window);
    } else if (const auto* f = std::get_if<GeomFile>(&g.kind)) {
      if (sel) quad(window, rect, Tokens::selection());
      objects.files->paint_type_icon(f->kind, f->icon.offset(ref), window);
      gui::ShapedLine line = recolored(ts, f->label, hovered ? Tokens::link_hover() : Tokens::link());
      // The mask starts at the label and leaves 2 free at the right: a box 100 wide with the label
      // at 20 gets 78.
      paint_file(line, gui::Point{ref.x + f->label_x, rect.top()}, rect.size.h,
                 gui::Bounds{ref.x + f->label_x, rect.top(), std::max(rect.size.w - (2 + f->label_x), 0.f),
                             rect.size.h},
                 window);
    } else if (const auto* d = std::get_if<GeomDoc>(&g.kind)) {
      // A deleted document ignores hover in both wash and label colour, yet still shows the
      // selection band.
      const bool hov = hovered && !d->deleted;
      if (sel)
        quad(window, rect, Tokens::selection());
      else if (hov)
        quad(window, rect, Tokens::primary_500().opacity(pressed(g.key) ? 0.2f : 0.1f), 4);
      const gui::Bounds square = d->icon.offset(ref);
      if (d->icon_line) {
        d->icon_line->paint(gui::Point{ref.x + d->icon.left(), rect.top()}, rect.size.h, window);
      } else {
        // Two layers: the sheet in its tint, then its lines in the page background colour. The
        // other way round the sheet would cover the lines.
        tinted_svg(window, square, "editor-icons/doc-blue.svg", d->deleted ? Tokens::text_disabled() : Tokens::primary_500());
        tinted_svg(window, square, "editor-icons/doc-blue-lines.svg", Tokens::bg_body());
      }
      gui::Hsla color = d->deleted ? Tokens::text_disabled() : hov ? Tokens::link_hover() : Tokens::link();
      gui::ShapedLine line = recolored(ts, d->label, color);
      paint_file(line, gui::Point{ref.x + d->label_x, rect.top()}, rect.size.h,
                 gui::Bounds{ref.x + d->label_x, rect.top(), std::max(rect.size.w - (2 + d->label_x), 0.f),
                             rect.size.h},
                 window);
    } else if (const auto* r = std::get_if<GeomReminder>(&g.kind)) {
      if (sel) quad(window, rect, Tokens::selection());
      tinted_svg(window, r->icon.offset(ref), r->filled ? "editor-icons/reminder-filled.svg" : "editor-icons/reminder.svg",
                 r->icon_color);
      // Painted as it was shaped, since no state recolours a reminder's label.
      r->label.paint(gui::Point{ref.x + r->label_x, ref.y}, spec.line_height, window);
    }
  }

  // Cursors were set with the hitboxes; the listeners keep hover and press looks current.
  listen_equations(window, app);

  // Strikethrough lines (the done look strikes every text run; objects keep their own).
  if (!text.empty()) {
    const float t = spec.struck ? 1.6f : 1.f;
    const float h13 = 1.3f * size;
    // Offset of the line's top within a band 1.3 times the font size. At size 16 the band is 20.8,
    // giving 10.4 - 0.5 = 9.9, or about 10.85 for the thicker, lower line of the done look. The
    // band is then centred in each rect below.
    const float yo = (spec.struck ? 0.56f : 0.5f) * h13 - t / 2;
    size_t pos = 0;
    for (const model::Run& run : text.runs) {
      size_t end = std::min(pos + run.len, text.size());
      if (!run.marks.object() && (run.marks.strike || spec.struck)) {
        const gui::Hsla color = span_color(spec, run.marks);
        for (const gui::Bounds& r : L.rects_for(pos, end))
          quad(window, gui::Bounds{r.left(), r.top() + (r.size.h - h13) / 2 + yo, r.size.w, t}, color);
      }
      pos = end;
    }
  }

  // Find highlights, over the text.
  if (!find_hits.empty()) {
    // At most the line height, so a highlight stays within its row: size 16 gives 22.4, cut to 20
    // when the line is 20 high.
    const float hh = std::min(lh, 1.4f * size);
    for (const FindHit& hit : find_hits) {
      const gui::Hsla color = hit.current ? colors::find_current_hit() : colors::find_hit();
      for (const gui::Bounds& r : L.rects_for(hit.range.first, hit.range.second))
        quad(window, gui::Bounds{r.left(), r.top() + (lh - hh) / 2, r.size.w, hh}, color);
    }
  }

  // Caret.
  if (caret_shown && caret_collapsed) {
    gui::Point at;
    if (!text.empty()) {
      at = L.position_for(caret);
    } else {
      // Empty text has no character position to ask for, so the alignment places the caret:
      // middle, 2 in from the right edge so that it starts inside the bounds, or left.
      at.x = align == 1 ? bounds.left() + bounds.size.w / 2 : align == 2 ? bounds.right() - 2 : bounds.left();
      at.y = bounds.top();
    }
    const float ch = 1.18f * size;
    quad(window, gui::Bounds{at.x, at.y + (lh - ch) / 2, CARET_WIDTH, ch}, Tokens::caret(), 1);
  }
}

}  // namespace editor::text
