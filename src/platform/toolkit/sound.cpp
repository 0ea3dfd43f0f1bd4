/*
 * Opens the SDL_mixer device and plays chunks on its mixing channels. An effect goes from its
 * name, through the list, to a chunk decoded on first use, and then to a free channel. On a 16-bit
 * device each chunk's samples are cut to a quarter as they are decoded, and the limiter raises the
 * finished mix again. Both steps hang on the same format test, because one without the other would
 * change the loudness.
 */
#include "platform/toolkit/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/toolkit/application.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/limiter.h"
#include "platform/toolkit/names.h"

namespace rotorix::platform {

namespace {

// The look-ahead of the limiter, and how fast the level comes back after a loud sound.
constexpr int kLookAheadMs = 5;
constexpr int kReleaseMs = 200;

// SDL_mixer calls this with the finished mix, its length in bytes: 4096 bytes are 2048 samples, or
// 1024 stereo frames.
void SDLCALL LimitMix(void* limiter, Uint8* stream, int length) {
  static_cast<Limiter*>(limiter)->Process(reinterpret_cast<std::int16_t*>(stream),
                                          static_cast<std::size_t>(length) / sizeof(std::int16_t));
}

// Sounds are mixed with headroom when the device mixes 16-bit samples, the format the game asks for.
bool DeviceMixes16Bits() {
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  // Mix_QuerySpec returns 0 while no device is open, so the answer is then false.
  return Mix_QuerySpec(&frequency, &format, &channels) != 0 && format == AUDIO_S16SYS;
}

}  // namespace

AudioDevice::AudioDevice(bool allowOpen) {
  if (!allowOpen) {
    error_ = "Couldn't open audio device";
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    error_ = SDL_GetError();
    return;
  }
  // The device may run at another rate or channel count than asked for, so the real ones are read
  // back.
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  rate_ = frequency;
  channels_ = channels;
  mixingChannels_ = Mix_AllocateChannels(16);
  open_ = true;
  if (DeviceMixes16Bits()) {
    // At 44100 Hz this looks 220 frames ahead and releases over 8820.
    limiter_ = std::make_unique<Limiter>(channels_, rate_ * kLookAheadMs / 1000, rate_ * kReleaseMs / 1000);
    Mix_SetPostMix(&LimitMix, limiter_.get());
  }
}

AudioDevice::~AudioDevice() {
  if (open_) {
    // The hook goes first: the limiter it points to is destroyed after this body.
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_CloseAudio();
  }
}

namespace {
int MixVolume(int percent) {
  // Whole-number division rounds down: with a maximum of 128, 50 percent gives 64.
  return MIX_MAX_VOLUME * percent / 100;
}
}  // namespace

int AudioDevice::Play(Mix_Chunk* chunk, int loops, Kind kind) {
  if (!open_ || !chunk) return -1;
  int channel = Mix_PlayChannel(-1, chunk, loops);
  if (channel < 0) {
    // Every channel is busy: double them. Finished channels are reused
    // first, so the count stops growing once enough copies exist.
    mixingChannels_ = Mix_AllocateChannels(mixingChannels_ * 2);
    channel = Mix_PlayChannel(-1, chunk, loops);
  }
  if (channel >= 0) {
    // A channel keeps the volume of its last sound, so it is set anew for each one.
    Mix_Volume(channel, MixVolume(Volume(kind)));
    Mix_SetPanning(channel, 255, 255);
    if (kind == Kind::Music) musicChannels_.push_back(channel);
  }
  return channel;
}

void AudioDevice::MusicStopped(int channel) {
  // A number left here would let SetVolumes give the music's volume to an effect that reuses the
  // channel.
  std::erase(musicChannels_, channel);
}

void AudioDevice::SetVolumes(int music, int effects) {
  musicVolume_ = music;
  effectsVolume_ = effects;
  if (!open_) return;
  for (int channel : musicChannels_) Mix_Volume(channel, MixVolume(music));
}

void TDXSound::Initialize() {
  if (!device_.IsOpen()) throw GameError("Sound device cannot be initialized: " + device_.Error());
  initialized_ = true;
}

TWaveCollectionItem::TWaveCollectionItem(std::string name, std::span<const unsigned char> wav)
    : name_(std::move(name)), wav_(wav) {}

void ChunkDeleter::operator()(Mix_Chunk* c) const {
  Mix_FreeChunk(c);
}

TWaveCollectionItem::~TWaveCollectionItem() = default;

Mix_Chunk* TWaveCollectionItem::Chunk() {
  if (!chunk_) {
    // The wave's bytes are read in place, so their owner must outlive this item; the 1 has
    // SDL_mixer close the reader.
    chunk_.reset(Mix_LoadWAV_RW(SDL_RWFromConstMem(wav_.data(), static_cast<int>(wav_.size())), 1));
    if (!chunk_) throw GameError("Wave '" + name_ + "' cannot be played: " + Mix_GetError());
    // Done once, as the chunk is kept; a second pass would quarter it again.
    if (DeviceMixes16Bits())
      Limiter::MakeRoom(reinterpret_cast<std::int16_t*>(chunk_->abuf), chunk_->alen / sizeof(std::int16_t));
  }
  return chunk_.get();
}

std::size_t TWaveCollectionItem::SampleBytes() {
  return Chunk()->alen;
}

TWaveCollectionItem& TDXWaveList::Add(std::string name, std::span<const unsigned char> wav) {
  items_.push_back(std::make_unique<TWaveCollectionItem>(std::move(name), wav));
  return *items_.back();
}

TWaveCollectionItem& TDXWaveList::WaveByName(std::string_view name) {
  if (TWaveCollectionItem* item = FindByName(items_, name)) return *item;
  throw GameError("Wave '" + std::string(name) + "' not found");
}

void TDXWaveList::PlayWave(TWaveCollectionItem& wave) {
  Trace& trace = app_.GetTrace();
  if (trace.On()) {
    // The volume is written only when it is not the full one the game always had.
    TraceEvent event("sound");
    event.Str("name", wave.Name());
    if (const int volume = sound_.Device().Volume(AudioDevice::Kind::Effect); volume != 100)
      event.Int("volume", volume);
    trace.Emit(event);
  }
  // Checked after the trace, so a silent run still records its sounds.
  if (!sound_.Initialized()) return;
  sound_.Device().Play(wave.Chunk());
}

}  // namespace rotorix::platform
