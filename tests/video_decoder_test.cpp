/*
 * Builds small AVI files with FFmpeg's own encoders and checks that the decoders give back the
 * same picture, timing and sound. WriteAvi encodes solid colour frames and a constant audio level,
 * so an expected pixel or sample is known without any stored media. The fixture puts these files,
 * and plain text ones, in a temporary folder that is removed after each test. The tests then read
 * them through VideoDecoder, AudioTrackDecoder and ProbeMedia, covering normal playback,
 * rewinding, interruption and the reasons given for refusal.
 */
#include "platform/formats/video_decoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/toolkit/error.h"

namespace rotorix::platform {
namespace {

// Ten frames at 10 fps make exactly one second of picture, the same length as the default sound
// track. WriteAvi also relies on this equality: it cuts a second of sound into kFrames blocks, so
// one step of its loop is a tenth of a second in both tracks.
constexpr int kWidth = 64, kHeight = 48, kFrames = 10, kFps = 10;
constexpr int kAudioRate = 8000, kAudioLevel = 8000;

struct Rgb {
  int r, g, b;
};

// Writes an AVI of kFrames solid frames of `colour` (when `video` names an encoder) and audioSeconds of mono
// 16-bit PCM at a constant level (when `audio`). Returns false when the encoders refuse.
bool WriteAvi(const std::string& path, AVCodecID video, Rgb colour, bool audio, int audioSeconds = 1) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return false;
  struct Track {
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
  };
  std::vector<Track> tracks;
  // The track is stored before its encoder is opened, so the cleanup at the end frees the codec
  // context even when opening fails. Configuration and the global header flag have to come before
  // avcodec_open2, and the stream parameters are copied after it, since opening may fill in extra
  // data that the container needs.
  auto addTrack = [&](AVCodecID id, auto configure) {
    const AVCodec* encoder = avcodec_find_encoder(id);
    if (!encoder) return false;
    Track t{avformat_new_stream(out, nullptr), avcodec_alloc_context3(encoder)};
    tracks.push_back(t);
    configure(t.codec);
    if (out->oformat->flags & AVFMT_GLOBALHEADER) t.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(t.codec, encoder, nullptr) < 0) return false;
    avcodec_parameters_from_context(t.stream->codecpar, t.codec);
    t.stream->time_base = t.codec->time_base;
    return true;
  };
  const bool jpeg = video == AV_CODEC_ID_MJPEG;
  bool ok = true;
  if (video != AV_CODEC_ID_NONE) {
    ok = ok && addTrack(video, [&](AVCodecContext* c) {
           c->width = kWidth;
           c->height = kHeight;
           c->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
           c->color_range = jpeg ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
           c->time_base = {1, kFps};
           c->framerate = {kFps, 1};
         });
  }
  if (audio) {
    ok = ok && addTrack(AV_CODEC_ID_PCM_S16LE, [](AVCodecContext* c) {
           c->sample_fmt = AV_SAMPLE_FMT_S16;
           c->sample_rate = kAudioRate;
           c->ch_layout = AV_CHANNEL_LAYOUT_MONO;
           c->time_base = {1, kAudioRate};
         });
  }
  // The header goes out after the tracks are set up, because it describes the streams. The chain
  // stops at the first failure, and then neither the frame loop nor the trailer runs.
  ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
       avformat_write_header(out, nullptr) >= 0;

  AVPacket* packet = av_packet_alloc();
  auto encode = [&](std::size_t track, AVFrame* frame) {
    Track& t = tracks[track];
    avcodec_send_frame(t.codec, frame);
    // One frame may yield no packet or several, so the encoder is emptied until it has nothing
    // ready. Writing the header may change a stream's time base, hence the rescaling from the
    // codec's. av_interleaved_write_frame takes over the packet's data and leaves it blank for the
    // next turn.
    while (avcodec_receive_packet(t.codec, packet) == 0) {
      av_packet_rescale_ts(packet, t.codec->time_base, t.stream->time_base);
      packet->stream_index = t.stream->index;
      av_interleaved_write_frame(out, packet);
    }
  };
  // BT.601 at the range each encoder expects.
  const double y = 0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b;
  const double cb = 0.564 * (colour.b - y), cr = 0.713 * (colour.r - y);
  const double scale = jpeg ? 1.0 : 219.0 / 255.0, chroma = jpeg ? 1.0 : 224.0 / 255.0;
  // Worked example for MPEG-4 and {200, 60, 40}: y is 99.58, so luma is 16 + 85.5, rounded to 102;
  // cb is -33.6 and cr 71.6, which give 98 and 191. MJPEG uses the full range, without the offset
  // of 16 or the scaling.
  const int planeValue[3] = {static_cast<int>(std::lround((jpeg ? 0 : 16) + y * scale)),
                             static_cast<int>(std::lround(128 + cb * chroma)),
                             static_cast<int>(std::lround(128 + cr * chroma))};
  // Sound may outlast the picture: 60 seconds take 600 steps, and frames are encoded in the first
  // 10 of them.
  const int steps = audio ? std::max(kFrames, audioSeconds * kFrames) : kFrames;
  for (int i = 0; ok && i < steps; ++i) {
    AVFrame* frame = av_frame_alloc();
    if (video != AV_CODEC_ID_NONE && i < kFrames) {
      frame->format = tracks[0].codec->pix_fmt;
      frame->width = kWidth;
      frame->height = kHeight;
      av_frame_get_buffer(frame, 0);
      for (int p = 0; p < 3; ++p) {
        // In 4:2:0 the two chroma planes have half the rows, 24 against 48. Filling the whole
        // linesize covers the row's padding too.
        const int rows = p == 0 ? kHeight : kHeight / 2;
        for (int r = 0; r < rows; ++r)
          std::fill_n(frame->data[p] + r * frame->linesize[p], frame->linesize[p], planeValue[p]);
      }
      frame->pts = i;
      encode(0, frame);
      // The unref drops the picture's buffer and resets the fields, so the same frame can be given
      // an audio buffer below.
      av_frame_unref(frame);
    }
    if (audio) {
      frame->format = AV_SAMPLE_FMT_S16;
      frame->ch_layout = AV_CHANNEL_LAYOUT_MONO;
      frame->sample_rate = kAudioRate;
      frame->nb_samples = kAudioRate / kFrames;
      av_frame_get_buffer(frame, 0);
      std::fill_n(reinterpret_cast<std::int16_t*>(frame->data[0]), frame->nb_samples, kAudioLevel);
      // Audio time counts in samples: with 800 a block, step 3 starts at 2400, which is 0.3 s at
      // 8000 Hz.
      frame->pts = static_cast<std::int64_t>(i) * frame->nb_samples;
      // The audio track is added last, so this index is 1 beside a picture and 0 when sound stands
      // alone.
      encode(tracks.size() - 1, frame);
    }
    av_frame_free(&frame);
  }
  if (ok) {
    // A null frame drains the packets an encoder still holds; they must be written before the
    // trailer closes the file.
    for (std::size_t t = 0; t < tracks.size(); ++t) encode(t, nullptr);
    av_write_trailer(out);
  }
  av_packet_free(&packet);
  // The streams belong to the format context and go with it; the codec contexts need freeing one
  // by one.
  for (Track& t : tracks) avcodec_free_context(&t.codec);
  avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

class VideoDecoderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("rotorix_video_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Avi(const std::string& name, AVCodecID video, Rgb colour, bool audio, int audioSeconds = 1) {
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(WriteAvi(path, video, colour, audio, audioSeconds)) << name;
    return path;
  }
  std::string TextFile(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    return path;
  }

  std::filesystem::path dir_;
};

Rgb From565(std::uint16_t p) {
  const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
  // The top bits are repeated in the low ones so that the full range is reached: 31 becomes 248 |
  // 7 = 255, and 0 stays 0.
  return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

TEST_F(VideoDecoderTest, PlaysEveryFrameInOrderInItsColours) {
  // Colours away from black and white, so that a wrong luma range would show.
  const struct {
    const char* name;
    AVCodecID codec;
    Rgb colour;
  } cases[] = {{"mpeg4", AV_CODEC_ID_MPEG4, {200, 60, 40}}, {"mjpeg", AV_CODEC_ID_MJPEG, {40, 90, 200}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoDecoder decoder(Avi(std::string(c.name) + ".avi", c.codec, c.colour, false));
    EXPECT_EQ(decoder.Width(), kWidth);
    EXPECT_EQ(decoder.Height(), kHeight);
    EXPECT_DOUBLE_EQ(decoder.FrameRate(), kFps);
    EXPECT_FALSE(decoder.HasAudio());
    // Scaled to 32x24 into a wider buffer, whose margin must stay untouched.
    constexpr int kOutW = 32, kOutH = 24, kStride = 40;
    for (int pass = 0; pass < 2; ++pass) {
      // A fresh buffer for each pass, so the second cannot succeed on pixels left by the first.
      std::vector<std::uint16_t> pixels(kStride * kOutH, 0x1234);
      std::vector<double> times;
      while (auto t = decoder.NextFrame(pixels.data(), kOutW, kOutH, kStride * 2)) times.push_back(*t);
      ASSERT_EQ(times.size(), static_cast<std::size_t>(kFrames)) << "pass " << pass;
      for (int i = 0; i < kFrames; ++i) EXPECT_NEAR(times[i], static_cast<double>(i) / kFps, 1e-6);
      const Rgb got = From565(pixels[12 * kStride + 16]);
      EXPECT_NEAR(got.r, c.colour.r, 8);
      EXPECT_NEAR(got.g, c.colour.g, 8);
      EXPECT_NEAR(got.b, c.colour.b, 8);
      EXPECT_EQ(pixels[kOutW], 0x1234);
      // Past the last frame the decoder keeps returning nothing until Rewind, after which the
      // times must start from 0 again.
      EXPECT_FALSE(decoder.NextFrame(pixels.data(), kOutW, kOutH, kStride * 2));
      decoder.Rewind();
    }
  }
}

TEST_F(VideoDecoderTest, DecodesTheSoundTrackPieceByPieceResampled) {
  const std::string file = Avi("with_sound.avi", AV_CODEC_ID_MPEG4, {0, 0, 0}, true);
  VideoDecoder video(file);
  ASSERT_TRUE(video.HasAudio());
  AudioTrackDecoder audio(file, 22050, 2);
  std::vector<std::int16_t> samples;
  std::size_t pieces = 0, largest = 0;
  for (bool more = true; more;) {
    const std::size_t before = samples.size();
    more = audio.DecodeMore(samples);
    largest = std::max(largest, samples.size() - before);
    ++pieces;
    ASSERT_LT(pieces, 1000u) << "the track must come to an end";
  }
  EXPECT_FALSE(audio.DecodeMore(samples)) << "and stay there";
  EXPECT_NEAR(static_cast<double>(samples.size()), 22050.0 * 2, 22050 * 2 * 0.02);  // one second, stereo
  // A packet at a time (a tenth of a second here), never the whole track at once.
  EXPECT_GE(pieces, 10u);
  // 8820 sample pairs, two tenths of a second: twice the length of one packet, which leaves room
  // for what the resampler holds back.
  EXPECT_LE(largest, 22050u * 2 / 5);
  // Rounded down to an even index, so that it falls on the first sample of a stereo pair.
  const std::size_t middle = samples.size() / 2 & ~std::size_t{1};
  ASSERT_GT(samples.size(), middle + 1);
  EXPECT_NEAR(samples[middle], kAudioLevel, 200);
  EXPECT_EQ(samples[middle], samples[middle + 1]);  // mono spread to both channels
  // Decoding the sound leaves the picture where it was.
  std::vector<std::uint16_t> pixels(kWidth * kHeight);
  int frames = 0;
  while (video.NextFrame(pixels.data(), kWidth, kHeight, kWidth * 2)) ++frames;
  EXPECT_EQ(frames, kFrames);
}

// A minute of sound (nearly 1 MB in the file): interrupted after its first piece, only what was already read
// in comes out, and the track is over.
TEST_F(VideoDecoderTest, InterruptedSoundTrackIsOver) {
  AudioTrackDecoder audio(Avi("interrupted.avi", AV_CODEC_ID_NONE, {}, true, 60), 22050, 2);
  std::vector<std::int16_t> samples;
  ASSERT_TRUE(audio.DecodeMore(samples));
  audio.Interrupt();
  // The limit lies below the 600 blocks WriteAvi puts in this file.
  std::size_t calls = 0;
  while (audio.DecodeMore(samples)) ASSERT_LT(++calls, 200u);
  EXPECT_FALSE(audio.DecodeMore(samples));
  EXPECT_LT(samples.size(), 22050u * 2 * 10) << "far from the whole minute";
}

TEST_F(VideoDecoderTest, ProbeAcceptsPlayableFiles) {
  EXPECT_NO_THROW(ProbeMedia(Avi("both.avi", AV_CODEC_ID_MPEG4, {1, 2, 3}, true)));
  EXPECT_NO_THROW(ProbeMedia(Avi("sound_only.avi", AV_CODEC_ID_NONE, {}, true)));
  EXPECT_NO_THROW(ProbeMedia(Avi("picture_only.avi", AV_CODEC_ID_MPEG4, {1, 2, 3}, false)));
}

TEST_F(VideoDecoderTest, UnplayableFilesThrowWithAReason) {
  const std::string text = TextFile("game.mp3", "This is not music.\nJust a few lines of text.\n");
  const std::string renamed = TextFile("intro.avi", "Neither is this a video.\n");
  const std::string empty = TextFile("empty.avi", "");
  const std::string missing = (dir_ / "missing.avi").string();
  const std::string soundOnly = Avi("no_picture.avi", AV_CODEC_ID_NONE, {}, true);
  // An empty result means nothing was thrown, so comparing with "" checks both that the call threw
  // and that it gave a reason. Exceptions other than GameError pass through and fail the test.
  auto reasonOf = [](auto open) -> std::string {
    try {
      open();
    } catch (const GameError& e) {
      return e.what();
    }
    return "";
  };
  for (const std::string& path : {text, renamed, empty, missing}) {
    EXPECT_NE(reasonOf([&] { ProbeMedia(path); }), "") << path;
    // The braces matter: with parentheses, this statement would declare a new variable called path
    // instead of opening the file.
    EXPECT_NE(reasonOf([&] { VideoDecoder{path}; }), "") << path;
  }
  // The same kind of file passes ProbeMedia in the test above; a picture is required only here.
  EXPECT_EQ(reasonOf([&] { VideoDecoder{soundOnly}; }), "no video stream");
  EXPECT_EQ(reasonOf([&] { ProbeMedia(missing); }), "No such file or directory");
  const std::string pictureOnly = Avi("no_sound.avi", AV_CODEC_ID_MPEG4, {1, 2, 3}, false);
  EXPECT_EQ(reasonOf([&] { AudioTrackDecoder(pictureOnly, 22050, 2); }), "no audio stream");
  EXPECT_EQ(reasonOf([&] { AudioTrackDecoder(missing, 22050, 2); }), "No such file or directory");
}

}  // namespace
}  // namespace rotorix::platform
