#pragma once
// Small text helpers shared by the store's sources.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace store::detail {

// The template with each "{}" replaced by the next value.
std::string fill(std::string_view templ, std::initializer_list<std::string_view> values);

// The text without leading and trailing Unicode white space.
std::string_view trim(std::string_view text);

// File name split as the store names files: (stem, extension). A name that
// starts with its only dot has no extension; ".." has neither.
struct NameParts {
  std::optional<std::string_view> stem;
  std::optional<std::string_view> ext;
};
NameParts split_name(std::string_view name);

}  // namespace store::detail
