#pragma once
// The first joystick or game controller as the program sees it, and what a
// game controller's buttons and directions mean on the screens: the arrow
// keys, Enter, Esc and the Start button.
#include <array>
#include <bitset>

#include "settings/settings.h"

namespace rotorix::platform {

struct JoystickState {
  bool attached = false;
  // A game controller: SDL knows its layout, so its buttons have names
  // (settings::PadButton numbers them) and its D-pad is four buttons. A plain
  // joystick has numbered buttons only.
  bool pad = false;
  std::array<int, 2> axes{};  // x, y (a controller's left stick): -32768..32767
  std::array<bool, 32> buttons{};

  bool Held(settings::PadButton b) const { return buttons[static_cast<std::size_t>(b)]; }
};

// A controller's part on the screens, in the order the screens are told of them.
enum class PadKey { Up, Down, Left, Right, Confirm, Back, Start };
inline constexpr int kPadKeyCount = 7;
using PadKeys = std::bitset<kPadKeyCount>;

// Along x (axis 0) or y (axis 1): -1, 0 or 1. The D-pad's when one way of it
// is held, else the stick's once it is pushed past its dead zone (a
// percentage of its travel).
int PadDirection(const JoystickState& pad, int axis, int deadZonePercent);

inline bool IsDirection(PadKey key) {
  return key == PadKey::Up || key == PadKey::Down || key == PadKey::Left || key == PadKey::Right;
}

// The screens' keys a controller holds down; the stick counts past the bindings' dead zone.
PadKeys PadKeysHeld(const JoystickState& pad, const settings::PadBindings& bindings);

}  // namespace rotorix::platform
