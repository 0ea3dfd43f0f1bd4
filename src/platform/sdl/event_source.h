#pragma once
// SDL's events turned into the program's: keys by their virtual-key codes,
// typed text, the mouse mapped into the 800x600 picture, the window's focus
// and close, Alt+Enter, and the first game controller or joystick, plugged
// in at any time.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "platform/toolkit/clock.h"
#include "platform/toolkit/events.h"
#include "platform/toolkit/surface_ptr.h"

union SDL_Event;

namespace rotorix::platform {

class SdlWindow;

class SdlEventSource final : public EventSource {
 public:
  // Without a window, mouse positions pass unmapped and Alt+Enter does nothing.
  SdlEventSource(const Clock& clock, SdlWindow* window = nullptr);
  ~SdlEventSource() override;
  SdlEventSource(const SdlEventSource&) = delete;
  SdlEventSource& operator=(const SdlEventSource&) = delete;
  std::optional<InputEvent> Next(std::int64_t deadlineMs) override;
  void TakeText(bool on) override;

 private:
  std::optional<InputEvent> Translate(const SDL_Event& e);
  std::optional<InputEvent> Key(const SDL_Event& e);
  std::optional<InputEvent> Mouse(InputEvent::Kind kind, int x, int y);
  std::optional<InputEvent> Window(const SDL_Event& e);
  InputEvent FocusIn() const;
  // The first device: a game controller when SDL knows its layout, else a
  // plain joystick.
  std::optional<InputEvent> Attach(int deviceIndex);
  std::optional<InputEvent> Detach(std::int32_t instance);
  std::optional<InputEvent> ControllerAxis(std::uint8_t axis, std::int16_t value);
  std::optional<InputEvent> ControllerButton(std::uint8_t button, bool down);
  bool Ours(std::int32_t instance) const { return device_ >= 0 && instance == device_; }

  const Clock& clock_;
  SdlWindow* window_;
  std::deque<InputEvent> pending_;
  std::array<bool, 2> swallowedEnter_{};  // the main and keypad Enter of an Alt+Enter, until up
  ControllerPtr controller_;
  JoystickPtr joystick_;
  std::int32_t device_ = -1;  // the instance id of the device in use
};

}  // namespace rotorix::platform
