#pragma once
// The system-wide quick-note hotkeys. Hot key 1 is the configured one (shortcuts::global_key);
// hot key 2 is fixed, "cmd-alt-space" (Ctrl+Alt+Space), and brings back the document used last.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "geometry.h"
#include "platform.h"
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

// Registers the application-wide action "quick_note::QuickNew", puts the X11 grabber in place
// when the program runs on X11, and registers the hotkeys when the preference asks for them.
// Returns whether they were registered.
bool install(gui::App& app);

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

// ---- note windows ----

// The remembered window sizes, application-wide: the note window's, then the main window's.
struct Sizes {
  std::optional<gui::Size> note, main;
};
// The note windows opened so far, oldest first; closed ones go at the next opening.
struct QuickWindows {
  std::vector<gui::AnyWindowHandle> handles;
};
// The document used last: set when a window opens a document or becomes active with one.
struct LastDocument {
  std::optional<std::string> id;
};

inline constexpr gui::Size DEFAULT_NOTE_SIZE{640, 800};
inline constexpr float MIN_NOTE_SIDE = 480;
inline constexpr float CASCADE_STEP = 28;
inline constexpr float EDGE_MARGIN = 8;

// The note size: the remembered one, else the stored one, each side at least 480; else 640x800.
gui::Size note_size(const std::optional<std::array<float, 2>>& stored, const std::optional<gui::Size>& remembered);
// Where a note window of `size` opens on `display` (none: at the origin): capped at the
// display less 32 by 64, centred, or 28 px right of and below `previous` while that stays 8 px
// inside the display's right and bottom edges.
gui::Bounds place_note(gui::Size size, const std::optional<gui::Bounds>& previous,
                       const std::optional<gui::Bounds>& display);

// Opens a note window with a new document (none) or the given one.
void open_document(std::optional<std::string> document, gui::App& app);
// Brings forward the window that shows the document used last, or opens it in a note window.
void open_last(gui::App& app);
// Records the window's size as the note or the main size; maximised or full-screen windows
// are left out. Nothing is written to disk.
void remember(gui::Window& window, bool note, gui::App& app);
// Writes the remembered sizes into the library settings; a failure goes to standard error.
void persist(gui::App& app);
// Sets the document used last.
void set_last_document(std::string id, gui::App& app);

}  // namespace quick_note
