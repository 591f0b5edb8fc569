#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/localize.h"
#include "shortcuts/global_hotkey.h"
#include "shortcuts/global_hotkey_x11.h"
#include "workspace/fixture.h"
#include "workspace/note_windows.h"

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace quick_note_x11_test {

// An X server of the test's own, on a display number it picks itself; none where Xvfb or
// xdotool is missing.
struct Server {
  pid_t pid = -1;
  std::string name;  // ":N"

  bool start() {
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0) return false;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid = ::fork();
    if (pid == 0) {
      // The server ends with the test, also when the test crashes.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      if (FILE* null = std::freopen("/dev/null", "w", stderr)) (void)null;
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      return false;
    }
    // Xvfb writes the number once it accepts clients.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return false;
    name = ":" + number;
    return true;
  }
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

class QuickNoteX11 : public workspace_fixture::WorkspaceWindow {
 public:
  void SetUp() override {
    if (!server_.start()) {
      server_.stop();
      GTEST_SKIP() << "no Xvfb or xdotool here";
    }
    display_ = XOpenDisplay(server_.name.c_str());
    if (!display_) GTEST_SKIP() << "the X display did not open";
    WorkspaceWindow::SetUp();
    grabber_.emplace(display_);
    quick_note::use_grabber_for_tests(&*grabber_);
    quick_note::use_openers_for_tests(quick_note::openers());
  }
  void TearDown() override {
    quick_note::use_grabber_for_tests(nullptr);
    quick_note::use_openers_for_tests({});
    grabber_.reset();
    if (other_) XCloseDisplay(other_);
    if (display_) XCloseDisplay(display_);
    server_.stop();
    WorkspaceWindow::TearDown();
  }

  // Types keys with xdotool, then hands the key events that reached the grabs over as the
  // program's event filter does. Returns how many were ours.
  int keys(const std::string& args) {
    const std::string command = "DISPLAY=" + server_.name + " xdotool " + args;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // The round trip returns after the server has sent every event it made before.
    XSync(display_, False);
    int ours = 0;
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type != KeyPress && e.type != KeyRelease) continue;
      if (e.xkey.window != grabber_->root()) continue;
      if (quick_note::key_event(grabber_->key_of(e.xkey.keycode, e.xkey.state), e.type == KeyPress)) ++ours;
    }
    t_.run_until_parked();
    return ours;
  }
  size_t notes() {
    size_t n = 0;
    for (const gui::AnyWindowHandle& h : t_.app().windows()) {
      auto ws = h.downcast<app::Workspace>(t_.app());
      if (ws && ws->root().read(t_.app()).windows().note) ++n;
    }
    return n;
  }

  Server server_;
  Display* display_ = nullptr;
  Display* other_ = nullptr;
  std::optional<quick_note::X11Grabber> grabber_;
};

}  // namespace quick_note_x11_test

using namespace quick_note_x11_test;

TEST_F(QuickNoteX11, EachPressOpensOneWindowTheLastKeyRaisesAndSuspendStopsBoth) {
  doc("A");
  open();
  ASSERT_TRUE(quick_note::set_hotkey("alt-space", t_.app()));
  EXPECT_EQ(quick_note::hotkey_error(), std::nullopt);

  // Down: one window; up and down again: a second. (Repeats while held are the key
  // handling's own test; the server repeats only after its delay.)
  EXPECT_EQ(keys("keydown alt+space"), 1);
  EXPECT_EQ(notes(), 1u);
  EXPECT_EQ(keys("keyup space keyup alt"), 1);
  EXPECT_EQ(keys("key alt+space"), 2);
  EXPECT_EQ(notes(), 2u);

  // The main window shows the last document: it comes forward and no window opens.
  const std::string shown = *ws().library().open_id;
  t_.app().set_global(quick_note::LastDocument{shown});
  w().set_active(false);
  EXPECT_GT(keys("key ctrl+alt+space"), 0);
  EXPECT_EQ(notes(), 2u);
  EXPECT_TRUE(w().window().is_active());

  // The same text again holds as it is.
  EXPECT_TRUE(quick_note::set_hotkey("alt-space", t_.app()));
  EXPECT_EQ(quick_note::hotkey_error(), std::nullopt);

  quick_note::suspend_hotkey();
  EXPECT_EQ(keys("key alt+space"), 0);
  EXPECT_EQ(keys("key ctrl+alt+space"), 0);
  EXPECT_EQ(notes(), 2u);
}

TEST_F(QuickNoteX11, AKeyAnotherClientHoldsFailsWithItsCodeAndTheOldKeyStays) {
  open();
  ASSERT_TRUE(quick_note::set_hotkey("alt-space", t_.app()));
  other_ = XOpenDisplay(server_.name.c_str());
  ASSERT_TRUE(other_);
  XGrabKey(other_, XKeysymToKeycode(other_, XK_n), ControlMask | ShiftMask, DefaultRootWindow(other_), False,
           GrabModeAsync, GrabModeAsync);
  XSync(other_, False);

  settings::ENGLISH = false;
  auto taken = quick_note::set_hotkey("cmd-shift-n", t_.app());
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "无法注册这个组合键，可能已被系统或其他应用占用（10）");
  EXPECT_EQ(quick_note::hotkey_error(), taken.error());
  EXPECT_EQ(quick_note::registered_for_tests(), "alt-space");

  EXPECT_EQ(keys("key ctrl+shift+n"), 0);
  EXPECT_EQ(keys("key alt+space"), 2);  // its press and release
  EXPECT_EQ(notes(), 1u);
}
