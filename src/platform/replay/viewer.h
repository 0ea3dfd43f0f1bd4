#pragma once
// Watching a replay: the recorded time passes on the real clock at the
// viewer's speed, while the viewer's own keys are read: Esc ends it, + and -
// halve or double the speed (a quarter to sixteen times), Space pauses. A game
// controller does the same: its back button ends it, the D-pad up and down
// (or right and left) change the speed, Start or confirm pauses. The viewer's
// keys never reach the mission played back.
#include <functional>
#include <limits>

#include "platform/toolkit/clock.h"
#include "platform/toolkit/events.h"
#include "settings/settings.h"

namespace rotorix::platform::replay {

class LabelledView;

class Viewer {
 public:
  static constexpr double kSlowest = 0.25, kFastest = 16.0;
  // onRepaint: the window was uncovered or resized while the picture stood still.
  Viewer(const Clock& real, EventSource& controls, std::function<void()> onRepaint = {},
         settings::PadBindings pad = {})
      : real_(real), controls_(controls), onRepaint_(std::move(onRepaint)), pad_(pad) {}
  // The Pacer of a Player: waits while fromMs..toMs of the mission passes;
  // false once the viewer has ended the playback.
  bool Pace(std::int64_t fromMs, std::int64_t toMs);
  double Speed() const { return speed_; }
  bool Paused() const { return paused_; }
  // The label over the picture, told of each step of the mission's clock and of each change of speed or
  // pause.
  void SetView(LabelledView* view) { view_ = view; }
  // The mission's clock reading from which its end message is up: from there the playback goes no
  // faster than the mission did, so the message stays its real time.
  void SetEndMessageFrom(std::int64_t ms) { endMessageFromMs_ = ms; }
  // One of the viewer's events; false when it ends the playback.
  bool Handle(const InputEvent& event);

 private:
  bool PadPressed(int button);
  void Changed(bool wasPaused, double speed);

  const Clock& real_;
  EventSource& controls_;
  std::function<void()> onRepaint_;
  settings::PadBindings pad_;
  bool padAttached_ = false;  // a game controller, whose buttons have names
  double speed_ = 1.0;
  bool paused_ = false;
  LabelledView* view_ = nullptr;
  // How far the real time waited ran past the mission's, in the mission's time: the next wait is that much
  // shorter. A long stall is not caught up beyond this.
  static constexpr double kMostAheadMs = 500;
  double ahead_ = 0;
  std::int64_t endMessageFromMs_ = std::numeric_limits<std::int64_t>::max();
};

}  // namespace rotorix::platform::replay
