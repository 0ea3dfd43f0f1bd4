/*
 * Keeps two 16-bit surfaces, draws on the back one and swaps them at each flip. A fill is only
 * noted as a 16-bit value, then made when a canvas, a picture, a pixel read or the flip next needs
 * the back buffer. While the application reports that its pixels are not watched, callers get a
 * canvas without a target, or a null surface, and an owed fill is dropped. Initialize has to run
 * before GetCanvas.
 */
#include "platform/toolkit/display.h"

#include <SDL.h>

#include "platform/toolkit/application.h"
#include "platform/toolkit/error.h"

namespace rotorix::platform {

namespace {
SurfacePtr MakeBuffer() {
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 16, SDL_PIXELFORMAT_RGB565));
  if (!s) throw GameError("Surface cannot be made");
  SDL_FillRect(s.get(), nullptr, 0);
  return s;
}
}  // namespace

TDXDraw::TDXDraw(Application& app) : app_(app) {}
TDXDraw::~TDXDraw() = default;

void TDXDraw::Initialize() {
  if (initialized_ || initializing_) return;  // once per run
  // Keeps a call made from inside OnInitialize from starting the set-up again.
  initializing_ = true;
  back_ = MakeBuffer();
  front_ = MakeBuffer();
  canvas_.emplace(back_.get(), app_.Text());
  blind_.emplace(nullptr, app_.Text());
  if (OnInitialize) app_.Guard(OnInitialize);  // an error stops the handler, not the set-up
  initializing_ = false;
  initialized_ = true;
  Restore();
}

int TDXDraw::Width() const {
  return kScreenWidth;
}
int TDXDraw::Height() const {
  return kScreenHeight;
}

void TDXDraw::Fill(std::uint32_t color) {
  if (back_) owedFill_ = To565(color);
}

void TDXDraw::MakeOwedFill() {
  if (owedFill_ && back_ && app_.PixelsWatched()) SDL_FillRect(back_.get(), nullptr, *owedFill_);
  owedFill_.reset();
}

SDL_Surface* TDXDraw::BackToDrawOn(bool pictureHidesAll) {
  // This has to come before MakeOwedFill, or the hidden fill would be painted after all.
  if (pictureHidesAll) owedFill_.reset();
  MakeOwedFill();
  return app_.PixelsWatched() ? back_.get() : nullptr;
}

bool TDXDraw::CanDraw() {
  if (!initialized_ || !back_) return false;
  if (lost_ && restorable_) Restore();
  return !lost_;
}

Canvas& TDXDraw::GetCanvas() {
  ++canvasTakes_;
  MakeOwedFill();
  return app_.PixelsWatched() ? *canvas_ : *blind_;
}

void TDXDraw::ReleaseCanvas() {}

void TDXDraw::Flip() {
  MakeOwedFill();
  std::swap(back_, front_);
  // A canvas holds a plain pointer to its surface, so without a new one drawing would go on in the
  // buffer now at the front.
  canvas_.emplace(back_.get(), app_.Text());
  app_.GetTrace().Drawn();
  app_.Invalidate();
}

void TDXDraw::Restore() {
  lost_ = false;
  if (OnRestore) OnRestore();
}

std::uint16_t TDXDraw::BackPixel(int x, int y) {
  MakeOwedFill();
  return static_cast<const std::uint16_t*>(back_->pixels)[y * (back_->pitch / 2) + x];
}

std::uint16_t TDXDraw::FrontPixel(int x, int y) const {
  return static_cast<const std::uint16_t*>(front_->pixels)[y * (front_->pitch / 2) + x];
}

void TDXDraw::LoseSurfaces(bool canRestore) {
  lost_ = true;
  restorable_ = canRestore;
}

}  // namespace rotorix::platform
