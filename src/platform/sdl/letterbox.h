#pragma once
// Where the 800x600 picture lies in a window of any size: scaled to the
// largest size that fits with its aspect kept (or to the largest whole
// multiple, or to all of it, as the player chose), centred, black bars round it.
// The same arithmetic places the picture's pixels and maps the mouse back,
// so a click lands on the game pixel that is shown under the pointer.
#include "settings/settings.h"

namespace rotorix::platform {

struct GamePoint {
  int x = 0;
  int y = 0;
};

struct Letterbox {
  // The picture's rectangle, in the drawable's pixels.
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  // The largest picture that fits a drawable of that size.
  static Letterbox Fit(int drawableW, int drawableH);
  // The picture as the scaling places it: Fit; the largest whole multiple
  // that fits (Fit when not even 800x600 does); or the whole drawable.
  static Letterbox Place(settings::Scaling scaling, int drawableW, int drawableH);

  bool Empty() const { return w <= 0 || h <= 0; }
  // A drawable pixel as the game pixel shown there. A pixel in a bar gives
  // a point outside 0..799 x 0..599, which no control contains.
  GamePoint ToGame(int px, int py) const;
  // The first drawable column (row), counted from the picture's left (top)
  // edge, that shows game column gx (row gy); gx may be 800 (gy 600), the
  // picture's width (height).
  int ColumnStart(int gx) const;
  int RowStart(int gy) const;
};

}  // namespace rotorix::platform
