/*
 * Layers text settings: merge combines two refinements, and apply_to lays one over an inherited
 * TextStyle to give a complete style. A field counts as set when its optional is engaged. The
 * three methods list the fields by hand, so a new field has to be added to each of them.
 */
#include "style.h"

namespace gui {

bool TextStyleRefinement::empty() const {
  return !font_family && !font_fallbacks && !font_features && !font_size && !line_height && !font_weight && !italic &&
         !color && !background && !underline && !strikethrough && !letter_spacing && !white_space && !truncate &&
         !line_clamp && !align;
}

void TextStyleRefinement::merge(const TextStyleRefinement& o) {
  auto m = [](auto& dst, const auto& src) {
    // Tests only the outer optional: for background, a source whose inner value is empty still
    // overwrites dst, which is how an inherited background is cleared.
    if (src) dst = src;
  };
  m(font_family, o.font_family);
  m(font_fallbacks, o.font_fallbacks);
  m(font_features, o.font_features);
  m(font_size, o.font_size);
  m(line_height, o.line_height);
  m(font_weight, o.font_weight);
  m(italic, o.italic);
  m(color, o.color);
  m(background, o.background);
  m(underline, o.underline);
  m(strikethrough, o.strikethrough);
  m(letter_spacing, o.letter_spacing);
  m(white_space, o.white_space);
  m(truncate, o.truncate);
  m(line_clamp, o.line_clamp);
  m(align, o.align);
}

TextStyle TextStyleRefinement::apply_to(TextStyle t, float rem_size) const {
  if (font_family) t.font_family = *font_family;
  if (font_fallbacks) t.font_fallbacks = *font_fallbacks;
  if (font_features) t.font_features = *font_features;
  // An Auto length resolves to nothing and keeps the inherited size.
  if (font_size)
    if (auto v = font_size->resolve(t.font_size, rem_size)) t.font_size = *v;  // percent of the inherited size
  if (line_height) t.line_height = *line_height;
  if (font_weight) t.font_weight = *font_weight;
  if (italic) t.italic = *italic;
  if (color) t.color = *color;
  if (background) t.background = *background;
  if (underline) t.underline = *underline;
  if (strikethrough) t.strikethrough = *strikethrough;
  if (letter_spacing) t.letter_spacing = *letter_spacing;
  if (white_space) t.white_space = *white_space;
  if (truncate) t.truncate = *truncate;
  if (line_clamp) t.line_clamp = *line_clamp;
  if (align) t.align = *align;
  return t;
}

}  // namespace gui
