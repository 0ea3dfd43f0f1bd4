#pragma once
// The game's polled input: the keyboard's key table by virtual-key code and
// the first joystick or game controller, turned into named input states once
// per frame.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "platform/toolkit/joystick.h"

namespace rotorix::platform {

class Application;

enum class InputState : int {
  Up,
  Down,
  Left,
  Right,
  Button1,
  Button2,
  Button3,
  Button4,
  Button5,
  Button6,
  Button7,
  Button8,
  Button9,
  Button10,
  Button11,
  Button12,
  Button13,
  Button14,
  Button15,
  Button16,
  Button17,
  Button18,
  Button19,
  Button20,
  Button21,
  Button22,
  Button23,
  Button24,
  Button25,
  Button26,
  Button27,
  Button28,
  Button29,
  Button30,
  Button31,
  Button32,
};
constexpr int kInputStateCount = 36;

class InputStateSet {
 public:
  bool Has(InputState s) const { return bits_.test(static_cast<std::size_t>(s)); }
  void Add(InputState s) { bits_.set(static_cast<std::size_t>(s)); }
  void Clear() { bits_.reset(); }
  bool Empty() const { return bits_.none(); }
  InputStateSet operator|(const InputStateSet& o) const {
    InputStateSet r;
    r.bits_ = bits_ | o.bits_;
    return r;
  }
  bool operator==(const InputStateSet&) const = default;
  // "Up,Button1": the states' names in order.
  std::string Names() const;

 private:
  std::bitset<kInputStateCount> bits_;
};

const char* InputStateName(InputState s);

// Three key slots per state; 0 is an empty slot.
using KeyAssigns = std::array<std::array<int, 3>, kInputStateCount>;

class TDXInput {
 public:
  // The game's bindings: arrows, HJKL and the keypad steer, Z and Space
  // fire, X and Enter boost, F2 is button 9.
  static const KeyAssigns Assigns;
  // The joystick's dead zone and range: more than half-way reads +-1000.
  static constexpr int kRange = 1000;
  static constexpr int kDeadZonePercent = 50;

  explicit TDXInput(Application& app) : app_(app) {}
  // The keys each state is read from: Assigns until the player's own are set.
  const KeyAssigns& Keys() const { return assigns_; }
  void SetKeys(const KeyAssigns& assigns) { assigns_ = assigns; }
  // Polls the joystick, then the keyboard; nothing reads as pressed while
  // the game window is not in front.
  void Update();
  const InputStateSet& KeyboardStates() const { return keyboard_; }
  const InputStateSet& JoystickStates() const { return joystick_; }
  const InputStateSet& MergedStates() const { return merged_; }
  // What steering and the boost read: the keyboard's own set by the original
  // rules; the merged set while a game controller steers (its steer setting
  // on), so its stick, D-pad and boost button count as the keys do.
  const InputStateSet& SteeringStates() const { return padSteers_ ? merged_ : keyboard_; }
  bool KeyDown(int code) const { return code > 0 && code < 256 && keys_[static_cast<std::size_t>(code)]; }

  // An axis value scaled to -1000..1000, 0 inside the dead zone (a percentage of the travel).
  static int ScaleAxis(int raw, int deadZonePercent = kDeadZonePercent);

 private:
  void PollJoystick();
  void PollPad(const JoystickState& pad);
  void AddDirections(int x, int y);
  void PollKeyboard();
  Application& app_;
  KeyAssigns assigns_ = Assigns;
  std::array<bool, 256> keys_{};
  InputStateSet keyboard_;
  InputStateSet joystick_;
  InputStateSet merged_;
  bool padSteers_ = false;
};

}  // namespace rotorix::platform
