#pragma once
// Files embedded from assets/ (see app/CMakeLists.txt), by their path below that folder.
#include <optional>
#include <string>
#include <string_view>

namespace assets {

// The bytes of an embedded file such as "themes/varnel.css", or none.
std::optional<std::string> read(std::string_view path);

}  // namespace assets
