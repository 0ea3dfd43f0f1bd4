#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform {

void SurfaceDeleter::operator()(SDL_Surface* s) const {
  SDL_FreeSurface(s);
}

}  // namespace rotorix::platform
