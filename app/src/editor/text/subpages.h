#pragma once
// The icon of a document in a sub-page list: its emoji, or the document icon.
#include <optional>
#include <string>

#include "element.h"
#include "model/model.h"

namespace editor::subpages {

gui::AnyElement page_icon(const std::optional<std::string>& icon);

}  // namespace editor::subpages

namespace editor::render {
struct R;
// The sub-page list block: the other documents of the folder.
gui::AnyElement sub_page_list(R& r, model::BlockId id);
}  // namespace editor::render
