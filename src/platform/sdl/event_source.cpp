#include "platform/sdl/event_source.h"

#include <SDL.h>

#include <algorithm>

#include "platform/toolkit/keymap.h"

namespace rotorix::platform {

namespace {

// The key-table code of a physical key; 0 for keys the game has no code for.
int TableVk(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 112 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 97 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return 13;
    case SDL_SCANCODE_ESCAPE:
      return 27;
    case SDL_SCANCODE_BACKSPACE:
      return 8;
    case SDL_SCANCODE_TAB:
      return 9;
    case SDL_SCANCODE_SPACE:
      return 32;
    case SDL_SCANCODE_PAGEUP:
      return 33;
    case SDL_SCANCODE_PAGEDOWN:
      return 34;
    case SDL_SCANCODE_END:
      return 35;
    case SDL_SCANCODE_HOME:
      return 36;
    case SDL_SCANCODE_LEFT:
      return 37;
    case SDL_SCANCODE_UP:
      return 38;
    case SDL_SCANCODE_RIGHT:
      return 39;
    case SDL_SCANCODE_DOWN:
      return 40;
    case SDL_SCANCODE_INSERT:
      return 45;
    case SDL_SCANCODE_DELETE:
      return 46;
    case SDL_SCANCODE_KP_0:
      return 96;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 106;
    case SDL_SCANCODE_KP_PLUS:
      return 107;
    case SDL_SCANCODE_KP_MINUS:
      return 109;
    case SDL_SCANCODE_KP_PERIOD:
      return 110;
    case SDL_SCANCODE_KP_DIVIDE:
      return 111;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return 144;
    case SDL_SCANCODE_CAPSLOCK:
      return 20;
    case SDL_SCANCODE_PAUSE:
      return 19;
    case SDL_SCANCODE_LSHIFT:
      return 160;
    case SDL_SCANCODE_RSHIFT:
      return 161;
    case SDL_SCANCODE_LCTRL:
      return 162;
    case SDL_SCANCODE_RCTRL:
      return 163;
    case SDL_SCANCODE_LALT:
      return 164;
    case SDL_SCANCODE_RALT:
      return 165;
    default:
      return 0;
  }
}

}  // namespace

SdlEventSource::SdlEventSource(const Clock& clock) : clock_(clock) {}

SdlEventSource::~SdlEventSource() {
  if (joystick_) SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
}

std::optional<InputEvent> SdlEventSource::Next(std::int64_t deadlineMs) {
  for (;;) {
    const std::int64_t now = clock_.NowMs();
    SDL_Event e;
    int got = 0;
    if (deadlineMs <= now) {
      got = SDL_PollEvent(&e);
    } else if (deadlineMs == kNoDeadline) {
      got = SDL_WaitEvent(&e);
    } else {
      got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<std::int64_t>(deadlineMs - now, 1000)));
    }
    if (!got) {
      if (clock_.NowMs() >= deadlineMs) return std::nullopt;
      continue;
    }
    if (auto event = Translate(&e)) return event;
  }
}

std::optional<InputEvent> SdlEventSource::Translate(const void* raw) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  InputEvent out;
  using K = InputEvent::Kind;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      out.kind = e.type == SDL_KEYDOWN ? K::KeyDown : K::KeyUp;
      out.tableVk = TableVk(e.key.keysym.scancode);
      if (out.tableVk == 0) return std::nullopt;
      out.eventVk = ScreenVk(out.tableVk, (SDL_GetModState() & KMOD_NUM) != 0);
      out.repeat = e.key.repeat != 0;
      return out;
    }
    case SDL_TEXTINPUT:
      out.kind = K::Text;
      out.text = e.text.text;
      return out;
    case SDL_MOUSEMOTION:
      out.kind = K::MouseMove;
      out.x = e.motion.x;
      out.y = e.motion.y;
      return out;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT) return std::nullopt;
      out.kind = e.type == SDL_MOUSEBUTTONDOWN ? K::MouseDown : K::MouseUp;
      out.x = e.button.x;
      out.y = e.button.y;
      return out;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out.kind = K::FocusIn;
          return out;
        case SDL_WINDOWEVENT_FOCUS_LOST:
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
    case SDL_QUIT:  // only a signal: closing the window does not send it
      out.kind = K::Terminate;
      return out;
    case SDL_JOYDEVICEADDED:
      if (joystick_) return std::nullopt;  // the first joystick only
      joystick_ = SDL_JoystickOpen(e.jdevice.which);
      if (!joystick_) return std::nullopt;
      out.kind = K::JoyAttach;
      return out;
    case SDL_JOYDEVICEREMOVED:
      if (!joystick_ || SDL_JoystickInstanceID(static_cast<SDL_Joystick*>(joystick_)) != e.jdevice.which) {
        return std::nullopt;
      }
      SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
      joystick_ = nullptr;
      out.kind = K::JoyDetach;
      return out;
    case SDL_JOYAXISMOTION:
      if (e.jaxis.axis > 1) return std::nullopt;
      out.kind = K::JoyAxis;
      out.index = e.jaxis.axis;
      out.value = e.jaxis.value;
      return out;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      out.kind = K::JoyButton;
      out.index = e.jbutton.button;
      out.down = e.type == SDL_JOYBUTTONDOWN;
      return out;
    default:
      return std::nullopt;
  }
}

}  // namespace rotorix::platform
