#include "platform/toolkit/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/toolkit/application.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/names.h"

namespace rotorix::platform {

AudioDevice::AudioDevice(bool allowOpen) {
  if (!allowOpen) {
    error_ = "Couldn't open audio device";
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    error_ = SDL_GetError();
    return;
  }
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  rate_ = frequency;
  channels_ = channels;
  mixingChannels_ = Mix_AllocateChannels(16);
  open_ = true;
}

AudioDevice::~AudioDevice() {
  if (open_) {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_CloseAudio();
  }
}

int AudioDevice::Play(Mix_Chunk* chunk, int loops) {
  if (!open_ || !chunk) return -1;
  int channel = Mix_PlayChannel(-1, chunk, loops);
  if (channel < 0) {
    // Every channel is busy: double them. Finished channels are reused
    // first, so the count stops growing once enough copies exist.
    mixingChannels_ = Mix_AllocateChannels(mixingChannels_ * 2);
    channel = Mix_PlayChannel(-1, chunk, loops);
  }
  if (channel >= 0) {
    Mix_Volume(channel, MIX_MAX_VOLUME);
    Mix_SetPanning(channel, 255, 255);
  }
  return channel;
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
    chunk_.reset(Mix_LoadWAV_RW(SDL_RWFromConstMem(wav_.data(), static_cast<int>(wav_.size())), 1));
    if (!chunk_) throw GameError("Wave '" + name_ + "' cannot be played: " + Mix_GetError());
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
  if (trace.On()) trace.Emit(TraceEvent("sound").Str("name", wave.Name()));
  if (!sound_.Initialized()) return;
  sound_.Device().Play(wave.Chunk());
}

}  // namespace rotorix::platform
