#pragma once
// What a watched replay shows: the mission's picture as it is, with a small
// label over it (REPLAY, the speed, PAUSED, the mission's time). The label is
// drawn onto a copy on its way to the window, never into the mission's own
// picture. At high speeds more frames are played than a screen can show: only
// those the screen can show are drawn and presented (Watching), so 16 times
// plays at 16 times on a small machine.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/application.h"
#include "platform/toolkit/canvas.h"
#include "platform/toolkit/surface_ptr.h"

namespace rotorix::platform::replay {

class Viewer;

// The label's text: "REPLAY  4x  PAUSED  1:05.2" (the speed as 1/4x .. 16x, the time from the mission's
// start in minutes, seconds and tenths).
std::string ReplayLabel(double speed, bool paused, std::int64_t missionMs);

class LabelledView final : public Presenter {
 public:
  // The window the picture goes to; the real clock that says when the screen can show another picture;
  // the viewer whose speed and pause the label shows; the mission's clock reading at its start.
  LabelledView(Presenter& window, const Clock& real, const Viewer& viewer, std::int64_t startMs);
  ~LabelledView() override;

  // A picture at most every kShownEveryMs of real time, and never a frame drawn in between.
  static constexpr std::int64_t kShownEveryMs = 16;

  void Show() override { window_.Show(); }
  void Present(SDL_Surface* frame565) override;
  void Repaint() override { window_.Repaint(); }
  void SetScaling(settings::Scaling scaling, settings::Filter filter) override {
    window_.SetScaling(scaling, filter);
  }
  // Whether the mission's next frame will be shown, decided once before it is played (Decide).
  bool Watching() const override { return watching_; }
  // Called as the mission's clock moves on to missionMs: the next frame is drawn when enough real time
  // has passed since the last picture, or the playback goes at most at its own pace.
  void Decide(std::int64_t missionMs);
  // The label changed with the picture standing still (paused, the speed changed): shown again now.
  void Relabel();

 private:
  void ShowLabelled();

  Presenter& window_;
  const Clock& real_;
  const Viewer& viewer_;
  std::int64_t startMs_;
  std::int64_t missionMs_;
  std::int64_t shownAtMs_ = -kShownEveryMs;
  bool watching_ = true;
  bool haveFrame_ = false;
  std::unique_ptr<TextRenderer> text_;
  SurfacePtr clean_;     // the last frame as the mission drew it
  SurfacePtr labelled_;  // and with the label over it
};

}  // namespace rotorix::platform::replay
