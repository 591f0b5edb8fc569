#include <gtest/gtest.h>

#include <QGlyphRun>
#include <signal.h>
#include <cmath>
#include <functional>

#include "base/log.h"
#include "library/shared_store.h"
#include "prefs/prefs.h"
#include "shell/guides.h"
#include "shell/library_failure.h"
#include "shell/library_loading.h"
#include "shell/startup.h"
#include "store/aside.h"
#include "store/files.h"
#include "store/progress.h"
#include "store/records.h"
#include "support/files.h"
#include "testing/test_platform.h"
#include "workspace/note_windows.h"

namespace {

namespace fs = std::filesystem;
using gui::testing::TestApp;
using gui::testing::TestWindow;
using test_files::ScopedEnv;
using test_files::TempDir;

// A seeded library as the default root, with the given stored window size.
class Library {
 public:
  explicit Library(std::optional<std::array<float, 2>> window_size = std::nullopt)
      : home_("VELTO_MD_HOME", (dir_ / "lib").string()) {
    EXPECT_TRUE(guides::initialize(dir_ / "lib"));
    if (window_size) store_size(*window_size);
  }
  void store_size(std::array<float, 2> size) {
    store::Settings s;
    s.window_size = size;
    test_files::write(dir_ / "lib" / "settings.json", store::to_json(s));
  }
  fs::path root() const { return dir_ / "lib"; }

 private:
  TempDir dir_;
  ScopedEnv home_;
};

TestWindow only_window(TestApp& t) {
  auto windows = t.app().windows();
  EXPECT_EQ(windows.size(), 1u);
  return TestWindow(t, windows.empty() ? 0 : windows.front().id());
}

TEST(Startup, MainWindowSize) {
  TestApp t;
  struct Case {
    std::optional<std::array<float, 2>> stored;
    gui::Size expected;
  } cases[] = {
      {std::nullopt, {1280, 800}},
      {std::array<float, 2>{300, 900}, {480, 900}},
      {std::array<float, 2>{1600, 1000}, {1600, 1000}},
      // Larger than the screen: fitted to it, so the system can show the window.
      {std::array<float, 2>{2000, 1200}, {1920, 1048}},
      {std::array<float, 2>{1e30f, 1e30f}, {1920, 1048}},
      {std::array<float, 2>{INFINITY, 700}, {1920, 700}},
      {std::array<float, 2>{479.5f, 100}, {480, 480}},
      {std::array<float, 2>{NAN, 600}, {480, 600}},
      // No side of zero or less is a size: the default one.
      {std::array<float, 2>{0, 0}, {1280, 800}},
      {std::array<float, 2>{-300, 900}, {1280, 800}},
      {std::array<float, 2>{900, -1}, {1280, 800}},
  };
  for (const auto& c : cases) {
    store::Settings s;
    s.window_size = c.stored;
    gui::WindowOptions o = app::main_window_options(s, t.app());
    ASSERT_TRUE(o.bounds);
    auto* b = std::get_if<gui::WindowedBounds>(&*o.bounds);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bounds.size.w, c.expected.w);
    EXPECT_EQ(b->bounds.size.h, c.expected.h);
    // Centred in the primary display's visible area (1920 x 1048 on the test platform).
    EXPECT_EQ(b->bounds.origin.x, (1920 - c.expected.w) / 2);
    EXPECT_EQ(b->bounds.origin.y, (1048 - c.expected.h) / 2);
    EXPECT_EQ(o.title, "Velto.md");
    ASSERT_TRUE(o.min_size);
    EXPECT_EQ(o.min_size->w, 480);
    EXPECT_EQ(o.min_size->h, 480);
    EXPECT_TRUE(o.titlebar.transparent);
    EXPECT_TRUE(o.focus && o.show && o.resizable && o.movable && o.minimizable);
  }
}

TEST(Startup, LaunchOpensOneMainWindowOnTheLibrary) {
  Library lib(std::array<float, 2>{300, 900});
  TestApp t;
  local_files::Incoming queue = local_files::Incoming::from_args({});
  startup::register_handlers(t.app(), queue);
  testing::internal::CaptureStderr();
  startup::launch(t.app(), {queue, true, std::nullopt});
  t.run_until_parked();
  TestWindow w = only_window(t);
  EXPECT_EQ(w.surface().size_.w, 480);
  EXPECT_EQ(w.surface().size_.h, 900);
  EXPECT_EQ(w.surface().title_, "Velto.md");
  EXPECT_TRUE(t.app().has_global<shared_store::SharedStore>());
  EXPECT_FALSE(t.platform().icon_.empty());
  auto texts = w.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Welcome to Velto.md"), texts.end());
  // The workspace with the newest document open.
  EXPECT_TRUE(w.exists("sidebar"));
  EXPECT_TRUE(w.exists("top-bar"));
  // The titles are shaped and painted, not only laid out.
  size_t glyph_runs = 0;
  for (const auto& item : w.window().scene().items)
    if (auto* g = std::get_if<gui::GlyphRunPrim>(&item.prim); g && g->text.find("Welcome") != std::string::npos)
      glyph_runs += g->run->glyphIndexes().size() > 0;
  EXPECT_GT(glyph_runs, 0u);

  // Closing it leaves the application running; a reopen opens a fresh one with the size
  // stored by then, and a second reopen opens nothing more.
  EXPECT_TRUE(w.simulate_close());
  EXPECT_TRUE(t.app().windows().empty());
  EXPECT_FALSE(t.platform().quit_requested_);
  lib.store_size({1600, 1000});
  t.app().deliver_reopen();
  t.app().deliver_reopen();
  t.run_until_parked();
  TestWindow again = only_window(t);
  EXPECT_EQ(again.surface().size_.w, 1600);
  EXPECT_EQ(again.surface().size_.h, 1000);
  std::string err = testing::internal::GetCapturedStderr();
  size_t first = err.find("INFO velto_md::startup: first frame");
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find("first frame", first + 40), std::string::npos) << "logged once per process";
}

TEST(Startup, HandedOverFilesJoinTheQueue) {
  TestApp t;
  local_files::Incoming queue = local_files::Incoming::from_args({});
  startup::register_handlers(t.app(), queue);
  t.app().deliver_open_urls({"file:///tmp/b%20c.md", "https://h/x.md"});
  EXPECT_EQ(queue.pending(), (std::vector<std::filesystem::path>{"/tmp/b c.md"}));
}

TEST(Startup, ReopenWithAWindowOpenDoesNothing) {
  Library lib;
  TestApp t;
  t.app().set_global(*shared_store::SharedStore::open());
  startup::register_handlers(t.app(), local_files::Incoming::from_args({}));
  startup::open_main_window(t.app());
  t.app().deliver_reopen();
  t.run_until_parked();
  EXPECT_EQ(t.app().windows().size(), 1u);
}

TEST(Startup, ReopenCountsNoteWindowsAndOpensOneMainWindowOnceNoneIsLeft) {
  Library lib;
  TestApp t;
  t.app().set_global(*shared_store::SharedStore::open());
  startup::register_handlers(t.app(), local_files::Incoming::from_args({}));
  TestWindow main(t, startup::open_main_window(t.app()).id());
  quick_note::open_document(std::nullopt, t.app());
  t.run_until_parked();
  ASSERT_TRUE(main.simulate_close());
  TestWindow note = only_window(t);
  t.app().deliver_reopen();
  t.run_until_parked();
  EXPECT_EQ(only_window(t).id(), note.id()) << "a note window counts as open";

  ASSERT_TRUE(note.simulate_close());
  ASSERT_TRUE(t.app().windows().empty());
  t.app().deliver_reopen();
  t.app().deliver_reopen();
  t.run_until_parked();
  EXPECT_EQ(only_window(t).surface().title_, "Velto.md");
}

// As the program's own watch does, a request to end is only noted: what ends the program must
// be the start-up's own answer to it.
void note_sigterm_only() {
  struct sigaction noted {};
  noted.sa_handler = [](int) {};
  ::sigaction(SIGTERM, &noted, nullptr);
}

// A library the program cannot open: the window that says why, in the interface language,
// instead of the workspace; its button ends the program, and the exit status says it failed.
// A request to end the program while the library opens ends it then: the event loop that
// answers such requests once the window is up does not run yet.
TEST(StartupDeathTest, EndingTheProgramWhileTheLibraryOpensEndsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Library lib;
  // A marker the open must write again, so that it makes a change a step hook sees.
  test_files::write(lib.root() / "format.json", "damaged");
  EXPECT_EXIT(
      {
        note_sigterm_only();
        store::detail::set_step_hook([] { ::raise(SIGTERM); });
        auto opened = startup::open_store();
        std::exit(opened ? 0 : 2);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// A request to end the program while the launch reads the library on its own thread ends it at
// once, as it does before the event loop runs.
TEST(StartupDeathTest, EndingTheProgramWhileTheLaunchReadsTheLibraryEndsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Library lib;
  test_files::write(lib.root() / "format.json", "damaged");
  EXPECT_EXIT(
      {
        note_sigterm_only();
        TestApp t;
        startup::launch(t.app(), {local_files::Incoming::from_args({}), true, std::nullopt});
        // The open writes the marker again: the request comes while it reads.
        store::detail::set_step_hook([] { ::raise(SIGTERM); });
        t.run_until_parked();
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

void noted_signal(int) {}

// However large the library, a window answers at once: the library is read on another thread
// while a window says so, and the workspace takes its place. From then on a request to end
// the program is answered politely again (pending saves first).
TEST(Startup, AWindowAnswersWhileTheLibraryIsRead) {
  Library lib;
  struct sigaction noted {}, before {};
  noted.sa_handler = noted_signal;
  ::sigaction(SIGTERM, &noted, &before);
  TestApp t;
  local_files::Incoming queue = local_files::Incoming::from_args({});
  startup::register_handlers(t.app(), queue);
  testing::internal::CaptureStderr();
  startup::launch(t.app(), {queue, true, std::nullopt});
  {
    TestWindow loading = only_window(t);
    loading.draw();
    EXPECT_TRUE(loading.exists("library-loading")) << loading.dump();
    auto texts = loading.texts("library-loading");
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [&](const std::string& s) { return s.ends_with(lib.root().string()); }))
        << ::testing::PrintToString(texts);
    EXPECT_FALSE(t.app().has_global<shared_store::SharedStore>());
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "ended at once while the library is read";
    // A later launch asking for a window meanwhile opens no second one.
    t.app().deliver_reopen();
    EXPECT_EQ(t.app().windows().size(), 1u);
  }
  t.run_until_parked();
  (void)testing::internal::GetCapturedStderr();
  TestWindow w = only_window(t);
  EXPECT_FALSE(w.exists("library-loading"));
  EXPECT_TRUE(w.exists("sidebar"));
  EXPECT_TRUE(t.app().has_global<shared_store::SharedStore>());
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, noted_signal);
  ::sigaction(SIGTERM, &before, nullptr);
}

// The window shown while the library opens goes once the main window has drawn its first
// frame, not before it: the screen never shows neither while that frame is built.
TEST(Startup, TheLoadingWindowGoesOnceTheMainWindowIsDrawn) {
  Library lib;
  TestApp t;
  local_files::Incoming queue = local_files::Incoming::from_args({});
  startup::register_handlers(t.app(), queue);
  testing::internal::CaptureStderr();
  startup::launch(t.app(), {queue, true, std::nullopt});
  // The library is read and the main window opened; no frame is drawn yet.
  while (t.platform().run_one()) {
  }
  t.app().flush_effects();
  EXPECT_EQ(t.app().windows().size(), 2u) << "the loading window went before the main window was drawn";
  t.run_until_parked();
  (void)testing::internal::GetCapturedStderr();
  TestWindow w = only_window(t);
  EXPECT_FALSE(w.exists("library-loading"));
  EXPECT_TRUE(w.exists("sidebar"));
}

TEST(Startup, TheLoadingWindowSaysHowMuchOfTheIndexIsRead) {
  store::ReadProgress p;
  EXPECT_EQ(startup::loading_line(p), "") << "nothing begun";
  p.files = 1;
  p.total = 37u << 20;
  p.done = 10u << 20;
  const std::string line = startup::loading_line(p);
  EXPECT_NE(line.find("10.0 MB"), std::string::npos) << line;
  EXPECT_NE(line.find("37.0 MB"), std::string::npos) << line;
  p.done = 40u << 20;  // never more than the whole
  EXPECT_EQ(startup::loading_line(p).find("40.0"), std::string::npos);
}

TEST(Startup, ALibraryThatCannotBeOpenedIsExplained) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> arrange;  // the library root in a fresh folder
    bool english;
    std::string reason;  // a part of the reason shown ("{}": the root)
  } cases[] = {
      {"NewerFormat",
       [](const fs::path& t) {
         EXPECT_TRUE(guides::initialize(t / "lib"));
         test_files::write(t / "lib" / "format.json", "{\"format\": 99}");
         return t / "lib";
       },
       true, "This library was created by a newer version of Velto.md. Update the app to open it."},
      {"NewerFormatInChinese",
       [](const fs::path& t) {
         EXPECT_TRUE(guides::initialize(t / "lib"));
         test_files::write(t / "lib" / "format.json", "{\"format\": 99}");
         return t / "lib";
       },
       false, "这个文档库由更新版本的 Velto.md 创建，请升级后再打开"},
      {"RootIsAFile",
       [](const fs::path& t) {
         test_files::write(t / "lib", "x");
         return t / "lib";
       },
       true, "Not a folder: {}"},
      {"RootIsAFileInChinese",
       [](const fs::path& t) {
         test_files::write(t / "lib", "x");
         return t / "lib";
       },
       false, "不是文件夹：{}"},
      {"RootUnderAFile",
       [](const fs::path& t) {
         test_files::write(t / "file", "x");
         return t / "file" / "lib";
       },
       true, "Not a directory"},
      {"DocsIsAFile",
       [](const fs::path& t) {
         EXPECT_TRUE(guides::initialize(t / "lib"));
         fs::remove_all(t / "lib" / "docs");
         test_files::write(t / "lib" / "docs", "x");
         return t / "lib";
       },
       false, "不是文件夹：{}/docs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const fs::path root = c.arrange(t.path());
    ScopedEnv home("VELTO_MD_HOME", root.string());
    settings::set_languages_source([&c] { return std::vector<std::string>{c.english ? "en-US" : "zh-CN"}; });
    std::string reason = c.reason;
    if (auto at = reason.find("{}"); at != std::string::npos) reason.replace(at, 2, root.string());

    testing::internal::CaptureStderr();
    startup::Prepared prepared = startup::prepare_library(root);
    TestApp app;
    local_files::Incoming queue = local_files::Incoming::from_args({});
    startup::register_handlers(app.app(), queue);
    startup::launch(app.app(), {queue, prepared.existing, prepared.failure});
    app.run_until_parked();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR "), std::string::npos) << "the log says it too: " << err;

    TestWindow w = only_window(app);
    ASSERT_TRUE(w.exists("library-failure")) << w.dump();
    EXPECT_FALSE(app.app().has_global<shared_store::SharedStore>());
    EXPECT_TRUE(startup::library_failed(app.app()));
    auto texts = w.texts("library-failure");
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], c.english ? "Could not open the library" : "无法打开文档库");
    EXPECT_NE(texts[1].find(reason), std::string::npos) << texts[1];
    EXPECT_EQ(texts[2], (c.english ? "Library location: " : "文档库位置：") + root.string());
    EXPECT_EQ(texts[3], c.english ? "Quit" : "退出");
    // A later launch asking for a window opens no workspace on it.
    app.app().deliver_reopen();
    app.run_until_parked();
    EXPECT_EQ(app.app().windows().size(), 1u);
    EXPECT_FALSE(app.platform().quit_requested_);
    w.click("library-failure-quit");
    app.run_until_parked();
    EXPECT_TRUE(app.platform().quit_requested_);
  }
  settings::set_languages_source({});
}

TEST(Startup, ClosingTheFailureWindowEndsTheProgramWithAFailureStatus) {
  TempDir t;
  test_files::write(t / "lib", "x");
  ScopedEnv home("VELTO_MD_HOME", (t / "lib").string());
  ScopedEnv logs("VELTO_MD_LOG_DIR", (t / "logs").string());
  {
    TestApp app;
    startup::launch(app.app(), {local_files::Incoming::from_args({}), false, "why"});
    TestWindow w = only_window(app);
    EXPECT_TRUE(w.simulate_close());
    app.run_until_parked();
    EXPECT_TRUE(app.platform().quit_requested_);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(startup::run(std::make_shared<gui::testing::TestPlatform>(), {}), 1);
  (void)testing::internal::GetCapturedStderr();
}

// One copy per library, whatever runtime folder or session started it: a second claim on a
// library a running copy holds is refused in the interface language of that library, and
// the holder keeps its claim; once it lets go the library can be claimed again.
TEST(Startup, ASecondCopyOnTheSameLibraryIsRefusedInTheInterfaceLanguage) {
  for (bool english : {false, true}) {
    SCOPED_TRACE(english);
    TempDir t;
    const fs::path root = t / "lib";
    ScopedEnv home("VELTO_MD_HOME", root.string());
    fs::create_directories(root);
    settings::Preferences prefs = settings::Preferences::defaults({english ? "en" : "zh-CN"});
    test_files::write(root / "preferences.json", settings::serialize(prefs));
    std::optional<startup::Claimed> first = startup::claim_library(root);
    ASSERT_TRUE(first->claim);
    ASSERT_FALSE(first->refused);
    const startup::Claimed second = startup::claim_library(root);
    EXPECT_FALSE(second.claim);
    ASSERT_TRUE(second.refused);
    const std::string pid = std::to_string(::getpid());
    EXPECT_NE(second.refused->find(english ? "Velto.md is already using this library (process " + pid + ")"
                                           : "Velto.md 已在使用这个文档库（进程 " + pid + "）"),
              std::string::npos)
        << *second.refused;
    first.reset();
    EXPECT_TRUE(startup::claim_library(root).claim);
  }
  // A first start claims a library that does not exist yet, and the library is still seeded.
  TempDir t;
  const startup::Claimed fresh = startup::claim_library(t / "new");
  EXPECT_TRUE(fresh.claim);
  const startup::Prepared prepared = startup::prepare_library(t / "new");
  EXPECT_FALSE(prepared.existing);
  EXPECT_FALSE(prepared.failure);
  EXPECT_TRUE(fs::exists(t / "new" / "index.json"));
  settings::apply(settings::Preferences::defaults({"zh-CN"}));
}

// A ".claim" that shares its file with another name (an archive's hard link) is never written:
// the claim sets the name aside and makes its own file, and the window says what it did.
TEST(Startup, WhatTheClaimSetAsideIsSaidInTheWindow) {
  Library lib;
  const fs::path root = lib.root();
  test_files::write(root / "keep.txt", "kept\n");
  ASSERT_EQ(::link((root / "keep.txt").c_str(), (root / ".claim").c_str()), 0);
  settings::set_languages_source([] { return std::vector<std::string>{"en-US"}; });
  (void)store::take_said_repairs();
  {
    startup::Claimed claimed = startup::claim_library(root);
    ASSERT_TRUE(claimed.claim);
    EXPECT_EQ(test_files::read(root / "keep.txt"), "kept\n");
    TestApp t;
    local_files::Incoming queue = local_files::Incoming::from_args({});
    startup::register_handlers(t.app(), queue);
    startup::launch(t.app(), {queue, true, std::nullopt});
    t.run_until_parked();
    TestWindow w = only_window(t);
    const std::string said = "The library's own file " + (root / ".claim").string() + " was a link";
    size_t shown = 0;
    for (const std::string& text : w.texts())
      shown += text.find(said) != std::string::npos && text.find(".claim.corrupt-") != std::string::npos;
    EXPECT_EQ(shown, 1u) << w.dump();
  }
  settings::set_languages_source({});
  settings::apply(settings::Preferences::defaults({"zh-CN"}));
}

TEST(Startup, ExistingTellsANewLibraryFromAnOldOne) {
  TempDir t;
  EXPECT_FALSE(startup::prepare_library(t / "new").existing);  // did not exist
  EXPECT_TRUE(startup::prepare_library(t / "new").existing);   // seeded by the start before
  fs::create_directories(t / "empty");
  EXPECT_FALSE(startup::prepare_library(t / "empty").existing);
  EXPECT_FALSE(startup::prepare_library(t / "empty").failure);
}

}  // namespace

namespace startup_test {

// A later launch for another library or another display is not handed over silently: the
// running copy refuses it (and logs why), the later launch says so and fails; one for this
// library and display is taken and says that in one line, unless the running copy is quitting
// (it waits for library work to finish), which it says, or it named paths the running copy
// does not open, which it says too.
TEST(Startup, ALaterLaunchIsTakenOnlyForThisLibraryAndDisplay) {
  const startup::Identity running{"/home/a/Velto.md", "xcb :0"};
  using Kind = gui::InstanceOutcome::Kind;
  struct Case {
    const char* name;
    gui::InstanceMessage message;
    bool ready;
    bool quitting;  // a quit waits for library work
    std::string answer;
    bool take;
    int status;
    std::string said;  // in the later launch's line
  };
  const Case cases[] = {
      {"same library and display", {false, {"file:///tmp/a.md"}, running.library, running.display}, true, false,
       "taken", true, 0, "the running copy took the request"},
      {"an older launch that does not say", {true, {}, std::nullopt, std::nullopt}, true, false, "taken", true, 0,
       "took the request"},
      // Only Markdown files open: the rest is said to be left out, not taken in silence.
      {"a folder and a text file", {false, {"file:///tmp/notes", "file:///tmp/a.txt"}, running.library, running.display},
       true, false, "left out\t2", true, 1, "2 paths are not Markdown files and were not opened"},
      {"a Markdown file and a folder", {false, {"file:///tmp/a.md", "file:///tmp/notes"}, running.library,
       running.display}, true, false, "left out\t1", true, 1, "1 path is not a Markdown file and was not opened"},
      {"another library", {true, {}, "/srv/other", running.display}, true, false, "library\t/home/a/Velto.md", false, 1,
       "another library (/home/a/Velto.md); /srv/other was not opened"},
      {"another display", {true, {}, running.library, "xcb :1"}, true, false, "display\txcb :0", false, 1,
       "another display (xcb :0); nothing was opened on xcb :1"},
      {"still starting", {true, {}, running.library, running.display}, false, false, "starting", false, 1,
       "still starting"},
      {"quitting", {true, {"file:///tmp/a.md"}, running.library, running.display}, true, true, "quitting", false, 1,
       "quitting once its library work is done; try again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const startup::Answer a = startup::answer_launch(c.message, running, c.ready, c.quitting);
    EXPECT_EQ(a.answer, c.answer);
    EXPECT_EQ(a.take, c.take);
    EXPECT_NE(a.log.find(c.take ? "handed over" : "refused"), std::string::npos) << a.log;
    const startup::Identity later{c.message.library.value_or(running.library), c.message.display.value_or(running.display)};
    const startup::HandOff h = startup::report_hand_off({Kind::Answered, a.answer}, later);
    EXPECT_EQ(h.status, c.status);
    EXPECT_NE(h.line.find(c.said), std::string::npos) << h.line;
    EXPECT_EQ(h.line.find('\n'), std::string::npos) << "one line";
  }
  const startup::HandOff silent = startup::report_hand_off({Kind::Silent, ""}, running);
  EXPECT_EQ(silent.status, 1);
  EXPECT_NE(silent.line.find("did not answer"), std::string::npos);
}

TEST(Startup, DisplaysAreComparedByServerNotByScreen) {
  struct Case {
    const char* platform;
    const char* x;
    const char* wayland;
    std::string identity;
  } cases[] = {
      {"xcb", ":0", nullptr, "xcb :0"},
      {"xcb", ":0.1", nullptr, "xcb :0"},
      {"xcb", "unix:0.0", nullptr, "xcb :0"},
      {"xcb", "host:10.0", nullptr, "xcb host:10"},
      {"wayland", ":0", "wayland-1", "wayland wayland-1"},
      {"wayland", nullptr, nullptr, "wayland wayland-0"},
      {"offscreen", ":0", nullptr, "offscreen"},
  };
  for (const Case& c : cases) EXPECT_EQ(startup::display_identity(c.platform, c.x, c.wayland), c.identity);
}

// The hand-off is in the running copy's log; the later launch writes its line to its own
// log file without a second line on standard error.
TEST(Startup, TheHandOffIsLoggedOnBothSides) {
  TempDir logs;
  ScopedEnv log_dir("VELTO_MD_LOG_DIR", logs.path().string());
  testing::internal::CaptureStderr();
  logging::write_file_only("second start refused: test line");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(test_files::read(logs.path() / logging::FILE_NAME).find("] second start refused: test line\n"),
            std::string::npos);
}

}  // namespace startup_test
