#pragma once
// The game's one window: full screen on the desktop as it is (the video mode
// is never changed) or a window of a whole multiple of 800x600, switched by
// Alt+Enter. The 800x600 picture is scaled to fit with its aspect kept, black
// bars round it, and the mouse is mapped back through the same scaling.
//
// The picture goes to the graphics card through a streaming texture when the
// machine has a hardware GL; otherwise it is scaled and converted straight
// into the window's own framebuffer, only where it changed (on Wayland, into
// a texture of the window's real pixels, the same way).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdl/letterbox.h"
#include "platform/sdl/scaled_picture.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/surface_ptr.h"

struct SDL_Rect;

namespace rotorix::platform {

// Room kept round a window's client area for the frame the window manager
// draws: its borders when known, a title bar's worth when not.
struct FrameRoom {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// The largest whole factor k (at least 1) for which a client area of
// k*800 x k*600 with its frame fits the desktop's usable area.
int WindowFactor(int usableW, int usableH, const FrameRoom& frame);

class SdlWindow final : public Presenter {
 public:
  enum class Mode { FullScreen, Windowed };
  // Makes the window hidden, on the player's monitor (counted from 1; the
  // first, with a line on stderr, when there is no such monitor); nothing
  // shows until Show(). A window that cannot be made is reported by Show().
  SdlWindow(const char* title, SurfacePtr icon, Mode mode = Mode::FullScreen, int monitor = 1);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Shows the window and sets up its way of presenting. Throws GameError
  // "Display mode cannot be changed (800x600 16bit)" when it cannot; SDL's
  // reason goes to stderr.
  void Show() override;
  void Present(SDL_Surface* frame565) override;
  void Repaint() override;
  void SetScaling(settings::Scaling scaling, settings::Filter filter) override;
  std::optional<settings::DisplayMode> ShownMode() const override;
  void SetShownMode(settings::DisplayMode mode) override;

  // Alt+Enter: full screen to a window and back.
  void ToggleFullScreen();
  // The size the player gave the window in an earlier run (0 x 0: none): a window is made at it, and
  // Alt+Enter brings it back at it.
  void UseRememberedSize(int w, int h);
  // The window's size as the player last left it: now, in a window; else when it last was one (0 x 0:
  // never, or never given one).
  std::pair<int, int> RememberedSize() const;
  bool FullScreen() const;
  // A mouse position in window coordinates as the game pixel shown there.
  GamePoint ToGame(int windowX, int windowY) const;
  // Gives the window's client area this size (a window, not full screen).
  void SetClientSize(int w, int h);
  // Whether the picture goes through a renderer on the graphics card.
  bool OnGraphicsCard() const { return renderer_ != nullptr && !scaledHere_; }

 private:
  void Fail(const std::string& reason) const;
  void MakeTexture();
  void PresentOnCard(SDL_Surface* frame565);
  void PresentInFramebuffer(SDL_Surface* frame565);
  void PresentInTexture(SDL_Surface* frame565);
  // Draws what changed since the last frame into the window's pixels; the
  // rectangles drawn are in shown_, and Whole means the bars as well.
  enum class Drawn { Nothing, Areas, Whole };
  Drawn DrawChanges(SDL_Surface* frame565, SDL_Surface* screen);
  void FillBars(SDL_Surface* screen, const Letterbox& box);
  void BecomeWindow();
  Letterbox Place(int drawableW, int drawableH) const {
    return Letterbox::Place(scaling_, drawableW, drawableH);
  }
  void LimitSize(int atLeastW, int atLeastH);
  void KeepWithinLimit();

  static constexpr int kMaxWindowSide = 8192;

  // The texture goes before the renderer, and the renderer before the window.
  WindowPtr window_;
  std::string failure_;  // why the window could not be made
  RendererPtr renderer_;
  TexturePtr texture_;
  std::uint32_t textureFormat_ = 0;
  settings::Scaling scaling_ = settings::Scaling::Fit;
  settings::Filter filter_ = settings::Filter::Nearest;
  bool scaledHere_ = false;  // the texture is the window's size, scaled into as the framebuffer is
  SurfacePtr staging_;       // then the window's pixels, kept as a framebuffer keeps them
  FrameChanges changes_;
  FilteredPicture filtered_;
  std::vector<SDL_Rect> shown_;         // this frame's changed rectangles, in window pixels
  SDL_Surface* framebuffer_ = nullptr;  // the window surface last drawn into (the window owns it)
  int lastWindowW_ = 0;                 // the window's size as last left for full screen: the size
  int lastWindowH_ = 0;                 // the player gave it, which Alt+Enter brings back
  int maxW_ = kMaxWindowSide, maxH_ = kMaxWindowSide;
};

}  // namespace rotorix::platform
