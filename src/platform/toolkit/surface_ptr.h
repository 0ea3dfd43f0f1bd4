#pragma once
// Owning pointers to SDL objects that code may hold without seeing SDL's
// header: a picture's pixels, which game code holds, and the window's and
// the controllers' handles, which the desktop backend's headers name.
#include <memory>

struct SDL_Surface;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct _SDL_GameController;
struct _SDL_Joystick;

namespace rotorix::platform {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const;
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct WindowDeleter {
  void operator()(SDL_Window* w) const;
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;

struct RendererDeleter {
  void operator()(SDL_Renderer* r) const;
};
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;

struct TextureDeleter {
  void operator()(SDL_Texture* t) const;
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

struct ControllerDeleter {
  void operator()(_SDL_GameController* c) const;
};
using ControllerPtr = std::unique_ptr<_SDL_GameController, ControllerDeleter>;

struct JoystickDeleter {
  void operator()(_SDL_Joystick* j) const;
};
using JoystickPtr = std::unique_ptr<_SDL_Joystick, JoystickDeleter>;

}  // namespace rotorix::platform
