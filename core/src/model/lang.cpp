#include "model/lang.h"

namespace lang {
std::span<const Row> rows() { return {}; }
std::string squash(std::string_view s) { return std::string(s); }
std::optional<std::string> exact(std::string_view) { return std::nullopt; }
std::string from_token(std::string_view t) { return t.empty() ? "Plain Text" : std::string(t); }
std::string to_token(std::string_view name) { return std::string(name); }
std::string resolve(std::string_view) { return "Plain Text"; }
}  // namespace lang
