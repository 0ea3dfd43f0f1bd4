#pragma once
// A sound played while it is decoded: the music, and the intro's soundtrack. A thread of its own decodes the
// track no more than kAheadMs ahead of what the sound device has played, so a track of any length costs the
// same small memory; the sound plays on a mixing channel of its own, beside the sound effects. Stopping (or
// destroying) it stops the sound and the decoding at once.
#include <memory>
#include <string>

#include "platform/toolkit/music_loop.h"

namespace rotorix::platform {

class AudioDevice;

class AudioStream final : public PlayingTrack {
 public:
  static constexpr int kAheadMs = 2000;

  // Opens the file's audio track and starts to play it from its beginning. Throws GameError(reason) when
  // the file has no audio that can be decoded or the device cannot play it; the device must be open.
  AudioStream(AudioDevice& device, const std::string& path);
  ~AudioStream() override;
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // True once the whole track has been played.
  bool Finished() const override;

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace rotorix::platform
