/*
 * Builds the array from the same list that defines the constants, in its order.
 */
#include "store/messages.h"

namespace store {

namespace {

constexpr Message kAll[] = {
#define STORE_MESSAGE(id, zh, en) msg::id,
#include "store/messages.inc"
#undef STORE_MESSAGE
};

}  // namespace

std::span<const Message> messages() { return kAll; }

}  // namespace store
