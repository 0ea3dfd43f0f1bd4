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

RealClock::RealClock() : startNs_(SteadyNs()) {}

std::int64_t RealClock::NowMs() const {
  return (SteadyNs() - startNs_) / 1'000'000;
}

std::uint32_t RealClock::MsSinceMidnightUtc() const {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return static_cast<std::uint32_t>(sinceEpoch % 86'400'000);
}

}  // namespace rotorix::platform
