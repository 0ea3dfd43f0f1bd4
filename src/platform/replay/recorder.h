#pragma once
// Keeps, in memory, what the event loop acts on while a mission runs: every
// input event that can change it, each run of the timers it names and of the
// frame timer, with the clock reading each ran at, and before every few
// frames a checksum of the mission's state. Nothing is written while it
// records; Stop hands the whole replay over.
#include <functional>
#include <optional>
#include <vector>

#include "platform/replay/replay_file.h"
#include "platform/toolkit/application.h"

namespace rotorix::platform::replay {

class Recorder final : public LoopObserver {
 public:
  // The state's checksum, taken before every kChecksumEvery-th frame and at
  // the end; with state, the state's values (header.stateFields) are kept
  // at those frames in its place.
  explicit Recorder(std::function<std::uint64_t()> checksum,
                    std::function<void(std::vector<std::uint64_t>&)> state = {})
      : checksum_(std::move(checksum)), state_(std::move(state)) {}
  // Starts a recording with the header as the mission starts; the timers
  // named are the ones recorded beside the frame timer.
  void Start(ReplayHeader header, const std::vector<const TTimer*>& timers);
  bool Recording() const { return recording_.has_value(); }
  std::uint32_t Frames() const { return frames_; }
  // Ends the recording with its outcome; nothing when none runs.
  std::optional<ReplayFile> Stop(Outcome outcome);

  void OnAction(const LoopAction& action) override;

 private:
  std::function<std::uint64_t()> checksum_;
  std::function<void(std::vector<std::uint64_t>&)> state_;
  std::uint32_t checkpoints_ = 0;
  std::optional<ReplayFile> recording_;
  std::vector<const TTimer*> timers_;
  std::uint32_t frames_ = 0;
};

}  // namespace rotorix::platform::replay
