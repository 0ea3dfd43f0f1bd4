/*
 * The deleters pass each SDL object to the SDL call that frees its kind; a std::unique_ptr runs
 * its deleter only for a non-null pointer, so empty handles need no check.
 */
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform {

void SurfaceDeleter::operator()(SDL_Surface* s) const {
  SDL_FreeSurface(s);
}

void WindowDeleter::operator()(SDL_Window* w) const {
  SDL_DestroyWindow(w);
}

void RendererDeleter::operator()(SDL_Renderer* r) const {
  SDL_DestroyRenderer(r);
}

void TextureDeleter::operator()(SDL_Texture* t) const {
  SDL_DestroyTexture(t);
}

void ControllerDeleter::operator()(SDL_GameController* c) const {
  SDL_GameControllerClose(c);
}

void JoystickDeleter::operator()(SDL_Joystick* j) const {
  SDL_JoystickClose(j);
}

}  // namespace rotorix::platform
