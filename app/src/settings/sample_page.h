#pragma once
// Values of the theme preview that its limits decide.
#include <optional>
#include <string_view>

#include "color.h"
#include "themes/themes.h"

namespace settings {

namespace sample {
struct Metrics {
  float column = 0;                     // the column's maximum width
  float gap = 0;                        // between blocks
  std::optional<float> callout_border;  // none: no border
};
Metrics metrics(const themes::Style& s, float scale);
}  // namespace sample

// The colour of a code token of a kind ("function", "keyword", …; "" for plain text).
gui::Hsla code_token_color(const themes::Style& s, std::string_view kind);

}  // namespace settings
