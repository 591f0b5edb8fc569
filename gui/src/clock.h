#pragma once
// Monotonic time from the platform clock (steady in the Qt platform, manual in tests).
#include <chrono>
#include <cstdint>

namespace gui {

using Duration = std::chrono::nanoseconds;
// A duration in seconds, as animations count time.
inline float seconds(Duration d) { return std::chrono::duration<float>(d).count(); }

struct PlatformClockEpoch {
  using duration = Duration;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<PlatformClockEpoch, duration>;
  static constexpr bool is_steady = true;
};
using Instant = PlatformClockEpoch::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
};

class SteadyClock final : public Clock {
 public:
  Instant now() const override {
    return Instant(std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch()));
  }
};

class ManualClock final : public Clock {
 public:
  Instant now() const override { return now_; }
  void set(Instant t) { now_ = t; }
  void advance(Duration d) { now_ += d; }

 private:
  Instant now_{};
};

}  // namespace gui
