#pragma once
// Media decoding with FFmpeg: the intro video, the sound of the intro and of the music, and the check that a
// media file plays. Every file is read through the game's own descriptor (only a regular file) and nothing
// else: no network, no other file a playlist names, only the kinds of file a player puts there, with the
// sizes the headers claim checked before anything is made for them. No step reads more than
// kMediaStepBytes without producing what it is after: a file of zeros, or one whose probe runs away, ends
// with an error instead of holding the game.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rotorix::platform {

// The most a step (recognising the file, decoding one frame or one piece of sound) may read.
inline constexpr std::int64_t kMediaStepBytes = 16 << 20;

// What a media file is for, which decides the kinds of file taken: MP3, WAV, Ogg or FLAC for music; AVI,
// Matroska/WebM, MP4/QuickTime or Ogg for the intro.
enum class MediaKind { Music, Video };

// Where a media file's bytes come from: the file of that name, or (for the fuzz targets and the tests) bytes
// in memory read through the same reader with the same limits.
struct MediaSource {
  MediaSource(std::string path);  // NOLINT: a file name is a source; its kind comes from its extension
  MediaSource(std::string name, std::span<const std::uint8_t> bytes, MediaKind kind);
  std::string name;
  std::span<const std::uint8_t> bytes;
  bool inMemory = false;
  MediaKind kind = MediaKind::Music;
};

// A file ending in ".avi" is the intro's kind; any other, the music's (as the media player decides it).
MediaKind KindOfFile(const std::string& path);

class VideoDecoder {
 public:
  // Opens the file and decodes its first video frame. Throws GameError(reason) when the file can't be opened,
  // has no video, or that frame can't be decoded.
  explicit VideoDecoder(const MediaSource& source);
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
  // Passes over the next video frame without showing it: a frame of a codec whose frames stand alone is
  // not even decoded. Returns false at the end of the stream.
  bool SkipFrame();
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
  AudioTrackDecoder(const MediaSource& source, int rate, int channels);
  ~AudioTrackDecoder();
  AudioTrackDecoder(const AudioTrackDecoder&) = delete;
  AudioTrackDecoder& operator=(const AudioTrackDecoder&) = delete;

  // Appends the samples of the next piece of the track to out. Returns false once the track is over (the
  // last samples may come with it); a damaged or endless stretch of file ends the track as well. Throws
  // GameError for a piece claiming more sound than the game plays (a rate or length beyond the limits).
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
void ProbeMedia(const MediaSource& source);

}  // namespace rotorix::platform
