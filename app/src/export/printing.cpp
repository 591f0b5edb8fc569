/*
 * Runs print jobs one at a time through an installed engine, with one queue for the whole process.
 * run() appends a job and posts next(), which takes the front job when nothing holds the queue and
 * hands it to the engine with its callbacks wrapped. The wrapped callbacks only post to the event
 * loop; the first release to run there clears `busy` and calls next() again.
 */
#include "export/printing.h"

#include <deque>
#include <memory>
#include <utility>

#include "app.h"
#include "base/localize.h"

namespace printing {

namespace {

struct Job {
  Request request;
  Done done;
  Confirmed confirmed;
};

// Main thread only.
struct Queue {
  Engine engine;
  std::deque<Job> waiting;
  bool busy = false;
};

Queue& queue() {
  static Queue q;
  return q;
}

void next(gui::App& app) {
  Queue& q = queue();
  if (q.busy || q.waiting.empty()) return;
  Job job = std::move(q.waiting.front());
  q.waiting.pop_front();
  q.busy = true;
  // The job holds the queue until its pages go out or it ends, whichever comes first.
  auto holding = std::make_shared<bool>(true);
  // The flag is shared by every copy of this handler, so only the first release counts: once
  // `sending` has released, the one from `finish` does nothing. Without the flag that second call
  // would clear `busy` while a later job holds the queue.
  auto release = [holding](gui::App& a) {
    if (!*holding) return;
    *holding = false;
    queue().busy = false;
    next(a);
  };
  auto finish = [&app, release, done = std::move(job.done)](Outcome outcome) {
    // Delivered from the event loop, so that the caller never runs inside the engine.
    app.post([release, done, outcome = std::move(outcome)](gui::App& a) {
      done(outcome, a);
      release(a);
    });
  };
  job.request.sending = [&app, release] { app.post(release); };
  // Both early ends go through finish(), so `done` is still called and the queue moves on.
  if (job.request.stop && job.request.stop->asked()) {
    finish(Outcome{true, false, {}});
    return;
  }
  if (!q.engine) {
    finish(Outcome{true, false, {}});
    return;
  }
  if (!job.request.open_dialog) job.request.open_dialog = app.modal_path();
  job.request.confirmed = [&app, confirmed = std::move(job.confirmed)] {
    if (confirmed) app.post([confirmed](gui::App& a) { confirmed(a); });
  };
  q.engine(std::move(job.request), std::move(finish));
}

}  // namespace

void set_engine(Engine engine) { queue().engine = std::move(engine); }

bool has_engine() { return static_cast<bool>(queue().engine); }

void run(gui::App& app, Request request, Done done, Confirmed confirmed) {
  queue().waiting.push_back(Job{std::move(request), std::move(done), std::move(confirmed)});
  app.post([](gui::App& a) { next(a); });
}

std::string timeout_message() { return settings::label("打印超时，请稍后重试"); }

std::string failed_message(std::string_view why) {
  if (why.empty()) return settings::label("打印失败，请重试");
  return settings::filled("打印失败：{}", {why});
}

std::string silent_message() { return settings::label("打印服务器没有响应，请稍后重试"); }

}  // namespace printing
