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

// SDL's index of the player's monitor (counted from 1); the first when there
// is no such monitor.
int DisplayIndex(int monitor) {
  const int count = SDL_GetNumVideoDisplays();
  if (monitor >= 1 && monitor <= count) return monitor - 1;
  std::fprintf(stderr, "rotorix: there is no monitor %d (%d found); playing on the first\n", monitor, count);
  return 0;
}

// How many of the screen's real pixels one unit of the window's size is: 2 on
// a Wayland output at scale 2, where SDL counts sizes in points; 1 on X.
int PixelsPerUnit(SDL_Window* window) {
  int w = 0, h = 0, pw = 0, ph = 0;
  if (!window) return 1;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GetWindowSizeInPixels(window, &pw, &ph);
  return w > 0 && pw > w ? pw / w : 1;
}

// The window size, in the window's units, for a desktop. The factor is
// counted in the screen's real pixels, so that every game pixel is a whole
// square of them and a HiDPI screen gets a window as large to the eye as
// 800x600 logical pixels whenever that fits.
void WindowedSize(int display, SDL_Window* window, int* w, int* h) {
  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  SDL_GetDisplayUsableBounds(display, &usable);
  FrameRoom room;
  if (!window || SDL_GetWindowBordersSize(window, &room.top, &room.left, &room.bottom, &room.right) != 0 ||
      room.top + room.bottom == 0) {
    room = FrameRoom{kTitleBarRoom, 0, 0, 0};
  }
  const int unit = PixelsPerUnit(window);
  const int k = WindowFactor(usable.w * unit, usable.h * unit,
                             {room.top * unit, room.left * unit, room.bottom * unit, room.right * unit});
  *w = std::max(k * kScreenWidth / unit, 1);
  *h = std::max(k * kScreenHeight / unit, 1);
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

SdlWindow::SdlWindow(const char* title, SurfacePtr icon, Mode mode, int monitor) {
  // Drawn in high-DPI pixels where the desktop has them.
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  const int display = DisplayIndex(monitor);
  int w = kScreenWidth, h = kScreenHeight;
  if (mode == Mode::FullScreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;  // the desktop's own mode, never another
  } else {
    WindowedSize(display, nullptr, &w, &h);
  }
  // Full screen fills the monitor the window is placed on.
  const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  window_.reset(SDL_CreateWindow(title, centred, centred, w, h, flags));
  if (!window_) {
    failure_ = SDL_GetError();
    return;
  }
  if (mode == Mode::Windowed && PixelsPerUnit(window_.get()) > 1) {  // sized in points: counted again
    WindowedSize(display, window_.get(), &w, &h);
    SDL_SetWindowSize(window_.get(), w, h);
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
  RendererPtr software;
  renderer_ = MakeHardwareRenderer(window_.get(), &software);
  if (renderer_) MakeTexture();
  if (!renderer_ && SameName(SDL_GetCurrentVideoDriver(), "wayland")) {
    // A Wayland window has no framebuffer of its own: SDL draws its window
    // surface through a renderer anyway, at the window's size in points,
    // which the compositor then enlarges on a HiDPI output. A texture of the
    // window's real pixels, scaled into as the framebuffer is, costs the same
    // and keeps the picture sharp and the same to the pixel.
    renderer_ = software ? std::move(software) : RendererPtr(SDL_CreateRenderer(window_.get(), -1, 0));
    scaledHere_ = renderer_ != nullptr;
  }
  software.reset();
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
  if (scaledHere_) {
    PresentInTexture(frame565);
  } else if (renderer_) {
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
  switch (DrawChanges(frame565, screen)) {
    case Drawn::Nothing:
      return;
    case Drawn::Whole:
      SDL_UpdateWindowSurface(window_.get());
      return;
    case Drawn::Areas:  // only what changed goes to the display
      SDL_UpdateWindowSurfaceRects(window_.get(), shown_.data(), static_cast<int>(shown_.size()));
      return;
  }
}

SdlWindow::Drawn SdlWindow::DrawChanges(SDL_Surface* frame565, SDL_Surface* screen) {
  const Letterbox box = Place(screen->w, screen->h);
  const bool whole = changes_.Whole();  // a new window surface: the bars are to be drawn as well
  const std::vector<GameRect>& areas = changes_.Since(frame565);
  if (areas.empty()) return Drawn::Nothing;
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
  if (!whole) return Drawn::Areas;
  FillBars(screen, box);
  return Drawn::Whole;
}

void SdlWindow::PresentInTexture(SDL_Surface* frame565) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
  if (w <= 0 || h <= 0) return;
  if (!texture_ || !staging_ || w != staging_->w || h != staging_->h) {
    // The window's pixels are kept in a surface of ours, as a framebuffer
    // would keep them, so that only what changed is drawn and uploaded.
    textureFormat_ = NativeTextureFormat(renderer_.get());
    if (!CanDrawScaled(textureFormat_)) textureFormat_ = SDL_PIXELFORMAT_RGB888;
    const int depth = static_cast<int>(SDL_BITSPERPIXEL(textureFormat_));
    staging_.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, depth, textureFormat_));
    texture_.reset(SDL_CreateTexture(renderer_.get(), textureFormat_, SDL_TEXTUREACCESS_STREAMING, w, h));
    if (!staging_ || !texture_) {
      texture_.reset();
      return;
    }
    SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
    Repaint();
  }
  const Drawn drawn = DrawChanges(frame565, staging_.get());
  if (drawn == Drawn::Nothing) return;
  if (drawn == Drawn::Whole) {
    SDL_UpdateTexture(texture_.get(), nullptr, staging_->pixels, staging_->pitch);
  } else {
    const int bytes = staging_->format->BytesPerPixel;
    for (const SDL_Rect& r : shown_) {
      const auto* first =
          static_cast<const std::uint8_t*>(staging_->pixels) + r.y * staging_->pitch + r.x * bytes;
      SDL_UpdateTexture(texture_.get(), &r, first, staging_->pitch);
    }
  }
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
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

std::optional<settings::DisplayMode> SdlWindow::ShownMode() const {
  if (!window_) return std::nullopt;
  return FullScreen() ? settings::DisplayMode::FullScreen : settings::DisplayMode::Window;
}

void SdlWindow::SetShownMode(settings::DisplayMode mode) {
  if (window_ && ShownMode() != mode) ToggleFullScreen();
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

void SdlWindow::UseRememberedSize(int w, int h) {
  if (!window_ || w <= 0 || h <= 0) return;
  lastWindowW_ = std::min(w, maxW_);
  lastWindowH_ = std::min(h, maxH_);
  if (FullScreen()) return;
  const int display = DisplayOf(window_.get());
  SDL_SetWindowSize(window_.get(), lastWindowW_, lastWindowH_);
  SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                        SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

std::pair<int, int> SdlWindow::RememberedSize() const {
  if (!window_) return {0, 0};
  int w = lastWindowW_, h = lastWindowH_;
  if (!FullScreen()) SDL_GetWindowSize(window_.get(), &w, &h);
  if (w <= 0 || h <= 0) return {0, 0};
  // The size the game chooses by itself is no choice of the player's: on another desktop it would be another.
  int chosenW = 0, chosenH = 0;
  WindowedSize(DisplayOf(window_.get()), window_.get(), &chosenW, &chosenH);
  if (w == chosenW && h == chosenH) return {0, 0};
  return {w, h};
}

void SdlWindow::BecomeWindow() {
  SDL_SetWindowFullscreen(window_.get(), 0);
  const int display = DisplayOf(window_.get());
  int w = lastWindowW_, h = lastWindowH_;
  if (w <= 0 || h <= 0) WindowedSize(display, window_.get(), &w, &h);
  SDL_SetWindowSize(window_.get(), w, h);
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
