#pragma once
// Media decoding with FFmpeg: the intro video, the sound of the intro and of the music, and the check that a
// media file plays. Every file is read through the game's own descriptor (only a regular file), and no step
// reads more than kMediaStepBytes without producing what it is after: a file of zeros, or one whose probe
// runs away, ends with an error instead of holding the game.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rotorix::platform {

// The most a step (recognising the file, decoding one frame or one piece of sound) may read.
inline constexpr std::int64_t kMediaStepBytes = 16 << 20;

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
  bool HasAudio() const;

  // Decodes the next video frame, scaled to w×h, into RGB565 pixels at dst (pitch in bytes). Returns the
  // frame's time in seconds from the start (frame index / frame rate when it has no timestamp), or nullopt
  // at the end of the stream.
  std::optional<double> NextFrame(std::uint16_t* dst, int w, int h, int pitchBytes);
  // Goes back to the first frame.
  void Rewind();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The first audio track of a file, decoded piece by piece (a packet at a time) and resampled to interleaved
// signed 16-bit samples at the given rate and channel count; a second handle on the file, so that a video's
// own reading position is not moved. Only what is asked for is decoded: a track of any length costs the same.
class AudioTrackDecoder {
 public:
  // Throws GameError(reason) when the file can't be opened or has no audio.
  AudioTrackDecoder(const std::string& path, int rate, int channels);
  ~AudioTrackDecoder();
  AudioTrackDecoder(const AudioTrackDecoder&) = delete;
  AudioTrackDecoder& operator=(const AudioTrackDecoder&) = delete;

  // Appends the samples of the next piece of the track to out. Returns false once the track is over (the
  // last samples may come with it); a damaged or endless stretch of file ends the track as well.
  bool DecodeMore(std::vector<std::int16_t>& out);
  // Called from another thread: the decoding under way gives up at its next read, and the track is over.
  void Interrupt();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Opens an audio or video file and decodes its first audio (else video) frame, proving it can play. Throws
// GameError(reason), the reason being FFmpeg's description of the failure, the file's ("not a regular
// file"), or "no audio or video stream".
void ProbeMedia(const std::string& path);

}  // namespace rotorix::platform
