/*
 * Turns SDL's event queue into the program's own input events, handed out one at a time. Next
 * first gives out an event that Detach left in pending_, otherwise asks SDL and passes the result
 * to Translate, which sorts it by type; an event that means nothing to the program yields nullopt
 * there, and Next keeps looking. One input device is open at a time, and its instance id in
 * device_ decides which controller or joystick events count. KeyTableCode gives the codes both for
 * live key events and for keys found held when focus returns.
 */
#include "platform/sdl/event_source.h"

#include <SDL.h>

#include <algorithm>

#include "platform/sdl/key_codes.h"
#include "platform/sdl/window.h"
#include "platform/toolkit/keymap.h"
#include "settings/settings.h"

namespace rotorix::platform {

namespace {

using K = InputEvent::Kind;

bool IsEnter(SDL_Scancode sc) {
  return sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
}

// A controller's buttons as the game numbers them (settings::PadButton): the
// order a joystick numbers them in, A first, so A fires by the original rules.
int ButtonNumber(std::uint8_t button) {
  using settings::PadButton;
  // The named cases are SDL's numbers 0 to 10, so the default sees only 11 and up. Those pass
  // through unchanged and would clash with a PadButton whose value reached 11.
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return static_cast<int>(PadButton::A);
    case SDL_CONTROLLER_BUTTON_B:
      return static_cast<int>(PadButton::B);
    case SDL_CONTROLLER_BUTTON_X:
      return static_cast<int>(PadButton::X);
    case SDL_CONTROLLER_BUTTON_Y:
      return static_cast<int>(PadButton::Y);
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return static_cast<int>(PadButton::LeftShoulder);
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return static_cast<int>(PadButton::RightShoulder);
    case SDL_CONTROLLER_BUTTON_BACK:
      return static_cast<int>(PadButton::Back);
    case SDL_CONTROLLER_BUTTON_START:
      return static_cast<int>(PadButton::Start);
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return static_cast<int>(PadButton::LeftStick);
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return static_cast<int>(PadButton::RightStick);
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return static_cast<int>(PadButton::Guide);
    default:
      return button;  // the D-pad, misc, paddles, touchpad: SDL's own numbers, 11 and up
  }
}

}  // namespace

// The clock is held by reference and the window by a bare pointer, neither owned, so both must
// outlive this object.
SdlEventSource::SdlEventSource(const Clock& clock, SdlWindow* window) : clock_(clock), window_(window) {
  // SDL starts with text input on; only the name box wants it.
  SDL_StopTextInput();
}

// While text input is on, one key press can bring both a KeyDown and a Text event.
void SdlEventSource::TakeText(bool on) {
  if (on) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

SdlEventSource::~SdlEventSource() = default;

// Gives nullopt only when SDL had nothing and the deadline has passed, so events already waiting
// are still delivered after a deadline, one per call.
std::optional<InputEvent> SdlEventSource::Next(std::int64_t deadlineMs) {
  for (;;) {
    // Goes before SDL's queue, so that the attach event made during a Detach directly follows its
    // JoyDetach.
    if (!pending_.empty()) {
      InputEvent event = std::move(pending_.front());
      pending_.pop_front();
      return event;
    }
    const std::int64_t now = clock_.NowMs();
    SDL_Event e;
    int got = 0;
    if (deadlineMs <= now) {
      got = SDL_PollEvent(&e);
    } else if (deadlineMs == kNoDeadline) {
      got = SDL_WaitEvent(&e);
    } else {
      // The wait is cut to a second at most, which keeps the 64-bit difference within an int; the
      // loop then reads the clock again. A deadline 2500 ms away is waited for in steps of about
      // 1000, 1000 and 500.
      got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<std::int64_t>(deadlineMs - now, 1000)));
    }
    if (!got) {
      // A wait can end early or fail, so the clock decides whether time is up, not SDL's answer.
      if (clock_.NowMs() >= deadlineMs) return std::nullopt;
      continue;
    }
    if (auto event = Translate(e)) return event;
  }
}

std::optional<InputEvent> SdlEventSource::Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return Key(e);
    case SDL_TEXTINPUT: {
      InputEvent out;
      out.kind = K::Text;
      out.text = e.text.text;
      return out;
    }
    case SDL_MOUSEMOTION:
      return Mouse(K::MouseMove, e.motion.x, e.motion.y);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT) return std::nullopt;
      return Mouse(e.type == SDL_MOUSEBUTTONDOWN ? K::MouseDown : K::MouseUp, e.button.x, e.button.y);
    case SDL_WINDOWEVENT:
      return Window(e);
    case SDL_QUIT: {  // only a signal: closing the window does not send it
      InputEvent out;
      out.kind = K::Terminate;
      return out;
    }
    // Here which is a device index, good only for opening the device; in the removal event and all
    // later ones it is the instance id, which is what Ours compares.
    case SDL_JOYDEVICEADDED:  // every device, controllers too
      return Attach(e.jdevice.which);
    case SDL_JOYDEVICEREMOVED:
      return Detach(e.jdevice.which);
    case SDL_CONTROLLERAXISMOTION:
      if (!controller_ || !Ours(e.caxis.which)) return std::nullopt;
      return ControllerAxis(e.caxis.axis, e.caxis.value);
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (!controller_ || !Ours(e.cbutton.which)) return std::nullopt;
      return ControllerButton(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
    case SDL_JOYAXISMOTION: {
      // A controller's own joystick events are read through the controller.
      if (!joystick_ || !Ours(e.jaxis.which) || e.jaxis.axis > 1) return std::nullopt;
      InputEvent out;
      out.kind = K::JoyAxis;
      out.index = e.jaxis.axis;
      out.value = e.jaxis.value;
      return out;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
      if (!joystick_ || !Ours(e.jbutton.which)) return std::nullopt;
      InputEvent out;
      out.kind = K::JoyButton;
      out.index = e.jbutton.button;
      out.down = e.type == SDL_JOYBUTTONDOWN;
      return out;
    }
    default:
      return std::nullopt;
  }
}

std::optional<InputEvent> SdlEventSource::Key(const SDL_Event& e) {
  const SDL_Scancode sc = e.key.keysym.scancode;
  const bool down = e.type == SDL_KEYDOWN;
  // Alt+Enter (either Alt, either Enter) switches between full screen and a
  // window. The Enter of it never reaches the game, up or down, so the menu
  // does not act on it.
  if (IsEnter(sc)) {
    // Each Enter has its own flag, so letting go of one does not end the swallowing of the other.
    bool& swallowed = swallowedEnter_[sc == SDL_SCANCODE_KP_ENTER ? 1 : 0];
    if (down && (e.key.keysym.mod & KMOD_ALT)) {
      // Holding the keys down sends repeats, which are swallowed too but must not toggle the
      // window again.
      if (!e.key.repeat && window_) window_->ToggleFullScreen();
      swallowed = true;
      return std::nullopt;
    }
    // Alt may be let go before Enter, and the events that follow then carry no Alt. The flag still
    // holds back the repeats and the release, and the release clears it for the next press.
    if (swallowed) {
      if (!down) swallowed = false;
      return std::nullopt;
    }
  }
  InputEvent out;
  out.kind = down ? K::KeyDown : K::KeyUp;
  out.tableVk = KeyTableCode(sc, e.key.keysym.sym);
  if (out.tableVk == 0) return std::nullopt;
  // Num Lock is read as it stands now, not from the modifiers stored in the event.
  out.eventVk = ScreenVk(out.tableVk, (SDL_GetModState() & KMOD_NUM) != 0);
  out.repeat = e.key.repeat != 0;
  return out;
}

std::optional<InputEvent> SdlEventSource::Mouse(InputEvent::Kind kind, int x, int y) {
  InputEvent out;
  out.kind = kind;
  const GamePoint p = window_ ? window_->ToGame(x, y) : GamePoint{x, y};
  out.x = p.x;
  out.y = p.y;
  return out;
}

std::optional<InputEvent> SdlEventSource::Window(const SDL_Event& e) {
  InputEvent out;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      return FocusIn();
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Leaving the window with the pointer is no loss of focus; only this is.
      out.kind = K::FocusOut;
      return out;
    case SDL_WINDOWEVENT_CLOSE:
      out.kind = K::Quit;
      return out;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
      out.kind = K::Redraw;
      return out;
    default:
      return std::nullopt;
  }
}

// Keys pressed or let go while another window had the focus sent no events here, so the event
// carries a snapshot of what is down now. The codes are made as in Key, so a held bit matches that
// key's tableVk; both Enters share bit 13.
InputEvent SdlEventSource::FocusIn() const {
  InputEvent out;
  out.kind = K::FocusIn;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int sc = 0; sc < count; ++sc) {
    if (!state[sc]) continue;
    const auto scancode = static_cast<SDL_Scancode>(sc);
    const int vk = KeyTableCode(scancode, SDL_GetKeyFromScancode(scancode));
    if (vk > 0 && vk < static_cast<int>(out.held.size())) out.held.set(static_cast<std::size_t>(vk));
  }
  return out;
}

std::optional<InputEvent> SdlEventSource::Attach(int deviceIndex) {
  // This also means that at most one of controller_ and joystick_ is set, which Translate relies
  // on to tell the two kinds of device apart. A failed open leaves device_ at -1, so a later
  // device can still be taken.
  if (device_ >= 0) return std::nullopt;  // the first device only
  if (SDL_IsGameController(deviceIndex)) {
    controller_.reset(SDL_GameControllerOpen(deviceIndex));
    if (!controller_) return std::nullopt;
    device_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_.get()));
  } else {
    joystick_.reset(SDL_JoystickOpen(deviceIndex));
    if (!joystick_) return std::nullopt;
    device_ = SDL_JoystickInstanceID(joystick_.get());
  }
  InputEvent out;
  out.kind = controller_ ? K::PadAttach : K::JoyAttach;
  return out;
}

// The device must be closed and device_ set to -1 before the search, since Attach refuses while
// one is in use. JoyDetach is returned at once and the replacement's event waits in pending_, so
// the old device's state can be dropped before the new one is announced.
std::optional<InputEvent> SdlEventSource::Detach(std::int32_t instance) {
  if (!Ours(instance)) return std::nullopt;
  controller_.reset();
  joystick_.reset();
  device_ = -1;
  // Its directions and buttons are let go; another device still plugged in
  // takes over.
  InputEvent out;
  out.kind = K::JoyDetach;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    // A device that fails to open gives nullopt, and the search goes on to the next index.
    if (auto attached = Attach(i)) {
      pending_.push_back(*attached);
      break;
    }
  }
  return out;
}

std::optional<InputEvent> SdlEventSource::ControllerAxis(std::uint8_t axis, std::int16_t value) {
  if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) return std::nullopt;
  InputEvent out;
  out.kind = K::JoyAxis;
  // The left stick takes indexes 0 and 1, the same two that a plain joystick's axes use, so both
  // kinds arrive alike as JoyAxis.
  out.index = axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1;
  out.value = value;
  return out;
}

std::optional<InputEvent> SdlEventSource::ControllerButton(std::uint8_t button, bool down) {
  const int number = ButtonNumber(button);
  // Only 0 to 31 get through: a button SDL numbers 40 keeps that number in ButtonNumber and is
  // dropped here.
  if (number < 0 || number >= 32) return std::nullopt;
  InputEvent out;
  out.kind = K::JoyButton;
  out.index = number;
  out.down = down;
  return out;
}

}  // namespace rotorix::platform
