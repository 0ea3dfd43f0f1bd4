/*
 * Measures elapsed time on the steady clock and reads the wall clock once, at construction, so a
 * later change to the system time moves neither reading.
 */
#include "platform/toolkit/clock.h"

#include <chrono>

namespace rotorix::platform {

namespace {
std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

RealClock::RealClock() : startNs_(SteadyNs()) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  startOfDayMs_ = static_cast<std::uint32_t>(sinceEpoch % kDayMs);
}

std::int64_t RealClock::NowMs() const {
  return (SteadyNs() - startNs_) / 1'000'000;
}

std::uint32_t RealClock::DayAt(std::int64_t ms) const {
  // The sum is 64-bit and wraps at midnight: a start of 86,399,000 plus 2,000 ms gives 1,000.
  return static_cast<std::uint32_t>((startOfDayMs_ + ms) % kDayMs);
}

}  // namespace rotorix::platform
