#include "platform/toolkit/media.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/formats/video_decoder.h"
#include "platform/toolkit/audio_stream.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/frame_worker.h"
#include "platform/toolkit/music_loop.h"
#include "platform/toolkit/names.h"
#include "platform/toolkit/sdl_handles.h"
#include "platform/toolkit/sound.h"

namespace rotorix::platform {

// A video shown in a panel at its own frame rate, its soundtrack streamed beside it from the start of the
// picture to the picture's end.
struct VideoPlayback {
  std::unique_ptr<VideoDecoder> decoder;  // until it plays: then the worker has it
  std::unique_ptr<FrameWorker> worker;
  double fps = 25;
  bool hasAudio = false;
  int width = 0, height = 0;
  SurfacePtr frame;  // the latest frame, scaled to the panel
  std::unique_ptr<AudioStream> soundtrack;
  std::int64_t startMs = 0;
  long shownFrames = 0;
  bool atEnd = false;
  bool hasFrame = false;
};

struct TMediaPlayer::Impl {
  std::string path;                  // in the platform's form
  std::unique_ptr<MusicLoop> music;  // made when a music file opens
  std::optional<VideoPlayback> video;
  std::unique_ptr<TTimer> videoTimer;
  TPanel* panel = nullptr;
  bool playing = false;
};

TMediaPlayer::TMediaPlayer(Application& app, AudioDevice& audio, std::string screenName)
    : app_(app), audio_(audio), screenName_(std::move(screenName)), impl_(std::make_unique<Impl>()) {}

TMediaPlayer::~TMediaPlayer() {
  Halt();
}

void TMediaPlayer::TraceCommand(const char* cmd) {
  Trace& trace = app_.GetTrace();
  if (!trace.On()) return;
  TraceEvent event("media");
  event.Str("screen", screenName_).Str("cmd", cmd);
  // Music plays at the music's volume; only one below full is written.
  if (const int volume = audio_.Volume(AudioDevice::Kind::Music);
      volume != 100 && std::string_view(cmd) == "play")
    event.Int("volume", volume);
  trace.Emit(event);
}

void TMediaPlayer::Open(const std::string& windowsPath) {
  const std::string path = LocalPath(windowsPath);
  try {
    if (KindOfFile(path) == MediaKind::Video) {
      VideoPlayback v;
      v.decoder = std::make_unique<VideoDecoder>(path);
      v.fps = v.decoder->FrameRate();
      v.hasAudio = v.decoder->HasAudio();
      v.width = v.decoder->Width();
      v.height = v.decoder->Height();
      impl_->video.emplace(std::move(v));
    } else {
      ProbeMedia(path);
      impl_->music = std::make_unique<MusicLoop>(app_, [this] { return StartStream(); });
    }
    impl_->path = path;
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
    PlayVideo(*impl_->video);
    return;
  }
  if (impl_->path.empty() || !audio_.IsOpen()) return;
  // Never started, stopped or run to its end: plays from the start; playing: goes on, and loops.
  impl_->music->Play();
}

std::unique_ptr<AudioStream> TMediaPlayer::StartStream() {
  try {
    return std::make_unique<AudioStream>(audio_, impl_->path);
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return nullptr;
  }
}

void TMediaPlayer::PlayVideo(VideoPlayback& v) {
  if (v.atEnd) {  // a finished video starts again from the beginning
    v.worker->Rewind();
    v.atEnd = false;
    v.shownFrames = 0;
  }
  if (impl_->playing) return;
  if (!v.frame) {
    const Rect panel = impl_->panel ? impl_->panel->Bounds() : Rect{0, 0, v.width, v.height};
    v.frame.reset(SDL_CreateRGBSurfaceWithFormat(0, panel.width, panel.height, 16, SDL_PIXELFORMAT_RGB565));
    if (!v.frame) throw GameError(SDL_GetError());
    v.worker =
        std::make_unique<FrameWorker>(std::move(v.decoder), v.frame->w, v.frame->h, !app_.GetClock().Moves());
  }
  v.startMs = app_.GetClock().NowMs() - static_cast<std::int64_t>(v.shownFrames * 1000 / v.fps);
  impl_->playing = true;
  // The soundtrack plays with a picture shown from its start; a video resumed part-way plays silent.
  if (v.shownFrames == 0 && audio_.IsOpen() && v.hasAudio) v.soundtrack = StartStream();
  const int interval = std::max(10, static_cast<int>(std::lround(1000.0 / v.fps)));
  impl_->videoTimer = std::make_unique<TTimer>(app_, "", interval, [this] { ShowDueFrames(*impl_->video); });
  impl_->videoTimer->SetEnabled(true);
}

void TMediaPlayer::ShowDueFrames(VideoPlayback& v) {
  // Frames due by now; a late player skips ahead rather than slowing.
  const auto due = static_cast<long>((app_.GetClock().NowMs() - v.startMs) * v.fps / 1000.0) + 1;
  v.worker->Want(due - 1);
  if (const long shown = v.worker->Take(static_cast<std::uint16_t*>(v.frame->pixels), v.frame->pitch)) {
    v.shownFrames = shown;
    v.hasFrame = true;
    app_.Invalidate();
  }
  v.atEnd = v.worker->AtEnd();
  if (v.atEnd) {
    // The intro is over when its picture is: its sound stops and is decoded no further.
    impl_->playing = false;
    impl_->videoTimer->SetEnabled(false);
    v.soundtrack.reset();
  }
}

void TMediaPlayer::Stop() {
  TraceCommand("stop");
  Halt();
}

void TMediaPlayer::Halt() {
  if (impl_->videoTimer) {
    impl_->videoTimer->SetEnabled(false);
    impl_->playing = false;
  }
  if (impl_->video) impl_->video->soundtrack.reset();
  if (impl_->music) impl_->music->Stop();
}

bool TMediaPlayer::Playing() const {
  if (impl_->video) return impl_->playing;
  return impl_->music && impl_->music->Playing();
}

}  // namespace rotorix::platform
