#pragma once
// The card in the sidebar that names the new version and lists what changed, once after an
// update. The seen version in the preferences records which start-up was handled.
#include <atomic>
#include <functional>
#include <optional>

#include "fwd.h"

namespace changelog {

// True while the card is to be shown.
extern std::atomic<bool> PENDING;

// At start-up: the card is due in a library that existed before this start when the seen
// version is empty or older than the program; the seen version becomes the program's.
void startup(bool existing);

// The card while it is due. Its close button clears the flag, then runs `on_close`.
std::optional<gui::AnyElement> card(std::function<void(gui::Window&, gui::App&)> on_close);

}  // namespace changelog
