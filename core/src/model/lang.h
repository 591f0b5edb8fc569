#pragma once
// The code-language table: display names ("JavaScript"), the tokens stored in
// documents ("javascript") and the aliases met in Markdown and pasted code.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lang {

struct Row {
  std::string_view name;   // display name
  std::string_view token;  // lower case
  std::vector<std::string_view> aliases;
};

// All rows in their fixed order ("Plain Text" first).
std::span<const Row> rows();

// Removes white space, "-" and "_", and lower-cases the rest.
std::string squash(std::string_view s);
// Display name of the first row matching squash(s) by name, token or alias.
std::optional<std::string> exact(std::string_view s);
// Display name for a stored token: "Plain Text" when blank, the token itself
// when no row knows it.
std::string from_token(std::string_view token);
// Token of the row with exactly this display name, else the name unchanged.
std::string to_token(std::string_view name);
// Best display name for free text (fence info, pasted class); never fails.
std::string resolve(std::string_view s);

}  // namespace lang
