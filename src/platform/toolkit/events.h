#pragma once
// What reaches the program from outside: keys, typed text, the mouse, the
// window's focus and the joystick. The SDL backend turns SDL events into
// these; the headless runner makes them from its script.
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

namespace rotorix::platform {

struct InputEvent {
  enum class Kind {
    KeyDown,  // tableVk/eventVk; repeat for auto-repeated presses
    KeyUp,
    Text,       // text: UTF-8 typed through the text input
    MouseMove,  // x, y in the 800x600 picture; outside it in the bars round it
    MouseDown,
    MouseUp,
    FocusIn,  // held: the keys down as the focus comes back
    FocusOut,
    JoyAttach,  // a plain joystick: numbered buttons and a stick
    JoyDetach,
    JoyAxis,    // index 0 = x, 1 = y (a controller's left stick); value -32768..32767
    JoyButton,  // index 0..31 (a controller's by settings::PadButton); down
    Quit,       // the window's close command: closes the screen in front
    Terminate,  // the system asks the program to end (a termination signal)
    Redraw,     // the window needs painting again
    PadAttach,  // a game controller: named buttons, the D-pad as four buttons
  };
  Kind kind = Kind::Redraw;
  // The key's code in the key table the game polls: keypad digits always
  // give the keypad codes, both Enter keys give 13.
  int tableVk = 0;
  // The code the screens' key handlers see: keypad digits give the
  // navigation codes when Num Lock is off.
  int eventVk = 0;
  bool repeat = false;
  std::string text;
  int x = 0;
  int y = 0;
  int index = 0;
  int value = 0;
  bool down = false;
  std::bitset<256> held;
};

// Where events come from. Next() returns a waiting event at once; otherwise it
// waits until deadlineMs on the program's clock (the virtual clock moves
// there) and returns nothing. A deadline of kNoDeadline waits for input only.
class EventSource {
 public:
  static constexpr std::int64_t kNoDeadline = INT64_MAX;
  virtual ~EventSource() = default;
  virtual std::optional<InputEvent> Next(std::int64_t deadlineMs) = 0;
  // Whether the screen in front has its focus in a box that takes typed text
  // (off until told). Only then is the system's text input (the input
  // method, a handheld's on-screen keyboard) worth having on; keys arrive
  // either way.
  virtual void TakeText(bool /*on*/) {}
};

}  // namespace rotorix::platform
