#pragma once
// FNV-1a over bytes: the hash of a map's pixels and of the mission's state.
// The game, the picture list and the replay file all name their checksums by
// it, so it stands apart from each of them.
#include <cstddef>
#include <cstdint>

namespace rotorix::hash {

class Fnv64 {
 public:
  Fnv64& Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
    return *this;
  }
  template <typename T>
  Fnv64& Value(const T& v) {
    return Bytes(&v, sizeof v);
  }
  std::uint64_t Get() const { return h_; }

 private:
  std::uint64_t h_ = 14695981039346656037ull;
};

}  // namespace rotorix::hash
