#pragma once
// The base look in force (tovik or varnel) and dark mode chosen by the appearance preference.
#include <atomic>
#include <string_view>

namespace themes {

// On while the tovik block look and palette are in force. Starts off.
extern std::atomic<bool> TOVIK;
inline bool tovik() { return TOVIK.load(std::memory_order_relaxed); }

// Dark mode from the appearance preference: "dark" and "light" force it, anything else
// follows the system. Swaps the result into theme::DARK; when it changed, bumps
// themes::GENERATION and returns true.
bool sync_dark(std::string_view appearance, bool system_dark);

}  // namespace themes
