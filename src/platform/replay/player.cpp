#include "platform/replay/player.h"

#include <algorithm>

namespace rotorix::platform::replay {

Player::Player(VirtualClock& clock, const ReplayFile& replay, std::function<std::uint64_t()> checksum, Pacer pacer)
    : clock_(clock), replay_(replay), checksum_(std::move(checksum)), pacer_(std::move(pacer)) {}

void Player::MoveTo(std::int64_t ms) {
  if (ms <= clock_.NowMs()) return;
  if (pacer_ && !pacer_(clock_.NowMs(), ms)) {
    stopped_ = true;
    return;
  }
  clock_.AdvanceTo(ms);
}

InputEvent Player::End() {
  InputEvent end;
  end.kind = InputEvent::Kind::Terminate;
  return end;
}

std::optional<InputEvent> Player::Next(std::int64_t deadlineMs) {
  if (mismatch_ || stopped_ || Finished()) return End();
  const Action& a = replay_.actions[index_];
  if (a.kind == Action::Kind::Event) {
    MoveTo(a.atMs);
    if (stopped_) return End();
    ++index_;
    return a.event;
  }
  const std::int64_t now = clock_.NowMs();
  if (a.atMs > now) {
    MoveTo(a.atMs);
    return stopped_ ? std::optional(End()) : std::nullopt;
  }
  // The loop means to wait while what the recording ran now is not due.
  if (deadlineMs > now) {
    Differ();
    return End();
  }
  return std::nullopt;
}

void Player::OnAction(const LoopAction& action) {
  if (action.kind == LoopAction::Kind::Event || mismatch_ || Finished()) return;
  const TTimer& timer = *action.timer;
  const bool frame = timer.IsFrameTimer();
  const auto& names = replay_.header.timers;
  // A timer the recording did not keep (the music's, the pointer's) is not the mission's.
  if (!frame && std::find(names.begin(), names.end(), timer.Name()) == names.end()) return;
  if (frame) {
    while (!Finished() && replay_.actions[index_].kind == Action::Kind::Checksum) {
      if (replay_.actions[index_].checksum != checksum_()) return Differ();
      ++index_;
    }
  }
  if (Finished()) return Differ();
  const Action& a = replay_.actions[index_];
  const bool same = a.atMs == action.atMs &&
                    (frame ? a.kind == Action::Kind::Frame
                           : a.kind == Action::Kind::Timer && replay_.header.timers[a.timer] == timer.Name());
  if (!same) return Differ();
  ++index_;
  if (frame) ++frames_;
}

}  // namespace rotorix::platform::replay
