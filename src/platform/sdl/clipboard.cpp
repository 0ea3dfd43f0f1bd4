#include "platform/sdl/clipboard.h"

#include <SDL.h>

#include <memory>

namespace rotorix::platform {

std::string SdlClipboard::Text() const {
  // SDL gives an empty string, never null, when the clipboard holds no text; it is freed either way.
  const std::unique_ptr<char, decltype(&SDL_free)> text(SDL_GetClipboardText(), &SDL_free);
  return text ? std::string(text.get()) : std::string();
}

void SdlClipboard::SetText(const std::string& utf8) {
  SDL_SetClipboardText(utf8.c_str());
}

}  // namespace rotorix::platform
