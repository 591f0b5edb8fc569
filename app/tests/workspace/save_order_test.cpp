// Saves written off the main thread: in the order they were asked for, waited for by
// whatever leaves the document, and refusals shown as before.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "workspace/actions.h"
#include "workspace/fixture.h"

namespace save_order_test {

using app::SaveStatus;
using workspace_fixture::WorkspaceWindow;
using namespace std::chrono_literals;

// A gate that a save's thread stops at until the main thread opens it.
class Gate {
 public:
  void arrive() {
    std::unique_lock lock(mu_);
    ++arrived_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  void wait_for_arrival() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return arrived_ > 0; });
  }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int arrived_ = 0;
  bool open_ = false;
};

class SavesOffTheMainThread : public WorkspaceWindow {
 public:
  void SetUp() override {
    WorkspaceWindow::SetUp();
    id = doc("Plan");
    open();
    caret_to_body();
  }
  void TearDown() override {
    for (std::thread& t : threads) t.join();
    WorkspaceWindow::TearDown();
  }
  save_queue::SaveQueue& queue() { return *shared().saves(); }
  std::string on_disk() {
    auto loaded = shared().load(id);
    EXPECT_TRUE(loaded) << loaded.message();
    return loaded ? loaded->plain_text() : std::string();
  }
  // Types into the editor and asks for a save, inside one update: nothing runs in between.
  void type_and_save(app::Workspace& ws, app::Workspace::Cx& cx, std::string_view text) {
    ws.pages().editor->update(t_.app(),
                              [&](editor::view::Editor& ed, editor::view::Editor::Cx&) { ed.edit().insert_text(text); });
    ws.testing().saving.mark_unsaved();
    ws.start_save(cx);
  }
  // Saves run on threads of their own, the first one stopping at `gate` before it writes.
  void run_saves_on_threads(Gate& gate) {
    queue().elsewhere = [this](std::function<void()> work) { threads.emplace_back(std::move(work)); };
    queue().before_write = [&gate, first = true](const save_queue::Job&) mutable {
      if (std::exchange(first, false)) gate.arrive();
    };
    queue().on_wait = [&] {
      waited = true;
      gate.open();
    };
  }

  std::string id;
  std::vector<std::thread> threads;
  bool waited = false;
};

TEST_F(SavesOffTheMainThread, SavesAskedForFasterThanTheyRunLandInOrder) {
  std::vector<std::uint64_t> written;
  queue().before_write = [&](const save_queue::Job& job) { written.push_back(job.generation); };
  with([&](app::Workspace& ws, gui::Window&, app::Workspace::Cx& cx) {
    type_and_save(ws, cx, "one ");
    type_and_save(ws, cx, "two ");
    type_and_save(ws, cx, "three");
    EXPECT_EQ(ws.saving().jobs.size(), 3u) << "none has run yet";
  });
  ASSERT_EQ(written.size(), 3u);
  EXPECT_TRUE(std::is_sorted(written.begin(), written.end())) << written[0] << " " << written[1] << " " << written[2];
  EXPECT_EQ(ws().saving().save_status.kind, SaveStatus::Kind::Saved);
  EXPECT_FALSE(ws().saving().unsaved);
  EXPECT_TRUE(ws().saving().jobs.empty());
  EXPECT_NE(on_disk().find("one two three"), std::string::npos) << "the last save wrote last";
}

TEST_F(SavesOffTheMainThread, LeavingWaitsForTheSaveThatIsWritingAndTheFileHoldsTheLastEdit) {
  struct Case {
    const char* name;
    std::function<bool(SavesOffTheMainThread&)> leave;  // true when the window let go
  } cases[] = {
      {"closing the window", [](SavesOffTheMainThread& f) { return f.w().simulate_close(); }},
      {"quitting",
       [](SavesOffTheMainThread& f) {
         app::quit(f.t_.app());
         f.t_.run_until_parked();
         return f.t_.platform().quit_requested_;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (closed()) {
      open();
      caret_to_body();
    }
    Gate gate;
    waited = false;
    run_saves_on_threads(gate);
    type("first words ");
    t_.advance_clock(500ms);
    // The save of the first words is being written on its own thread now.
    gate.wait_for_arrival();
    type("last words");
    EXPECT_TRUE(c.leave(*this));
    t_.run_until_parked();
    EXPECT_TRUE(waited) << "the main thread waited for the save under way";
    EXPECT_NE(on_disk().find("first words last words"), std::string::npos) << on_disk();
    for (std::thread& t : threads) t.join();
    threads.clear();
    queue().elsewhere = nullptr;
    queue().before_write = nullptr;
    queue().on_wait = nullptr;
    t_.platform().quit_requested_ = false;
  }
}

TEST_F(SavesOffTheMainThread, ARefusalMetWhileMoreSavesWaitIsShownKeepsTheEditsAndRetryWritesThem) {
  const auto file = shared().tree_writer().path(id);
  const std::string original = test_files::read(file);
  change_on_disk(id);
  with([&](app::Workspace& ws, gui::Window&, app::Workspace::Cx& cx) {
    type_and_save(ws, cx, "kept ");
    type_and_save(ws, cx, "words");
  });
  app::Workspace& s = ws();
  ASSERT_TRUE(s.saving().save_status.is_failed());
  EXPECT_TRUE(s.saving().save_status.text.starts_with("保存失败：")) << s.saving().save_status.text;
  EXPECT_TRUE(s.saving().unsaved) << "the edits are still to be written";
  ASSERT_TRUE(s.windows().toast);
  EXPECT_EQ(s.windows().toast->kind, ui::ToastKind::Error);
  EXPECT_EQ(on_disk().find("kept"), std::string::npos) << "the other program's text stays";
  EXPECT_NE(s.pages().editor->read(t_.app()).engine().document().plain_text().find("kept words"), std::string::npos);
  // Leaving now asks what to do instead of going.
  EXPECT_FALSE(w().simulate_close());
  t_.run_until_parked();
  EXPECT_FALSE(closed());
  ASSERT_TRUE(ws().menus().confirm && ws().menus().confirm->is<app::Confirm::SaveFailed>());
  // The other program puts its text back; Retry, with its save started on a thread of its
  // own, writes the edits and the window goes.
  test_files::write(file, original);
  queue().elsewhere = [this](std::function<void()> work) { threads.emplace_back(std::move(work)); };
  w().click("confirm-ok");
  t_.run_until_parked();
  EXPECT_TRUE(closed());
  EXPECT_NE(on_disk().find("kept words"), std::string::npos) << on_disk();
}

}  // namespace save_order_test
