#include "platform/toolkit/music_loop.h"

namespace rotorix::platform {

MusicLoop::MusicLoop(Application& app, StartTrack start)
    : app_(app), start_(std::move(start)), watch_(app, "", kWatchMs, [this] { Watch(); }) {}

void MusicLoop::Play() {
  if (Playing()) return;  // followed at its end by the watch
  Start();
}

void MusicLoop::Stop() {
  watch_.SetEnabled(false);
  track_.reset();
}

void MusicLoop::Start() {
  track_.reset();  // the old track's sound and decoding end before the new one's begin
  track_ = start_();
  startedMs_ = app_.GetClock().NowMs();
  watch_.SetEnabled(track_ != nullptr);
}

void MusicLoop::Watch() {
  if (!track_ || !track_->Finished()) return;
  if (app_.GetClock().NowMs() - startedMs_ < kShortestPlayMs) {
    Stop();
    return;
  }
  Start();
}

}  // namespace rotorix::platform
