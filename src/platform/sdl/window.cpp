#include "platform/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "platform/toolkit/error.h"

namespace rotorix::platform {

namespace {

// A 16-bit colour as 32 bits, each channel widened by repeating its top
// bits, so white stays white. Plain arithmetic, which the compiler vectorises.
inline std::uint32_t To888(std::uint32_t c) {
  return ((c & 0xF800) << 8) | ((c & 0xE000) << 3) | ((c & 0x07E0) << 5) | ((c & 0x0600) >> 1) |
         ((c & 0x001F) << 3) | ((c & 0x001C) >> 2);
}

}  // namespace

SdlWindow::SdlWindow(const char* title, SurfacePtr icon) {
  // The window's own framebuffer (shared memory on X11): no OpenGL context
  // is made, which a software-only GL would make slow to start and costly
  // to run.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth,
                             kScreenHeight, SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (!window_ || !SDL_GetWindowSurface(window_)) {
    throw GameError("Display mode cannot be changed (800x600 16bit)");
  }
  staging_.reset(SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32, SDL_PIXELFORMAT_RGB888));
  if (!staging_) throw GameError("Surface cannot be made");
  if (icon) SDL_SetWindowIcon(window_, icon.get());
}

SdlWindow::~SdlWindow() {
  if (window_) SDL_DestroyWindow(window_);
}

void SdlWindow::Present(SDL_Surface* frame565) {
  SDL_Surface* screen = SDL_GetWindowSurface(window_);  // anew: a resize replaces it
  if (!screen) return;
  // The picture scaled to fit with its aspect kept; black bars round it.
  const double scale =
      std::min(static_cast<double>(screen->w) / kScreenWidth, static_cast<double>(screen->h) / kScreenHeight);
  SDL_Rect dst{0, 0, static_cast<int>(kScreenWidth * scale), static_cast<int>(kScreenHeight * scale)};
  dst.x = (screen->w - dst.w) / 2;
  dst.y = (screen->h - dst.h) / 2;
  const bool direct = dst.w == kScreenWidth && dst.h == kScreenHeight &&
                      (screen->format->format == SDL_PIXELFORMAT_RGB888 ||
                       screen->format->format == SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* target = direct ? screen : staging_.get();
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  for (int y = 0; y < frame565->h; ++y) {
    const auto* src = reinterpret_cast<const std::uint16_t*>(static_cast<const char*>(frame565->pixels) +
                                                             y * frame565->pitch);
    const int ty = direct ? y + dst.y : y;
    const int tx = direct ? dst.x : 0;
    auto* row =
        reinterpret_cast<std::uint32_t*>(static_cast<char*>(target->pixels) + ty * target->pitch) + tx;
    for (int x = 0; x < frame565->w; ++x) row[x] = To888(src[x]);
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (!direct) SDL_BlitScaled(staging_.get(), nullptr, screen, &dst);  // nearest neighbour
  FillBars(screen, dst);
  SDL_UpdateWindowSurface(window_);
}

void SdlWindow::FillBars(SDL_Surface* screen, const SDL_Rect& picture) {
  const SDL_Rect bars[4] = {{0, 0, screen->w, picture.y},
                            {0, picture.y + picture.h, screen->w, screen->h - picture.y - picture.h},
                            {0, picture.y, picture.x, picture.h},
                            {picture.x + picture.w, picture.y, screen->w - picture.x - picture.w, picture.h}};
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(screen, &bar, 0);
  }
}

}  // namespace rotorix::platform
