#include "platform/headless/session.h"

#include <SDL.h>
#include <SDL_image.h>

#include "os/process.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/canvas.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform::headless {

HeadlessSession::HeadlessSession() {
  os::SetEnv("SDL_VIDEODRIVER", "dummy");
  os::SetEnv("SDL_AUDIODRIVER", "dummy");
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
  if (!rgb) return SDL_GetError();
  // Closed here rather than by the PNG writer, which ignores a failed close: on a full disk the file's last
  // bytes only fail to reach it there.
  SDL_RWops* out = SDL_RWFromFile(file.c_str(), "wb");
  if (!out) return SDL_GetError();
  const bool saved = IMG_SavePNG_RW(rgb.get(), out, 0) == 0;
  std::string failure = saved ? "" : SDL_GetError();
  if (SDL_RWclose(out) != 0 && saved) failure = SDL_GetError();
  return failure;
}

}  // namespace rotorix::platform::headless
