#include "platform/headless/session.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>

#include "platform/toolkit/application.h"
#include "platform/toolkit/canvas.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform::headless {

HeadlessSession::HeadlessSession() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw GameError(SDL_GetError());
}

HeadlessSession::~HeadlessSession() {
  SDL_Quit();
}

std::string WriteScreenshot(Application& app, const std::string& file) {
  SurfacePtr screen(
      SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 16, SDL_PIXELFORMAT_RGB565));
  if (!screen) return SDL_GetError();
  Canvas canvas(screen.get(), app.Text());
  app.Compose(canvas);
  SurfacePtr rgb(SDL_ConvertSurfaceFormat(screen.get(), SDL_PIXELFORMAT_RGB24, 0));
  if (!rgb || IMG_SavePNG(rgb.get(), file.c_str()) != 0) return SDL_GetError();
  return {};
}

}  // namespace rotorix::platform::headless
