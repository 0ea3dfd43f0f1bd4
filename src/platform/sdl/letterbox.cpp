/*
 * Works out the picture's rectangle in the drawable and converts between drawable pixels and game
 * pixels, rounding down one way and up the other so that drawing and mouse agree.
 */
#include "platform/sdl/letterbox.h"

#include <algorithm>
#include <cstdint>

#include "platform/toolkit/application.h"

namespace rotorix::platform {

namespace {

// Rounds toward minus infinity, so a pixel just left of the picture maps to
// -1, not to the picture's first column.
int FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Division in C++ drops the fraction toward zero: -800 / 1600 gives 0, and this step makes it
  // -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int>(q);
}

int CeilDiv(std::int64_t a, std::int64_t b) {
  return -FloorDiv(-a, b);
}

}  // namespace

Letterbox Letterbox::Fit(int drawableW, int drawableH) {
  Letterbox box;
  if (drawableW <= 0 || drawableH <= 0) return box;
  // Whole-pixel arithmetic: the side that limits the scale fills the drawable.
  if (static_cast<std::int64_t>(drawableW) * kScreenHeight <=
      static_cast<std::int64_t>(drawableH) * kScreenWidth) {
    box.w = drawableW;
    box.h = static_cast<int>(static_cast<std::int64_t>(drawableW) * kScreenHeight / kScreenWidth);
  } else {
    // A 1920x1080 drawable comes here: the picture is 1440x1080, with 240 pixels of bar on each
    // side.
    box.h = drawableH;
    box.w = static_cast<int>(static_cast<std::int64_t>(drawableH) * kScreenWidth / kScreenHeight);
  }
  box.x = (drawableW - box.w) / 2;
  box.y = (drawableH - box.h) / 2;
  return box;
}

Letterbox Letterbox::Place(settings::Scaling scaling, int drawableW, int drawableH) {
  if (drawableW <= 0 || drawableH <= 0) return {};
  if (scaling == settings::Scaling::Stretch) return {0, 0, drawableW, drawableH};
  // 1920x1080 gives min(2, 1) = 1, so 800x600 at (560, 240).
  const int k = std::min(drawableW / kScreenWidth, drawableH / kScreenHeight);
  if (scaling == settings::Scaling::Fit || k < 1) return Fit(drawableW, drawableH);
  return {(drawableW - k * kScreenWidth) / 2, (drawableH - k * kScreenHeight) / 2, k * kScreenWidth,
          k * kScreenHeight};
}

GamePoint Letterbox::ToGame(int px, int py) const {
  // An empty box would mean dividing by zero below.
  if (Empty()) return {-1, -1};
  return {FloorDiv(static_cast<std::int64_t>(px - x) * kScreenWidth, w),
          FloorDiv(static_cast<std::int64_t>(py - y) * kScreenHeight, h)};
}

// The inverse of ToGame: with w = 1000, column 1 starts at pixel 2, since pixel 1 still maps to 0
// and pixel 2 to 1.
int Letterbox::ColumnStart(int gx) const {
  return CeilDiv(static_cast<std::int64_t>(gx) * w, kScreenWidth);
}

int Letterbox::RowStart(int gy) const {
  return CeilDiv(static_cast<std::int64_t>(gy) * h, kScreenHeight);
}

}  // namespace rotorix::platform
