#pragma once
// The icon of a document in a sub-page list: its emoji, or the document icon.
#include <optional>
#include <string>

#include "element.h"

namespace editor::subpages {

gui::AnyElement page_icon(const std::optional<std::string>& icon);

}  // namespace editor::subpages
