#include "platform/replay/viewer.h"

#include <algorithm>
#include <cmath>

#include "platform/replay/labelled_view.h"

namespace rotorix::platform::replay {

namespace {
constexpr int kVkEsc = 27, kVkSpace = 32, kVkAdd = 107, kVkSubtract = 109, kVkPlus = 187, kVkMinus = 189;
// How often a paused playback looks for the viewer's keys.
constexpr std::int64_t kPausedPollMs = 50;
}  // namespace

bool Viewer::Handle(const InputEvent& event) {
  using K = InputEvent::Kind;
  switch (event.kind) {
    case K::Quit:
    case K::Terminate:
      return false;
    case K::Redraw:
      if (onRepaint_) onRepaint_();
      return true;
    case K::KeyDown:
      if (event.eventVk == kVkEsc) return false;
      if (event.repeat) return true;
      if (event.eventVk == kVkSpace) paused_ = !paused_;
      if (event.eventVk == kVkPlus || event.eventVk == kVkAdd) speed_ = std::min(speed_ * 2, kFastest);
      if (event.eventVk == kVkMinus || event.eventVk == kVkSubtract) speed_ = std::max(speed_ / 2, kSlowest);
      return true;
    case K::PadAttach:
    case K::JoyAttach:
    case K::JoyDetach:
      padAttached_ = event.kind == K::PadAttach;
      return true;
    case K::JoyButton:
      return !padAttached_ || !event.down || PadPressed(event.index);
    default:
      return true;
  }
}

bool Viewer::PadPressed(int button) {
  using B = settings::PadButton;
  const auto is = [button](B b) { return button == static_cast<int>(b); };
  if (is(pad_.back)) return false;
  if (is(B::Start) || is(pad_.confirm)) paused_ = !paused_;
  if (is(B::DpadUp) || is(B::DpadRight)) speed_ = std::min(speed_ * 2, kFastest);
  if (is(B::DpadDown) || is(B::DpadLeft)) speed_ = std::max(speed_ / 2, kSlowest);
  return true;
}

void Viewer::Changed(bool wasPaused, double speed) {
  if (view_ && (wasPaused != paused_ || speed != speed_)) view_->Relabel();
}

bool Viewer::Pace(std::int64_t fromMs, std::int64_t toMs) {
  // Of the mission's time; what a wait overran by is taken off the next, or at sixteen times a frame of
  // 25 ms (1.6 ms of real time) would wait 2 ms and the playback go at twelve times.
  double left = static_cast<double>(toMs - fromMs) - ahead_;
  std::int64_t last = real_.NowMs();
  // The end message goes at the mission's own pace (or slower).
  const auto pace = [&] { return toMs > endMessageFromMs_ ? std::min(speed_, 1.0) : speed_; };
  while (left > 0 || paused_) {
    const std::int64_t now = real_.NowMs();
    // The time until a key passed at the pace before it.
    const bool wasPaused = paused_;
    const double speed = pace(), shownSpeed = speed_;
    const std::int64_t deadline =
        now + (paused_ ? kPausedPollMs : std::max<std::int64_t>(1, std::llround(std::ceil(left / speed))));
    if (auto event = controls_.Next(deadline)) {
      if (!Handle(*event)) return false;
      Changed(wasPaused, shownSpeed);
    }
    const std::int64_t after = real_.NowMs();
    if (!wasPaused) left -= static_cast<double>(after - last) * speed;
    last = after;
  }
  ahead_ = std::min(-left, kMostAheadMs);
  if (view_) view_->Decide(toMs);
  return true;
}

}  // namespace rotorix::platform::replay
