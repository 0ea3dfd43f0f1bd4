// A game controller for the real game in the end-to-end test, where no device
// can be plugged in: these machines have no /dev/uinput, and SDL's virtual
// controller exists only inside the process that makes it. So this library
// is preloaded into the game (LD_PRELOAD) and, when ROTORIX_TEST_PAD names a
// FIFO, plugs one in once SDL is up and works it by the lines written there:
//   attach | detach | button NAME 1|0 | axis leftx|lefty VALUE
// (SDL's button names: a, b, x, y, start, dpup ...). Each line is acted on
// as it arrives; the game sees the same SDL events a real controller gives.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// SDL is the game's to start: wait until its controllers are.
void WaitForSdl() {
  while (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

class Pad {
 public:
  void Attach() {
    if (joystick_) return;
    WaitForSdl();
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
    if (!joystick_) std::fprintf(stderr, "virtual pad: %s\n", SDL_GetError());
  }
  void Detach() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
  }
  void Button(const std::string& name, int down) {
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(name.c_str());
    if (joystick_ && b != SDL_CONTROLLER_BUTTON_INVALID)
      SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
  }
  void Axis(const std::string& name, int value) {
    const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(name.c_str());
    if (joystick_ && a != SDL_CONTROLLER_AXIS_INVALID)
      SDL_JoystickSetVirtualAxis(joystick_, a, static_cast<Sint16>(value));
  }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

void Serve(std::string fifo) {
  Pad pad;
  std::ifstream in(fifo);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string verb, name;
    int value = 0;
    words >> verb >> name >> value;
    if (verb == "attach") pad.Attach();
    if (verb == "detach") pad.Detach();
    if (verb == "button") pad.Button(name, value);
    if (verb == "axis") pad.Axis(name, value);
  }
}

__attribute__((constructor)) void Start() {
  const char* named = std::getenv("ROTORIX_TEST_PAD");
  if (!named || !*named) return;
  const std::string fifo = named;
  // The game's own process only, not the tools it may start.
  unsetenv("LD_PRELOAD");
  unsetenv("ROTORIX_TEST_PAD");
  std::thread(Serve, fifo).detach();
}

}  // namespace
