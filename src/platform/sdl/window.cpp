#include "platform/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/sdl/hardware_renderer.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/names.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform {

namespace {

// A title bar's height, kept free when the window manager has not said yet
// how large its frame is.
constexpr int kTitleBarRoom = 40;
// Smaller than this, the picture is not worth showing.
constexpr int kSmallestClientW = 200;
constexpr int kSmallestClientH = 150;

int DisplayOf(SDL_Window* window) {
  const int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
  return index < 0 ? 0 : index;
}

// The window size for the desktop the window is on.
void WindowedSize(SDL_Window* window, int* w, int* h) {
  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  SDL_GetDisplayUsableBounds(DisplayOf(window), &usable);
  FrameRoom room;
  if (!window || SDL_GetWindowBordersSize(window, &room.top, &room.left, &room.bottom, &room.right) != 0 ||
      room.top + room.bottom == 0) {
    room = FrameRoom{kTitleBarRoom, 0, 0, 0};
  }
  const int k = WindowFactor(usable.w, usable.h, room);
  *w = k * kScreenWidth;
  *h = k * kScreenHeight;
}

// The texture format the renderer takes without converting: the display's
// own 16 bits if it has them, else 32-bit xRGB, which DrawScaled writes.
std::uint32_t NativeTextureFormat(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return SDL_PIXELFORMAT_ARGB8888;
  const auto* begin = info.texture_formats;
  const auto* end = info.texture_formats + info.num_texture_formats;
  for (std::uint32_t wanted : {SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888}) {
    if (std::find(begin, end, wanted) != end) return wanted;
  }
  return SDL_PIXELFORMAT_ARGB8888;  // SDL converts, at a cost
}

}  // namespace

int WindowFactor(int usableW, int usableH, const FrameRoom& frame) {
  const int k = std::min((usableW - frame.left - frame.right) / kScreenWidth,
                         (usableH - frame.top - frame.bottom) / kScreenHeight);
  return std::max(k, 1);
}

SdlWindow::SdlWindow(const char* title, SurfacePtr icon, Mode mode, int screen) {
  // Drawn in high-DPI pixels where the desktop has them.
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  int w = kScreenWidth, h = kScreenHeight;
  if (mode == Mode::FullScreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;  // the desktop's own mode, never another
  } else {
    WindowedSize(nullptr, &w, &h);
  }
  if (screen < 0 || screen >= SDL_GetNumVideoDisplays()) screen = 0;
  window_.reset(SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED_DISPLAY(screen),
                                 SDL_WINDOWPOS_CENTERED_DISPLAY(screen), w, h, flags));
  if (!window_) {
    failure_ = SDL_GetError();
    return;
  }
  SDL_SetWindowMinimumSize(window_.get(), kSmallestClientW, kSmallestClientH);
  LimitSize(0, 0);
  if (icon) SDL_SetWindowIcon(window_.get(), icon.get());
}

// The picture shown is 800x600: a window larger than the desktop shows nothing more and only costs memory
// (a 16000x16000 window takes a gigabyte), so the window is never made larger than the desktop, and never
// larger than 8192 a side.
void SdlWindow::LimitSize(int atLeastW, int atLeastH) {
  SDL_Rect desktop{0, 0, kMaxWindowSide, kMaxWindowSide};
  SDL_GetDisplayBounds(DisplayOf(window_.get()), &desktop);
  maxW_ = std::clamp(std::max(desktop.w, atLeastW), kScreenWidth, kMaxWindowSide);
  maxH_ = std::clamp(std::max(desktop.h, atLeastH), kScreenHeight, kMaxWindowSide);
  SDL_SetWindowMaximumSize(window_.get(), maxW_, maxH_);
}

// Where the desktop does not hold the window to its largest size (no window manager), it is brought back.
void SdlWindow::KeepWithinLimit() {
  if (!window_ || FullScreen()) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_.get(), &w, &h);
  if (w > maxW_ || h > maxH_) SDL_SetWindowSize(window_.get(), std::min(w, maxW_), std::min(h, maxH_));
}

SdlWindow::~SdlWindow() = default;

void SdlWindow::Fail(const std::string& reason) const {
  std::fprintf(stderr, "rotorix: the window cannot be shown: %s\n", reason.c_str());
  throw GameError("Display mode cannot be changed (800x600 16bit)");
}

void SdlWindow::Show() {
  if (!window_) Fail(failure_);
  renderer_ = MakeHardwareRenderer(window_.get());
  if (renderer_) MakeTexture();
  if (!renderer_) {
    // The window's own framebuffer (shared memory on X11) without an
    // OpenGL context, which a GL on the processor makes slow to start.
    if (SameName(SDL_GetCurrentVideoDriver(), "x11")) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  SDL_ShowWindow(window_.get());
  if (!renderer_ && !SDL_GetWindowSurface(window_.get())) Fail(SDL_GetError());
  Repaint();
}

void SdlWindow::MakeTexture() {
  textureFormat_ = NativeTextureFormat(renderer_.get());
  texture_.reset(SDL_CreateTexture(renderer_.get(), textureFormat_, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                   kScreenHeight));
  if (!texture_) {  // a card that cannot take the picture: the framebuffer instead
    std::fprintf(stderr, "rotorix: no texture on the graphics card: %s\n", SDL_GetError());
    renderer_.reset();
    return;
  }
  SetScaling(scaling_, filter_);
}

void SdlWindow::Repaint() {
  changes_.Forget();
}

void SdlWindow::SetScaling(settings::Scaling scaling, settings::Filter filter) {
  scaling_ = scaling;
  filter_ = filter;
  // The card scales with whole pixels or smoothly; sharp is smooth there.
  if (texture_)
    SDL_SetTextureScaleMode(texture_.get(),
                            filter == settings::Filter::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  Repaint();  // the bars move with the picture
}

void SdlWindow::Present(SDL_Surface* frame565) {
  if (!window_) return;
  KeepWithinLimit();  // before the window's buffers are made at its size
  if (renderer_) {
    PresentOnCard(frame565);
  } else {
    PresentInFramebuffer(frame565);
  }
}

void SdlWindow::PresentOnCard(SDL_Surface* frame565) {
  // One texture update: a plain copy when the card takes 16 bits, else one
  // conversion into the texture's own memory.
  if (textureFormat_ == SDL_PIXELFORMAT_RGB565) {
    SDL_UpdateTexture(texture_.get(), nullptr, frame565->pixels, frame565->pitch);
  } else {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) return;
    if (CanDrawScaled(textureFormat_)) {
      DrawScaled(frame565, {0, 0, kScreenWidth, kScreenHeight},
                 {pixels, pitch, textureFormat_, kScreenWidth, kScreenHeight},
                 {0, 0, kScreenWidth, kScreenHeight});
    }
    SDL_UnlockTexture(texture_.get());
  }
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
  const Letterbox box = Place(w, h);
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  const SDL_Rect dst{box.x, box.y, box.w, box.h};
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &dst);
  SDL_RenderPresent(renderer_.get());
}

void SdlWindow::PresentInFramebuffer(SDL_Surface* frame565) {
  SDL_Surface* screen = SDL_GetWindowSurface(window_.get());  // anew: a resize replaces it
  if (!screen) return;
  if (screen != framebuffer_) {
    framebuffer_ = screen;
    Repaint();
  }
  const Letterbox box = Place(screen->w, screen->h);
  const bool whole = changes_.Whole();  // a new window surface: the bars are to be drawn as well
  const std::vector<GameRect>& areas = changes_.Since(frame565);
  if (areas.empty()) return;
  shown_.clear();
  const bool ours = CanDrawScaled(screen->format->format);
  // A filter blends neighbouring pixels as the picture grows, in 32 bits; one to one there is nothing to
  // blend, and a picture smaller than the game's drops pixels instead.
  const bool filtered = filter_ != settings::Filter::Nearest && ours && screen->format->BytesPerPixel == 4 &&
                        box.w >= kScreenWidth && box.h >= kScreenHeight &&
                        (box.w != kScreenWidth || box.h != kScreenHeight);
  if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
  for (const GameRect& area : areas) {
    if (filtered) {
      const GameRect r = filtered_.Draw(
          frame565, area, {screen->pixels, screen->pitch, screen->format->format, screen->w, screen->h}, box,
          filter_);
      shown_.push_back({r.x, r.y, r.w, r.h});
    } else if (ours) {
      const GameRect r = DrawScaled(
          frame565, area, {screen->pixels, screen->pitch, screen->format->format, screen->w, screen->h}, box);
      shown_.push_back({r.x, r.y, r.w, r.h});
    } else {  // an unusual window format: SDL scales and converts
      const GameRect r = Covered(area, box);
      SDL_Rect src{area.x, area.y, area.w, area.h}, dst{r.x, r.y, r.w, r.h};
      SDL_BlitScaled(frame565, &src, screen, &dst);
      shown_.push_back(dst);
    }
  }
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  if (whole) {
    FillBars(screen, box);
    SDL_UpdateWindowSurface(window_.get());
    return;
  }
  // Only what changed goes to the display.
  SDL_UpdateWindowSurfaceRects(window_.get(), shown_.data(), static_cast<int>(shown_.size()));
}

void SdlWindow::FillBars(SDL_Surface* screen, const Letterbox& box) {
  const SDL_Rect bars[4] = {{0, 0, screen->w, box.y},
                            {0, box.y + box.h, screen->w, screen->h - box.y - box.h},
                            {0, box.y, box.x, box.h},
                            {box.x + box.w, box.y, screen->w - box.x - box.w, box.h}};
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(screen, &bar, SDL_MapRGB(screen->format, 0, 0, 0));
  }
}

bool SdlWindow::FullScreen() const {
  return window_ && (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlWindow::ToggleFullScreen() {
  if (!window_) return;
  if (FullScreen()) {
    BecomeWindow();
  } else {
    SDL_GetWindowSize(window_.get(), &lastWindowW_, &lastWindowH_);
    SDL_SetWindowFullscreen(window_.get(), SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  Repaint();
}

void SdlWindow::BecomeWindow() {
  SDL_SetWindowFullscreen(window_.get(), 0);
  int w = lastWindowW_, h = lastWindowH_;
  if (w <= 0 || h <= 0) WindowedSize(window_.get(), &w, &h);
  SDL_SetWindowSize(window_.get(), w, h);
  const int display = DisplayOf(window_.get());
  SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                        SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

void SdlWindow::SetClientSize(int w, int h) {
  if (!window_) return;
  if (FullScreen()) SDL_SetWindowFullscreen(window_.get(), 0);
  LimitSize(w, h);  // the size asked for here is the program's own: the limit makes room for it
  SDL_SetWindowSize(window_.get(), w, h);
  Repaint();
}

GamePoint SdlWindow::ToGame(int windowX, int windowY) const {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_.get(), &w, &h);
  SDL_GetWindowSizeInPixels(window_.get(), &pw, &ph);
  if (renderer_) SDL_GetRendererOutputSize(renderer_.get(), &pw, &ph);
  if (w <= 0 || h <= 0) return {-1, -1};
  // High-DPI: window coordinates are points; the picture is laid out in
  // the drawable's pixels.
  const int px = static_cast<int>(static_cast<std::int64_t>(windowX) * pw / w);
  const int py = static_cast<int>(static_cast<std::int64_t>(windowY) * ph / h);
  return Place(pw, ph).ToGame(px, py);
}

}  // namespace rotorix::platform
