#include "platform/sdl/session.h"

#include <SDL.h>

#include "platform/toolkit/error.h"

namespace rotorix::platform {

SdlSession::SdlSession() {
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    throw GameError(std::string("Display mode cannot be changed (800x600 16bit): ") + SDL_GetError());
  }
}

SdlSession::~SdlSession() {
  SDL_Quit();
}

void ShowSystemErrorBox(const std::string& caption, const std::string& text) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
}

}  // namespace rotorix::platform
