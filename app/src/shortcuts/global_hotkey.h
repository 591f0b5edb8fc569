#pragma once
// The system-wide quick-note hotkeys. Hot key 1 is the configured one (shortcuts::global_key);
// hot key 2 is fixed, "cmd-alt-space" (Ctrl+Alt+Space), and brings back the document used last.
// The windows they open are the workspace's: start-up hands over how to open them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app.h"
#include "result.h"

namespace quick_note {

// An X11 key combination: a keysym and a core modifier mask (ShiftMask, ControlMask, Mod1Mask,
// Mod4Mask). The keycode is looked up on the display at grab time.
struct X11Key {
  unsigned long keysym = 0;
  unsigned int modifiers = 0;
  bool operator==(const X11Key&) const = default;
};

// Parses a shortcut text ("alt-space", "cmd-shift-n") and maps it to X11. Only letters, digits
// and "space" are accepted; cmd -> Control, ctrl -> Super (Mod4), alt -> Mod1, shift -> Shift,
// fn is dropped. The error text follows the interface language given.
gui::Result<X11Key> map_hotkey(std::string_view text, bool english);

// Where the keys are grabbed. grab returns 0 on success, else the X error code.
class Grabber {
 public:
  virtual ~Grabber() = default;
  virtual int grab(const X11Key& key) = 0;
  virtual void ungrab(const X11Key& key) = 0;
};

// What the hot keys open: a note window with a new document (hot key 1 and the action
// "quick_note::QuickNew"), and the document used last (hot key 2).
struct Openers {
  std::function<void(gui::App&)> new_note;
  std::function<void(gui::App&)> last_document;
};

// Registers the application-wide action "quick_note::QuickNew", keeps `open` for the hot keys,
// puts the X11 grabber in place when the program runs on X11, and registers the hotkeys when
// the preference asks for them. Returns whether they were registered.
bool install(gui::App& app, Openers open);

// Registers a shortcut text as hot key 1 (and hot key 2 when it is not registered yet). A text
// that does not parse or names another key fails and leaves everything as it was. Without a
// desktop that offers global keys it fails with the "not available" message.
gui::Result<void> set_hotkey(std::string_view keystroke, gui::App& app);
// Registers the configured hotkey (shortcuts::global_key). A failure goes to standard error and
// is kept for hotkey_error(). (The service's "register", a C++ keyword.)
bool register_hotkeys(gui::App& app);
// Releases both hotkeys and forgets the last error.
void suspend_hotkey();
// The last registration error, if any.
std::optional<std::string> hotkey_error();

// A key press or release that reached the program through a grab, with its modifiers cleaned
// of Lock and NumLock, at X time `time` (0: unknown). True when it belongs to a hot key (the
// event is then taken). The first press of a hot key opens its window in a later task; presses
// while it is held do nothing, nor does the press that follows a release at the same time
// (X repeats a held key that way).
bool key_event(const X11Key& key, bool press, unsigned long time = 0);

// The text hot key 1 is registered from now, if any.
std::optional<std::string> registered_for_tests();
// Replaces the grabber (nullptr: the desktop's own; none exists off X11). Not owned.
void use_grabber_for_tests(Grabber* grabber);
// What the hot keys open, for tests that drive them without install.
void use_openers_for_tests(Openers open);

}  // namespace quick_note
