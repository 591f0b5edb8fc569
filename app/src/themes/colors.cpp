/*
 * Turns a token into a drawable colour: picks the value of the requested look, converts it to Hsla
 * and applies the dark-mode mapping where the ink asks for it.
 */
#include "themes/colors.h"

#include "themes/theme.h"

namespace colors {

gui::Hsla Token::operator()(bool tovik_look) const {
  const Value& v = tovik_look ? tovik : varnel;
  gui::Hsla raw = v.hsl ? gui::hsla(v.h, v.s, v.l, v.a)
                        : gui::Rgba{float((v.rgb >> 16) & 0xFF) / 255.f, float((v.rgb >> 8) & 0xFF) / 255.f,
                                    float(v.rgb & 0xFF) / 255.f, v.a}
                              .to_hsla();
  // The mapping comes last, on the Hsla form, so values written as RGB and as HSL go through the
  // same path; alpha is already set by then.
  return ink == Ink::Adapted ? theme::adapt(raw) : raw;
}

}  // namespace colors
