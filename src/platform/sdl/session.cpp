#include "platform/sdl/session.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

#include "os/process.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/names.h"

namespace rotorix::platform {

namespace {

// True when SDL_VIDEODRIVER (one name or a comma-separated list) names this driver.
bool AskedFor(std::string_view driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!asked) return false;
  for (std::string_view rest = asked; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    if (SameName(rest.substr(0, comma), driver)) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return false;
}

// Why SDL found no display to show the game on, as far as the environment tells.
std::string NoDisplayCause() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return "DISPLAY and WAYLAND_DISPLAY are not set";
  std::string cause = "cannot connect to the display";
  if (x11 && *x11) cause += std::string(" DISPLAY=") + x11;
  if (wayland && *wayland) cause += std::string(" WAYLAND_DISPLAY=") + wayland;
  return cause;
}

}  // namespace

SdlSession::SdlSession() {
  // On a Wayland desktop the game talks to the compositor itself, not through
  // XWayland: there its picture has the screen's real pixels at every scale,
  // full screen is the compositor's own, and it starts sooner. X stays the
  // fallback. A hint: the player's own SDL_VIDEODRIVER wins over it.
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
  }
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    throw GameError(std::string("Display mode cannot be changed (800x600 16bit): ") + SDL_GetError());
  }
  // With no display SDL falls back to drivers that show nothing: the game would run where no one sees it.
  // They are used only when asked for by name.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !AskedFor(driver)) {
    SDL_Quit();
    throw GameError("No display to show the game on: " + NoDisplayCause());
  }
}

SdlSession::~SdlSession() {
  SDL_Quit();
}

// The box runs where a signal that stops the program can still end it at once (os::RunBlockingBox): SDL's
// box waits for its window out of the signals' reach.
void ShowSystemErrorBox(const std::string& caption, const std::string& text) {
  os::RunBlockingBox(
      [&] { SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr); });
}

}  // namespace rotorix::platform
