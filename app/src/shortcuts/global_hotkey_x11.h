#pragma once
// The hotkeys on X11: passive grabs of the root window, the key events they bring, and the
// X error code of a grab that another client holds.
#include <memory>

#include "shortcuts/global_hotkey.h"

struct _XDisplay;  // Xlib's Display, without its macros

namespace quick_note {

class X11Grabber final : public Grabber {
 public:
  // Grabs on `display`'s default root window; the display is not owned.
  explicit X11Grabber(_XDisplay* display);
  ~X11Grabber() override;
  X11Grabber(const X11Grabber&) = delete;
  X11Grabber& operator=(const X11Grabber&) = delete;

  // On Qt's own X11 connection, with its key events watched; none when Qt is not on X11.
  static std::unique_ptr<X11Grabber> for_qt();

  // Each combination is grabbed alone and with CapsLock, NumLock and both held. Returns 0,
  // or the X error code of the refusal (nothing stays grabbed then).
  int grab(const X11Key& key) override;
  void ungrab(const X11Key& key) override;

  // The combination of a key event on this display: the key's unshifted keysym and the
  // modifiers without Lock and NumLock.
  X11Key key_of(unsigned keycode, unsigned state) const;
  // The window grabs go to.
  unsigned long root() const { return root_; }

 private:
  struct Filter;
  _XDisplay* display_;
  unsigned long root_;
  unsigned int numlock_ = 0;  // the modifier bit NumLock sets, 0 if none
  std::unique_ptr<Filter> filter_;
};

}  // namespace quick_note
