/*
 * Feeds a recorded mission back into the event loop and compares what the loop does with the
 * recording. Next hands out recorded events and moves the clock to the next action's time;
 * OnAction is told what the loop ran and ticks it off. Both share index_, the next action
 * expected. The first difference, a refusal by the pacer or the recording's end makes Next answer
 * with Terminate from then on.
 */
#include "platform/replay/player.h"

#include <algorithm>

namespace rotorix::platform::replay {

Player::Player(VirtualClock& clock, const ReplayFile& replay, std::function<std::uint64_t()> checksum,
               Pacer pacer, StateCheck stateCheck)
    : clock_(clock),
      replay_(replay),
      checksum_(std::move(checksum)),
      pacer_(std::move(pacer)),
      stateCheck_(std::move(stateCheck)) {}

std::string Player::Recorded(const Action& a) const {
  const std::string at = " at " + std::to_string(a.atMs) + " ms";
  switch (a.kind) {
    case Action::Kind::Frame:
      return "a frame" + at;
    case Action::Kind::Timer:
      return replay_.header.timers[a.timer] + at;
    case Action::Kind::Event:
      return "an input event" + at;
    case Action::Kind::Checksum:
    case Action::Kind::State:
      return "a checkpoint" + at;
  }
  return "?";
}

void Player::MoveTo(std::int64_t ms) {
  if (ms <= clock_.NowMs()) return;
  // The pacer is asked before the clock moves, so a refusal leaves the clock where it was.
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
    // An event is ticked off here, because OnAction passes over events.
    ++index_;
    return a.event;
  }
  const std::int64_t now = clock_.NowMs();
  if (a.atMs > now) {
    // index_ stays put: OnAction moves it on once the loop has run the frame or timer that is now
    // due.
    MoveTo(a.atMs);
    return stopped_ ? std::optional(End()) : std::nullopt;
  }
  // The loop means to wait while what the recording ran now is not due.
  if (deadlineMs > now) {
    Differ("nothing was due where the recording has " + Recorded(a));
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
    // Checkpoints lie in the list before their frame, so they are compared and passed first.
    // Without a stateCheck_, a recorded state is passed over unread.
    for (; !Finished(); ++index_) {
      const Action& point = replay_.actions[index_];
      if (point.kind == Action::Kind::Checksum) {
        if (point.checksum != checksum_()) return Differ("the state's checksum differs");
      } else if (point.kind == Action::Kind::State) {
        if (auto what = stateCheck_ ? stateCheck_(replay_.State(point.state)) : std::nullopt)
          return Differ(std::move(*what));
      } else {
        break;
      }
    }
  }
  const auto ran = [&] {
    return (frame ? std::string("a frame") : timer.Name()) + " ran at " + std::to_string(action.atMs) + " ms";
  };
  if (Finished()) return Differ(ran() + " after the recording's end");
  const Action& a = replay_.actions[index_];
  // Timers are compared by name, as the recorded number is a place in the recording's own list.
  // The time must match to the millisecond.
  const bool same = a.atMs == action.atMs &&
                    (frame ? a.kind == Action::Kind::Frame
                           : a.kind == Action::Kind::Timer && replay_.header.timers[a.timer] == timer.Name());
  if (!same) return Differ(ran() + " where the recording has " + Recorded(a));
  ++index_;
  // Raised after the match, so a mismatch carries the number of frames that agreed before it.
  if (frame) ++frames_;
}

}  // namespace rotorix::platform::replay
