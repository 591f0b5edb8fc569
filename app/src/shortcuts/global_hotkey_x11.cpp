#include "shortcuts/global_hotkey_x11.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

// Last: Xlib's macros clash with names above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace quick_note {

namespace {

// The first error of a grab while the capture runs. Xlib's handler is process-wide, so it is
// set only around one synced batch of grabs. Main thread only: grabs are made there and Xlib
// calls the handler on the thread that syncs.
int g_grab_error = 0;

int capture_error(Display*, XErrorEvent* e) {
  if (g_grab_error == 0 && e->request_code == X_GrabKey) g_grab_error = e->error_code;
  return 0;
}

constexpr unsigned int MODIFIERS = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned int numlock_mask(Display* d) {
  const KeyCode numlock = XKeysymToKeycode(d, XK_Num_Lock);
  if (numlock == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(d);
  if (!map) return 0;
  unsigned int mask = 0;
  for (int m = 0; m < 8 && mask == 0; ++m)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[m * map->max_keypermod + k] == numlock) {
        mask = 1u << m;
        break;
      }
  XFreeModifiermap(map);
  return mask;
}

}  // namespace

// Watches Qt's X11 events for key events that the grabs on the root window bring.
struct X11Grabber::Filter final : QAbstractNativeEventFilter {
  explicit Filter(const X11Grabber& g) : grabber(g) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & 0x7f;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    // Press and release share one layout.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->event != grabber.root()) return false;
    return key_event(grabber.key_of(key->detail, key->state), kind == XCB_KEY_PRESS, key->time);
  }
  const X11Grabber& grabber;
};

X11Grabber::X11Grabber(_XDisplay* display) : display_(display), root_(DefaultRootWindow(display)) {
  // The connection is Qt's: its repeats stay as X sends them (a release and a press at one
  // time), which is how Qt tells a held key from a new press in every window.
  numlock_ = numlock_mask(display_);
}

X11Grabber::~X11Grabber() {
  if (filter_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
}

std::unique_ptr<X11Grabber> X11Grabber::for_qt() {
  auto* app = qGuiApp;
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->display()) return nullptr;
  auto grabber = std::make_unique<X11Grabber>(x11->display());
  grabber->filter_ = std::make_unique<Filter>(*grabber);
  app->installNativeEventFilter(grabber->filter_.get());
  return grabber;
}

int X11Grabber::grab(const X11Key& key) {
  const KeyCode code = XKeysymToKeycode(display_, key.keysym);
  if (code == 0) return BadValue;  // no key on this keyboard makes it
  const unsigned int extra[] = {0, LockMask, numlock_, LockMask | numlock_};
  XSync(display_, False);
  g_grab_error = 0;
  XErrorHandler previous = XSetErrorHandler(capture_error);
  for (unsigned int m : extra) XGrabKey(display_, code, key.modifiers | m, root_, False, GrabModeAsync, GrabModeAsync);
  XSync(display_, False);
  XSetErrorHandler(previous);
  const int error = g_grab_error;
  if (error != 0) ungrab(key);
  return error;
}

void X11Grabber::ungrab(const X11Key& key) {
  const KeyCode code = XKeysymToKeycode(display_, key.keysym);
  if (code == 0) return;
  const unsigned int extra[] = {0, LockMask, numlock_, LockMask | numlock_};
  for (unsigned int m : extra) XUngrabKey(display_, code, key.modifiers | m, root_);
  XFlush(display_);
}

X11Key X11Grabber::key_of(unsigned keycode, unsigned state) const {
  const KeySym sym = XkbKeycodeToKeysym(display_, KeyCode(keycode), 0, 0);
  return X11Key{sym, state & MODIFIERS};
}

}  // namespace quick_note
