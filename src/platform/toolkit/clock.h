#pragma once
// The one clock the program reads time from. The real clock follows the
// machine; the virtual clock only moves when the headless runner or a test
// moves it, so timed behaviour can be checked without waiting.
#include <cstdint>

namespace rotorix::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the clock was made; never goes backwards.
  virtual std::int64_t NowMs() const = 0;
  // UTC milliseconds since midnight: ((h * 60 + m) * 60 + s) * 1000 + ms.
  std::uint32_t MsSinceMidnightUtc() const { return DayAt(NowMs()); }
  // The time of day when the clock reads ms. It follows this clock from the
  // time of day taken as the clock was made, so the two readings always
  // agree: a replay needs only the first to give every later one.
  // True when time passes while the program works; false when it stands still until the program waits.
  virtual bool Moves() const = 0;
  virtual std::uint32_t DayAt(std::int64_t ms) const = 0;
  static constexpr std::uint32_t kDayMs = 86'400'000;
};

class RealClock final : public Clock {
 public:
  RealClock();
  std::int64_t NowMs() const override;
  std::uint32_t DayAt(std::int64_t ms) const override;
  bool Moves() const override { return true; }

 private:
  std::int64_t startNs_;
  std::uint32_t startOfDayMs_;
};

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::uint32_t startOfDayMs = 12 * 3'600'000) : startOfDayMs_(startOfDayMs % kDayMs) {}
  std::int64_t NowMs() const override { return nowMs_; }
  std::uint32_t DayAt(std::int64_t ms) const override {
    return static_cast<std::uint32_t>((startOfDayMs_ + ms) % kDayMs);
  }
  bool Moves() const override { return false; }
  void AdvanceTo(std::int64_t ms) {
    if (ms > nowMs_) nowMs_ = ms;
  }
  void Advance(std::int64_t ms) { AdvanceTo(nowMs_ + ms); }

 private:
  std::int64_t startOfDayMs_;
  std::int64_t nowMs_ = 0;
};

}  // namespace rotorix::platform
