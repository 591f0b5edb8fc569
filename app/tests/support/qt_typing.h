#pragma once
// Typing as the Qt platform delivers it: one QKeyEvent per code point (X11 gives every
// character without a key of its own a keysym, so emoji, joiners and skin tones each arrive
// as a key), translated by the platform's key translation; and input-method commits through
// the platform's input-method bridge.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QString>
#include <string_view>
#include <vector>

#include "qt/qt_ime.h"
#include "qt/qt_keys.h"
#include "testing/test_platform.h"

namespace qt_typing {

// The key events one code point of `text` makes: key code, modifiers and text as Qt fills them.
struct KeyPress {
  int key;
  Qt::KeyboardModifiers mods;
  QString text;
};

inline std::vector<KeyPress> presses(std::string_view text) {
  std::vector<KeyPress> out;
  const QString all = QString::fromUtf8(text.data(), qsizetype(text.size()));
  for (char32_t c : all.toUcs4()) {
    const QString one = QString::fromUcs4(&c, 1);
    if (c == U' ') {
      out.push_back({Qt::Key_Space, Qt::NoModifier, one});
    } else if (c < 0x80 && QChar::isUpper(c)) {
      out.push_back({int(c), Qt::ShiftModifier, one});
    } else {
      // Qt names a key by its upper-case code point, whatever plane it is in.
      const QList<uint> upper = one.toUpper().toUcs4();
      out.push_back({int(upper.front()), Qt::NoModifier, one});
    }
  }
  return out;
}

// Presses and releases the keys of `text` in the window, as a person types it.
inline void type_keys(gui::testing::TestApp& t, gui::testing::TestWindow& w, std::string_view text) {
  for (const KeyPress& p : presses(text)) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent e(type, p.key, p.mods, p.text);
      auto input = gui::key_input_from_qt(e);
      if (!input) {
        ADD_FAILURE() << "no key input for U+" << std::hex << p.key;
        return;
      }
      w.window().dispatch_key(*input);
      t.run_until_parked();
    }
  }
}

// An input method commits `text` at once.
inline void commit(gui::testing::TestApp& t, gui::testing::TestWindow& w, std::string_view text) {
  QInputMethodEvent e;
  e.setCommitString(QString::fromUtf8(text.data(), qsizetype(text.size())));
  gui::apply_input_method_event(w.window(), e);
  t.run_until_parked();
}

// The strings every text input takes as typed: ASCII, CJK, outside the BMP, and clusters of
// several code points (skin tone, joiner sequence, flag).
inline const std::vector<std::string_view>& every_plane() {
  static const std::vector<std::string_view> rows = {
      "Emoji done", "中文输入", "😀", "👍🏽", "👨‍👩‍👧", "🇨🇳", "𠀋", "𝒜", "Emoji 😀 🎉 done",
  };
  return rows;
}

}  // namespace qt_typing
