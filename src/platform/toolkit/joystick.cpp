/*
 * Turns a controller's D-pad, stick and buttons into directions and screen keys. PadKeysHeld takes
 * both axes from PadDirection, so opposite directions are never held together.
 */
#include "platform/toolkit/joystick.h"

#include "platform/toolkit/input.h"

namespace rotorix::platform {

using settings::PadButton;

int PadDirection(const JoystickState& pad, int axis, int deadZonePercent) {
  const bool less = pad.Held(axis == 0 ? PadButton::DpadLeft : PadButton::DpadUp);
  const bool more = pad.Held(axis == 0 ? PadButton::DpadRight : PadButton::DpadDown);
  // Opposite D-pad buttons held together cancel out and leave the axis to the stick.
  if (less != more) return less ? -1 : 1;
  // Even with a dead zone of 0 a raw push of 32 reads 0, since 32 * 1000 / 32767 rounds down to 0.
  const int scaled = TDXInput::ScaleAxis(pad.axes[static_cast<std::size_t>(axis)], deadZonePercent);
  return scaled < 0 ? -1 : scaled > 0 ? 1 : 0;
}

PadKeys PadKeysHeld(const JoystickState& pad, const settings::PadBindings& bindings) {
  PadKeys held;
  // A plain joystick's buttons have no names to look up, so it holds no screen keys.
  if (!pad.attached || !pad.pad) return held;
  const int x = PadDirection(pad, 0, bindings.deadzone);
  const int y = PadDirection(pad, 1, bindings.deadzone);
  held.set(static_cast<std::size_t>(PadKey::Up), y < 0);
  held.set(static_cast<std::size_t>(PadKey::Down), y > 0);
  held.set(static_cast<std::size_t>(PadKey::Left), x < 0);
  held.set(static_cast<std::size_t>(PadKey::Right), x > 0);
  held.set(static_cast<std::size_t>(PadKey::Confirm), pad.Held(bindings.confirm));
  held.set(static_cast<std::size_t>(PadKey::Back), pad.Held(bindings.back));
  held.set(static_cast<std::size_t>(PadKey::Start), pad.Held(PadButton::Start));
  return held;
}

}  // namespace rotorix::platform
