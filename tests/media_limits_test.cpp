// Media files made to break a player, read the way the game reads its music and intro: each is refused
// with its reason before anything is made for what it claims, or plays; nothing reaches another file or
// the network.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hostile_media.h"
#include "platform/formats/video_decoder.h"
#include "platform/toolkit/error.h"

namespace rotorix::platform {
namespace {

namespace fs = std::filesystem;
using namespace rotorix::testing;

std::string GameMusic() {
  return ReadAll(fs::path(ROTORIX_DATA_DIR) / "music" / "game.mp3");
}

struct HostileCase {
  const char* name;
  MediaKind kind;
  std::function<std::string()> bytes;
  const char* refusal;  // a part of the reason; nullptr: the file plays
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

std::string ReasonOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const GameError& e) {
    return e.what();
  }
  return "";
}

class HostileMedia : public ::testing::TestWithParam<HostileCase> {};

// The player's first look (the media player's open) and the decoding that follows, on the bytes in memory.
TEST_P(HostileMedia, IsRefusedWithItsReasonOrPlays) {
  const HostileCase& c = GetParam();
  const std::string bytes = c.bytes();
  ASSERT_FALSE(bytes.empty()) << "the case's file could not be made";
  const MediaSource source(c.name, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                           c.kind);
  const std::string reason = ReasonOf([&] {
    ProbeMedia(source);
    if (c.kind == MediaKind::Video) {
      VideoDecoder video(source);
      std::vector<std::uint16_t> px(64 * 48);
      EXPECT_TRUE(video.NextFrame(px.data(), 64, 48, 128).has_value());
      if (!video.HasAudio()) return;
    }
    AudioTrackDecoder sound(source, 44100, 2);
    std::vector<std::int16_t> samples;
    for (int piece = 0; piece < 50 && sound.DecodeMore(samples);) ++piece;
    EXPECT_FALSE(samples.empty());
  });
  if (!c.refusal) {
    EXPECT_EQ(reason, "");
  } else if (*c.refusal == '\0') {
    SUCCEED() << "refused or played: " << reason;  // what counts is that nothing went wrong on the way
  } else {
    EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
  }
}

const char* const kNotOurKind = "not a kind of file the game plays";

INSTANTIATE_TEST_SUITE_P(
    Media, HostileMedia,
    ::testing::Values(
        HostileCase{"DashManifestAsMusic", MediaKind::Music, DashManifest, kNotOurKind},
        HostileCase{"SdpSessionAsMusic", MediaKind::Music, SdpSession, kNotOurKind},
        HostileCase{"HlsPlaylistAsMusic", MediaKind::Music, HlsPlaylist, kNotOurKind},
        HostileCase{"ConcatPlaylistAsMusic", MediaKind::Music, [] { return ConcatPlaylist("/dev/zero"); },
                    kNotOurKind},
        HostileCase{"ConcatPlaylistAsIntro", MediaKind::Video, [] { return ConcatPlaylist("intro.avi"); },
                    kNotOurKind},
        HostileCase{"PngPictureAsIntro", MediaKind::Video, [] { return PngHeader(16000, 16000); },
                    kNotOurKind},
        HostileCase{"WavAtOneHertzInBlocksOf48000Bytes", MediaKind::Music,
                    [] { return Wav(1, 1, 48000, 96000); }, "sound at 1 samples a second"},
        HostileCase{"WavAtOneHertz", MediaKind::Music, [] { return Wav(1, 1, 2, 8000); },
                    "sound at 1 samples a second"},
        HostileCase{"WavAtTwoBillionHertz", MediaKind::Music, [] { return Wav(2'000'000'000, 1, 2, 8000); },
                    "sound at 2000000000 samples a second"},
        HostileCase{"WavOfNineChannels", MediaKind::Music, [] { return Wav(8000, 9, 18, 8000); },
                    "9 sound channels"},
        HostileCase{"WavInBlocksOfOverFourSeconds", MediaKind::Music,
                    [] { return Wav(8000, 1, 65534, 65534); }, "sound in blocks of more than 4 seconds"},
        HostileCase{"PlainWav", MediaKind::Music, [] { return Wav(22050, 2, 4, 88200); }, nullptr},
        HostileCase{"PlainIntro", MediaKind::Video, [] { return AviBytes({}); }, nullptr},
        HostileCase{"IntroWithAOneHertzSoundtrack", MediaKind::Video,
                    [] {
                      AviSpec spec;
                      spec.audioRate = 1;
                      return AviBytes(spec);
                    },
                    "sound at 1 samples a second"},
        HostileCase{"Mp3WithA16000PixelCover", MediaKind::Music,
                    [] { return Id3Cover(PngHeader(16000, 16000)) + GameMusic(); }, nullptr},
        HostileCase{"PlainMp4Intro", MediaKind::Video,
                    [] {
                      AviSpec spec;
                      spec.container = "mov";
                      spec.audioRate = 8000;
                      return AviBytes(spec);
                    },
                    nullptr},
        HostileCase{"Mp4Of50MillionSamplesOfOneSize", MediaKind::Video,
                    [] { return Mp4Claiming("stsz", 50'000'000); }, "sample tables of"},
        HostileCase{"Mp4Of4BillionSamplesInOneRun", MediaKind::Video,
                    [] { return Mp4Claiming("stts", 4'000'000'000u); }, "sample tables of"},
        HostileCase{"Mp4WithChunksNearTheEndOfTheNumbersBehindATag", MediaKind::Video,
                    [] { return Id3Cover("cover") + Mp4ChunksAt(0x7ffffffffffffff0); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The fuzz seeds for the music, the inputs fuzzing found among them (a stream that changes its format
// part-way), each read to its end as the game reads music: it plays or is refused, nothing else.
TEST(HostileMusic, EveryFuzzSeedPlaysOrIsRefused) {
  const fs::path seeds = fs::path(ROTORIX_DATA_DIR) / ".." / "tests" / "fuzz" / "corpus" / "fuzz_music";
  for (const auto& seed : fs::directory_iterator(seeds)) {
    SCOPED_TRACE(seed.path().filename());
    const std::string bytes = ReadAll(seed.path());
    const MediaSource source("seed", {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                             MediaKind::Music);
    ReasonOf([&] {
      AudioTrackDecoder sound(source, 44100, 2);
      std::vector<std::int16_t> samples;
      while (sound.DecodeMore(samples)) samples.clear();
    });
  }
}

// Intros whose pictures are far larger than any screen: refused from the header when it says so, and at the
// first frame when only the frames do, before a picture of that size is made.
TEST(HostileIntro, PicturesOver4096ASideAreRefused) {
  const fs::path dir = fs::temp_directory_path() / ("hostile-intro-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string honest = (dir / "honest.avi").string(), lying = (dir / "lying.avi").string();
  ASSERT_TRUE(WriteAvi(honest, PngAvi(16000, 16000, 16000, 16000)));
  ASSERT_TRUE(WriteAvi(lying, PngAvi(64, 48, 16000, 16000)));
  EXPECT_EQ(ReasonOf([&] { VideoDecoder v(honest); }),
            "pictures of 16000x16000 pixels (the game shows up to 4096x4096)");
  EXPECT_NE(ReasonOf([&] { VideoDecoder v(lying); }), "");
  fs::remove_all(dir);
}

// A FLAC file's metadata blocks may legally be as large as 16 MiB, more than one step reads: a large one is
// passed over as a large tag is, and the music plays.
TEST(HostileMusic, AFlacWithTheLargestCoverPicturePlays) {
  const std::string flac = FlacSilence();
  ASSERT_GT(flac.size(), 42u);
  const fs::path file = fs::temp_directory_path() / ("huge-cover-" + std::to_string(::getpid()) + ".flac");
  WriteFlacWithHugePicture(file, flac);
  EXPECT_EQ(ReasonOf([&] { ProbeMedia(file.string()); }), "");
  AudioTrackDecoder sound(file.string(), 44100, 2);
  std::vector<std::int16_t> samples;
  while (samples.size() < 44100 && sound.DecodeMore(samples)) {
  }
  EXPECT_GE(samples.size(), 44100u) << "a second of sound";
  fs::remove(file);
}

// A tag before the sound is passed over, not read: a 20 MB one (a hole on disk) keeps the music playable.
TEST(HostileMusic, AHugeTagBeforeTheSoundIsPassedOver) {
  const fs::path file = fs::temp_directory_path() / ("huge-tag-" + std::to_string(::getpid()) + ".mp3");
  WriteAfterHugeTag(file, 20u << 20, GameMusic());
  EXPECT_EQ(ReasonOf([&] { ProbeMedia(file.string()); }), "");
  AudioTrackDecoder sound(file.string(), 44100, 2);
  std::vector<std::int16_t> samples;
  EXPECT_TRUE(sound.DecodeMore(samples));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_LT(info.st_blocks * 512, 4 << 20) << "the tag's hole took disk space";
  fs::remove(file);
}

}  // namespace
}  // namespace rotorix::platform
