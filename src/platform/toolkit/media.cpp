#include "platform/toolkit/media.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <vector>

#include "platform/formats/video_decoder.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/names.h"
#include "platform/toolkit/sdl_handles.h"
#include "platform/toolkit/sound.h"

namespace rotorix::platform {

namespace {

struct MusicDeleter {
  void operator()(Mix_Music* m) const { Mix_FreeMusic(m); }
};
struct ChunkDeleter {
  void operator()(Mix_Chunk* c) const { Mix_FreeChunk(c); }
};

bool IsVideoFile(const std::string& path) {
  return path.size() >= 4 && SDL_strcasecmp(path.c_str() + path.size() - 4, ".avi") == 0;
}

}  // namespace

// A video shown in a panel at its own frame rate, its soundtrack on a mixing
// channel of its own. The soundtrack is decoded beside the start-up, on a
// second handle on the file, and joins the picture where it stands then.
struct VideoPlayback {
  std::unique_ptr<VideoDecoder> decoder;
  SurfacePtr frame;                                 // the latest frame, scaled to the panel
  std::future<std::vector<std::int16_t>> decoding;  // made after the decoder, so it ends before it goes
  std::vector<std::int16_t> pcm;
  std::unique_ptr<Mix_Chunk, ChunkDeleter> soundtrack;
  int channel = -1;
  bool soundWanted = false;  // played from the start: the soundtrack joins in
  std::int64_t startMs = 0;
  long shownFrames = 0;
  bool atEnd = false;
  bool hasFrame = false;
};

struct TMediaPlayer::Impl {
  std::unique_ptr<Mix_Music, MusicDeleter> music;
  std::optional<VideoPlayback> video;
  std::unique_ptr<TTimer> videoTimer;
  TPanel* panel = nullptr;
  bool started = false;
  bool playing = false;
};

TMediaPlayer::TMediaPlayer(Application& app, AudioDevice& audio, std::string screenName)
    : app_(app), audio_(audio), screenName_(std::move(screenName)), impl_(std::make_unique<Impl>()) {}

TMediaPlayer::~TMediaPlayer() {
  Halt();
}

void TMediaPlayer::TraceCommand(const char* cmd) {
  Trace& trace = app_.GetTrace();
  if (trace.On()) trace.Emit(TraceEvent("media").Str("screen", screenName_).Str("cmd", cmd));
}

void TMediaPlayer::Open(const std::string& windowsPath) {
  const std::string path = LocalPath(windowsPath);
  try {
    if (IsVideoFile(path)) {
      VideoPlayback v;
      v.decoder = std::make_unique<VideoDecoder>(path);
      if (audio_.IsOpen() && v.decoder->HasAudio()) {
        v.decoding = std::async(std::launch::async, [decoder = v.decoder.get(), rate = audio_.Rate(),
                                                     channels = audio_.Channels()] {
          return decoder->DecodeAudio(rate, channels);
        });
      }
      impl_->video.emplace(std::move(v));
    } else {
      ProbeMedia(path);
      if (audio_.IsOpen()) {
        impl_->music.reset(Mix_LoadMUS(path.c_str()));
        if (!impl_->music) throw GameError(Mix_GetError());
      }
    }
  } catch (const std::exception& e) {
    throw GameError("Cannot open media file " + windowsPath + ": " + e.what());
  }
}

void TMediaPlayer::SetDisplay(TPanel& panel) {
  impl_->panel = &panel;
  panel.onPaintContent = [this](Canvas& canvas, int x, int y) {
    if (impl_->video && impl_->video->hasFrame) canvas.Draw(impl_->video->frame.get(), x, y);
  };
}

void TMediaPlayer::Play() {
  TraceCommand("play");
  if (impl_->video) {
    VideoPlayback& v = *impl_->video;
    if (v.atEnd) {  // a finished video starts again from the beginning
      v.decoder->Rewind();
      v.atEnd = false;
      v.shownFrames = 0;
    }
    if (impl_->playing) return;
    const Rect panel =
        impl_->panel ? impl_->panel->Bounds() : Rect{0, 0, v.decoder->Width(), v.decoder->Height()};
    if (!v.frame) {
      v.frame.reset(SDL_CreateRGBSurfaceWithFormat(0, panel.width, panel.height, 16, SDL_PIXELFORMAT_RGB565));
    }
    v.startMs =
        app_.GetClock().NowMs() - static_cast<std::int64_t>(v.shownFrames * 1000 / v.decoder->FrameRate());
    impl_->playing = true;
    v.soundWanted = v.shownFrames == 0;
    StartSoundtrack(v);
    const int interval = std::max(10, static_cast<int>(std::lround(1000.0 / v.decoder->FrameRate())));
    impl_->videoTimer = std::make_unique<TTimer>(app_, "", interval, [this] {
      VideoPlayback& vp = *impl_->video;
      // Frames due by now; a late player skips ahead rather than slowing.
      const auto due =
          static_cast<long>((app_.GetClock().NowMs() - vp.startMs) * vp.decoder->FrameRate() / 1000.0) + 1;
      while (vp.shownFrames < due && !vp.atEnd) {
        auto* px = static_cast<std::uint16_t*>(vp.frame->pixels);
        if (vp.decoder->NextFrame(px, vp.frame->w, vp.frame->h, vp.frame->pitch)) {
          ++vp.shownFrames;
          vp.hasFrame = true;
        } else {
          vp.atEnd = true;
        }
      }
      StartSoundtrack(vp);
      app_.Invalidate();
      if (vp.atEnd) {
        impl_->playing = false;
        impl_->videoTimer->SetEnabled(false);
      }
    });
    impl_->videoTimer->SetEnabled(true);
    return;
  }
  if (impl_->music && !Mix_PlayingMusic()) {
    // Not playing means never started or run to its end: play from the start.
    if (Mix_PlayMusic(impl_->music.get(), 0) != 0) lastError_ = Mix_GetError();
  }
  impl_->started = true;
}

void TMediaPlayer::StartSoundtrack(VideoPlayback& v) {
  if (!v.soundWanted) return;
  if (v.decoding.valid()) {
    if (v.decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    v.pcm = v.decoding.get();
  }
  v.soundWanted = false;
  // Join the picture where it stands: skip the sound it has run past.
  const std::size_t frameSamples = static_cast<std::size_t>(audio_.Channels());
  const auto elapsedMs =
      static_cast<std::size_t>(std::max<std::int64_t>(0, app_.GetClock().NowMs() - v.startMs));
  const std::size_t skip =
      std::min(v.pcm.size(), elapsedMs * static_cast<std::size_t>(audio_.Rate()) / 1000 * frameSamples);
  if (skip >= v.pcm.size()) return;
  v.soundtrack.reset(Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(v.pcm.data() + skip),
                                       static_cast<Uint32>((v.pcm.size() - skip) * sizeof(std::int16_t))));
  if (v.soundtrack) v.channel = audio_.Play(v.soundtrack.get());
}

void TMediaPlayer::Stop() {
  TraceCommand("stop");
  Halt();
}

void TMediaPlayer::Halt() {
  if (impl_->videoTimer) {
    impl_->videoTimer->SetEnabled(false);
    impl_->playing = false;
    if (impl_->video) impl_->video->soundWanted = false;
    if (impl_->video && impl_->video->channel >= 0) {
      Mix_HaltChannel(impl_->video->channel);
      impl_->video->channel = -1;
    }
  } else if (impl_->music && impl_->started) {
    Mix_HaltMusic();
  }
}

bool TMediaPlayer::Playing() const {
  if (impl_->video) return impl_->playing;
  return impl_->music && Mix_PlayingMusic();
}

}  // namespace rotorix::platform
