#include <gtest/gtest.h>

#include <cmath>

#include "shell/guides.h"
#include "shell/log.h"
#include "shell/quick_note.h"
#include "shell/startup.h"
#include "store/records.h"
#include "support/files.h"
#include "testing/test_platform.h"
#include "workspace/shared_store.h"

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
      {std::array<float, 2>{2000, 1200}, {2000, 1200}},
      {std::array<float, 2>{479.5f, 100}, {480, 480}},
      {std::array<float, 2>{NAN, 600}, {480, 600}},
  };
  for (const auto& c : cases) {
    store::Settings s;
    s.window_size = c.stored;
    gui::WindowOptions o = startup::main_window_options(s, t.app());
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
  startup::launch(t.app(), {queue, true});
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
      glyph_runs += g->run.glyphIndexes().size() > 0;
  EXPECT_GT(glyph_runs, 0u);

  // Closing it leaves the application running; a reopen opens a fresh one with the size
  // stored by then, and a second reopen opens nothing more.
  EXPECT_TRUE(w.simulate_close());
  EXPECT_TRUE(t.app().windows().empty());
  EXPECT_FALSE(t.platform().quit_requested_);
  lib.store_size({2000, 1200});
  t.app().deliver_reopen();
  t.app().deliver_reopen();
  t.run_until_parked();
  TestWindow again = only_window(t);
  EXPECT_EQ(again.surface().size_.w, 2000);
  EXPECT_EQ(again.surface().size_.h, 1200);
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

TEST(StartupDeathTest, ASeedingFailureIsFatal) {
  TempDir t;
  test_files::write(t / "file", "x");
  fs::path root = t / "file" / "lib";
  fs::path log = t / "logs" / "velto-md.log";
  EXPECT_EXIT(
      {
        ScopedEnv dir("VELTO_MD_LOG_DIR", (t / "logs").string());
        logging::init();
        startup::prepare_library(root);
      },
      ::testing::ExitedWithCode(1),
      "ERROR 无法初始化文档库 / Could not set up the library at " + root.string() + ": Not a directory \\(log: " +
          log.string() + "\\)");
  std::string text = test_files::read(log);
  EXPECT_NE(text.find("] library " + root.string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] ERROR 无法初始化文档库 / Could not set up the library at " + root.string() +
                      ": Not a directory (log: " + log.string() + ")\n"),
            std::string::npos)
      << text;
}

TEST(Startup, ExistingTellsANewLibraryFromAnOldOne) {
  TempDir t;
  EXPECT_FALSE(startup::prepare_library(t / "new"));   // did not exist
  EXPECT_TRUE(startup::prepare_library(t / "new"));    // seeded by the start before
  fs::create_directories(t / "empty");
  EXPECT_FALSE(startup::prepare_library(t / "empty"));
}

}  // namespace
