#pragma once
// Sound: the audio device (opened once, shared by the effects, the music and
// the intro's soundtrack), the game's sound device component and its list of
// named effects.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct Mix_Chunk;

namespace rotorix::platform {

class Application;
class Limiter;

class AudioDevice {
 public:
  // With allowOpen false, opening fails as on a machine without a sound card.
  explicit AudioDevice(bool allowOpen = true);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
  bool IsOpen() const { return open_; }
  const std::string& Error() const { return error_; }
  int Rate() const { return rate_; }
  int Channels() const { return channels_; }
  // What a sound is, for its volume: a sound effect, or the music (and the intro's soundtrack).
  enum class Kind { Effect, Music };
  // Plays a chunk on a free mixing channel, adding channels when all are busy, at its kind's volume; loops
  // -1 repeats it until the channel is halted. Returns the channel, or -1.
  int Play(Mix_Chunk* chunk, int loops = 0, Kind kind = Kind::Effect);
  // The music's channel is halted: it goes back to the effects.
  void MusicStopped(int channel);
  int MixingChannels() const { return mixingChannels_; }
  // Every sound is mixed at a quarter of its level and the sum brought back up by a limiter
  // (limiter.h), so sounds that overlap never clip; a sound's samples are made ready with MakeRoom.
  // True unless the device took another sample format than 16 bits.
  bool MixesWithHeadroom() const { return limiter_ != nullptr; }

  // The volumes, 0 to 100; a change is heard at once in the music and in every effect started after it.
  void SetVolumes(int music, int effects);
  int Volume(Kind kind) const { return kind == Kind::Music ? musicVolume_ : effectsVolume_; }

 private:
  bool open_ = false;
  std::string error_;
  int rate_ = 44100;
  int channels_ = 2;
  int mixingChannels_ = 0;
  int musicVolume_ = 100;
  int effectsVolume_ = 100;
  std::vector<int> musicChannels_;
  std::unique_ptr<Limiter> limiter_;
};

class TDXSound {
 public:
  explicit TDXSound(AudioDevice& device) : device_(device) {}
  // Fails when there is no usable sound device.
  void Initialize();
  bool Initialized() const { return initialized_; }
  AudioDevice& Device() { return device_; }

 private:
  AudioDevice& device_;
  bool initialized_ = false;
};

struct ChunkDeleter {
  void operator()(Mix_Chunk* c) const;
};

class TWaveCollectionItem {
 public:
  TWaveCollectionItem(std::string name, std::span<const unsigned char> wav);
  ~TWaveCollectionItem();
  const std::string& Name() const { return name_; }
  // The chunk, decoded on first use once the device is open.
  Mix_Chunk* Chunk();
  std::size_t SampleBytes();

 private:
  std::string name_;
  std::span<const unsigned char> wav_;
  std::unique_ptr<Mix_Chunk, ChunkDeleter> chunk_;
};

class TDXWaveList {
 public:
  TDXWaveList(Application& app, TDXSound& sound) : app_(app), sound_(sound) {}
  TWaveCollectionItem& Add(std::string name, std::span<const unsigned char> wav);
  // Fails with "Wave '%s' not found".
  TWaveCollectionItem& WaveByName(std::string_view name);
  // Starts a copy of the sound at once and returns; copies overlap freely.
  // Before the sound device is initialised this plays nothing.
  void PlayWave(TWaveCollectionItem& wave);
  // The sound of that name (failing as WaveByName does).
  void PlayWave(std::string_view name) { PlayWave(WaveByName(name)); }

 private:
  Application& app_;
  TDXSound& sound_;
  std::vector<std::unique_ptr<TWaveCollectionItem>> items_;
};

}  // namespace rotorix::platform
