#pragma once
// Note windows: their size and place, the document used last, the remembered window sizes,
// and the main window's options a note window starts from.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app.h"
#include "geometry.h"
#include "platform.h"
#include "shortcuts/global_hotkey.h"
#include "store/store.h"

namespace app {

// The main window's options for the stored library settings: the stored content size with
// each side at least 480 and at most the primary display's (else 1280 x 800), centred on it.
gui::WindowOptions main_window_options(const store::Settings& settings, gui::App& app);

}  // namespace app

namespace quick_note {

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
// A note window's title in the interface language.
std::string window_title();
// Brings forward the window that shows the document used last, or opens it in a note window.
void open_last(gui::App& app);
// Records the window's size as the note or the main size; maximised or full-screen windows
// are left out. Nothing is written to disk.
void remember(gui::Window& window, bool note, gui::App& app);
// Writes the remembered sizes into the library settings; a failure goes to standard error.
void persist(gui::App& app);
// Sets the document used last.
void set_last_document(std::string id, gui::App& app);
// What the hot keys open: open_document with no document, and open_last.
Openers openers();

}  // namespace quick_note
