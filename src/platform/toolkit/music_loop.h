#pragma once
// The music as it loops. Once played, a track that has ended starts again from its beginning at the watch's
// next look, a few times a second, so the music never falls silent for longer than that, however far the
// sound device's clock drifts from the timers' (a track of 219.1 s against a 220-s repeat may end on either
// side of it). Play asked again (the game's repeat timer) starts a track that has ended and leaves one still
// playing alone: that one is followed at its end like any other.
#include <functional>
#include <memory>

#include "platform/toolkit/application.h"

namespace rotorix::platform {

// A sound that plays once, from its start; the loop only asks whether it has ended.
class PlayingTrack {
 public:
  virtual ~PlayingTrack() = default;
  virtual bool Finished() const = 0;
};

class MusicLoop {
 public:
  // How often the watch looks for the end of the track.
  static constexpr int kWatchMs = 100;
  // A track that ends sooner than this after its start played (next to) nothing: a file that cannot be
  // decoded is not opened again and again; it waits for the next Play.
  static constexpr int kShortestPlayMs = 1000;
  // Starts the track from its beginning; none when it cannot play.
  using StartTrack = std::function<std::unique_ptr<PlayingTrack>()>;

  MusicLoop(Application& app, StartTrack start);
  MusicLoop(const MusicLoop&) = delete;
  MusicLoop& operator=(const MusicLoop&) = delete;

  void Play();
  // Stops the track and the loop until the next Play.
  void Stop();
  bool Playing() const { return track_ && !track_->Finished(); }

 private:
  void Start();
  void Watch();
  Application& app_;
  StartTrack start_;
  std::unique_ptr<PlayingTrack> track_;
  std::int64_t startedMs_ = 0;
  TTimer watch_;
};

}  // namespace rotorix::platform
