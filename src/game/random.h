#pragma once
// The game's random integers: uniform, reseeded from the time of day.
#include <cstdint>
#include <random>

namespace rotorix::game {

class Random {
 public:
  void Randomize(std::uint32_t seed) { engine_.seed(seed); }
  // A uniform integer from 0 to n - 1.
  std::int32_t Next(std::int32_t n) {
    return static_cast<std::int32_t>(
        (static_cast<std::uint64_t>(engine_()) * static_cast<std::uint32_t>(n)) >> 32);
  }

 private:
  std::mt19937 engine_;
};

}  // namespace rotorix::game
