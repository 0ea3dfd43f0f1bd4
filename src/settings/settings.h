#pragma once
// How the player has set the game up: the volumes, the picture, the intro and
// the keys and the controller. A plain value, read from the settings file at start and changed
// by the options screen; whoever needs a setting is handed this value, there
// is no copy kept anywhere else. A default-made Settings plays exactly as the
// game always has.
#include <array>
#include <cstddef>

namespace rotorix::settings {

enum class DisplayMode { FullScreen, Window };
// How the 800x600 picture fills a larger screen: the largest size that keeps
// its aspect, the largest whole multiple (black round it), or all of it.
enum class Scaling { Fit, Integer, Stretch };
// How its pixels are scaled: blocky, sharp (whole multiples of each pixel,
// smoothed only where the last fraction of a pixel falls) or smooth.
enum class Filter { Nearest, Sharp, Linear };

// The game's actions a player can put on other keys. The menu keys (arrows,
// Enter, Esc) are not among them: they always work.
enum class Action { Up, Down, Left, Right, Fire, Boost, CrosshairOn, CrosshairOff };
inline constexpr std::size_t kActionCount = 8;

// Up to three keys for one action, by their key-table codes; 0 is an empty slot.
using KeyCodes = std::array<int, 3>;
using KeyBindings = std::array<KeyCodes, kActionCount>;

// The keys the game has always had: HJKL, the arrows and the keypad steer,
// Z and Space fire, X and Enter boost, S and R put the crosshair on and off.
inline constexpr KeyBindings kDefaultKeys = {{
    {75, 38, 104},  // up: K, Up, Keypad 8
    {74, 40, 98},   // down: J, Down, Keypad 2
    {72, 37, 100},  // left: H, Left, Keypad 4
    {76, 39, 102},  // right: L, Right, Keypad 6
    {90, 32, 0},    // fire: Z, Space
    {88, 13, 0},    // boost: X, Return
    {83, 0, 0},     // crosshair_on: S
    {82, 0, 0},     // crosshair_off: R
}};

inline constexpr int kFullVolume = 100;

// A game controller's buttons as the game numbers them: the order a joystick
// numbers a controller's buttons in (A first, so A is the first button that
// fires by the original rules), then the D-pad, then the extra ones.
enum class PadButton {
  A,
  B,
  X,
  Y,
  LeftShoulder,
  RightShoulder,
  Back,
  Start,
  LeftStick,
  RightStick,
  Guide,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  Misc1,
  Paddle1,
  Paddle2,
  Paddle3,
  Paddle4,
  Touchpad,
};
inline constexpr int kPadButtonCount = 21;

// How a game controller steers: "on", its left stick and D-pad steer and a
// button boosts as the keys do; "classic", the original joystick rules, where
// only the first button fires and nothing else counts in a mission.
enum class Steering { On, Classic };

// How far a game controller's stick must be pushed before it counts, in percent of its travel: about a
// quarter, as consoles have it (a plain joystick keeps the original half).
inline constexpr int kDefaultDeadZone = 25;

// A game controller's buttons for the game's actions. back is the button
// that goes back as Esc does (B by default), not the button named "back".
struct PadBindings {
  Steering steer = Steering::On;
  PadButton fire = PadButton::A;
  PadButton boost = PadButton::X;
  PadButton confirm = PadButton::A;
  PadButton back = PadButton::B;
  int deadzone = kDefaultDeadZone;  // 5..90 percent of the stick's travel
  bool operator==(const PadBindings&) const = default;
};

struct Settings {
  int music = kFullVolume;  // 0..100
  int effects = kFullVolume;
  DisplayMode mode = DisplayMode::FullScreen;
  Scaling scaling = Scaling::Fit;
  Filter filter = Filter::Sharp;
  int screen = 1;  // the monitor the game opens on, 1 the first
  // The window's size as the player last left it, in the window's own units; 0 x 0: the largest whole
  // multiple of 800x600 that fits the desktop.
  int windowW = 0, windowH = 0;
  bool intro = true;
  KeyBindings keys = kDefaultKeys;
  PadBindings pad;
  // Play your way: the missions' pace in percent (100, 90, 75 or 50; below 100 a score stays out of the
  // table), fire switched by a press instead of held, and the chosen lines and the head-up display on
  // backings that stand out.
  int speed = 100;
  bool toggleFire = false;
  bool contrast = false;

  const KeyCodes& Keys(Action a) const { return keys[static_cast<std::size_t>(a)]; }
  KeyCodes& Keys(Action a) { return keys[static_cast<std::size_t>(a)]; }
  bool operator==(const Settings&) const = default;
};

}  // namespace rotorix::settings
