#pragma once
// The mission's velocity and position arithmetic is done in the x87 unit's 80-bit extended precision, and
// its results (where the craft drifts to, to the pixel) depend on the unit's control word: its precision
// and its rounding. A library loaded into the program may leave the word changed (a Direct3D device, a
// driver), so the frame step sets it itself: 64-bit precision, round to nearest, the word both Linux and
// Windows start with (0x037F). A replay recorded on one system then plays the same on the other.
#include <cstdint>

namespace rotorix::game {

inline std::uint16_t X87ControlWord() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

inline void SetX87ControlWord(std::uint16_t word) {
  asm volatile("fldcw %0" : : "m"(word));
}

// For its life, 64-bit precision and rounding to nearest; the word found is put back after, so the code
// around keeps whatever it set for itself. The exception masks are left as they are.
class ExtendedPrecision {
 public:
  static constexpr std::uint16_t kPrecisionAndRounding = 0x0F00;
  static constexpr std::uint16_t kExtendedToNearest = 0x0300;

  ExtendedPrecision() : saved_(X87ControlWord()) {
    const std::uint16_t wanted =
        static_cast<std::uint16_t>((saved_ & ~kPrecisionAndRounding) | kExtendedToNearest);
    if (wanted != saved_) SetX87ControlWord(wanted);
  }
  ~ExtendedPrecision() {
    if (X87ControlWord() != saved_) SetX87ControlWord(saved_);
  }
  ExtendedPrecision(const ExtendedPrecision&) = delete;
  ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

 private:
  std::uint16_t saved_;
};

}  // namespace rotorix::game
