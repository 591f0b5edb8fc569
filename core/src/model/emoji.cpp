#include "model/emoji.h"

namespace emoji {
std::string_view table() { return {}; }
std::optional<std::string_view> by_id(std::string_view) { return std::nullopt; }
}  // namespace emoji
