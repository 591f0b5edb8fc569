// Timers, intervals, background jobs and task cancellation on the manual clock.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "support/test_util.h"

using namespace gui_test;
using namespace std::chrono_literals;

namespace {

TEST(Timers, FireInDueOrderAtExactTimes) {
  TestApp t;
  std::vector<std::pair<std::string, int64_t>> log;
  auto at = [&](const char* what) {
    return [&log, what](App& app) {
      log.emplace_back(what, std::chrono::duration_cast<std::chrono::milliseconds>(app.now().time_since_epoch()).count());
    };
  };
  Task a = t.app().timer(50ms, at("a"));
  Task b = t.app().timer(30ms, at("b"));
  Task c = t.app().timer(30ms, at("c"));
  t.advance_clock(29ms);
  EXPECT_TRUE(log.empty());
  t.advance_clock(21ms);
  using E = std::vector<std::pair<std::string, int64_t>>;
  EXPECT_EQ(log, (E{{"b", 30}, {"c", 30}, {"a", 50}}));
  EXPECT_TRUE(a.is_finished());
}

TEST(Timers, DroppedTaskNeverFires) {
  TestApp t;
  int fired = 0;
  { Task x = t.app().timer(10ms, [&](App&) { ++fired; }); }
  Task replaced = t.app().timer(10ms, [&](App&) { fired += 10; });
  replaced = t.app().timer(20ms, [&](App&) { fired += 100; });  // the first one is cancelled
  t.app().timer(10ms, [&](App&) { fired += 1000; }).detach();
  t.advance_clock(1s);
  EXPECT_EQ(fired, 1100);
}

TEST(Timers, IntervalRunsUntilItReturnsFalseOrIsDropped) {
  TestApp t;
  std::vector<int64_t> ticks;
  Task i = t.app().interval(250ms, [&](App& app) {
    ticks.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(app.now().time_since_epoch()).count());
    return ticks.size() < 3;
  });
  t.advance_clock(2s);
  EXPECT_EQ(ticks, (std::vector<int64_t>{250, 500, 750}));
  int n = 0;
  std::optional<Task> j = t.app().interval(100ms, [&](App&) { return ++n < 100; });
  t.advance_clock(350ms);
  j.reset();
  t.advance_clock(1s);
  EXPECT_EQ(n, 3);
}

TEST(Timers, BackgroundResultComesBackOnTheMainThreadUnlessDropped) {
  TestApp t;
  int got = 0;
  Task done = t.app().background<int>([](StopToken) { return 42; }, [&](int v, App&) { got = v; });
  EXPECT_EQ(got, 0);
  t.run_until_parked();
  EXPECT_EQ(got, 42);
  EXPECT_TRUE(done.is_finished());

  bool stop_seen = false, ran_done = false;
  std::optional<Task> dropped = t.app().background<int>(
      [&](StopToken s) {
        stop_seen = s.stop_requested();
        return 1;
      },
      [&](int, App&) { ran_done = true; });
  dropped.reset();
  t.run_until_parked();
  EXPECT_TRUE(stop_seen);
  EXPECT_FALSE(ran_done);
}

TEST(Timers, SpawnAfterOnAReleasedEntityDoesNothing) {
  TestApp t;
  struct Toast {
    int shown = 1;
  };
  int runs = 0;
  std::optional<Entity<Toast>> e = t.app().insert_entity(Toast{});
  e->update(t, [&](Toast&, EntityCx<Toast>& cx) {
    cx.spawn_after(100ms, [&](Toast& v, EntityCx<Toast>&) {
      v.shown = 0;
      ++runs;
    }).detach();
  });
  e.reset();
  t.advance_clock(1s);
  EXPECT_EQ(runs, 0);
}

// Work that waits for a quiet moment runs the given time after it was asked for when nothing is
// typed, and otherwise that long after the last key: keys typed meanwhile push it on, each time.
TEST(Timers, QuietWorkWaitsForAPauseInTheKeys) {
  struct Case {
    const char* name;
    std::vector<int> keys_at;  // ms
    int64_t runs_at;           // ms
  };
  const Case cases[] = {
      {"nothing typed", {}, 2000},
      {"a key before the time", {500}, 2500},
      {"keys through the time", {1500, 2200, 3900}, 5900},
      {"a key after it ran", {2500}, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    TestWindow w = open_fn(t, {100, 100}, [](Window&, App&) { return AnyElement(div().size_full()); });
    std::optional<int64_t> ran;
    t.app().when_quiet(2s, [&](App& app) {
      ran = std::chrono::duration_cast<std::chrono::milliseconds>(app.now().time_since_epoch()).count();
    });
    int64_t clock = 0;
    for (int at : c.keys_at) {
      t.advance_clock(std::chrono::milliseconds(at - clock));
      clock = at;
      const KeyDownEvent down = key_down_for(*Keystroke::parse("a"));
      w.surface().deliver_key(down);
      w.surface().deliver_key(KeyUpEvent{down.keystroke});
      t.run_until_parked();
    }
    t.advance_clock(std::chrono::milliseconds(10000 - clock));
    ASSERT_TRUE(ran.has_value());
    EXPECT_EQ(*ran, c.runs_at);
  }
}

TEST(ThreadPool, RunsJobsOnWorkers) {
  std::atomic<int> n{0};
  {
    ThreadPool pool(3);
    for (int i = 0; i < 100; ++i) pool.spawn([&] { n.fetch_add(1); });
  }
  EXPECT_EQ(n.load(), 100);
}

// Workers run below the thread that made the pool, so a frame on a busy machine gets the
// processor before them.
TEST(ThreadPool, WorkersRunBelowTheWindowThread) {
  errno = 0;
  const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  ASSERT_EQ(errno, 0);
  std::atomic<int> seen{-100};
  {
    ThreadPool pool(1);
    pool.spawn([&] { seen = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); });
  }
  EXPECT_EQ(seen.load(), std::min(own + ThreadPool::BACKGROUND_NICE, 19));
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), own) << "the caller keeps its own";
}

// Work that may hold a lock the window's thread waits for runs at the window's priority, also
// when a nicer worker hands it over, and never waits for a worker: a job of that lane that
// waits for a later one still lets it run.
TEST(ThreadPool, LockingJobsRunAtTheWindowsPriorityAtOnce) {
  errno = 0;
  const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  ASSERT_EQ(errno, 0);
  std::mutex mu;
  std::condition_variable cv;
  std::vector<int> seen;
  bool later_ran = false, first_done = false;
  {
    ThreadPool pool(1);
    pool.spawn_locking([&] {
      std::unique_lock lk(mu);
      seen.push_back(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
      EXPECT_TRUE(cv.wait_for(lk, 10s, [&] { return later_ran; })) << "the later job never ran";
      first_done = true;
      cv.notify_all();
    });
    pool.spawn([&] {
      pool.spawn_locking([&] {
        std::lock_guard lk(mu);
        seen.push_back(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
        later_ran = true;
        cv.notify_all();
      });
    });
    std::unique_lock lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, 10s, [&] { return first_done; }));
  }
  EXPECT_EQ(seen, (std::vector<int>{own, own}));
}

}  // namespace
