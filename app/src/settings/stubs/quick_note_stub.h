#pragma once
// STUB: stands in for the global quick-note hotkey until it lands; delete this file and
// quick_note_stub.cpp then and include the real header instead. It checks keys as the real service
// does but grabs nothing.
#include <optional>
#include <string>
#include <string_view>

#include "app.h"
#include "result.h"

namespace quick_note {

// Registers a keystroke text as the system-wide quick-note hotkey. A key other than a
// letter, a digit or "space" fails; the keystroke already registered is kept as it is.
gui::Result<void> set_hotkey(std::string_view keystroke, gui::App& app);
// Registers the configured hotkey (shortcuts::global_key). A failure goes to standard
// error and is kept for hotkey_error(). (The service's "register", a C++ keyword.)
void register_hotkeys(gui::App& app);
// Unregisters the hotkeys and forgets the last error.
void suspend_hotkey();
// The last registration error, if any.
std::optional<std::string> hotkey_error();

// Stub only: the keystroke text registered now, if any (what a test can observe).
std::optional<std::string> registered_for_tests();

}  // namespace quick_note
