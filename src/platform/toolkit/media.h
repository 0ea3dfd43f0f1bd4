#pragma once
// The media player: the game's music and the intro video. Opening a file
// fails loudly; play and stop never report (a failed command is kept in
// LastError). Play first rewinds a track that stands at its end and leaves a
// playing one alone. Music, once played, loops until stopped: a track that
// ends starts again within a tenth of a second (music_loop.h). Sound is
// decoded as it plays, a little ahead, and stops being decoded the moment it
// stops.
#include <memory>
#include <string>

#include "platform/toolkit/forms.h"

namespace rotorix::platform {

class AudioDevice;
class AudioStream;
struct VideoPlayback;

class TMediaPlayer {
 public:
  // screenName and the panel name are for the trace ("Form1", "Form5").
  TMediaPlayer(Application& app, AudioDevice& audio, std::string screenName);
  ~TMediaPlayer();
  TMediaPlayer(const TMediaPlayer&) = delete;
  TMediaPlayer& operator=(const TMediaPlayer&) = delete;

  // A file named with backslashes, relative to the current directory.
  // Throws GameError naming the file and the reason.
  void Open(const std::string& windowsPath);
  // Video is drawn into this panel, scaled to fill it.
  void SetDisplay(TPanel& panel);
  void Play();
  void Stop();
  bool Playing() const;
  const std::string& LastError() const { return lastError_; }

 private:
  void TraceCommand(const char* cmd);
  void Halt();
  void PlayVideo(VideoPlayback& video);
  void ShowDueFrames(VideoPlayback& video);
  // The file's sound, from its start; none (and LastError set) when it cannot play.
  std::unique_ptr<AudioStream> StartStream();
  Application& app_;
  AudioDevice& audio_;
  std::string screenName_;
  std::string lastError_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rotorix::platform
