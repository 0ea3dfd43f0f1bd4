#include "platform/formats/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <limits>
#include <utility>

#include "platform/formats/media_input.h"
#include "platform/toolkit/error.h"

namespace rotorix::platform {
namespace {

struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwsFreer {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFreer {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;
using media::Check;
using media::Describe;
using media::MediaInput;

// The best stream of the type among those the input keeps (FFmpeg's own choice looks at discarded ones too).
int BestStream(AVFormatContext* format, AVMediaType type, const AVCodec** codec) {
  int found = AVERROR_STREAM_NOT_FOUND;
  for (unsigned i = 0; i < format->nb_streams && found < 0; ++i) {
    const AVStream* stream = format->streams[i];
    if (stream->discard == AVDISCARD_ALL || stream->codecpar->codec_type != type) continue;
    const int best = av_find_best_stream(format, type, static_cast<int>(i), -1, codec, 0);
    if (best >= 0 || found == AVERROR_STREAM_NOT_FOUND) found = best;
  }
  return found;
}

// One stream of an open file and its decoder: packets of the other streams are skipped.
class StreamDecoder {
 public:
  // Returns nullopt when the file has no stream of this type; throws GameError when its decoder fails.
  static std::optional<StreamDecoder> Open(MediaInput& input, AVMediaType type) {
    AVFormatContext* format = input.Format();
    const AVCodec* codec = nullptr;
    const int index = BestStream(format, type, &codec);
    if (index == AVERROR_STREAM_NOT_FOUND) return std::nullopt;
    Check(index);
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context) throw GameError(Describe(AVERROR(ENOMEM)));
    Check(avcodec_parameters_to_context(context.get(), format->streams[index]->codecpar));
    context->pkt_timebase = format->streams[index]->time_base;
    media::LimitDecoder(*context);
    Check(avcodec_open2(context.get(), codec, nullptr));
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw GameError(Describe(AVERROR(ENOMEM)));
    return StreamDecoder(input, index, std::move(context), std::move(packet));
  }

  // Decodes the next frame into `out`: 0, AVERROR_EOF at the end, or another error code. A stretch of file
  // longer than kMediaStepBytes without a frame ends the stream.
  int Next(AVFrame* out) {
    input_->Allow(kMediaStepBytes);
    AVFormatContext* format_ = input_->Format();
    for (;;) {
      const int received = avcodec_receive_frame(context_.get(), out);
      if (received != AVERROR(EAGAIN)) return received;
      const int read = av_read_frame(format_, packet_.get());
      if (read < 0) {
        // End of file (or a read error, which ends the stream too): drain what the decoder still holds.
        if (avcodec_send_packet(context_.get(), nullptr) < 0) return AVERROR_EOF;
        continue;
      }
      if (packet_->stream_index == index_) {
        const int sent = avcodec_send_packet(context_.get(), packet_.get());
        if (sent == AVERROR_EOF) {
          av_packet_unref(packet_.get());
          return AVERROR_EOF;
        }
        // Any other refusal is a damaged packet: skip it.
      }
      av_packet_unref(packet_.get());
    }
  }

  // Passes over the next packet of the stream undecoded. Returns false at the end of the file.
  bool SkipPacket() {
    input_->Allow(kMediaStepBytes);
    AVFormatContext* format = input_->Format();
    for (;;) {
      if (av_read_frame(format, packet_.get()) < 0) return false;
      const bool ours = packet_->stream_index == index_;
      av_packet_unref(packet_.get());
      if (ours) return true;
    }
  }

  // Frames that stand alone (pictures, not differences from the last) can be passed over undecoded.
  bool StandAlone() const {
    const AVCodecDescriptor* codec = avcodec_descriptor_get(context_->codec_id);
    return codec && (codec->props & AV_CODEC_PROP_INTRA_ONLY);
  }

  // Back to the start of the file.
  bool Rewind() {
    AVFormatContext* format_ = input_->Format();
    input_->Allow(kMediaStepBytes);
    const AVStream* stream = format_->streams[index_];
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (av_seek_frame(format_, index_, start, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(format_, -1, INT64_MIN, 0, 0, 0) < 0) {
      return false;
    }
    avcodec_flush_buffers(context_.get());
    return true;
  }

  AVStream* Stream() const { return input_->Format()->streams[index_]; }

 private:
  StreamDecoder(MediaInput& input, int index, CodecPtr context, PacketPtr packet)
      : input_(&input), index_(index), context_(std::move(context)), packet_(std::move(packet)) {}

  MediaInput* input_;
  int index_;
  CodecPtr context_;
  PacketPtr packet_;
};

FramePtr NewFrame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw GameError(Describe(AVERROR(ENOMEM)));
  return frame;
}

// The "J" formats are the plain YUV formats at full range; swscale wants the plain format and the range.
AVPixelFormat WithoutJpegRange(AVPixelFormat format, bool& fullRange) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      fullRange = true;
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      fullRange = true;
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      fullRange = true;
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      fullRange = true;
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      fullRange = true;
      return AV_PIX_FMT_YUV411P;
    default:
      return format;
  }
}

}  // namespace

struct VideoDecoder::Impl {
  explicit Impl(const MediaSource& source) : source(source) {}
  MediaSource source;
  std::unique_ptr<MediaInput> input;
  std::optional<StreamDecoder> video;
  FramePtr frame = NewFrame();
  bool pending = false;  // `frame` holds a decoded frame not yet handed out
  std::int64_t index = 0;
  double fps = 25;
  int width = 0, height = 0;
  bool hasAudio = false;

  SwsPtr scaler;
  struct ScaleKey {
    int srcW, srcH, srcFormat, dstW, dstH;
    bool fullRange;
    int colorspace;
    bool operator==(const ScaleKey&) const = default;
  } scaleKey{};

  void Open() {
    input = std::make_unique<MediaInput>(source, AVMEDIA_TYPE_VIDEO);
    video = StreamDecoder::Open(*input, AVMEDIA_TYPE_VIDEO);
    if (!video) throw GameError("no video stream");
    const AVRational rate = av_guess_frame_rate(input->Format(), video->Stream(), nullptr);
    fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25;
    const AVCodec* audioCodec = nullptr;
    hasAudio = av_find_best_stream(input->Format(), AVMEDIA_TYPE_AUDIO, -1, -1, &audioCodec, 0) >= 0;
    const int first = video->Next(frame.get());
    if (first == AVERROR_EOF) throw GameError("no video frame could be decoded");
    input->Check(first);
    pending = true;
    index = 0;
    width = frame->width;
    height = frame->height;
  }

  bool Scale(std::uint16_t* dst, int w, int h, int pitchBytes) {
    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = WithoutJpegRange(static_cast<AVPixelFormat>(frame->format), fullRange);
    const int colorspace = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
    const ScaleKey key{frame->width, frame->height, source, w, h, fullRange, colorspace};
    if (!scaler || !(key == scaleKey)) {
      scaler.reset(sws_getContext(frame->width, frame->height, source, w, h, AV_PIX_FMT_RGB565, SWS_BILINEAR,
                                  nullptr, nullptr, nullptr));
      if (!scaler) return false;
      const int* coefficients = sws_getCoefficients(colorspace);
      sws_setColorspaceDetails(scaler.get(), coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16,
                               1 << 16);
      scaleKey = key;
    }
    std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(dst), nullptr, nullptr, nullptr};
    const int pitches[4] = {pitchBytes, 0, 0, 0};
    return sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, pitches) == h;
  }
};

VideoDecoder::VideoDecoder(const MediaSource& source) : impl_(std::make_unique<Impl>(source)) {
  impl_->Open();
}
VideoDecoder::~VideoDecoder() = default;
VideoDecoder::VideoDecoder(VideoDecoder&&) noexcept = default;
VideoDecoder& VideoDecoder::operator=(VideoDecoder&&) noexcept = default;

int VideoDecoder::Width() const {
  return impl_->width;
}
int VideoDecoder::Height() const {
  return impl_->height;
}
double VideoDecoder::FrameRate() const {
  return impl_->fps;
}
bool VideoDecoder::HasAudio() const {
  return impl_->hasAudio;
}

std::optional<double> VideoDecoder::NextFrame(std::uint16_t* dst, int w, int h, int pitchBytes) {
  Impl& d = *impl_;
  if (!d.video) return std::nullopt;
  if (!d.pending && d.video->Next(d.frame.get()) != 0) return std::nullopt;
  d.pending = false;
  const std::int64_t stamp = d.frame->best_effort_timestamp;
  const AVStream* stream = d.video->Stream();
  double seconds = static_cast<double>(d.index) / d.fps;
  if (stamp != AV_NOPTS_VALUE) {
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    seconds = static_cast<double>(stamp - start) * av_q2d(stream->time_base);
  }
  ++d.index;
  if (!d.Scale(dst, w, h, pitchBytes)) return std::nullopt;
  return seconds;
}

bool VideoDecoder::SkipFrame() {
  Impl& d = *impl_;
  if (!d.video) return false;
  ++d.index;
  if (d.pending) {
    d.pending = false;
    return true;
  }
  if (d.video->StandAlone()) return d.video->SkipPacket();
  return d.video->Next(d.frame.get()) == 0;
}

void VideoDecoder::Rewind() {
  Impl& d = *impl_;
  d.pending = false;
  d.index = 0;
  if (d.video && d.video->Rewind()) return;
  // The file can't seek: open it again.
  d.video.reset();
  d.input.reset();
  try {
    d.Open();
  } catch (const GameError&) {
    d.video.reset();  // it plays no more
  }
}

struct AudioTrackDecoder::Impl {
  Impl(const MediaSource& source, int rate, int channels)
      : input(source, AVMEDIA_TYPE_AUDIO),
        audio(StreamDecoder::Open(input, AVMEDIA_TYPE_AUDIO)),
        rate(rate),
        channels(channels) {
    if (!audio) throw GameError("no audio stream");
    if (rate <= 0 || channels <= 0) throw GameError("no sound device to play to");
    av_channel_layout_default(&outLayout, channels);
  }
  ~Impl() { av_channel_layout_uninit(&outLayout); }

  struct Input {
    int format, rate, channels;
    bool operator==(const Input&) const = default;
  };
  Input InputOf() const { return {frame->format, frame->sample_rate, frame->ch_layout.nb_channels}; }
  bool SameInput() const { return InputOf() == resampled; }

  // Made on the first frame, which is the first place the track's own layout and rate are sure.
  bool MakeResampler() {
    resampled = InputOf();
    AVChannelLayout inLayout;
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0) {
      return false;
    }
    SwrContext* raw = nullptr;
    const int made =
        swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    const bool mono = inLayout.nb_channels == 1;
    av_channel_layout_uninit(&inLayout);
    resampler.reset(raw);
    if (made >= 0 && mono) {
      // A mono track plays at full level on the left and right, as it would from one speaker pair;
      // swresample's default would mix it in 3 dB lower as a centre channel.
      std::vector<double> matrix(static_cast<std::size_t>(channels));
      for (int c = 0; c < channels; ++c) matrix[c] = c < 2 ? 1.0 : 0.0;
      swr_set_matrix(resampler.get(), matrix.data(), 1);
    }
    if (made < 0 || swr_init(resampler.get()) < 0) {
      resampler.reset();
      return false;
    }
    return true;
  }

  // Resamples inCount samples (none: what the resampler still holds) onto the end of out.
  int Convert(const std::uint8_t** in, int inCount, std::vector<std::int16_t>& out) {
    const int room = swr_get_out_samples(resampler.get(), inCount);
    if (room <= 0) return 0;
    const std::size_t used = out.size();
    out.resize(used + static_cast<std::size_t>(room) * channels);
    auto* to = reinterpret_cast<std::uint8_t*>(out.data() + used);
    const int got = swr_convert(resampler.get(), &to, room, in, inCount);
    out.resize(used + static_cast<std::size_t>(got > 0 ? got : 0) * channels);
    return got;
  }

  void Drain(std::vector<std::int16_t>& out) {
    if (resampler) {
      while (Convert(nullptr, 0, out) > 0) {
      }
    }
    over = true;
  }

  MediaInput input;
  std::optional<StreamDecoder> audio;
  int rate;
  int channels;
  AVChannelLayout outLayout{};
  FramePtr frame = NewFrame();
  SwrPtr resampler;
  Input resampled{};  // what the resampler was made for
  bool over = false;
};

AudioTrackDecoder::AudioTrackDecoder(const MediaSource& source, int rate, int channels)
    : impl_(std::make_unique<Impl>(source, rate, channels)) {}
AudioTrackDecoder::~AudioTrackDecoder() = default;

bool AudioTrackDecoder::DecodeMore(std::vector<std::int16_t>& out) {
  Impl& d = *impl_;
  if (d.over) return false;
  if (d.audio->Next(d.frame.get()) != 0) {
    d.Drain(out);
    return false;
  }
  media::CheckSoundPiece(*d.frame);
  // A stream may change its sample format, rate or channels part-way: the resampler is made anew for the
  // piece that does, since one made for fewer channels would read past the piece's planes.
  if (d.resampler && !d.SameInput()) d.resampler.reset();
  if (!d.resampler && !d.MakeResampler()) {
    d.Drain(out);
    return false;
  }
  d.Convert(const_cast<const std::uint8_t**>(d.frame->extended_data), d.frame->nb_samples, out);
  return true;
}

void AudioTrackDecoder::Interrupt() {
  impl_->input.Interrupt();
}

void ProbeMedia(const MediaSource& source) {
  // Music is its sound; a video plays with a picture, a sound or both.
  const bool music = source.kind == MediaKind::Music;
  MediaInput input(source, music ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_UNKNOWN);
  std::optional<StreamDecoder> decoder = StreamDecoder::Open(input, AVMEDIA_TYPE_AUDIO);
  if (!decoder && !music) decoder = StreamDecoder::Open(input, AVMEDIA_TYPE_VIDEO);
  if (!decoder) throw GameError("no audio or video stream");
  FramePtr frame = NewFrame();
  const int first = decoder->Next(frame.get());
  if (first == AVERROR_EOF) throw GameError("no audio or video frame could be decoded");
  input.Check(first);
}

}  // namespace rotorix::platform
