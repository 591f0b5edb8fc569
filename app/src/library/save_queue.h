#pragma once
// Document saves off the main thread. Every window of the library hands its saves to one
// queue, which writes them one after another, in the order they were asked for, with its own
// copy of the library store (a save writer: it takes the library lock and re-reads the index
// like any store, and shares with the main store what the conflict check remembers). A save
// carries a copy of the document as it was when the save was asked for; the copy shares the
// unchanged blocks with the editor's undo history, so taking it costs the changed blocks.
//
// Main thread: submit, finish_through, take and notify_finished. A job's outcome reaches its
// window through `notify`, run on the main thread after the job finished, or earlier when the
// window waits for it itself (finish_through, as flush does).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core.h"
#include "input_gate.h"
#include "model/kept_by_token.h"
#include "store/store.h"

namespace save_queue {

// What a window needs back from one save: the store's result and, from the document as it
// was written, what its listing row shows.
struct Outcome {
  store::Result<store::Meta> saved = store::Meta{};
  std::string title;
  std::optional<std::string> icon;
  std::shared_ptr<const std::string> text;
  std::vector<model::InlineReminder> reminders;
  std::vector<model::DocLink> links;
  // The file as the save left it, when it wrote it: the listing need not read it again.
  std::optional<store::Stamp> stamp;
};

class SaveQueue;

// One save asked for.
class Job {
 public:
  const std::string id;
  const std::uint64_t generation;  // the window's edit count when the copy was taken

  Job(std::string id, std::uint64_t generation, editor::core::SnapshotPtr doc)
      : id(std::move(id)), generation(generation), doc_(std::move(doc)) {}
  // How long, at most, one save waits for input in all (see gui::InputGate).
  static constexpr std::chrono::milliseconds MOST_GIVEN_WAY{250};
  // Main thread: whether the job has run; its outcome, taken once.
  bool finished() const;
  std::optional<Outcome> take();

 private:
  friend class SaveQueue;
  enum class State : std::uint8_t { Queued, Running, Finished };
  editor::core::SnapshotPtr doc_;
  std::shared_ptr<gui::InputGate> gate_;  // set before the job is queued
  // Changed under the queue's lock; the outcome is set before the state turns Finished.
  std::atomic<State> state_ = State::Queued;
  std::optional<Outcome> outcome_;
  bool taken_ = false;  // main thread only
  std::function<void()> notify_;  // main thread: tells the window that asked
};

class SaveQueue : public std::enable_shared_from_this<SaveQueue> {
 public:
  // Starts `work` on another thread; `work` runs queued saves until none is left.
  using Runner = std::function<void(std::function<void()> work)>;

  explicit SaveQueue(store::Store writer) : writer_(std::move(writer)) {}
  SaveQueue(const SaveQueue&) = delete;
  SaveQueue& operator=(const SaveQueue&) = delete;

  // Queues a save of document `id` as `doc` holds it. `run` starts the work off the main
  // thread; `notify` runs on the main thread once the outcome is there (not when the window
  // took it itself first). With `gate`, a save running elsewhere gives way to that app's input.
  std::shared_ptr<Job> submit(std::string id, std::uint64_t generation, editor::core::SnapshotPtr doc,
                              const Runner& run, std::function<void()> notify,
                              std::shared_ptr<gui::InputGate> gate = nullptr);
  // Blocks until `job` and every save queued before it have run: runs queued ones on this
  // thread and waits for the one running elsewhere.
  void finish_through(const std::shared_ptr<Job>& job);
  // Runs the `notify` of every finished job not yet told, in order.
  void notify_finished();

  // Tests: runs on the main thread when it starts waiting for a save that runs elsewhere.
  std::function<void()> on_wait;
  // Tests: runs on the thread of a save just before it writes.
  std::function<void(const Job&)> before_write;
  // Tests: starts the saves' work instead of the runner `submit` is given.
  Runner elsewhere;

 private:
  // Claims the oldest queued job when none is running (under mu_).
  std::shared_ptr<Job> claim();
  void execute(Job& job);
  // Runs queued jobs until none is left (any thread).
  void drain();

  // What a document's listing row shows of one top-level block, kept between its saves: where
  // its part of the last listing lies.
  struct Shown {
    // Its plain text and that of the blocks in it, from the first that gives text: the line
    // feeds before that one are `lead`, and written only after something.
    std::size_t at = 0;
    std::size_t size = 0;
    std::uint32_t lead = 0;
    std::uint32_t blocks_with_text = 0;  // those whose text is not empty
    std::uint32_t reminders_at = 0, reminders = 0;
    std::uint32_t links_at = 0, links = 0;  // links numbered from the block
    std::uint32_t blocks = 0;               // it and the blocks in it
    bool fresh = false;                     // while a listing is made: made afresh
  };
  struct KeptShown {
    std::string id;
    model::KeptByToken<Shown> shown;
    std::shared_ptr<const std::string> text;
    std::vector<model::InlineReminder> reminders;
    std::vector<model::DocLink> links;
  };
  // The outcome's listing from the job's blocks, taking what the last save of the same
  // document kept of the blocks it shares (a few documents, used by one save at a time).
  void listing(const std::string& id, const editor::core::Snapshot& doc, std::span<const void* const> tokens,
               const std::shared_ptr<const void>& owner, const std::function<void()>& pause, Outcome& out);
  std::vector<KeptShown> kept_shown_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Job>> jobs_;  // submitted and not yet told, oldest first
  Runner last_runner_;
  store::Store writer_;  // used by one save at a time
};

}  // namespace save_queue
