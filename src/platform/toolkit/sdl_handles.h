#pragma once
// Owning handles for SDL objects. Platform code only: game and screen code
// never includes SDL headers.
#include <SDL.h>

#include <memory>

#include "platform/toolkit/surface_ptr.h"

namespace rotorix::platform {

struct CursorDeleter {
  void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
};
using CursorPtr = std::unique_ptr<SDL_Cursor, CursorDeleter>;

struct RWopsDeleter {
  void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using RWopsPtr = std::unique_ptr<SDL_RWops, RWopsDeleter>;

// Text that SDL made and the caller frees (a folder's path).
struct SdlTextDeleter {
  void operator()(char* text) const { SDL_free(text); }
};
using SdlText = std::unique_ptr<char, SdlTextDeleter>;

}  // namespace rotorix::platform
