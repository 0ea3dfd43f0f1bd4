// Sounds that overlap never clip: the limiter on its own (a table of loud and quiet signals), then the
// whole mix captured through SDL's disk audio driver at the default volumes: the game's music with its
// explosions over it.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "assets/catalogue.h"
#include "os/process.h"
#include "platform/formats/video_decoder.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/limiter.h"
#include "platform/toolkit/sdl_handles.h"
#include "platform/toolkit/sound.h"
#include "platform/toolkit/trace.h"
#include "sandbox.h"

namespace rotorix {
namespace {

using platform::Limiter;

constexpr int kRate = 44100;
constexpr int kLookAhead = kRate * 5 / 1000;

// A stereo signal: each sample the sum of sines of the given amplitudes (in full scale), for `ms`.
std::vector<std::int16_t> Sines(const std::vector<double>& amplitudes, int ms) {
  const int frames = kRate * ms / 1000;
  std::vector<std::int16_t> out;
  out.reserve(static_cast<std::size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    double v = 0;
    for (std::size_t k = 0; k < amplitudes.size(); ++k)
      v += amplitudes[k] * std::sin(2 * std::numbers::pi * (110.0 * static_cast<double>(k + 1)) * i / kRate);
    const auto s = static_cast<std::int16_t>(std::clamp(std::lround(v * 32767), -32768L, 32767L));
    out.push_back(s);
    out.push_back(static_cast<std::int16_t>(-s));
  }
  return out;
}

// What SDL_mixer does with sounds played together: each brought down to its mixing level, then added
// with saturation.
std::vector<std::int16_t> MixedWithRoom(const std::vector<std::vector<std::int16_t>>& sounds) {
  std::size_t length = 0;
  for (const auto& s : sounds) length = std::max(length, s.size());
  std::vector<std::int16_t> mix(length, 0);
  for (auto s : sounds) {
    Limiter::MakeRoom(s.data(), s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
      mix[i] = static_cast<std::int16_t>(std::clamp(mix[i] + s[i], -32768, 32767));
  }
  return mix;
}

int Clipped(const std::vector<std::int16_t>& samples) {
  return static_cast<int>(std::count_if(samples.begin(), samples.end(),
                                        [](std::int16_t s) { return s >= 32767 || s <= -32767; }));
}

int Peak(const std::vector<std::int16_t>& samples, std::size_t from = 0) {
  int peak = 0;
  for (std::size_t i = from; i < samples.size(); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  return peak;
}

struct LimiterCase {
  const char* name;
  std::vector<std::vector<double>> sounds;  // each sound's sines
  bool limited;                             // louder together than full scale
};

TEST(Limiter, NothingPassesTheCeilingAndASoundAloneKeepsItsLevel) {
  const std::vector<LimiterCase> cases = {
      {"one sound at half scale", {{0.5}}, false},
      {"one sound just below full scale", {{0.95}}, false},
      {"two quiet sounds", {{0.3}, {0.4}}, false},
      {"music and an explosion, both full", {{1.0}, {0, 1.0}}, true},
      {"four full sounds", {{1.0}, {0, 1.0}, {0, 0, 1.0}, {0, 0, 0, 1.0}}, true},
      {"a chord near full", {{0.45, 0.45, 0.45}}, true},
  };
  for (const LimiterCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::int16_t>> sounds;
    for (const auto& sines : c.sounds) sounds.push_back(Sines(sines, 500));
    std::vector<std::int16_t> mixed = MixedWithRoom(sounds);
    std::vector<std::int16_t> plain(mixed.size(), 0);  // as it would be mixed with no headroom
    for (const auto& s : sounds)
      for (std::size_t i = 0; i < s.size(); ++i)
        plain[i] = static_cast<std::int16_t>(std::clamp(plain[i] + s[i], -32768, 32767));

    Limiter limiter(2, kLookAhead, kRate / 5);
    // In pieces of the sound device's size, as the mixer hands them over.
    for (std::size_t at = 0; at < mixed.size(); at += 2048)
      limiter.Process(mixed.data() + at, std::min<std::size_t>(2048, mixed.size() - at));

    EXPECT_EQ(Clipped(mixed), 0);
    EXPECT_LE(Peak(mixed), Limiter::kCeiling);
    if (c.limited) {
      EXPECT_GT(Clipped(plain), 0) << "the case should clip without the limiter";
      EXPECT_GE(Peak(mixed), 0.95 * Limiter::kCeiling) << "the level is turned down only as far as it must";
    } else {
      // The same sound, delayed by the look-ahead, within the rounding of its quarter level.
      const std::size_t delay = static_cast<std::size_t>(kLookAhead) * 2;
      int worst = 0;
      for (std::size_t i = delay; i < mixed.size(); ++i)
        worst = std::max(worst, std::abs(mixed[i] - plain[i - delay]));
      EXPECT_LE(worst, 4);
    }
  }
}

// ---- The whole mix, captured ----------------------------------------------------

// The sound device on SDL's disk driver, writing what it plays to a file as fast as it can.
class Captured {
 public:
  explicit Captured(std::string file) : file_(std::move(file)) {
    Mix_CloseAudio();
    while (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    os::SetEnv("SDL_AUDIODRIVER", "disk");
    os::SetEnv("SDL_DISKAUDIOFILE", file_.c_str());
    os::SetEnv("SDL_DISKAUDIODELAY", "0");
  }
  ~Captured() {
    while (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    os::SetEnv("SDL_AUDIODRIVER", "dummy");
  }
  std::vector<std::int16_t> Samples() const {
    std::ifstream in(file_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

 private:
  std::string file_;
};

// The first seconds of the game's music, decoded as the music's stream decodes it.
std::vector<std::int16_t> MusicStart(const platform::AudioDevice& device, int seconds) {
  platform::AudioTrackDecoder decoder(std::string(ROTORIX_DATA_DIR) + "/music/game.mp3", device.Rate(),
                                      device.Channels());
  std::vector<std::int16_t> samples;
  const std::size_t wanted = static_cast<std::size_t>(device.Rate() * device.Channels() * seconds);
  while (samples.size() < wanted && decoder.DecodeMore(samples)) {
  }
  samples.resize(std::min(samples.size(), wanted));
  Limiter::MakeRoom(samples.data(), samples.size());
  return samples;
}

class NoEvents final : public platform::EventSource {
 public:
  std::optional<platform::InputEvent> Next(std::int64_t) override { return std::nullopt; }
};

TEST(Mixing, TheMusicAndItsExplosionsNeverClipAtTheDefaultVolumes) {
  testing::Sandbox box;
  Captured capture(box.Scratch("captured.raw").string());
  std::vector<std::int16_t> samples;
  {
    platform::AudioDevice device(true);
    if (!device.IsOpen()) GTEST_SKIP() << "no disk audio driver: " << device.Error();
    ASSERT_TRUE(device.MixesWithHeadroom());
    ASSERT_EQ(device.Channels(), 2);
    platform::VirtualClock clock;
    NoEvents events;
    platform::Trace trace;
    platform::Application app(clock, events, trace, nullptr);
    platform::TDXSound sound(device);
    sound.Initialize();
    platform::TDXWaveList waves(app, sound);
    assets::FillWaveList(waves);

    std::vector<std::int16_t> music = MusicStart(device, 8);
    std::unique_ptr<Mix_Chunk, platform::ChunkDeleter> musicChunk(
        Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(music.data()), static_cast<Uint32>(music.size() * 2)));
    ASSERT_TRUE(musicChunk);
    ASSERT_GE(device.Play(musicChunk.get(), -1, platform::AudioDevice::Kind::Music), 0);
    // Three explosions, the later ones over the earlier, as when shots hit one after another.
    for (int i = 0; i < 3; ++i) waves.PlayWave("exploze");
    // The disk driver plays as fast as it can: the explosions are over in moments, the music loops on.
    while (Mix_Playing(-1) > 1) {
    }
    Mix_HaltChannel(-1);
  }
  samples = capture.Samples();
  ASSERT_GT(samples.size(), static_cast<std::size_t>(kRate) * 2 * 2) << "less than two seconds captured";
  EXPECT_EQ(Clipped(samples), 0);
  EXPECT_GE(Peak(samples), 0.8 * Limiter::kCeiling) << "the mix keeps its level";
}

}  // namespace
}  // namespace rotorix
