// Entities, subscriptions and the effect queue.
#include <gtest/gtest.h>

#include "support/test_util.h"

using namespace gui_test;

namespace {

// Checks when the effects of an entity update are delivered. Notifications, events, deferred
// callbacks and releases queue up while an update or batch runs and are delivered in the flush as
// it ends, so the tests compare what is visible inside the closure with what is visible after it.
// Counter is the entity being changed, while Watcher keeps its subscription as a member so that
// listening lasts as long as the entity.
struct Changed {
  int value;
};
struct Counter {
  using Event = Changed;
  int value = 0;
  int* destroyed = nullptr;
  Counter() = default;
  // The source gives up its pointer, so a moved-from counter adds nothing to the tally when it
  // dies and one entity counts as one destruction.
  Counter(Counter&& o) noexcept : value(o.value), destroyed(std::exchange(o.destroyed, nullptr)) {}
  ~Counter() {
    if (destroyed) ++*destroyed;
  }
};
struct Watcher {
  std::vector<std::string> log;
  Subscription sub;
};

Entity<Counter> make_counter(App& app, int* destroyed = nullptr) {
  return app.new_entity<Counter>([destroyed](EntityCx<Counter>&) {
    Counter c;
    c.destroyed = destroyed;
    return c;
  });
}

TEST(Effects, NotifyIsCoalescedPerFlush) {
  TestApp t;
  auto c = make_counter(t);
  int calls = 0;
  auto sub = t.app().observe_entity(c.id(), [&](App&) { ++calls; });
  c.update(t, [](Counter& v, EntityCx<Counter>& cx) {
    // Three notifications in one update take calls from 0 to 1, not 3; the separate update below
    // takes it to 2.
    for (int i = 0; i < 3; ++i) {
      ++v.value;
      cx.notify();
    }
  });
  EXPECT_EQ(calls, 1);
  c.update(t, [](Counter&, EntityCx<Counter>& cx) { cx.notify(); });
  EXPECT_EQ(calls, 2);
}

TEST(Effects, SubscribersSeeTheWholeChangeAfterTheUpdateReturns) {
  TestApp t;
  auto c = make_counter(t);
  auto w = t.app().new_entity<Watcher>([&](EntityCx<Watcher>& cx) {
    Watcher wt;
    wt.sub = cx.subscribe<Counter>(c, [](Watcher& me, Entity<Counter> src, const Changed& ev, EntityCx<Watcher>& cx) {
      me.log.push_back("event " + std::to_string(ev.value) + " value " + std::to_string(src.read(cx.app()).value));
    });
    return wt;
  });
  bool inside_saw_nothing = false;
  c.update(t, [&](Counter& v, EntityCx<Counter>& cx) {
    // The event keeps the 1 it was emitted with, but the handler reads the entity during the flush
    // and finds 7.
    cx.emit(Changed{1});
    inside_saw_nothing = w.read(t.app()).log.empty();
    v.value = 7;  // after the emit, still before delivery
  });
  EXPECT_TRUE(inside_saw_nothing);
  EXPECT_EQ(w.read(t.app()).log, std::vector<std::string>{"event 1 value 7"});
}

TEST(Effects, DroppedSubscriptionStopsAtOnce) {
  TestApp t;
  auto c = make_counter(t);
  int calls = 0;
  {
    auto sub = t.app().observe_entity(c.id(), [&](App&) { ++calls; });
    c.update(t, [&](Counter&, EntityCx<Counter>& cx) { cx.notify(); });
  }
  c.update(t, [&](Counter&, EntityCx<Counter>& cx) { cx.notify(); });
  EXPECT_EQ(calls, 1);
  // Dropped inside the update that notified: nothing delivered either.
  std::optional<Subscription> sub = t.app().observe_entity(c.id(), [&](App&) { ++calls; });
  c.update(t, [&](Counter&, EntityCx<Counter>& cx) {
    cx.notify();
    // The notification is already queued here, so calls staying at 1 shows that delivery needs the
    // subscription to be alive at the flush.
    sub.reset();
  });
  EXPECT_EQ(calls, 1);
}

TEST(Effects, ReleaseHappensInTheFlushAfterTheLastHandleGoes) {
  TestApp t;
  int destroyed = 0;
  EntityId id;
  WeakEntity<Counter> weak;
  {
    // Must be declared before the handle: locals are destroyed in reverse order, so the handle
    // goes first and the batch's closing flush finds the entity unowned.
    App::Batch b(t.app());
    auto c = make_counter(t, &destroyed);
    id = c.id();
    weak = c.downgrade();
  }  // the batch ends after the handle is dropped: released in its flush
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(t.app().entity_alive(id));
  EXPECT_FALSE(weak.upgrade().has_value());
  EXPECT_FALSE(weak.update(t, [](Counter& v, EntityCx<Counter>&) { v.value = 1; }));
}

TEST(Effects, EntityDroppedInsideItsOwnUpdateLivesUntilTheUpdateEnds) {
  TestApp t;
  int destroyed = 0;
  std::optional<Entity<Counter>> c = make_counter(t, &destroyed);
  // A second handle to the same entity, so the reset below leaves one owner and destroyed stays 0.
  auto copy = *c;
  c.reset();
  bool alive_inside = false;
  copy.update(t, [&](Counter& v, EntityCx<Counter>&) {
    alive_inside = true;
    v.value = 5;
  });
  EXPECT_TRUE(alive_inside);
  EXPECT_EQ(destroyed, 0);
  { auto gone = std::move(copy); }
  EXPECT_EQ(destroyed, 1);
}

TEST(Effects, ObserverOfAnotherEntityAndDeferOrder) {
  TestApp t;
  auto c = make_counter(t);
  std::vector<std::string> log;
  auto w = t.app().new_entity<Watcher>([&](EntityCx<Watcher>& cx) {
    Watcher wt;
    wt.sub = cx.observe<Counter>(c, [&log](Watcher&, Entity<Counter>, EntityCx<Watcher>& cx) {
      log.push_back("observed");
      cx.app().defer([&log](App&) { log.push_back("deferred from observer"); });
    });
    return wt;
  });
  c.update(t, [&](Counter&, EntityCx<Counter>& cx) {
    // Queued before the notification, so it runs before the observer; what the observer defers
    // joins the end of the same flush.
    cx.app().defer([&log](App&) { log.push_back("deferred"); });
    cx.notify();
    log.push_back("update");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"update", "deferred", "observed", "deferred from observer"}));
}

TEST(Effects, GlobalsAndTheirObservers) {
  TestApp t;
  struct Settings {
    int size = 1;
  };
  t.app().set_global(Settings{});
  int seen = 0;
  auto sub = t.app().observe_global<Settings>([&](App& app) { seen = app.global<Settings>().size; });
  t.app().update_global<Settings>([](Settings& s, App&) { s.size = 4; });
  EXPECT_EQ(seen, 4);
  EXPECT_TRUE(t.app().has_global<Settings>());
}

TEST(EffectsDeathTest, NestedUpdateOfTheSameEntityDies) {
  // This style runs the test binary again for the child process instead of continuing from a bare
  // fork, which matters if threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestApp t;
        auto c = make_counter(t);
        c.update(t, [&](Counter&, EntityCx<Counter>&) { c.update(t, [](Counter&, EntityCx<Counter>&) {}); });
      },
      "already being updated");
}

}  // namespace
