#pragma once
// An owning pointer to a picture's pixels that game code may hold without
// seeing SDL.
#include <memory>

struct SDL_Surface;

namespace rotorix::platform {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const;
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

}  // namespace rotorix::platform
