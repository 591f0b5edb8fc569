/*
 * Looks up each colour token when it is asked for, taking the active theme's override if there is
 * one and the built-in palette otherwise. The body text spec reads its size and line height from
 * the same active theme.
 */
#include "richtext/text_style.h"

#include "themes/editor_theme.h"
#include "themes/look.h"
#include "themes/theme.h"
#include "themes/themes.h"

namespace editor::text {

namespace {

#define VELTO_TOKEN_INDEX(name, vr, va, tr, ta) tk_##name,
enum TokenIndex : int { VELTO_TOKENS(VELTO_TOKEN_INDEX) tk_count };
#undef VELTO_TOKEN_INDEX
// One index reads both the override array and TOKENS, so a differing count must stop the build.
static_assert(tk_count == int(themes::TOKEN_COUNT));

gui::Hsla token(int index) {
  auto style = themes::active();
  if (const auto& o = style->tokens[size_t(index)]) return theme::adapt(*o);
  return themes::TOKENS[size_t(index)]();
}

}  // namespace

#define VELTO_TOKEN_DEFINE(name, vr, va, tr, ta) \
  gui::Hsla Tokens::name() { return token(tk_##name); }
VELTO_TOKENS(VELTO_TOKEN_DEFINE)
#undef VELTO_TOKEN_DEFINE

TextSpec TextSpec::body() {
  auto style = themes::active();
  TextSpec s;
  s.color = editor_theme::Theme::text();
  s.size = style->num("page.size");
  s.line_height = style->num("page.line");
  s.weight = 400;
  s.wrap = true;
  s.page_font = true;
  return s;
}

}  // namespace editor::text
