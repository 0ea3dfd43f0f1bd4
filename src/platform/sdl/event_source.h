#pragma once
// SDL's events turned into the program's: keys by their virtual-key codes,
// typed text, the mouse, the window's focus and close, the first joystick.
#include <cstdint>
#include <optional>

#include "platform/toolkit/clock.h"
#include "platform/toolkit/events.h"

namespace rotorix::platform {

class SdlEventSource final : public EventSource {
 public:
  explicit SdlEventSource(const Clock& clock);
  ~SdlEventSource() override;
  std::optional<InputEvent> Next(std::int64_t deadlineMs) override;

 private:
  std::optional<InputEvent> Translate(const void* sdlEvent);
  const Clock& clock_;
  void* joystick_ = nullptr;
};

}  // namespace rotorix::platform
