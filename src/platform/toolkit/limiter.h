#pragma once
// The last stage of the mix. Every sound is mixed at a quarter of its level (kHeadroom), so four sounds at
// full scale add up without clipping; this stage brings the sum back up to the level each sound has alone,
// and where it would go past full scale it turns the level down just enough, beginning a few milliseconds
// before the loud part (it looks ahead that far: the sound leaves it that much later) and coming back
// smoothly afterwards. So an explosion over loud music sounds as loud as before but never clips.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rotorix::platform {

class Limiter {
 public:
  static constexpr int kHeadroom = 4;
  // The loudest sample it lets out, just below full scale.
  static constexpr double kCeiling = 32000;

  // Interleaved frames of `channels` samples; lookAheadFrames and releaseFrames at least 1.
  Limiter(int channels, int lookAheadFrames, int releaseFrames);

  // In place: samples mixed at a quarter level in, the same sound at full level (delayed by the look-ahead)
  // out, no sample beyond kCeiling. `count` is a number of samples, whole frames.
  void Process(std::int16_t* samples, std::size_t count);

  // A sound's own samples, brought down to the level they are mixed at.
  static void MakeRoom(std::int16_t* samples, std::size_t count);

 private:
  // The gain this frame may have at most, from its loudest sample.
  static double GainAllowed(const std::int16_t* frame, int channels);
  double Smoothed(double allowed);

  int channels_;
  std::size_t window_;               // frames looked ahead
  double releaseStep_;               // how fast the gain comes back, per frame
  std::size_t at_ = 0;               // where the next frame goes in the rings
  std::vector<std::int16_t> delay_;  // window_ frames not yet let out
  // The lowest allowed gain of the frames in the window, as a queue of (frame number, gain) with rising
  // gains: the front is the minimum.
  struct Low {
    std::uint64_t frame;
    double gain;
  };
  std::vector<Low> lows_;
  std::size_t lowsFront_ = 0, lowsCount_ = 0;
  std::uint64_t frame_ = 0;
  double released_ = kHeadroom;  // the window's minimum, rising no faster than releaseStep_
  std::vector<double> recent_;   // the last window_ of those, averaged: the gain applied
  double sum_;
};

}  // namespace rotorix::platform
