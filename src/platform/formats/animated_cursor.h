#pragma once
// Windows animated pointer files (.ani), and the static .cur/.ico files that may stand in for them.
#include <optional>
#include <span>
#include <vector>

#include "platform/toolkit/surface_ptr.h"

namespace rotorix::platform {

struct CursorFrame {
  SurfacePtr image;  // SDL_PIXELFORMAT_RGBA32
  int hotX = 0;
  int hotY = 0;
};

struct AnimatedCursor {
  std::vector<CursorFrame> frames;
  std::vector<int> steps;  // frame index shown at each step ("seq " chunk, else 0..n-1)
  std::vector<int>
      delaysMs;  // how long each step stays ("rate" chunk, else the header's rate): jiffies * 1000 / 60
};

// A RIFF "ACON" file ("anih", optional "rate" and "seq ", a LIST "fram" of "icon" chunks), or a plain static
// .cur/.ico file (one frame, one step, delay 0). Any fault gives std::nullopt, never an exception.
std::optional<AnimatedCursor> LoadAnimatedCursor(std::span<const unsigned char> bytes);

}  // namespace rotorix::platform
