#include "platform/toolkit/audio_stream.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "files/regular_file.h"
#include "platform/formats/video_decoder.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/limiter.h"
#include "platform/toolkit/sound.h"

namespace rotorix::platform {

// What the decoding thread and the sound device's thread share: the samples decoded but not yet played,
// in a ring of fixed size, and the state of both ends.
struct AudioStream::Shared {
  std::string name;  // the file, for the console
  std::unique_ptr<AudioTrackDecoder> decoder;
  std::mutex mutex;
  std::condition_variable room;  // the device has played some samples, or the stream stops
  std::vector<std::int16_t> ring;
  std::size_t readAt = 0;
  std::size_t count = 0;
  bool stopping = false;
  bool decoded = false;  // the decoder has handed over its last samples
  std::atomic<bool> finished{false};

  // The channel plays a looping stretch of silence; this effect writes the track over it.
  std::vector<Uint8> silence = std::vector<Uint8>(4096, 0);
  std::unique_ptr<Mix_Chunk, ChunkDeleter> carrier;
  AudioDevice* device = nullptr;
  bool headroom = false;  // the track is mixed at a quarter level, as every sound
  int channel = -1;
  std::thread thread;

  // The sound device's thread: hands over what has been decoded, silence where nothing is yet.
  static void Play(int, void* stream, int length, void* self) {
    auto& s = *static_cast<Shared*>(self);
    auto* out = static_cast<std::int16_t*>(stream);
    std::size_t wanted = static_cast<std::size_t>(length) / sizeof(std::int16_t);
    {
      const std::lock_guard lock(s.mutex);
      while (wanted > 0 && s.count > 0) {
        const std::size_t n = std::min({wanted, s.count, s.ring.size() - s.readAt});
        std::copy_n(s.ring.data() + s.readAt, n, out);
        out += n;
        wanted -= n;
        s.count -= n;
        s.readAt = (s.readAt + n) % s.ring.size();
      }
      if (s.decoded && s.count == 0) s.finished = true;
    }
    std::fill_n(out, wanted, std::int16_t{0});
    s.room.notify_one();
  }

  void Stop() {
    // Halting the channel removes the effect under the device's lock: no sound callback runs after this.
    if (channel >= 0) {
      Mix_HaltChannel(channel);
      device->MusicStopped(channel);
    }
    channel = -1;
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    room.notify_all();
    decoder->Interrupt();  // a read under way gives up
    if (thread.joinable()) thread.join();
  }

  // The decoding thread. Nothing it meets may end the game: a failure ends this sound alone, with one line
  // for whoever reads the console, and the track plays out as far as it was decoded.
  void Decode() {
    try {
      DecodeAll();
    } catch (const std::exception& e) {
      files::Report(name, "decode", e.what());
    }
    const std::lock_guard lock(mutex);
    decoded = true;
  }

  // One piece at a time, each waiting for room in the ring.
  void DecodeAll() {
    std::vector<std::int16_t> piece;
    for (bool more = true; more;) {
      piece.clear();
      more = decoder->DecodeMore(piece);
      if (headroom) Limiter::MakeRoom(piece.data(), piece.size());
      std::unique_lock lock(mutex);
      for (std::size_t at = 0; at < piece.size();) {
        room.wait(lock, [this] { return stopping || count < ring.size(); });
        if (stopping) return;
        const std::size_t writeAt = (readAt + count) % ring.size();
        const std::size_t n = std::min({piece.size() - at, ring.size() - count, ring.size() - writeAt});
        std::copy_n(piece.data() + at, n, ring.data() + writeAt);
        count += n;
        at += n;
      }
      if (stopping) return;
    }
  }
};

AudioStream::AudioStream(AudioDevice& device, const std::string& path) : shared_(std::make_unique<Shared>()) {
  Shared& s = *shared_;
  if (!device.IsOpen()) throw GameError("no sound device");
  s.name = path;
  s.decoder = std::make_unique<AudioTrackDecoder>(path, device.Rate(), device.Channels());
  s.ring.resize(static_cast<std::size_t>(device.Rate()) * device.Channels() * kAheadMs / 1000);
  s.carrier.reset(Mix_QuickLoad_RAW(s.silence.data(), static_cast<Uint32>(s.silence.size())));
  if (!s.carrier) throw GameError(Mix_GetError());
  s.device = &device;
  s.headroom = device.MixesWithHeadroom();
  s.channel = device.Play(s.carrier.get(), -1, AudioDevice::Kind::Music);
  if (s.channel < 0 || !Mix_RegisterEffect(s.channel, &Shared::Play, nullptr, &s)) {
    const std::string why = Mix_GetError();
    s.Stop();
    throw GameError(why);
  }
  s.thread = std::thread([&s] { s.Decode(); });
}

AudioStream::~AudioStream() {
  shared_->Stop();
}

bool AudioStream::Finished() const {
  return shared_->finished;
}

}  // namespace rotorix::platform
