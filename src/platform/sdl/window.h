#pragma once
// The game's one full-screen window, showing the 800x600 picture scaled to
// fit with black bars. The picture goes to the window's own framebuffer.
#include "platform/toolkit/application.h"
#include "platform/toolkit/surface_ptr.h"

struct SDL_Window;
struct SDL_Rect;

namespace rotorix::platform {

class SdlWindow final : public Presenter {
 public:
  // Throws GameError when the display cannot be set up.
  SdlWindow(const char* title, SurfacePtr icon);
  ~SdlWindow() override;
  void Present(SDL_Surface* frame565) override;

 private:
  static void FillBars(SDL_Surface* screen, const SDL_Rect& picture);
  SDL_Window* window_ = nullptr;
  SurfacePtr staging_;  // the picture in 32 bits, when it must be scaled
};

}  // namespace rotorix::platform
