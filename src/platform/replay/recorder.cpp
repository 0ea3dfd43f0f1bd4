#include "platform/replay/recorder.h"

#include <algorithm>

namespace rotorix::platform::replay {

namespace {
// A 90-second mission (some 3,600 frames, their checksums and the keys)
// fits without the list growing while it runs.
constexpr std::size_t kActionsReserved = 8192;
}  // namespace

void Recorder::Start(ReplayHeader header, const std::vector<const TTimer*>& timers) {
  timers_ = timers;
  header.timers.clear();
  for (const TTimer* t : timers_) header.timers.push_back(t->Name());
  recording_.emplace();
  recording_->header = std::move(header);
  recording_->actions.reserve(kActionsReserved);
  frames_ = 0;
  checkpoints_ = 0;
}

std::optional<ReplayFile> Recorder::Stop(Outcome outcome) {
  if (!recording_) return std::nullopt;
  outcome.frames = frames_;
  outcome.finalChecksum = checksum_();
  ReplayFile done = std::move(*recording_);
  done.outcome = std::move(outcome);
  recording_.reset();
  return done;
}

void Recorder::OnAction(const LoopAction& action) {
  if (!recording_) return;
  std::vector<Action>& actions = recording_->actions;
  Action a;
  a.atMs = action.atMs;
  if (action.kind == LoopAction::Kind::Event) {
    // Where the mouse is and a repaint change nothing in a mission.
    const auto kind = action.event->kind;
    if (kind == InputEvent::Kind::MouseMove || kind == InputEvent::Kind::Redraw) return;
    a.kind = Action::Kind::Event;
    a.event = *action.event;
    actions.push_back(std::move(a));
    return;
  }
  const auto it = std::find(timers_.begin(), timers_.end(), action.timer);
  if (it == timers_.end()) return;  // the music's or the pointer's: not the mission's
  if (action.timer->IsFrameTimer()) {
    if (frames_ % kChecksumEvery == 0) {
      Action sum;
      sum.atMs = action.atMs;
      if (state_) {
        sum.kind = Action::Kind::State;
        sum.state = checkpoints_++;
        state_(recording_->states);  // appends this checkpoint's values
      } else {
        sum.kind = Action::Kind::Checksum;
        sum.checksum = checksum_();
      }
      actions.push_back(std::move(sum));
    }
    ++frames_;
    a.kind = Action::Kind::Frame;
  } else {
    a.kind = Action::Kind::Timer;
    a.timer = static_cast<std::uint32_t>(it - timers_.begin());
  }
  actions.push_back(std::move(a));
}

}  // namespace rotorix::platform::replay
