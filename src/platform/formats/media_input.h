#pragma once
// A media file handed to FFmpeg through the game's own reader and nothing else: no protocol, no nested file
// (a playlist or manifest naming another file or an address is refused), only the container kinds a player
// puts there, only the stream that is used, and the sizes the headers claim checked before anything is
// allocated for them. Internal to the media decoders (video_decoder.cpp).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/formats/video_decoder.h"

namespace rotorix::platform::media {

struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct AvioFreer {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);  // FFmpeg may have swapped the buffer it was given for one of its own
    avio_context_free(&io);
  }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using AvioPtr = std::unique_ptr<AVIOContext, AvioFreer>;

std::string Describe(int err);
void Check(int err);

// The bytes of a media file: the file itself (a regular file, never blocking) or bytes in memory.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // read(2)'s contract: bytes read, 0 at the end, or -errno.
  virtual long Read(std::uint8_t* to, int size) = 0;
  // lseek(2)'s contract on SEEK_SET, SEEK_CUR and SEEK_END; -errno on failure.
  virtual std::int64_t Seek(std::int64_t offset, int whence) = 0;
  virtual std::int64_t Size() const = 0;
};

std::unique_ptr<ByteReader> OpenReader(const MediaSource& source);

// The streams of one kind a player may use, and the limits on what their headers may claim.
inline constexpr int kMinSampleRate = 8'000;
inline constexpr int kMaxSampleRate = 384'000;
inline constexpr int kMaxChannels = 8;
inline constexpr int kMaxPieceSeconds = 4;  // the most sound one block or packet may hold
inline constexpr int kMaxPictureSide = 4096;
// The most samples (pictures and pieces of sound) an MP4's tables may claim in all: a 10-minute intro at
// 60 pictures a second with its sound has under 100,000. FFmpeg's index costs some 24 bytes each.
inline constexpr std::int64_t kMaxMediaSamples = 2'000'000;

class MediaInput {
 public:
  // Opens the source, recognises its kind and reads its headers; `used` is the kind of stream that will be
  // decoded (AVMEDIA_TYPE_UNKNOWN: sound and pictures), the other kinds discarded before any is decoded.
  // Throws GameError(reason).
  MediaInput(const MediaSource& source, AVMediaType used);
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  AVFormatContext* Format() const { return format_.get(); }
  const std::string& Name() const { return name_; }
  // The next step may read this many bytes more.
  void Allow(std::int64_t bytes) {
    allowedUpTo_ = bytesRead_ + bytes;
    refused_ = false;
  }
  // From any thread: whatever is being read gives up.
  void Interrupt() { interrupted_ = true; }
  // Throws for a failed FFmpeg call, naming an exhausted allowance for what it is.
  void Check(int err) const;

 private:
  void MakeIo();
  void SkipTags();
  void CheckSampleTables();
  void SkipLargeFlacMetadata();
  const AVInputFormat* Recognise(const MediaSource& source);
  void Open(const AVInputFormat* kind);
  void KeepOnly(AVMediaType used);
  void FindStreamInfo();
  bool Refused() {
    if (interrupted_ || bytesRead_ > allowedUpTo_) refused_ = true;
    return refused_;
  }
  static int Read(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);
  static int Interrupted(void* opaque) { return static_cast<MediaInput*>(opaque)->Refused() ? 1 : 0; }

  std::string name_;
  std::unique_ptr<ByteReader> reader_;
  std::int64_t start_ = 0;  // where the media starts, past any ID3 tags
  std::int64_t bytesRead_ = 0;
  std::int64_t allowedUpTo_ = 0;
  bool refused_ = false;
  std::atomic<bool> interrupted_{false};
  AvioPtr avio_;      // made before the format context and gone after it,
  FormatPtr format_;  // which reads through it to its last call
};

// Throws GameError when a stream's header claims a size the game does not play: a sample rate outside
// 8 to 384 kHz, more than 8 channels, blocks of more than a few seconds of sound, pictures over 4096 a side.
void CheckStreamHeader(const AVCodecParameters& p);
// The same for one decoded piece of sound, whose rate and length the stream may change as it goes.
void CheckSoundPiece(const AVFrame& frame);
// Options that hold a decoder to the picture limit.
void LimitDecoder(AVCodecContext& context);

}  // namespace rotorix::platform::media
