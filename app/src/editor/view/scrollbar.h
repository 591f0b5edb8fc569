#pragma once
// The shared state of the page scrollbar. Filled in by the scrollbar code.
#include <memory>

namespace editor::scrollbar {

struct State {};
using Shared = std::shared_ptr<State>;

}  // namespace editor::scrollbar
