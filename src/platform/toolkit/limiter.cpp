#include "platform/toolkit/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rotorix::platform {

// Why the gain applied never lets a sample past the ceiling: a frame leaves the delay line window_ frames
// after it came in, and the gain then is the mean of the last window_ minimums, each taken over the
// window_ + 1 frames up to its own, all of which hold the frame leaving; so each is at most that frame's
// allowed gain, and so is their mean.
Limiter::Limiter(int channels, int lookAheadFrames, int releaseFrames)
    : channels_(std::max(1, channels)),
      window_(static_cast<std::size_t>(std::max(1, lookAheadFrames))),
      releaseStep_(static_cast<double>(kHeadroom) / std::max(1, releaseFrames)),
      delay_(window_ * static_cast<std::size_t>(channels_), 0),
      lows_(window_ + 1),
      recent_(window_, kHeadroom),
      sum_(static_cast<double>(kHeadroom) * static_cast<double>(window_)) {}

double Limiter::GainAllowed(const std::int16_t* frame, int channels) {
  int peak = 0;
  for (int c = 0; c < channels; ++c) peak = std::max(peak, std::abs(static_cast<int>(frame[c])));
  return peak * kHeadroom > kCeiling ? kCeiling / peak : kHeadroom;
}

double Limiter::Smoothed(double allowed) {
  // The window's minimum: drop the frame that left the window, then the gains above the new one.
  const std::size_t size = lows_.size();
  if (lowsCount_ > 0 && lows_[lowsFront_].frame + window_ < frame_) {
    lowsFront_ = (lowsFront_ + 1) % size;
    --lowsCount_;
  }
  while (lowsCount_ > 0 && lows_[(lowsFront_ + lowsCount_ - 1) % size].gain >= allowed) --lowsCount_;
  lows_[(lowsFront_ + lowsCount_) % size] = {frame_, allowed};
  ++lowsCount_;
  released_ = std::min(lows_[lowsFront_].gain, released_ + releaseStep_);
  // The mean of the last window_ of them.
  const double oldest = recent_[at_];
  recent_[at_] = released_;
  if (at_ == 0) {
    sum_ = 0;  // summed afresh once a window, so rounding never builds up
    for (const double g : recent_) sum_ += g;
  } else {
    sum_ += released_ - oldest;
  }
  return sum_ / static_cast<double>(window_);
}

void Limiter::Process(std::int16_t* samples, std::size_t count) {
  const auto channels = static_cast<std::size_t>(channels_);
  for (std::size_t i = 0; i + channels <= count; i += channels) {
    std::int16_t* frame = samples + i;
    const double gain = Smoothed(GainAllowed(frame, channels_));
    std::int16_t* held = delay_.data() + at_ * channels;
    for (std::size_t c = 0; c < channels; ++c) {
      const std::int16_t in = frame[c];
      const double out = std::clamp(std::round(held[c] * gain), -kCeiling, kCeiling);
      frame[c] = static_cast<std::int16_t>(out);
      held[c] = in;
    }
    at_ = (at_ + 1) % window_;
    ++frame_;
  }
}

void Limiter::MakeRoom(std::int16_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<std::int16_t>(std::lround(static_cast<double>(samples[i]) / kHeadroom));
}

}  // namespace rotorix::platform
