#pragma once
// The time of one part of the program that may run slower than the clock, or stand still: a mission
// played at a lower speed, or paused. Its timers count in this time; everything else keeps the clock's.
// At full speed and never paused it is the clock's own time, shifted, so its timers fall due exactly when
// they would without it.
#include <cstdint>
#include <limits>

namespace rotorix::platform {

class TimeScale {
 public:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

  // From the clock's reading nowMs on, this time counts from 0 at percent of the clock's pace.
  void Start(std::int64_t nowMs, int percent) {
    baseMs_ = nowMs;
    percent_ = percent;
    paused_ = false;
  }
  int Percent() const { return percent_; }
  bool Paused() const { return paused_; }
  // Stands still at the time it has reached by the clock's reading nowMs.
  void Pause(std::int64_t nowMs) {
    if (paused_) return;
    pausedAt_ = LocalAt(nowMs);
    paused_ = true;
  }
  // Goes on from where it stood, as from the clock's reading nowMs.
  void Resume(std::int64_t nowMs) {
    if (!paused_) return;
    baseMs_ = nowMs - CeilDiv(pausedAt_ * 100, percent_);
    paused_ = false;
  }
  // This time at the clock's reading ms: whole milliseconds, rounded down.
  std::int64_t LocalAt(std::int64_t ms) const {
    return paused_ ? pausedAt_ : FloorDiv((ms - baseMs_) * percent_, 100);
  }
  // The clock's first reading at which this time has reached localMs; kNever while it stands still.
  // Distinct times stay distinct and in order, since the clock never runs slower than this time.
  std::int64_t ClockAt(std::int64_t localMs) const {
    return paused_ ? kNever : baseMs_ + CeilDiv(localMs * 100, percent_);
  }

 private:
  static std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
  }
  static std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }
  std::int64_t baseMs_ = 0;
  int percent_ = 100;
  bool paused_ = false;
  std::int64_t pausedAt_ = 0;
};

}  // namespace rotorix::platform
