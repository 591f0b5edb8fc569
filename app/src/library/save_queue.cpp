#include "library/save_queue.h"

#include <malloc.h>

#include <algorithm>
#include <iterator>

namespace save_queue {

namespace {
// A document this large leaves enough freed behind its save to give back at once.
constexpr std::uint64_t kTrimFrom = 8u << 20;
}  // namespace

bool Job::finished() const { return state_.load(std::memory_order_acquire) == State::Finished; }

std::optional<Outcome> Job::take() {
  if (!finished() || taken_) return std::nullopt;
  taken_ = true;
  return std::move(outcome_);
}

std::shared_ptr<Job> SaveQueue::submit(std::string id, std::uint64_t generation, editor::core::SnapshotPtr doc,
                                       const Runner& run, std::function<void()> notify,
                                       std::shared_ptr<gui::InputGate> gate) {
  auto job = std::make_shared<Job>(std::move(id), generation, std::move(doc));
  job->notify_ = std::move(notify);
  job->gate_ = std::move(gate);
  Runner use;
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(job);
    last_runner_ = elsewhere ? elsewhere : run;
    use = last_runner_;
  }
  use([self = shared_from_this()] { self->drain(); });
  return job;
}

std::shared_ptr<Job> SaveQueue::claim() {
  for (const auto& j : jobs_)
    if (j->state_.load(std::memory_order_relaxed) == Job::State::Running) return nullptr;
  for (const auto& j : jobs_) {
    if (j->state_.load(std::memory_order_relaxed) == Job::State::Queued) {
      j->state_.store(Job::State::Running, std::memory_order_relaxed);
      return j;
    }
  }
  return nullptr;
}

void SaveQueue::listing(const std::string& id, const editor::core::Snapshot& doc,
                        std::span<const void* const> tokens, const std::shared_ptr<const void>& owner,
                        const std::function<void()>& pause, Outcome& out) {
  auto it = std::find_if(kept_shown_.begin(), kept_shown_.end(), [&](const KeptShown& k) { return k.id == id; });
  if (it == kept_shown_.end()) {
    // A few documents are saved by turns at most (one per window).
    constexpr std::size_t kKept = 4;
    if (kept_shown_.size() >= kKept) kept_shown_.erase(kept_shown_.begin());
    it = kept_shown_.insert(kept_shown_.end(), KeptShown{id, {}, nullptr, {}, {}});
  }
  KeptShown& kept = *it;
  const std::shared_ptr<const std::string> last_text = std::move(kept.text);
  const std::vector<model::InlineReminder> last_reminders = std::move(kept.reminders);
  const std::vector<model::DocLink> last_links = std::move(kept.links);
  kept.reminders.clear();
  kept.links.clear();

  // What the blocks that changed show, one after another.
  std::string fresh_text;
  std::vector<model::InlineReminder> fresh_reminders;
  std::vector<model::DocLink> fresh_links;
  std::vector<Shown> shown = kept.shown.take(tokens, [&](std::size_t i) {
    pause();
    model::Document one;
    one.blocks.push_back(doc.blocks[i]->whole());
    Shown s;
    s.fresh = true;
    // Document::plain_text puts a line feed before the text of every block that holds any
    // (a link, a reminder or an empty formula alone gives none), once something came before.
    // The lines of this block and those in it after the first that gives text; the line feeds
    // before that one, which only show when something came before this block.
    s.at = fresh_text.size();
    bool started = false;
    one.for_each_block([&](const model::Block& b) {
      if (b.text.empty()) return;
      if (s.blocks_with_text++ > 0) {
        if (started)
          fresh_text += '\n';
        else
          ++s.lead;
      }
      const std::size_t before = fresh_text.size();
      fresh_text += b.text.plain_text();
      started = started || fresh_text.size() > before;
    });
    s.size = fresh_text.size() - s.at;
    const auto reminders = one.reminders();
    s.reminders_at = static_cast<std::uint32_t>(fresh_reminders.size());
    s.reminders = static_cast<std::uint32_t>(reminders.size());
    fresh_reminders.insert(fresh_reminders.end(), reminders.begin(), reminders.end());
    auto links = one.doc_links();
    s.links_at = static_cast<std::uint32_t>(fresh_links.size());
    s.links = static_cast<std::uint32_t>(links.size());
    std::move(links.begin(), links.end(), std::back_inserter(fresh_links));
    one.for_each_block([&](const model::Block&) { ++s.blocks; });
    return s;
  });

  // As the whole document's plain_text, reminders and doc_links put them.
  std::size_t size = 0;
  for (const Shown& s : shown) size += s.size + s.lead + 1;
  auto text = std::make_shared<std::string>();
  text->reserve(size);
  std::size_t number = 0;  // the first block's visiting-order number
  for (Shown& s : shown) {
    const std::string& from = s.fresh ? fresh_text : *last_text;
    if (s.blocks_with_text > 0 && !text->empty()) text->append(s.lead + 1, '\n');
    const std::size_t at = text->size();
    text->append(from, s.at, s.size);
    s.at = at;

    const auto& reminders = s.fresh ? fresh_reminders : last_reminders;
    const auto first_reminder = reminders.begin() + s.reminders_at;
    s.reminders_at = static_cast<std::uint32_t>(kept.reminders.size());
    kept.reminders.insert(kept.reminders.end(), first_reminder, first_reminder + s.reminders);

    const auto& links = s.fresh ? fresh_links : last_links;
    const auto first_link = links.begin() + s.links_at;
    s.links_at = static_cast<std::uint32_t>(kept.links.size());
    for (auto l = first_link; l != first_link + s.links; ++l) {
      kept.links.push_back(*l);
      out.links.push_back(*l);
      out.links.back().block += number;
    }
    number += s.blocks;
    s.fresh = false;
  }
  out.reminders = kept.reminders;
  out.text = text;
  out.title = doc.doc.title.plain_text();
  out.icon = doc.doc.icon;
  kept.text = std::move(text);
  kept.shown.keep(tokens, owner, std::move(shown));
}

void SaveQueue::execute(Job& job) {
  Outcome out;
  std::uint64_t bytes = 0;
  {
    // The document as it was asked to be saved, off the main thread: its blocks are shared
    // with the editor's undo history, and a block shared with the last save of the same
    // document is neither written nor looked at again.
    const editor::core::SnapshotPtr snap = std::move(job.doc_);
    bytes = snap->bytes;
    docxml::KeptBlocks blocks;
    blocks.tokens.reserve(snap->blocks.size());
    for (const editor::core::BlockEntry& b : snap->blocks) blocks.tokens.push_back(b.get());
    blocks.owner = snap;
    blocks.block = [&](std::size_t i) { return snap->blocks[i]->whole(); };
    // A save running beside the window waits while a key is handled and drawn, up to a limit.
    std::chrono::steady_clock::duration waited{};
    blocks.pause = [&] {
      if (job.gate_ && waited < Job::MOST_GIVEN_WAY) waited += job.gate_->give_way(Job::MOST_GIVEN_WAY - waited);
    };
    listing(job.id, *snap, blocks.tokens, snap, blocks.pause, out);
    if (before_write) before_write(job);
    out.saved = writer_.save(job.id, snap->doc, blocks);
    if (out.saved) out.stamp = writer_.written_stamp(job.id);
  }
  {
    std::lock_guard lock(mu_);
    job.outcome_ = std::move(out);
    job.state_.store(Job::State::Finished, std::memory_order_release);
  }
  cv_.notify_all();
  // A large document's save frees its written text and listing text here, on whichever thread
  // ran it: each thread's arena would keep those pages from the system, and a few saves on
  // different threads would hold several documents' worth.
  if (bytes >= kTrimFrom) ::malloc_trim(0);
}

void SaveQueue::drain() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard lock(mu_);
      job = claim();
    }
    if (!job) return;
    execute(*job);
  }
}

void SaveQueue::finish_through(const std::shared_ptr<Job>& job) {
  bool told = false;
  for (;;) {
    std::shared_ptr<Job> next;
    {
      std::unique_lock lock(mu_);
      if (job->finished()) break;
      next = claim();
      if (!next) {
        // The save before it runs on another thread.
        if (!told && on_wait) {
          told = true;
          lock.unlock();
          on_wait();
          continue;
        }
        // It gives way to input no longer: this thread waits for it.
        std::shared_ptr<gui::InputGate> gate;
        for (const auto& j : jobs_)
          if (j->state_.load(std::memory_order_relaxed) == Job::State::Running) gate = j->gate_;
        if (gate) gate->main_waits(true);
        cv_.wait(lock, [&] {
          for (const auto& j : jobs_)
            if (j->state_.load(std::memory_order_relaxed) == Job::State::Running) return false;
          return true;
        });
        if (gate) gate->main_waits(false);
        continue;
      }
    }
    execute(*next);
  }
  // A worker that found this thread saving has left: the saves queued after `job` need one.
  Runner run;
  {
    std::lock_guard lock(mu_);
    bool queued = false, running = false;
    for (const auto& j : jobs_) {
      queued |= j->state_.load(std::memory_order_relaxed) == Job::State::Queued;
      running |= j->state_.load(std::memory_order_relaxed) == Job::State::Running;
    }
    if (queued && !running) run = last_runner_;
  }
  if (run) run([self = shared_from_this()] { self->drain(); });
}

void SaveQueue::notify_finished() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard lock(mu_);
      if (jobs_.empty() || !jobs_.front()->finished()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (!job->taken_ && job->notify_) job->notify_();
  }
}

}  // namespace save_queue
