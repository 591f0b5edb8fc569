/*
 * Tests where note windows open, how large they are, which document they show and how hot keys,
 * actions and the row menu lead to them. The placement tests call plain functions with numbers;
 * the others build a library with windows on a test platform and go through the program's own
 * opening functions. Sizes, the last document and the list of note windows are globals of the app,
 * so the steps within a test build on each other. Opening and key events queue work, so the tests
 * run the app until it is idle before they look at the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/localize.h"
#include "settings/changes.h"
#include "workspace/note_windows.h"
#include "workspace/actions.h"
#include "workspace/fixture.h"

namespace quick_note_windows_test {

using gui::Bounds;
using gui::Size;

// Accepts every grab, as a desktop with nothing else holding keys does.
struct Desk : quick_note::Grabber {
  int grab(const quick_note::X11Key&) override { return 0; }
  void ungrab(const quick_note::X11Key&) override {}
};

// A library with a main window; note windows opened by the real operations.
class NoteWindows : public workspace_fixture::WorkspaceWindow {
 public:
  void SetUp() override {
    WorkspaceWindow::SetUp();
    // The real openers are put in place here, so that a test can open notes without calling
    // install.
    quick_note::use_openers_for_tests(quick_note::openers());
  }
  void TearDown() override {
    // The grabber goes first, while the app and desk_ still exist, and the base class takes the
    // app down last.
    quick_note::use_grabber_for_tests(nullptr);
    quick_note::use_openers_for_tests({});
    WorkspaceWindow::TearDown();
  }
  // A grabber the tests install; it outlives the tear-down, which ungrabs what a test left.
  Desk desk_;
  // The open note windows, oldest first.
  std::vector<gui::Window*> notes() {
    std::vector<gui::Window*> out;
    for (const gui::AnyWindowHandle& h : t_.app().windows()) {
      // The downcast gives nothing for a window whose root is not a workspace, and the note flag
      // then tells note windows from the main one.
      auto ws = h.downcast<app::Workspace>(t_.app());
      if (ws && ws->root().read(t_.app()).windows().note) out.push_back(t_.app().window(h.id()));
    }
    return out;
  }
  Bounds bounds(gui::Window* w) { return w->bounds().bounds; }
  const app::Workspace& workspace(gui::Window* w) {
    // The window must have a workspace as its root: the result of the downcast is used unchecked.
    return w->handle().downcast<app::Workspace>(t_.app())->root().read(t_.app());
  }
  void open_note(std::optional<std::string> doc = std::nullopt) {
    quick_note::open_document(std::move(doc), t_.app());
    t_.run_until_parked();
  }
  void open_last() {
    quick_note::open_last(t_.app());
    t_.run_until_parked();
  }
  // Notes an opening as a window does, its write done here and now.
  void note_opened(const std::string& id, uint64_t when) {
    // The last argument decides where the write runs. This one calls the work directly, so nothing
    // is left pending on another thread.
    shared().opened_times()->note(id, when, [](std::function<void()> work) { work(); });
    shared().opened_times()->write_now();
  }
  void resize(gui::Window* w, Size s) {
    gui::testing::TestWindow(t_, w->id()).resize(s);
    t_.run_until_parked();
  }
  store::Settings stored() { return shared().settings(); }
  // Empty in two cases: the global was never set, or it is set without an id.
  std::optional<std::string> last() {
    if (!t_.app().has_global<quick_note::LastDocument>()) return std::nullopt;
    return t_.app().global<quick_note::LastDocument>().id;
  }
};

// Exact comparison of floats works here because the expected positions and sizes are whole
// numbers.
bool same(Bounds a, Bounds b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.w == b.size.w && a.size.h == b.size.h;
}

}  // namespace quick_note_windows_test

using namespace quick_note_windows_test;

TEST(QuickNotePlacement, SizeFromStoredAndRememberedValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With nothing stored or remembered the size is 640 by 800. Each side is raised to at least 480
  // on its own, and a NaN, for which every ordering comparison is false, must end there too. There
  // is no upper bound at this stage.
  struct Case {
    std::optional<std::array<float, 2>> stored;
    std::optional<Size> remembered;
    Size want;
  } cases[] = {
      {std::nullopt, std::nullopt, {640, 800}},
      {std::array<float, 2>{700, 600}, std::nullopt, {700, 600}},
      {std::array<float, 2>{700, 600}, Size{900, 500}, {900, 500}},  // remembered wins
      {std::nullopt, Size{300, 200}, {480, 480}},
      {std::array<float, 2>{nan, -5}, std::nullopt, {480, 480}},
      {std::array<float, 2>{100000, 100000}, std::nullopt, {100000, 100000}},  // capped when placed
  };
  for (const Case& c : cases) {
    const Size got = quick_note::note_size(c.stored, c.remembered);
    EXPECT_EQ(got, c.want) << got.w << "x" << got.h;
  }
}

TEST(QuickNotePlacement, CentresCapsAndCascadesWithinTheDisplay) {
  // Centring 640 by 800 gives x = (1920 - 640) / 2 = 640 and y = (1080 - 800) / 2 = 140. An
  // oversized note is cut to 1920 - 32 = 1888 by 1080 - 64 = 1016, which puts it at 16, 32.
  const Bounds display{0, 0, 1920, 1080};
  // A cascade adds 28 to both coordinates and must stay 8 inside the right and bottom edges. From
  // x = 1244 the right side is 1272 + 640 = 1912, just allowed; from 1245 it is 1913, so the note
  // is centred again. From y = 245 the bottom is 273 + 800 = 1073, past 1072. On the second
  // display the origin counts: 1920 + (1280 - 640) / 2 = 2240.
  struct Case {
    const char* what;
    Size size;
    std::optional<Bounds> previous;
    std::optional<Bounds> display;
    Bounds want;
  } cases[] = {
      {"centred", {640, 800}, std::nullopt, display, {640, 140, 640, 800}},
      {"cascaded", {640, 800}, Bounds{640, 140, 640, 800}, display, {668, 168, 640, 800}},
      {"just inside the right margin", {640, 800}, Bounds{1244, 100, 640, 800}, display, {1272, 128, 640, 800}},
      {"past the right margin", {640, 800}, Bounds{1245, 100, 640, 800}, display, {640, 140, 640, 800}},
      {"past the bottom margin", {640, 800}, Bounds{100, 245, 640, 800}, display, {640, 140, 640, 800}},
      {"capped", {100000, 100000}, std::nullopt, display, {16, 32, 1888, 1016}},
      {"second display", {640, 800}, std::nullopt, Bounds{1920, 0, 1280, 1024}, {2240, 112, 640, 800}},
      {"no display", {640, 800}, std::nullopt, std::nullopt, {0, 0, 640, 800}},
  };
  for (const Case& c : cases) {
    const Bounds got = quick_note::place_note(c.size, c.previous, c.display);
    EXPECT_TRUE(same(got, c.want)) << c.what << ": " << got.origin.x << "," << got.origin.y << " " << got.size.w
                                   << "x" << got.size.h;
  }
}

TEST_F(NoteWindows, OpenCentredWithANewDocumentThenCascadeAndCentreAgainNearTheEdge) {
  open();
  // Counted after the main window is open, so that the difference below is due to the note alone.
  const size_t before = shared().list().size();
  open_note();
  ASSERT_EQ(notes().size(), 1u);
  gui::Window* first = notes()[0];
  EXPECT_TRUE(same(bounds(first), {640, 140, 640, 800}));
  EXPECT_EQ(gui::testing::TestWindow(t_, first->id()).surface().title_, "Velto.md · 快速笔记");
  EXPECT_TRUE(workspace(first).library().open_id);
  EXPECT_FALSE(workspace(first).sidebar().sidebar_shown);
  EXPECT_EQ(shared().list().size(), before + 1);
  EXPECT_EQ(last(), workspace(first).library().open_id);

  // 28 px steps while the window stays 8 px inside the bottom edge (y + 800 <= 1072).
  for (float y : {168.f, 196.f, 224.f, 252.f, 140.f, 168.f}) {
    // Each window steps from the one before. After 252 the next would be 280, with its bottom at
    // 1080, so it returns to the centre at 140 and the steps start over.
    open_note();
    EXPECT_EQ(bounds(notes().back()).origin.y, y);
    // Both coordinates move by the same step, so x stays 640 - 140 = 500 ahead of y.
    EXPECT_EQ(bounds(notes().back()).origin.x, y + 500);
  }
}

TEST_F(NoteWindows, AClosedNoteWindowNoLongerCounts) {
  open();
  open_note();
  open_note();
  ASSERT_EQ(notes().size(), 2u);
  gui::testing::TestWindow(t_, notes()[1]->id()).simulate_close();
  t_.run_until_parked();
  open_note();
  // The closed window stood at 668. The new one steps from the first, at 640, and lands on 668
  // again instead of 696.
  EXPECT_EQ(bounds(notes().back()).origin.x, 668);
  // notes() returns a list of its own, so closing windows does not disturb the loop.
  for (gui::Window* w : notes()) gui::testing::TestWindow(t_, w->id()).simulate_close();
  t_.run_until_parked();
  ASSERT_TRUE(notes().empty());
  open_note();
  EXPECT_EQ(bounds(notes().back()).origin.x, 640);
  // The list of handles must lose closed windows, or it would grow with each note and offer stale
  // positions to cascade from.
  EXPECT_EQ(t_.app().global<quick_note::QuickWindows>().handles.size(), 1u);
}

TEST_F(NoteWindows, SizesAreRememberedPersistedAndReadBack) {
  open();
  open_note();
  resize(notes()[0], {300, 200});
  open_note();
  // The resize to 300 by 200 was remembered, and the minimum of 480 applies when the next window
  // opens.
  EXPECT_EQ(bounds(notes().back()).size, (Size{480, 480}));

  // A maximised window's resizing changes nothing.
  resize(notes().back(), {700, 650});
  gui::testing::TestWindow(t_, notes().back()->id()).surface().zoom();
  resize(notes().back(), {1900, 1000});
  // Still the size from before the zoom, not 1900 by 1000.
  EXPECT_EQ(t_.app().global<quick_note::Sizes>().note, (Size{700, 650}));

  // The main window's size is kept apart from the notes' size, and one persist writes both.
  resize(&w().window(), {1000, 700});
  quick_note::persist(t_.app());
  EXPECT_EQ(stored().quick_note_size, (std::array<float, 2>{700, 650}));
  EXPECT_EQ(stored().window_size, (std::array<float, 2>{1000, 700}));

  // Closing a window writes them too.
  resize(notes()[0], {720, 660});
  gui::testing::TestWindow(t_, notes().back()->id()).simulate_close();
  // The window closed is the zoomed one, yet the stored size is that of the last ordinary resize,
  // made in the other note. No call to persist is needed.
  EXPECT_EQ(stored().quick_note_size, (std::array<float, 2>{720, 660}));
}

TEST_F(NoteWindows, StoredSizeIsUsedAndCappedToTheDisplay) {
  // The first case is centred: (1920 - 700) / 2 = 610 and (1080 - 600) / 2 = 240.
  struct Case {
    std::array<float, 2> stored;
    Bounds want;
  } cases[] = {
      {{700, 600}, {610, 240, 700, 600}},
      {{100000, 100000}, {16, 32, 1888, 1016}},
  };
  open();
  for (const Case& c : cases) {
    store::Settings s = stored();
    s.quick_note_size = c.stored;
    ASSERT_TRUE(shared().save_settings(s));
    open_note();
    EXPECT_TRUE(same(bounds(notes().back()), c.want)) << c.stored[0];
    // Closed before the next case, or that one would cascade. Since a remembered size wins over
    // the stored one, the second case also relies on a note that was never resized leaving no
    // remembered size.
    gui::testing::TestWindow(t_, notes().back()->id()).simulate_close();
    t_.run_until_parked();
  }
}

TEST_F(NoteWindows, AFailedWriteIsReportedAndTheSizesStay) {
  open();
  resize(&w().window(), {1100, 700});
  // A folder in place of the settings file makes the write fail whatever the user's rights.
  std::filesystem::remove(root() / "settings.json");
  std::filesystem::create_directories(root() / "settings.json");
  testing::internal::CaptureStderr();
  quick_note::persist(t_.app());
  const std::string err = testing::internal::GetCapturedStderr();
  // rfind with position 0 only matches at the start, so this checks the beginning of the message;
  // the reason behind it may vary.
  EXPECT_EQ(err.rfind("无法保存窗口尺寸：", 0), 0u) << err;
  EXPECT_EQ(t_.app().global<quick_note::Sizes>().main, (Size{1100, 700}));
}

TEST_F(NoteWindows, LastDocumentFallsBackToTheLatestOpened) {
  const std::string a = doc("A"), b = doc("B"), c = doc("C");
  folder("F");
  open();
  // The main window shows the first document of its listing; leave it on the home page.
  with([](app::Workspace& ws, gui::Window&, app::Workspace::Cx& cx) { ws.show_view(app::View::Home, cx); });
  // After the main window noted the documents it opened.
  note_opened(a, 1900000000);
  // The latest of the three times, though b is neither the first nor the last one noted.
  note_opened(b, 1900000300);
  note_opened(c, 1900000100);
  // An id that no document has, so open_last must fall back to the opened times.
  t_.app().set_global(quick_note::LastDocument{"deleted-id"});
  open_last();
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(workspace(notes()[0]).library().open_id, b);

  // Again with the last document now open in that note window: it comes forward, none opens.
  gui::testing::TestWindow(t_, notes()[0]->id()).set_active(false);
  open_last();
  EXPECT_EQ(notes().size(), 1u);
  // The window was made inactive just before, so only open_last can have raised it.
  EXPECT_TRUE(notes()[0]->is_active());
}

TEST_F(NoteWindows, EqualOpenedTimesGoToTheLaterInTheListing) {
  const std::string a = doc("A"), b = doc("B");
  open();
  with([](app::Workspace& ws, gui::Window&, app::Workspace::Cx& cx) { ws.show_view(app::View::Home, cx); });
  // After the main window noted the documents it opened.
  for (const std::string& id : {a, b}) note_opened(id, 1900000000);
  // The listing's order is the folder's, read as open_last reads it.
  std::string later;
  // Keeps overwriting, so it ends with the last entry that is not a folder, which is the one a tie
  // goes to.
  for (const store::Entry& e : shared().list())
    if (!e.meta.folder) later = e.id;
  // The global is set but names no document, which leads to the fallback as well.
  t_.app().set_global(quick_note::LastDocument{});
  open_last();
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(workspace(notes()[0]).library().open_id, later);
}

TEST_F(NoteWindows, LastDocumentShownInTheMainWindowRaisesIt) {
  const std::string a = doc("A");
  open();
  ASSERT_EQ(ws().library().open_id, a);
  // Showing a document in the main window also makes it the last document, without any note
  // window.
  EXPECT_EQ(last(), a);
  w().set_active(false);
  open_last();
  EXPECT_TRUE(notes().empty());
  EXPECT_TRUE(w().window().is_active());
}

TEST_F(NoteWindows, NothingToBringBackWithoutDocuments) {
  // No main window is opened in this test, so any window would come from open_last. The second
  // round has an entry in the library, but a folder is nothing to open.
  for (bool with_folder : {false, true}) {
    if (with_folder) folder("F");
    open_last();
    EXPECT_TRUE(t_.app().windows().empty()) << with_folder;
  }
}

TEST_F(NoteWindows, HeldHotKeyOpensOneWindowAndAReleaseArmsIt) {
  quick_note::use_grabber_for_tests(&desk_);
  open();
  ASSERT_TRUE(quick_note::set_hotkey("alt-space", t_.app()));
  const quick_note::X11Key key = quick_note::map_hotkey("alt-space", true).value();
  const quick_note::X11Key last_key = quick_note::map_hotkey("cmd-alt-space", true).value();
  // Returns whether the key event was claimed as a hot key, which is separate from whether it
  // opened a window.
  auto press = [&](quick_note::X11Key k, bool down) {
    const bool ours = quick_note::key_event(k, down);
    t_.run_until_parked();
    return ours;
  };
  // A release before any press, then a press held down: one window.
  EXPECT_TRUE(press(key, false));
  EXPECT_TRUE(notes().empty());
  // Three presses without a release between them: the first opens a window and the others are
  // claimed and ignored.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(press(key, true));
  EXPECT_EQ(notes().size(), 1u);
  // Released with the modifier already up, then pressed again: a second one.
  EXPECT_TRUE(press(quick_note::X11Key{key.keysym, 0}, false));
  EXPECT_TRUE(press(key, true));
  EXPECT_EQ(notes().size(), 2u);
  // Another combination of the same key is not ours.
  EXPECT_FALSE(press(quick_note::X11Key{key.keysym, 0}, true));
  // Hot key 2 brings back the document of the newest note window: nothing new opens.
  EXPECT_TRUE(press(last_key, true));
  EXPECT_EQ(notes().size(), 2u);

  quick_note::suspend_hotkey();
  // After the suspension neither presses nor releases are claimed, for both hot keys.
  EXPECT_FALSE(press(key, false));
  EXPECT_FALSE(press(key, true));
  EXPECT_FALSE(press(last_key, true));
  EXPECT_EQ(notes().size(), 2u);
}

// X repeats a held key as a release and a press at the same time: no window per repeat.
TEST_F(NoteWindows, RepeatsOfAHeldHotKeyOpenNothingMore) {
  quick_note::use_grabber_for_tests(&desk_);
  open();
  ASSERT_TRUE(quick_note::set_hotkey("alt-space", t_.app()));
  const quick_note::X11Key key = quick_note::map_hotkey("alt-space", true).value();
  // The time is what tells a repeat from a new press, so each event carries one.
  auto send = [&](bool down, unsigned long time) {
    EXPECT_TRUE(quick_note::key_event(key, down, time));
    t_.run_until_parked();
  };
  send(true, 1000);
  // Each release has the same time as the press after it, which marks the pair as a repeat: three
  // pairs, no further window.
  for (unsigned long at : {1500ul, 1540ul, 1580ul}) {
    send(false, at);
    send(true, at);
  }
  EXPECT_EQ(notes().size(), 1u);
  send(false, 1600);
  // The release at 1600 and this press at 2400 differ in time, so the key was really let go.
  send(true, 2400);
  EXPECT_EQ(notes().size(), 2u) << "a new press after the release";
}

TEST_F(NoteWindows, InstalledWithoutX11TheActionStillOpensANoteWindow) {
  settings::ENGLISH = true;
  open();
  settings::ENGLISH = true;
  quick_note::use_grabber_for_tests(nullptr);
  // install reports that the global keys are missing, but the action must be in place all the
  // same, as the dispatch below shows.
  EXPECT_FALSE(quick_note::install(t_.app(), quick_note::openers()));
  EXPECT_EQ(quick_note::hotkey_error(), "Global shortcuts are not available on this desktop");
  EXPECT_TRUE(t_.app().dispatch_app_action(gui::action("quick_note::QuickNew")));
  t_.run_until_parked();
  EXPECT_EQ(notes().size(), 1u);
}

TEST_F(NoteWindows, TheNewNoteWindowKeyOpensOne) {
  open();
  app::bind_keys(t_.app());
  quick_note::install(t_.app(), quick_note::openers());
  // Sent to the main window as an ordinary keystroke, so this goes through the bindings of
  // bind_keys and not through a global grab.
  w().simulate_keystrokes("cmd-shift-n");
  t_.run_until_parked();
  EXPECT_EQ(notes().size(), 1u);
}

TEST_F(NoteWindows, OpenInNewWindowFromTheRowMenuOpensANoteWindowOnThatDocument) {
  // The later time puts this document first, so the main window opens it and the menu is used on
  // the other one.
  const std::string a = doc("A", std::nullopt, 1700000500);
  const std::string b = doc("B", std::nullopt, 1700000400);
  open();
  ASSERT_EQ(ws().library().open_id, a);
  for (int round = 0; round < 2; ++round) {
    settings::ENGLISH = round == 1;  // the title follows the interface language
    w().mouse_down("frow-" + b, gui::MouseButton::Right);
    w().mouse_up("frow-" + b, gui::MouseButton::Right);
    ASSERT_TRUE(w().exists("row-menu"));
    w().click("rm-window");
    t_.run_until_parked();
    // Choosing the item must also close the menu, or the second round would start with it open.
    EXPECT_FALSE(ws().menus().row_menu);
  }
  ASSERT_EQ(notes().size(), 2u);
  // Centred, then cascaded from the first, with the note window's title and size.
  EXPECT_TRUE(same(bounds(notes()[0]), {640, 140, 640, 800}));
  EXPECT_TRUE(same(bounds(notes()[1]), {668, 168, 640, 800}));
  const char* titles[] = {"Velto.md · 快速笔记", "Velto.md · Quick note"};
  for (size_t i = 0; i < 2; ++i) {
    gui::Window* note = notes()[i];
    EXPECT_EQ(gui::testing::TestWindow(t_, note->id()).surface().title_, titles[i]);
    EXPECT_EQ(workspace(note).library().open_id, b);
    EXPECT_FALSE(workspace(note).sidebar().sidebar_shown);
  }
  // A language switch retitles every open note window.
  for (bool english : {false, true}) {
    settings::ENGLISH = english;
    settings::interface_changed(t_.app());
    t_.run_until_parked();
    for (gui::Window* note : notes())
      EXPECT_EQ(gui::testing::TestWindow(t_, note->id()).surface().title_, titles[english ? 1 : 0]);
  }
  // The main window's size never becomes the note size.
  quick_note::persist(t_.app());
  EXPECT_NE(stored().quick_note_size, (std::array<float, 2>{1280, 800}));
  EXPECT_EQ(ws().library().open_id, a) << "the main window keeps its document";
}
