#pragma once
// The real backend: SDL's video, audio and joystick subsystems, one
// full-screen window showing the 800x600 picture scaled to fit, and SDL's
// events turned into ours. The picture goes to the window's own framebuffer.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/application.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/surface_ptr.h"

struct SDL_Window;
struct SDL_Rect;

namespace rotorix::platform {

// SDL started for the program's life.
class SdlSession {
 public:
  SdlSession();
  ~SdlSession();
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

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

class SdlEventSource final : public EventSource {
 public:
  explicit SdlEventSource(const Clock& clock);
  ~SdlEventSource() override;
  std::optional<InputEvent> Next(std::int64_t deadlineMs) override;

 private:
  std::optional<InputEvent> Translate(const void* sdlEvent);
  const Clock& clock_;
  void* joystick_ = nullptr;
};

}  // namespace rotorix::platform
