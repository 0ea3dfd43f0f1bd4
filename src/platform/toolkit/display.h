#pragma once
// The game screen's full-screen display: an 800x600 back buffer in 16-bit
// RGB565 that the frame step fills and draws on, a front buffer that the
// flip shows, and the restore that turns pictures into display surfaces.
// A fill is made when the back buffer is next drawn on or read, so a fill
// that a picture then hides whole (the map) costs nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/toolkit/canvas.h"
#include "platform/toolkit/surface_ptr.h"

namespace rotorix::platform {

class Application;

class TDXDraw {
 public:
  explicit TDXDraw(Application& app);
  ~TDXDraw();

  // Raised once, during the set-up, after the surfaces exist and before the
  // first restore.
  std::function<void()> OnInitialize;
  // Run at every restore (the image list builds its surfaces here).
  std::function<void()> OnRestore;

  // The one-time set-up: surfaces, OnInitialize, then the restore.
  void Initialize();
  bool Initialized() const { return initialized_; }

  void Fill(std::uint32_t color);
  int Width() const;
  int Height() const;
  // True when the display is set up and its surfaces exist; lost surfaces
  // are restored first.
  bool CanDraw();
  // The back buffer's canvas, taken at most once a frame.
  Canvas& GetCanvas();
  void ReleaseCanvas();
  int CanvasTakes() const { return canvasTakes_; }
  void Flip();
  void Restore();

  // The back buffer to draw a picture on, the fill owed made first; null
  // before the set-up and while nobody watches the pixels. A picture that
  // hides every pixel says so, and the fill, which nothing would then show,
  // is dropped.
  SDL_Surface* BackToDrawOn(bool pictureHidesAll = false);
  SDL_Surface* Front() const { return front_.get(); }
  std::uint16_t BackPixel(int x, int y);
  std::uint16_t FrontPixel(int x, int y) const;

  // The surfaces are lost (the player switched away). With canRestore false
  // they stay lost until told otherwise, as when the display is taken.
  void LoseSurfaces(bool canRestore);

 private:
  void MakeOwedFill();

  Application& app_;
  SurfacePtr back_;
  SurfacePtr front_;
  std::optional<Canvas> canvas_;
  std::optional<Canvas> blind_;  // for frames whose pixels nobody will see
  bool initialized_ = false;
  bool initializing_ = false;
  bool lost_ = false;
  bool restorable_ = true;
  int canvasTakes_ = 0;
  std::optional<std::uint16_t> owedFill_;  // the 16-bit value still to fill the back buffer with
};

}  // namespace rotorix::platform
