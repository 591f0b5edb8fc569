#pragma once
// The texts of the store's errors and warnings. The store carries the Chinese
// text (filled with its fields); the application matches it against this list
// to show it in the interface language.

#include <span>
#include <string_view>

namespace store {

struct Message {
  std::string_view name;
  std::string_view chinese;
  std::string_view english;
};

namespace msg {
#define STORE_MESSAGE(id, zh, en) inline constexpr Message id{#id, zh, en};
#include "store/messages.inc"
#undef STORE_MESSAGE
}  // namespace msg

// Every message, in the order a text is matched against them.
std::span<const Message> messages();

}  // namespace store
