#include "platform/sdl/hardware_renderer.h"

#include <SDL.h>
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/toolkit/names.h"

namespace rotorix::platform {

namespace {

// A graphics card the kernel offers for drawing: a render node, or the
// nvidia driver's own device. Without one there is no hardware GL to try.
bool GraphicsCardPresent() {
  std::error_code error;
  if (std::filesystem::exists("/dev/nvidia0", error)) return true;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// While it lives, an X error is noted instead of ending the process. Mesa
// without its drivers answers GL context creation with an X error, and
// Xlib's default handler exits on it; the game then falls back on the
// framebuffer. SDL loads Xlib itself, so this handle shares its state.
class XErrorsNoted {
 public:
  XErrorsNoted() {
    xlib_ = SDL_LoadObject("libX11.so.6");
    if (xlib_) set_ = reinterpret_cast<SetHandler>(SDL_LoadFunction(xlib_, "XSetErrorHandler"));
    if (set_) previous_ = set_(&Note);
  }
  ~XErrorsNoted() {
    if (set_) set_(previous_);
    if (xlib_) SDL_UnloadObject(xlib_);
  }
  XErrorsNoted(const XErrorsNoted&) = delete;
  XErrorsNoted& operator=(const XErrorsNoted&) = delete;

 private:
  using Handler = int (*)(void* display, void* event);
  using SetHandler = Handler (*)(Handler);
  static int Note(void*, void*) { return 0; }
  void* xlib_ = nullptr;
  SetHandler set_ = nullptr;
  Handler previous_ = nullptr;
};

RendererPtr CreateRenderer(SDL_Window* window) {
  std::optional<XErrorsNoted> guard;
  if (SameName(SDL_GetCurrentVideoDriver(), "x11")) guard.emplace();
  return RendererPtr(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
}

// Whether the renderer draws on the processor after all: SDL's own software
// renderer, or a GL whose driver is a software rasteriser.
bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (strncasecmp(info.name, "opengl", 6) != 0) return false;  // direct3d, metal: the card
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  return !name || IsSoftwareGl(reinterpret_cast<const char*>(name));
}

}  // namespace

bool IsSoftwareGl(const char* glRenderer) {
  const std::string name = glRenderer ? glRenderer : "";
  for (const char* soft : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swr "}) {
    const std::string_view word(soft);
    for (std::size_t i = 0; i + word.size() <= name.size(); ++i) {
      if (SameName(std::string_view(name).substr(i, word.size()), word)) return true;
    }
  }
  return false;
}

RendererPtr MakeHardwareRenderer(SDL_Window* window, RendererPtr* software) {
  // SDL's own variable names the renderer the player wants: no guessing.
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (asked && *asked) {
    if (SameName(asked, "software")) return nullptr;
    RendererPtr renderer = CreateRenderer(window);
    if (!renderer) std::fprintf(stderr, "rotorix: renderer %s: %s\n", asked, SDL_GetError());
    return renderer;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || SameName(driver, "dummy") || SameName(driver, "offscreen")) return nullptr;
  if (SameName(driver, "x11") && !GraphicsCardPresent()) return nullptr;
  RendererPtr renderer = CreateRenderer(window);
  if (renderer && DrawsInSoftware(renderer.get())) {
    if (software) *software = std::move(renderer);
    return nullptr;
  }
  return renderer;
}

}  // namespace rotorix::platform
