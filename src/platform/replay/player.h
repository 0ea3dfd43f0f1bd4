#pragma once
// Plays a recorded mission back through the loop's own inputs: it is the
// event source, handing over each recorded event at its recorded time, and it
// moves the virtual clock to the time each recorded timer and frame ran at,
// however late that was. The loop then decides for itself what runs; the
// player checks every decision and every checksum against the recording and
// stops at the first frame that differs.
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/replay/replay_file.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/clock.h"

namespace rotorix::platform::replay {

// How playing back passes time: called as the clock is to move from one
// recorded time to the next; returns false to end the playback (the viewer
// closed it). None: at once, as a verification runs.
using Pacer = std::function<bool(std::int64_t fromMs, std::int64_t toMs)>;

// Compares the mission's state now with a recorded checkpoint: nothing when
// they agree, else the first value that differs with both readings
// ("ammo recorded 97, replayed 100").
using StateCheck = std::function<std::optional<std::string>(std::span<const std::uint64_t> recorded)>;

class Player final : public EventSource, public LoopObserver {
 public:
  Player(VirtualClock& clock, const ReplayFile& replay, std::function<std::uint64_t()> checksum,
         Pacer pacer = {}, StateCheck stateCheck = {});

  std::optional<InputEvent> Next(std::int64_t deadlineMs) override;
  void OnAction(const LoopAction& action) override;

  // The frame at which the playback first differed from the recording.
  std::optional<std::uint32_t> Mismatch() const { return mismatch_; }
  // What differed there: "ammo recorded 97, replayed 100", "a frame ran at
  // 1230 ms where the recording has Form1.Timer2 at 1234 ms".
  const std::string& MismatchText() const { return mismatchText_; }
  bool Finished() const { return index_ >= replay_.actions.size(); }
  bool Stopped() const { return stopped_; }
  std::uint32_t Frames() const { return frames_; }

 private:
  void Differ(std::string what) {
    if (mismatch_) return;
    mismatch_ = frames_;
    mismatchText_ = std::move(what);
  }
  std::string Recorded(const Action& a) const;
  void MoveTo(std::int64_t ms);
  InputEvent End();

  VirtualClock& clock_;
  const ReplayFile& replay_;
  std::function<std::uint64_t()> checksum_;
  Pacer pacer_;
  StateCheck stateCheck_;
  std::size_t index_ = 0;
  std::uint32_t frames_ = 0;
  std::optional<std::uint32_t> mismatch_;
  std::string mismatchText_;
  bool stopped_ = false;
};

}  // namespace rotorix::platform::replay
