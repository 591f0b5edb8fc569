#pragma once
// QKeyEvent -> the layer's key events, with the Linux modifier map (Ctrl = cmd, Super = ctrl).
#include <QKeyEvent>
#include <optional>

class QWindow;

#include "keystroke.h"

namespace gui {

// The keystroke of a Qt key event; nullopt for keys the layer has no name for.
std::optional<Keystroke> keystroke_from_qt(int key, Qt::KeyboardModifiers mods, const QString& text);
std::optional<KeyInput> key_input_from_qt(const QKeyEvent& e);

// Keys another program sends to one of our windows (an X11 SendEvent, as automation tools
// do) name that window, but Qt hands every key to its focus window. The X11 filter notes
// where each such key went; the window that receives it passes it on to that one.
void watch_sent_keys();  // does nothing off X11
void note_sent_key(unsigned long time, unsigned keycode, bool press, QWindow* to);
// The window a received key event was sent to, when it was noted; each note is taken once.
QWindow* sent_key_target(const QKeyEvent& e);

}  // namespace gui
