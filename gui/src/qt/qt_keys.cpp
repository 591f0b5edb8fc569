#include "qt/qt_keys.h"

#include <xcb/xproto.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <deque>

#include "qt/qt_platform.h"

namespace gui {

namespace {

std::optional<std::string> named_key(int key) {
  switch (key) {
    case Qt::Key_Space: return "space";
    case Qt::Key_Return:
    case Qt::Key_Enter: return "enter";
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return "tab";
    case Qt::Key_Backspace: return "backspace";
    case Qt::Key_Delete: return "delete";
    case Qt::Key_Escape: return "escape";
    case Qt::Key_Left: return "left";
    case Qt::Key_Right: return "right";
    case Qt::Key_Up: return "up";
    case Qt::Key_Down: return "down";
    case Qt::Key_Home: return "home";
    case Qt::Key_End: return "end";
    case Qt::Key_PageUp: return "pageup";
    case Qt::Key_PageDown: return "pagedown";
    case Qt::Key_Insert: return "insert";
    case Qt::Key_Control: return "cmd";
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return "ctrl";
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return "alt";
    case Qt::Key_Shift: return "shift";
    default: break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return "f" + std::to_string(key - Qt::Key_F1 + 1);
  return std::nullopt;
}

// Text a key types: whole code points, none of them a control character. Format characters
// (joiners, marks), characters outside the BMP and clusters of several code points all count.
bool typeable(const QString& t) {
  if (t.isEmpty()) return false;
  for (qsizetype i = 0; i < t.size(); ++i) {
    char32_t c = t.at(i).unicode();
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 >= t.size() || !t.at(i + 1).isLowSurrogate()) return false;
      c = QChar::surrogateToUcs4(t.at(i), t.at(i + 1));
      ++i;
    } else if (QChar::isLowSurrogate(c)) {
      return false;
    }
    if (QChar::category(c) == QChar::Other_Control) return false;
  }
  return true;
}

struct SentKey {
  unsigned long time;
  unsigned keycode;
  bool press;
  QPointer<QWindow> to;
};

std::deque<SentKey>& sent_keys() {
  static std::deque<SentKey> keys;
  return keys;
}

// Only the few keys between the filter and their delivery are ever waiting.
constexpr size_t kSentKeys = 32;

QWindow* window_of(xcb_window_t id) {
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->handle() && w->winId() == WId(id)) return w;
  return nullptr;
}

class SentKeyFilter final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* e = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event another client sent.
    if (!(e->response_type & 0x80)) return false;
    const uint8_t kind = e->response_type & 0x7f;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    auto* k = static_cast<const xcb_key_press_event_t*>(message);
    if (QWindow* to = window_of(k->event)) note_sent_key(k->time, k->detail, kind == XCB_KEY_PRESS, to);
    return false;
  }
};

}  // namespace

void watch_sent_keys() {
  static bool installed = false;
  if (installed || QGuiApplication::platformName() != "xcb" || !QCoreApplication::instance()) return;
  installed = true;
  QCoreApplication::instance()->installNativeEventFilter(new SentKeyFilter);
}

void note_sent_key(unsigned long time, unsigned keycode, bool press, QWindow* to) {
  auto& keys = sent_keys();
  keys.push_back({time, keycode, press, to});
  while (keys.size() > kSentKeys) keys.pop_front();
}

QWindow* sent_key_target(const QKeyEvent& e) {
  auto& keys = sent_keys();
  const bool press = e.type() == QEvent::KeyPress;
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (it->time == e.timestamp() && it->keycode == e.nativeScanCode() && it->press == press) {
      QWindow* to = it->to;
      keys.erase(it);
      return to;
    }
  return nullptr;
}

std::optional<Keystroke> keystroke_from_qt(int key, Qt::KeyboardModifiers qmods, const QString& text) {
  Keystroke k;
  k.mods = modifiers_from_qt(qmods);  // the keypad flag is ignored
  if (key == Qt::Key_Backtab) k.mods.shift = true;
  if (auto n = named_key(key)) {
    k.key = *n;
    if (k.key == "space") k.key_char = " ";
    // A modifier key's own event does not count itself as held (Qt differs between press and release).
    if (k.key == "cmd") k.mods.command = false;
    if (k.key == "ctrl") k.mods.control = false;
    if (k.key == "alt") k.mods.alt = false;
    if (k.key == "shift") k.mods.shift = false;
    return k;
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    char c = char('a' + (key - Qt::Key_A));
    k.key = std::string(1, c);
    k.key_char = us_key_char(k.mods, k.key);
    return k;
  }
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    k.key = std::string(1, char('0' + (key - Qt::Key_0)));
    k.key_char = us_key_char(k.mods, k.key);
    return k;
  }
  if (key > 0x20 && key < 0x7f) {
    char c = char(key);
    // A shifted US symbol is its base key with shift; the symbol stays the character.
    if (auto base = us_base_of_shifted(c)) {
      k.key = *base;
      k.mods.shift = true;
      k.key_char = std::string(1, c);
      return k;
    }
    k.key = std::string(1, c);
    k.key_char = k.key;
    return k;
  }
  // Other layouts' characters: no key name, but the text still types.
  if (typeable(text)) {
    k.key = text.toStdString();
    k.key_char = k.key;
    return k;
  }
  return std::nullopt;
}

std::optional<KeyInput> key_input_from_qt(const QKeyEvent& e) {
  // X11 repeats a held key as a release and a press at one time. Qt flags the pair when it
  // sees both at once; a press at the time of the key's last release is a repeat all the same.
  struct Release {
    quint32 scan_code = 0;
    quint64 time = 0;
  };
  static Release last_release;
  const bool release = e.type() == QEvent::KeyRelease;
  const Release at{e.nativeScanCode(), e.timestamp()};
  bool repeat = e.isAutoRepeat();
  if (!release && at.scan_code != 0 && at.time != 0 && at.scan_code == last_release.scan_code &&
      at.time == last_release.time)
    repeat = true;
  if (release && !repeat) last_release = at;
  auto k = keystroke_from_qt(e.key(), e.modifiers(), e.text());
  if (!k) return std::nullopt;
  if (release) {
    // The key is still down.
    if (repeat) return std::nullopt;
    return KeyInput{KeyUpEvent{*k}};
  }
  return KeyInput{KeyDownEvent{*k, repeat}};
}

}  // namespace gui
