#pragma once
// QKeyEvent -> the layer's key events, with the Linux modifier map (Ctrl = cmd, Super = ctrl).
#include <QKeyEvent>
#include <optional>

#include "keystroke.h"

namespace gui {

// The keystroke of a Qt key event; nullopt for keys the layer has no name for.
std::optional<Keystroke> keystroke_from_qt(int key, Qt::KeyboardModifiers mods, const QString& text);
std::optional<KeyInput> key_input_from_qt(const QKeyEvent& e);

}  // namespace gui
