#include "shortcuts/global_hotkey.h"

#include <QGuiApplication>
#include <array>
#include <cstdio>
#include <memory>
#include <mutex>

#include "base/localize.h"
#include "keystroke.h"
#include "prefs/prefs.h"
#include "shortcuts/global_hotkey_x11.h"
#include "shortcuts/shortcuts.h"

// Last: Xlib's macros clash with names above.
#include <X11/X.h>
#include <X11/keysym.h>

namespace quick_note {

namespace {

constexpr X11Key LAST_KEY{XK_space, ControlMask | Mod1Mask};

struct State {
  Grabber* grabber = nullptr;
  std::optional<X11Key> key;  // hot key 1
  std::string key_text;
  bool last_key = false;  // hot key 2 grabbed
  // Where hot keys open their windows: set by each registration that holds, kept after
  // suspend_hotkey.
  gui::App* app = nullptr;
  std::array<bool, 2> held{};  // per hot key, from its press to its release
  // The X time of each hot key's last release: X repeats a held key as a release and a press
  // at the same time.
  std::array<unsigned long, 2> released_at{};
  std::unique_ptr<X11Grabber> x11;  // the desktop's own grabber, once installed
  Openers open;
};

State& state() {
  static State s;
  return s;
}

// The last registration error, set and read under g_error_lock.
std::mutex g_error_lock;
std::optional<std::string> g_error;

void store_error(std::optional<std::string> e) {
  std::lock_guard lock(g_error_lock);
  g_error = std::move(e);
}

std::optional<unsigned long> keysym_of(std::string_view k) {
  if (k == "space") return XK_space;
  if (k.size() != 1) return std::nullopt;
  if (k[0] >= 'a' && k[0] <= 'z') return XK_a + static_cast<unsigned long>(k[0] - 'a');
  if (k[0] >= '0' && k[0] <= '9') return XK_0 + static_cast<unsigned long>(k[0] - '0');
  return std::nullopt;
}

std::string taken_message(int code) {
  return settings::filled("无法注册这个组合键，可能已被系统或其他应用占用（{}）", {std::to_string(code)});
}

std::string unavailable_message() {
  return settings::localized("当前桌面不支持全局快捷键");
}

}  // namespace

gui::Result<X11Key> map_hotkey(std::string_view text, bool english) {
  auto k = gui::Keystroke::parse(text);
  if (!k) return gui::error(k.error());
  auto sym = keysym_of(k->key);
  if (!sym)
    return gui::error(std::string(settings::localize("全局快捷键请使用字母、数字或空格", english)));
  X11Key out{*sym, 0};
  if (k->mods.command) out.modifiers |= ControlMask;
  if (k->mods.control) out.modifiers |= Mod4Mask;
  if (k->mods.alt) out.modifiers |= Mod1Mask;
  if (k->mods.shift) out.modifiers |= ShiftMask;
  return out;
}

gui::Result<void> set_hotkey(std::string_view keystroke, gui::App& app) {
  auto key = map_hotkey(keystroke, settings::ENGLISH.load());
  if (!key) return gui::error(key.error());
  State& s = state();
  gui::Result<void> outcome;
  if (s.key && s.key_text == keystroke) {
    // Already in place.
  } else if (!s.grabber) {
    outcome = gui::error(unavailable_message());
  } else if (int code = s.grabber->grab(*key); code != 0) {
    outcome = gui::error(taken_message(code));
  } else {
    // The old key goes only once the new one holds, unless both are the same combination.
    if (s.key && !(*s.key == *key)) s.grabber->ungrab(*s.key);
    s.key = *key;
    s.key_text = std::string(keystroke);
    s.app = &app;
    if (!s.last_key) {
      if (int c = s.grabber->grab(LAST_KEY); c != 0)
        outcome = gui::error(taken_message(c));
      else
        s.last_key = true;
    }
  }
  store_error(outcome ? std::nullopt : std::optional<std::string>(outcome.error()));
  return outcome;
}

bool register_hotkeys(gui::App& app) {
  auto r = set_hotkey(shortcuts::global_key(), app);
  if (!r) std::fprintf(stderr, "全局快捷键注册失败：%s\n", r.error().c_str());
  return r.ok();
}

void suspend_hotkey() {
  State& s = state();
  if (s.grabber) {
    if (s.last_key) s.grabber->ungrab(LAST_KEY);
    if (s.key) s.grabber->ungrab(*s.key);
  }
  s.last_key = false;
  s.key.reset();
  s.key_text.clear();
  s.held = {};
  s.released_at = {};
  store_error(std::nullopt);
}

bool key_event(const X11Key& key, bool press, unsigned long time) {
  State& s = state();
  // A release matches by the key alone: the modifiers may have gone up first.
  auto is = [&](const std::optional<X11Key>& k) {
    return k && k->keysym == key.keysym && (!press || k->modifiers == key.modifiers);
  };
  bool ours = false;
  for (int n : {1, 2}) {
    if (!is(n == 1 ? s.key : (s.last_key ? std::optional<X11Key>(LAST_KEY) : std::nullopt))) continue;
    ours = true;
    const size_t i = size_t(n - 1);
    const bool was = std::exchange(s.held[i], press);
    if (!press) {
      s.released_at[i] = time;
      continue;
    }
    const bool repeat = time != 0 && s.released_at[i] == time;
    if (was || repeat || !s.app) continue;
    if (auto opener = n == 1 ? s.open.new_note : s.open.last_document)
      s.app->post([opener = std::move(opener)](gui::App& a) { opener(a); });
  }
  return ours;
}

bool install(gui::App& app, Openers open) {
  State& s = state();
  s.open = std::move(open);
  app.on_action(gui::action("quick_note::QuickNew"), [](gui::App& a) {
    if (state().open.new_note) state().open.new_note(a);
  });
  if (!s.x11 && QGuiApplication::platformName() == "xcb") {
    s.x11 = X11Grabber::for_qt();
    if (s.x11) s.grabber = s.x11.get();
  }
  if (!settings::prefs().quick_hotkey) return false;
  return register_hotkeys(app);
}

std::optional<std::string> hotkey_error() {
  std::lock_guard lock(g_error_lock);
  return g_error;
}

std::optional<std::string> registered_for_tests() {
  const State& s = state();
  if (!s.key) return std::nullopt;
  return s.key_text;
}

void use_grabber_for_tests(Grabber* grabber) {
  suspend_hotkey();
  State& s = state();
  s.grabber = grabber ? grabber : s.x11.get();
  s.app = nullptr;
}

void use_openers_for_tests(Openers open) { state().open = std::move(open); }

}  // namespace quick_note
