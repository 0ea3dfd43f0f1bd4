#pragma once
// A sound played while it is decoded: the music, and the intro's soundtrack. A thread of its own decodes the
// track no more than kAheadMs ahead of what the sound device has played, so a track of any length costs the
// same small memory; the sound plays on a mixing channel of its own, beside the sound effects. Stopping (or
// destroying) it stops the sound and the decoding at once.
#include <memory>
#include <string>

namespace rotorix::platform {

class AudioDevice;

class AudioStream {
 public:
  static constexpr int kAheadMs = 2000;

  // Opens the file's audio track and starts to play it from its beginning. Throws GameError(reason) when
  // the file has no audio that can be decoded or the device cannot play it; the device must be open.
  AudioStream(AudioDevice& device, const std::string& path);
  ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // True once the whole track has been played.
  bool Finished() const;

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace rotorix::platform
