#pragma once
// What the event loop acts on, told as it acts: an input event handed to the
// screens, a window timer or the frame timer run, each with the clock reading
// the program sees while it runs. A recorder keeps these; a player checks its
// recording against them.
#include <cstdint>

#include "platform/toolkit/events.h"

namespace rotorix::platform {

class TTimer;

struct LoopAction {
  enum class Kind { Event, Timer };
  Kind kind = Kind::Event;
  std::int64_t atMs = 0;
  const InputEvent* event = nullptr;  // Event
  const TTimer* timer = nullptr;      // Timer (the frame timer too)
};

class LoopObserver {
 public:
  virtual ~LoopObserver() = default;
  // Called before the event is handed on or the timer's handler runs.
  virtual void OnAction(const LoopAction& action) = 0;
};

}  // namespace rotorix::platform
