#pragma once
// Frames for measuring a present: random pixels, so every pixel changes from
// one frame to the next and nothing can be skipped as unchanged.
#include <SDL.h>

#include <cstdint>
#include <random>

#include "platform/sdl/window.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/surface_ptr.h"

namespace rotorix::bench {

inline platform::SurfacePtr Frame(unsigned seed) {
  platform::SurfacePtr frame(SDL_CreateRGBSurfaceWithFormat(
      0, platform::kScreenWidth, platform::kScreenHeight, 16, SDL_PIXELFORMAT_RGB565));
  std::mt19937 random(seed);
  auto* px = static_cast<std::uint16_t*>(frame->pixels);
  for (int i = 0; i < platform::kScreenWidth * platform::kScreenHeight; ++i)
    px[i] = static_cast<std::uint16_t>(random());
  return frame;
}

// A window of w x h showing two different whole frames in turn.
struct WholeFramePresenter {
  WholeFramePresenter(int w, int h, settings::Filter filter = settings::Filter::Nearest)
      : window("Kordavan", nullptr, platform::SdlWindow::Mode::Windowed) {
    window.Show();
    window.SetClientSize(w, h);
    window.SetScaling(settings::Scaling::Fit, filter);
  }
  void PresentNext() { window.Present(frames[next++ & 1].get()); }
  platform::SdlWindow window;
  platform::SurfacePtr frames[2] = {Frame(1), Frame(2)};
  unsigned next = 0;
};

}  // namespace rotorix::bench
