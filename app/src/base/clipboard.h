#pragma once
// The HTML that another program put on the system clipboard, for pasting.
#include <optional>
#include <string>

#include "fwd.h"

namespace clipboard {

// The clipboard's HTML flavour as UTF-8 text: invalid sequences become U+FFFD and a NUL ends
// the text; nothing when the clipboard holds no HTML.
std::optional<std::string> clipboard_html(gui::App& app);

}  // namespace clipboard
