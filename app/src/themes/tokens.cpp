/*
 * Expands the VELTO_TOKENS list into a table that pairs each name with its accessor in both
 * palettes, finds rows by name, and calls the accessor that suits the look in force.
 */
#include "themes/tokens.h"

#include "themes/look.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"

namespace themes {

const std::array<Token, TOKEN_COUNT> TOKENS{{
#define VELTO_TOKEN_ROW(name, vr, va, tr, ta) {#name, &tovik_theme::Theme::name, &theme::Theme::name},
    VELTO_TOKENS(VELTO_TOKEN_ROW)
#undef VELTO_TOKEN_ROW
}};

gui::Hsla Token::operator()() const { return themes::tovik() ? tovik() : varnel(); }

// Linear scan; the result also serves as the token's override slot.
int token_index(std::string_view name) {
  for (size_t i = 0; i < TOKENS.size(); ++i)
    if (TOKENS[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace themes
