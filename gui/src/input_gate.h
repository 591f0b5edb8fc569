#pragma once
// Background work that gives way to the person's input. On a machine of few cores a long
// write on another thread takes a core from the window and the display server in the moments
// a key waits for its pixels; work that calls give_way between its steps waits instead while
// input is handled and its frame drawn.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace gui {

class InputGate {
 public:
  // Made on the main thread, which never waits here.
  InputGate() : main_(std::this_thread::get_id()) {}

  // Main thread: input arrived; its frame is drawn, or none is needed.
  // Changed under the lock, so that a wait never misses its end.
  void input_began() {
    std::lock_guard lock(mu_);
    busy_.store(true, std::memory_order_relaxed);
  }
  void frame_drawn() {
    {
      std::lock_guard lock(mu_);
      if (!busy()) return;
      busy_.store(false, std::memory_order_relaxed);
    }
    cv_.notify_all();
  }
  bool busy() const { return busy_.load(std::memory_order_relaxed); }

  // Main thread: while it waits for background work to end, that work does not give way.
  void main_waits(bool waits) {
    {
      std::lock_guard lock(mu_);
      main_waits_ += waits ? 1 : -1;
    }
    cv_.notify_all();
  }

  // Any thread but the main one: returns once no input waits for its frame, or after `most`.
  // The time waited.
  std::chrono::steady_clock::duration give_way(std::chrono::steady_clock::duration most) {
    if (!busy() || std::this_thread::get_id() == main_) return {};
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, most, [&] { return !busy() || main_waits_ > 0; });
    return std::chrono::steady_clock::now() - start;
  }

 private:
  const std::thread::id main_;
  std::mutex mu_;
  std::condition_variable cv_;
  int main_waits_ = 0;
  std::atomic<bool> busy_{false};
};

}  // namespace gui
