// Rotorix: a helicopter over a chosen map hunts a monster that jumps around.
#include <SDL.h>

#include <cstdio>

#include "assets/catalogue.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/sdl_backend.h"
#include "platform/trace.h"
#include "screens/program.h"

int main(int, char**) {
  using namespace rotorix;
  try {
    platform::SdlSession sdl;
    platform::RealClock clock;
    platform::SdlWindow window("Kordavan", assets::ScreenPicture("icon"));
    platform::SdlEventSource events(clock);
    platform::Trace trace;  // off
    screens::ProgramSetup setup{clock, events, trace, &window};
    return screens::RunProgram(setup, true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Application Error: %s\n", e.what());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Application Error", e.what(), nullptr);
    return 1;
  }
}
