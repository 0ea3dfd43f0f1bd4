#include "platform/formats/media_input.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "files/regular_file.h"
#include "platform/toolkit/error.h"

namespace rotorix::platform {

MediaSource::MediaSource(std::string path) : name(std::move(path)), kind(KindOfFile(name)) {}

MediaSource::MediaSource(std::string name, std::span<const std::uint8_t> bytes, MediaKind kind)
    : name(std::move(name)), bytes(bytes), inMemory(true), kind(kind) {}

MediaKind KindOfFile(const std::string& path) {
  return path.size() >= 4 && av_strcasecmp(path.c_str() + path.size() - 4, ".avi") == 0 ? MediaKind::Video
                                                                                        : MediaKind::Music;
}

namespace media {

std::string Describe(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

void Check(int err) {
  if (err < 0) throw GameError(Describe(err));
}

namespace {

class FileReader final : public ByteReader {
 public:
  explicit FileReader(files::OpenFile file) : file_(std::move(file)) {}
  long Read(std::uint8_t* to, int size) override {
    return file_.file.Read(to, static_cast<std::size_t>(size));
  }
  std::int64_t Seek(std::int64_t offset, int whence) override { return file_.file.Seek(offset, whence); }
  std::int64_t Size() const override { return static_cast<std::int64_t>(file_.info.size); }

 private:
  files::OpenFile file_;
};

class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  long Read(std::uint8_t* to, int size) override {
    const std::size_t n = std::min(static_cast<std::size_t>(size), bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, to);
    at_ += n;
    return static_cast<long>(n);
  }
  std::int64_t Seek(std::int64_t offset, int whence) override {
    const std::int64_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? static_cast<std::int64_t>(at_)
                                                   : Size();
    if (offset < -base || offset > Size() - base) return -EINVAL;
    at_ = static_cast<std::size_t>(base + offset);
    return base + offset;
  }
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The kinds of container a player puts beside the game. Everything else is refused before its header is
// read, above all the playlists, manifests and session descriptions (concat, HLS, DASH, SDP, RTP, image
// sequences) that would name other files or addresses to open.
const char* AllowedKinds(MediaKind kind) {
  return kind == MediaKind::Music ? "mp3,wav,ogg,flac" : "avi,matroska,webm,mov,mp4,ogg";
}
const char* AllowedKindsText(MediaKind kind) {
  return kind == MediaKind::Music ? "music is MP3, WAV, Ogg or FLAC"
                                  : "the intro is AVI, MKV, WebM, MP4 or Ogg";
}

// A file the container names is never opened: the only bytes read are the file's own.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

[[noreturn]] void Refuse(const std::string& name, const std::string& reason) {
  files::Report(name, "read", reason);
  throw GameError(reason);
}

std::uint32_t SyncSafe(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 21 | b[1] << 14 | b[2] << 7 | b[3];
}

// The size of the ID3v2 tag the header announces (with its footer), or 0 when it is no such header.
std::int64_t Id3TagSize(const std::uint8_t (&h)[10]) {
  if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xff || h[4] == 0xff) return 0;
  if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return 0;
  return 10 + static_cast<std::int64_t>(SyncSafe(h + 6)) + (h[5] & 0x10 ? 10 : 0);
}

// A file seen with its start replaced: `head` in memory, then the file from `from` on. A FLAC file's
// metadata is read this way with only the block that describes the sound.
class SplicedReader final : public ByteReader {
 public:
  SplicedReader(std::unique_ptr<ByteReader> file, std::vector<std::uint8_t> head, std::int64_t from)
      : file_(std::move(file)), head_(std::move(head)), from_(from) {}
  long Read(std::uint8_t* to, int size) override {
    const auto headSize = static_cast<std::int64_t>(head_.size());
    if (at_ < headSize) {
      const auto n = static_cast<int>(std::min<std::int64_t>(size, headSize - at_));
      std::copy_n(head_.data() + at_, n, to);
      at_ += n;
      return n;
    }
    if (file_->Seek(from_ + at_ - headSize, SEEK_SET) < 0) return -EIO;
    const long n = file_->Read(to, size);
    if (n > 0) at_ += n;
    return n;
  }
  std::int64_t Seek(std::int64_t offset, int whence) override {
    const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? at_ : Size();
    if (offset < -base || offset > Size() - base) return -EINVAL;
    at_ = base + offset;
    return at_;
  }
  std::int64_t Size() const override {
    return static_cast<std::int64_t>(head_.size()) + file_->Size() - from_;
  }

 private:
  std::unique_ptr<ByteReader> file_;
  std::vector<std::uint8_t> head_;
  std::int64_t from_;
  std::int64_t at_ = 0;
};

std::uint32_t Big32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

// The samples an MP4's tables claim, counted before FFmpeg reads them: its index holds an entry for each
// sample the tables claim (a sample size and count, or a run of a fragment, may claim millions in a
// dozen bytes), so a small file could cost gigabytes.
class SampleTables {
 public:
  explicit SampleTables(ByteReader& reader, std::int64_t start) : reader_(reader), start_(start) {}

  // Throws GameError(reason) for more samples than the game plays, or a walk through too many boxes.
  void Check() {
    Boxes(0, reader_.Size() - start_, 0);
    if (samples_ > kMaxMediaSamples) {
      throw GameError("sample tables of " + std::to_string(samples_) + " entries (the game plays up to " +
                      std::to_string(kMaxMediaSamples) + ")");
    }
  }

 private:
  static bool Container(const char* type) {
    for (const char* c : {"moov", "trak", "mdia", "minf", "stbl", "moof", "traf", "edts"})
      if (std::memcmp(type, c, 4) == 0) return true;
    return false;
  }

  bool ReadAt(std::int64_t at, std::uint8_t* to, int size) {
    return reader_.Seek(start_ + at, SEEK_SET) == start_ + at && reader_.Read(to, size) == size;
  }

  // The boxes from `from` to `to`, nested `depth` deep.
  void Boxes(std::int64_t from, std::int64_t to, int depth) {
    for (std::int64_t at = from; at + 8 <= to && samples_ <= kMaxMediaSamples;) {
      if (++boxes_ > kMostBoxes) throw GameError("more than " + std::to_string(kMostBoxes) + " boxes");
      std::uint8_t head[16];
      if (!ReadAt(at, head, 8)) return;
      std::int64_t size = Big32(head);
      int headSize = 8;
      if (size == 1) {
        if (!ReadAt(at + 8, head + 8, 8)) return;
        const std::uint64_t large = std::uint64_t{Big32(head + 8)} << 32 | Big32(head + 12);
        if (large > static_cast<std::uint64_t>(to - at)) return;
        size = static_cast<std::int64_t>(large);
        headSize = 16;
      } else if (size == 0) {
        size = to - at;
      }
      if (size < headSize || size > to - at) return;  // a damaged box: FFmpeg says what it makes of it
      const char* type = reinterpret_cast<const char*>(head + 4);
      if (Container(type) && depth < 8) Boxes(at + headSize, at + size, depth + 1);
      Count(type, at + headSize, at + size);
      at += size;
    }
  }

  // Adds what a table box claims: stsz and stz2 a count, stts and ctts runs of counts, trun a count.
  void Count(const char* type, std::int64_t body, std::int64_t end) {
    std::uint8_t b[12];
    if (std::memcmp(type, "stsz", 4) == 0 || std::memcmp(type, "stz2", 4) == 0) {
      if (ReadAt(body, b, 12)) samples_ += Big32(b + 8);
    } else if (std::memcmp(type, "trun", 4) == 0) {
      if (ReadAt(body, b, 8)) samples_ += Big32(b + 4);
    } else if (std::memcmp(type, "stts", 4) == 0 || std::memcmp(type, "ctts", 4) == 0) {
      if (!ReadAt(body, b, 8)) return;
      const std::int64_t entries = std::min<std::int64_t>(Big32(b + 4), (end - body - 8) / 8);
      // Read in pieces, so a table of any length costs little memory.
      std::vector<std::uint8_t> piece;
      // No more of the tables is read than FFmpeg's own step may read.
      for (std::int64_t i = 0;
           i < entries && samples_ <= kMaxMediaSamples && tableBytes_ < kMediaStepBytes;) {
        const std::int64_t n = std::min<std::int64_t>(entries - i, 4096);
        piece.resize(static_cast<std::size_t>(n) * 8);
        if (!ReadAt(body + 8 + i * 8, piece.data(), static_cast<int>(piece.size()))) return;
        tableBytes_ += static_cast<std::int64_t>(piece.size());
        for (std::int64_t k = 0; k < n; ++k) samples_ += Big32(piece.data() + k * 8);
        i += n;
      }
    }
  }

  static constexpr std::int64_t kMostBoxes = 100'000;
  ByteReader& reader_;
  std::int64_t start_;
  std::int64_t samples_ = 0;
  std::int64_t boxes_ = 0;
  std::int64_t tableBytes_ = 0;
};

}  // namespace

std::unique_ptr<ByteReader> OpenReader(const MediaSource& source) {
  if (source.inMemory) return std::make_unique<MemoryReader>(source.bytes);
  files::OpenFile file;
  if (const files::FileFailure failure = files::OpenRegularFile(source.name, file)) {
    files::Report(source.name, failure);
    throw GameError(files::Reason(failure.err));
  }
  return std::make_unique<FileReader>(std::move(file));
}

MediaInput::MediaInput(const MediaSource& source, AVMediaType used)
    : name_(source.name), reader_(OpenReader(source)) {
  // The game reports media failures itself; FFmpeg's own messages would only clutter the console.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  SkipTags();
  SkipLargeFlacMetadata();
  MakeIo();
  Allow(kMediaStepBytes);
  const AVInputFormat* kind = Recognise(source);
  if (av_match_list(kind->name, "mov,mp4", ',') > 0) CheckSampleTables();
  Open(kind);
  KeepOnly(used);
  FindStreamInfo();
  KeepOnly(used);  // the headers' sizes again, now that every stream's are known
}

// Read beside FFmpeg's own reading, which has just recognised the file and goes on where it stopped.
void MediaInput::CheckSampleTables() {
  const std::int64_t readerAt = reader_->Seek(0, SEEK_CUR);
  try {
    SampleTables(*reader_, start_).Check();
  } catch (const GameError& e) {
    Refuse(name_, e.what());
  }
  reader_->Seek(readerAt, SEEK_SET);
}

void MediaInput::MakeIo() {
  constexpr int kBufferBytes = 64 * 1024;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (!buffer) throw GameError(Describe(AVERROR(ENOMEM)));
  avio_.reset(
      avio_alloc_context(buffer, kBufferBytes, 0, this, &MediaInput::Read, nullptr, &MediaInput::Seek));
  if (!avio_) {
    av_free(buffer);
    throw GameError(Describe(AVERROR(ENOMEM)));
  }
}

// ID3 tags (a cover picture, lyrics) come before the sound and are never used: the media starts past them,
// so a tag of any size costs nothing to read.
void MediaInput::SkipTags() {
  for (int tags = 0; tags < 16; ++tags) {
    std::uint8_t header[10];
    if (reader_->Seek(start_, SEEK_SET) != start_ || reader_->Read(header, sizeof header) != sizeof header)
      break;
    const std::int64_t size = Id3TagSize(header);
    if (size == 0 || start_ + size >= reader_->Size()) break;
    start_ += size;
  }
  reader_->Seek(start_, SEEK_SET);
}

// A FLAC file's metadata blocks (a cover picture, a seek table, comments) may legally run to 16 MiB each,
// past what one step may read. Where they are large, the file is read as if it held only the block the
// decoder needs, which describes the sound, and then the sound itself.
void MediaInput::SkipLargeFlacMetadata() {
  constexpr std::int64_t kLarge = 1 << 20;
  constexpr int kStreamInfoBytes = 34;
  std::uint8_t head[8 + kStreamInfoBytes];
  if (reader_->Seek(start_, SEEK_SET) != start_ || reader_->Read(head, sizeof head) != sizeof head ||
      std::memcmp(head, "fLaC", 4) != 0 || (head[4] & 0x7f) != 0 ||
      (Big32(head + 4) & 0xffffff) != kStreamInfoBytes) {
    reader_->Seek(start_, SEEK_SET);
    return;
  }
  // Past the last block (its header's top bit set) the sound begins.
  std::int64_t at = start_ + 4;
  for (bool last = false; !last;) {
    std::uint8_t block[4];
    if (reader_->Seek(at, SEEK_SET) != at || reader_->Read(block, 4) != 4) {
      reader_->Seek(start_, SEEK_SET);
      return;  // damaged: FFmpeg says what it makes of it
    }
    last = (block[0] & 0x80) != 0;
    at += 4 + (Big32(block) & 0xffffff);
  }
  if (at - start_ <= kLarge) {
    reader_->Seek(start_, SEEK_SET);
    return;
  }
  head[4] |= 0x80;  // the description is now the last block
  reader_ = std::make_unique<SplicedReader>(std::move(reader_),
                                            std::vector<std::uint8_t>(head, head + sizeof head), at);
  start_ = 0;
}

const AVInputFormat* MediaInput::Recognise(const MediaSource& source) {
  const AVInputFormat* kind = nullptr;
  // Recognised by what the file holds, never by its name, as the kinds are checked by what they are.
  const int probed = av_probe_input_buffer2(avio_.get(), &kind, "", nullptr, 0, 1 << 20);
  if (probed < 0 || !kind) Check(probed < 0 ? probed : AVERROR_INVALIDDATA);
  if (av_match_list(kind->name, AllowedKinds(source.kind), ',') <= 0) {
    const std::string what = kind->long_name ? kind->long_name : kind->name;
    Refuse(name_, "not a kind of file the game plays (" + what + "); " + AllowedKindsText(source.kind));
  }
  return kind;
}

void MediaInput::Open(const AVInputFormat* kind) {
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) throw GameError(Describe(AVERROR(ENOMEM)));
  raw->pb = avio_.get();
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  raw->interrupt_callback = {&MediaInput::Interrupted, this};
  raw->io_open = &RefuseNestedOpen;
  // Recognising the file: a bounded probe, whatever the file holds; no protocol at all may be opened.
  AVDictionary* options = nullptr;
  av_dict_set_int(&options, "probesize", 5'000'000, 0);
  av_dict_set_int(&options, "analyzeduration", 5 * AV_TIME_BASE, 0);
  av_dict_set(&options, "protocol_whitelist", "", 0);
  av_dict_set(&options, "format_whitelist", kind->name, 0);
  const int opened = avformat_open_input(&raw, nullptr, kind, &options);  // frees raw on failure
  av_dict_free(&options);
  Check(opened);
  format_.reset(raw);
}

// Streams of other kinds, cover pictures, streams whose headers claim sizes the game does not play, and all
// but one stream of each kind (the file's default one, else the first the game can decode) are discarded
// before anything of them is decoded: eight large video tracks cost what one does. A file left with no
// stream of the kind used is refused with the reason.
void MediaInput::KeepOnly(AVMediaType used) {
  std::vector<AVStream*> order(format_->streams, format_->streams + format_->nb_streams);
  std::stable_partition(order.begin(), order.end(),
                        [](const AVStream* s) { return (s->disposition & AV_DISPOSITION_DEFAULT) != 0; });
  std::string refused;
  bool keptAudio = false, keptVideo = false;
  for (AVStream* stream : order) {
    if (stream->discard == AVDISCARD_ALL) continue;
    const AVMediaType type = stream->codecpar->codec_type;
    const bool wanted = used == AVMEDIA_TYPE_UNKNOWN
                            ? type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO
                            : type == used;
    bool& keptOfKind = type == AVMEDIA_TYPE_AUDIO ? keptAudio : keptVideo;
    bool keep = wanted && !keptOfKind && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
                avcodec_find_decoder(stream->codecpar->codec_id) != nullptr;
    if (keep) {
      try {
        CheckStreamHeader(*stream->codecpar);
      } catch (const GameError& e) {
        refused = e.what();
        keep = false;
      }
    }
    if (!keep) stream->discard = AVDISCARD_ALL;
    keptOfKind = keptOfKind || keep;
  }
  if (!keptAudio && !keptVideo && !refused.empty()) Refuse(name_, refused);
}

void MediaInput::FindStreamInfo() {
  // The decoders that look into the streams are held to the same picture limit as the game's own.
  std::vector<AVDictionary*> options(format_->nb_streams, nullptr);
  for (AVDictionary*& o : options) av_dict_set_int(&o, "max_pixels", kMaxPictureSide * kMaxPictureSide, 0);
  const int found = avformat_find_stream_info(format_.get(), options.data());
  for (AVDictionary*& o : options) av_dict_free(&o);
  Check(found);
}

void MediaInput::Check(int err) const {
  if (err >= 0) return;
  if (refused_ && !interrupted_) {
    Refuse(name_, "nothing playable in " + std::to_string(kMediaStepBytes >> 20) + " MiB");
  }
  throw GameError(Describe(err));
}

// Past its allowance a step is refused both where FFmpeg asks (the interrupt callback, between probing
// steps) and at the next read, which every demuxer has to make.
int MediaInput::Read(void* opaque, std::uint8_t* buffer, int size) {
  auto* self = static_cast<MediaInput*>(opaque);
  if (self->Refused()) return AVERROR_EXIT;
  const long n = self->reader_->Read(buffer, size);
  if (n < 0) return AVERROR(-n);
  if (n == 0) return AVERROR_EOF;
  self->bytesRead_ += n;
  return static_cast<int>(n);
}

std::int64_t MediaInput::Seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<MediaInput*>(opaque);
  const std::int64_t start = self->start_;
  if (whence & AVSEEK_SIZE) return self->reader_->Size() - start;
  whence &= ~AVSEEK_FORCE;
  if (whence == SEEK_SET) {
    // An offset from the file's own tables (an MP4's 64-bit chunk offsets) may be anything at all.
    if (offset < 0 || offset > std::numeric_limits<std::int64_t>::max() - start) return AVERROR(EINVAL);
    offset += start;
  }
  const std::int64_t at = self->reader_->Seek(offset, whence);
  if (at < 0) return AVERROR(static_cast<int>(-at));
  if (at < start) {  // before the media's start: back where it starts
    self->reader_->Seek(start, SEEK_SET);
    return AVERROR(EINVAL);
  }
  return at - start;
}

void CheckStreamHeader(const AVCodecParameters& p) {
  if (p.codec_type == AVMEDIA_TYPE_AUDIO) {
    const int rate = p.sample_rate, channels = p.ch_layout.nb_channels;
    if (rate != 0 && (rate < kMinSampleRate || rate > kMaxSampleRate)) {
      throw GameError("sound at " + std::to_string(rate) +
                      " samples a second (the game plays 8000 to 384000)");
    }
    if (channels > kMaxChannels) {
      throw GameError(std::to_string(channels) + " sound channels (the game plays up to 8)");
    }
    // A block holds a whole number of samples for every channel; 8 bytes is the widest sample there is.
    const std::int64_t most = std::int64_t{kMaxPieceSeconds} * std::max(rate, kMinSampleRate);
    const int sampleBytes = p.bits_per_coded_sample > 0 ? std::max(1, p.bits_per_coded_sample / 8) : 8;
    if (p.frame_size > most || std::int64_t{p.block_align} > most * std::max(channels, 1) * sampleBytes) {
      throw GameError("sound in blocks of more than " + std::to_string(kMaxPieceSeconds) + " seconds");
    }
  }
  if (p.codec_type == AVMEDIA_TYPE_VIDEO && (p.width > kMaxPictureSide || p.height > kMaxPictureSide)) {
    throw GameError("pictures of " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                    " pixels (the game shows up to 4096x4096)");
  }
}

void CheckSoundPiece(const AVFrame& frame) {
  const int rate = frame.sample_rate;
  if (rate < kMinSampleRate || rate > kMaxSampleRate || frame.ch_layout.nb_channels > kMaxChannels ||
      frame.nb_samples > std::int64_t{kMaxPieceSeconds} * rate) {
    throw GameError("a piece of sound the game does not play (" + std::to_string(frame.nb_samples) +
                    " samples at " + std::to_string(rate) + " a second)");
  }
}

void LimitDecoder(AVCodecContext& context) {
  context.max_pixels = std::int64_t{kMaxPictureSide} * kMaxPictureSide;
}

}  // namespace media
}  // namespace rotorix::platform
