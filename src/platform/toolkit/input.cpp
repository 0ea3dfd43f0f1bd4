#include "platform/toolkit/input.h"

#include <cstdlib>

#include "platform/toolkit/application.h"
#include "platform/toolkit/joystick.h"

namespace rotorix::platform {

namespace {
constexpr const char* kNames[kInputStateCount] = {
    "Up",       "Down",     "Left",     "Right",    "Button1",  "Button2",  "Button3",  "Button4",
    "Button5",  "Button6",  "Button7",  "Button8",  "Button9",  "Button10", "Button11", "Button12",
    "Button13", "Button14", "Button15", "Button16", "Button17", "Button18", "Button19", "Button20",
    "Button21", "Button22", "Button23", "Button24", "Button25", "Button26", "Button27", "Button28",
    "Button29", "Button30", "Button31", "Button32",
};
}  // namespace

const char* InputStateName(InputState s) {
  return kNames[static_cast<int>(s)];
}

std::string InputStateSet::Names() const {
  std::string out;
  for (int i = 0; i < kInputStateCount; ++i) {
    if (!bits_.test(static_cast<std::size_t>(i))) continue;
    if (!out.empty()) out += ',';
    out += kNames[i];
  }
  return out;
}

const KeyAssigns TDXInput::Assigns = {{
    {75, 38, 104},                                                         // Up: K, Up arrow, keypad 8
    {74, 40, 98},                                                          // Down: J, Down arrow, keypad 2
    {72, 37, 100},                                                         // Left: H, Left arrow, keypad 4
    {76, 39, 102},                                                         // Right: L, Right arrow, keypad 6
    {90, 32, 0},                                                           // Button1: Z, Space
    {88, 13, 0},                                                           // Button2: X, Enter
    {0, 0, 0},     {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  // Button3..8
    {113, 0, 0},                                                           // Button9: F2
    {0, 0, 0},     {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
    {0, 0, 0},     {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
    {0, 0, 0},     {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  // Button10..32
}};

int TDXInput::ScaleAxis(int raw, int deadZonePercent) {
  // By the original rules half the travel from the centre to the end is the
  // dead zone; exactly at its edge still reads 0.
  const long travel = raw < 0 ? 32768 : 32767;
  const long pushed = std::labs(static_cast<long>(raw));
  if (pushed * 100 <= travel * deadZonePercent) return 0;
  const int scaled = static_cast<int>(pushed * kRange / travel);
  return raw < 0 ? -scaled : scaled;
}

void TDXInput::Update() {
  PollJoystick();
  PollKeyboard();
  merged_ = keyboard_ | joystick_;  // the mouse is disabled and adds nothing
}

void TDXInput::PollJoystick() {
  joystick_.Clear();
  const JoystickState& js = app_.Joystick();
  padSteers_ = js.attached && js.pad && app_.PadBindings().steer == settings::Steering::On && app_.Active();
  if (!js.attached || !app_.Active()) return;
  if (padSteers_) {
    PollPad(js);
    return;
  }
  // The original rules: each button by its number, the stick by its sign. A
  // controller's D-pad is its stick's direction, not four more buttons.
  for (int b = 0; b < 32; ++b) {
    const bool dpad = b >= static_cast<int>(settings::PadButton::DpadUp) &&
                      b <= static_cast<int>(settings::PadButton::DpadRight);
    if (js.buttons[static_cast<std::size_t>(b)] && !(js.pad && dpad))
      joystick_.Add(static_cast<InputState>(static_cast<int>(InputState::Button1) + b));
  }
  if (js.pad) {
    AddDirections(PadDirection(js, 0, kDeadZonePercent), PadDirection(js, 1, kDeadZonePercent));
  } else {
    AddDirections(ScaleAxis(js.axes[0]), ScaleAxis(js.axes[1]));
  }
}

// A controller that steers: its directions as the steering keys, its fire
// and boost buttons as the fire and boost keys, nothing else.
void TDXInput::PollPad(const JoystickState& pad) {
  const settings::PadBindings& bindings = app_.PadBindings();
  AddDirections(PadDirection(pad, 0, bindings.deadzone), PadDirection(pad, 1, bindings.deadzone));
  if (pad.Held(bindings.fire)) joystick_.Add(InputState::Button1);
  if (pad.Held(bindings.boost)) joystick_.Add(InputState::Button2);
}

// Only the signs count: x left or right, then y up or down.
void TDXInput::AddDirections(int x, int y) {
  if (x < 0) joystick_.Add(InputState::Left);
  if (x > 0) joystick_.Add(InputState::Right);
  if (y < 0) joystick_.Add(InputState::Up);
  if (y > 0) joystick_.Add(InputState::Down);
}

void TDXInput::PollKeyboard() {
  keys_.fill(false);
  keyboard_.Clear();
  if (!app_.Active()) return;
  for (int vk = 1; vk < 256; ++vk) keys_[static_cast<std::size_t>(vk)] = app_.KeyIsDown(vk);
  for (int s = 0; s < kInputStateCount; ++s) {
    for (int key : assigns_[static_cast<std::size_t>(s)]) {
      if (KeyDown(key)) {
        keyboard_.Add(static_cast<InputState>(s));
        break;
      }
    }
  }
}

}  // namespace rotorix::platform
