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

#include <mutex>
#include <utility>

#include "platform/toolkit/error.h"

namespace rotorix::platform {
namespace {

struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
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
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;

std::string Describe(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}
void Check(int err) {
  if (err < 0) throw GameError(Describe(err));
}

FormatPtr OpenInput(const std::string& path) {
  // The game reports media failures itself; FFmpeg's own messages would only clutter the console.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  AVFormatContext* raw = nullptr;
  Check(avformat_open_input(&raw, path.c_str(), nullptr, nullptr));
  FormatPtr format(raw);
  Check(avformat_find_stream_info(format.get(), nullptr));
  return format;
}

// One stream of an open file and its decoder: packets of the other streams are skipped.
class StreamDecoder {
 public:
  // Returns nullopt when the file has no stream of this type; throws GameError when its decoder fails.
  static std::optional<StreamDecoder> Open(AVFormatContext* format, AVMediaType type) {
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, type, -1, -1, &codec, 0);
    if (index == AVERROR_STREAM_NOT_FOUND) return std::nullopt;
    Check(index);
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context) throw GameError(Describe(AVERROR(ENOMEM)));
    Check(avcodec_parameters_to_context(context.get(), format->streams[index]->codecpar));
    context->pkt_timebase = format->streams[index]->time_base;
    Check(avcodec_open2(context.get(), codec, nullptr));
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw GameError(Describe(AVERROR(ENOMEM)));
    return StreamDecoder(format, index, std::move(context), std::move(packet));
  }

  // Decodes the next frame into `out`: 0, AVERROR_EOF at the end, or another error code.
  int Next(AVFrame* out) {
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

  // Back to the start of the file.
  bool Rewind() {
    const AVStream* stream = format_->streams[index_];
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (av_seek_frame(format_, index_, start, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(format_, -1, INT64_MIN, 0, 0, 0) < 0) {
      return false;
    }
    avcodec_flush_buffers(context_.get());
    return true;
  }

  AVCodecContext* Context() const { return context_.get(); }
  AVStream* Stream() const { return format_->streams[index_]; }

 private:
  StreamDecoder(AVFormatContext* format, int index, CodecPtr context, PacketPtr packet)
      : format_(format), index_(index), context_(std::move(context)), packet_(std::move(packet)) {}

  AVFormatContext* format_;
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
  std::string path;
  FormatPtr format;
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
    format = OpenInput(path);
    video = StreamDecoder::Open(format.get(), AVMEDIA_TYPE_VIDEO);
    if (!video) throw GameError("no video stream");
    const AVRational rate = av_guess_frame_rate(format.get(), video->Stream(), nullptr);
    fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25;
    const AVCodec* audioCodec = nullptr;
    hasAudio = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &audioCodec, 0) >= 0;
    const int first = video->Next(frame.get());
    if (first == AVERROR_EOF) throw GameError("no video frame could be decoded");
    Check(first);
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

VideoDecoder::VideoDecoder(const std::string& path) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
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

void VideoDecoder::Rewind() {
  Impl& d = *impl_;
  d.pending = false;
  d.index = 0;
  if (d.video && d.video->Rewind()) return;
  // The file can't seek: open it again.
  d.video.reset();
  d.format.reset();
  try {
    d.Open();
  } catch (const GameError&) {
    d.video.reset();  // it plays no more
  }
}

std::vector<std::int16_t> VideoDecoder::DecodeAudio(int rate, int channels) {
  std::vector<std::int16_t> samples;
  if (!impl_->hasAudio || rate <= 0 || channels <= 0) return samples;
  try {
    // A second handle on the file, so that the video's reading position stays where it is.
    FormatPtr format = OpenInput(impl_->path);
    std::optional<StreamDecoder> audio = StreamDecoder::Open(format.get(), AVMEDIA_TYPE_AUDIO);
    if (!audio) return samples;
    FramePtr frame = NewFrame();
    SwrPtr resampler;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);

    auto convert = [&](const std::uint8_t** in, int inCount) {
      const int room = swr_get_out_samples(resampler.get(), inCount);
      if (room <= 0) return 0;
      const std::size_t used = samples.size();
      samples.resize(used + static_cast<std::size_t>(room) * channels);
      auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + used);
      const int got = swr_convert(resampler.get(), &out, room, in, inCount);
      samples.resize(used + static_cast<std::size_t>(got > 0 ? got : 0) * channels);
      return got;
    };

    while (audio->Next(frame.get()) == 0) {
      if (!resampler) {
        AVChannelLayout inLayout;
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
          av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
        } else if (av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0) {
          break;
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
          break;
        }
      }
      convert(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    }
    if (resampler) {
      while (convert(nullptr, 0) > 0) {
      }
    }
    av_channel_layout_uninit(&outLayout);
  } catch (const GameError&) {
    // Whatever was decoded before the failure plays.
  }
  return samples;
}

void ProbeMedia(const std::string& path) {
  FormatPtr format = OpenInput(path);
  std::optional<StreamDecoder> decoder = StreamDecoder::Open(format.get(), AVMEDIA_TYPE_AUDIO);
  if (!decoder) decoder = StreamDecoder::Open(format.get(), AVMEDIA_TYPE_VIDEO);
  if (!decoder) throw GameError("no audio or video stream");
  FramePtr frame = NewFrame();
  const int first = decoder->Next(frame.get());
  if (first == AVERROR_EOF) throw GameError("no audio or video frame could be decoded");
  Check(first);
}

}  // namespace rotorix::platform
