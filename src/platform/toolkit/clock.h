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
  virtual std::uint32_t MsSinceMidnightUtc() const = 0;
  // True when time passes while the program works; false when it stands still until the program waits.
  virtual bool Moves() const = 0;
};

class RealClock final : public Clock {
 public:
  RealClock();
  std::int64_t NowMs() const override;
  std::uint32_t MsSinceMidnightUtc() const override;
  bool Moves() const override { return true; }

 private:
  std::int64_t startNs_;
};

class VirtualClock final : public Clock {
 public:
  static constexpr std::uint32_t kDayMs = 86'400'000;
  explicit VirtualClock(std::uint32_t startOfDayMs = 12 * 3'600'000) : startOfDayMs_(startOfDayMs % kDayMs) {}
  std::int64_t NowMs() const override { return nowMs_; }
  std::uint32_t MsSinceMidnightUtc() const override {
    return static_cast<std::uint32_t>((startOfDayMs_ + nowMs_) % kDayMs);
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
