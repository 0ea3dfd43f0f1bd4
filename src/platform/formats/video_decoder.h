#pragma once
// Media decoding with FFmpeg: the intro video and its sound, and the check that the music file plays.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rotorix::platform {

class VideoDecoder {
 public:
  // Opens the file and decodes its first video frame. Throws GameError(reason) when the file can't be opened,
  // has no video, or that frame can't be decoded.
  explicit VideoDecoder(const std::string& path);
  ~VideoDecoder();
  VideoDecoder(VideoDecoder&&) noexcept;
  VideoDecoder& operator=(VideoDecoder&&) noexcept;

  int Width() const;
  int Height() const;
  double FrameRate() const;  // frames per second, from the stream; 25 when it gives none

  // Decodes the next video frame, scaled to w×h, into RGB565 pixels at dst (pitch in bytes). Returns the
  // frame's time in seconds from the start (frame index / frame rate when it has no timestamp), or nullopt
  // at the end of the stream.
  std::optional<double> NextFrame(std::uint16_t* dst, int w, int h, int pitchBytes);
  // Goes back to the first frame.
  void Rewind();

  bool HasAudio() const;
  // The whole audio track as interleaved signed 16-bit samples at rate and channels. Empty without audio.
  std::vector<std::int16_t> DecodeAudio(int rate, int channels);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Opens an audio or video file and decodes its first audio (else video) frame, proving it can play. Throws
// GameError(reason), the reason being FFmpeg's description of the failure or "no audio or video stream".
void ProbeMedia(const std::string& path);

}  // namespace rotorix::platform
