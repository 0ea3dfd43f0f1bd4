// A pointer file's bytes through the RIFF walk and the icon decoder: any input gives a pointer whose steps
// and delays agree with its frames, or nothing.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>

#include "platform/formats/animated_cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto cursor = rotorix::platform::LoadAnimatedCursor({data, size});
  if (!cursor) return 0;
  if (cursor->frames.empty() || cursor->steps.empty() || cursor->steps.size() != cursor->delaysMs.size()) {
    std::abort();
  }
  for (const int step : cursor->steps) {
    if (step < 0 || static_cast<std::size_t>(step) >= cursor->frames.size()) std::abort();
  }
  for (const int delay : cursor->delaysMs) {
    if (delay < 0) std::abort();
  }
  for (const auto& frame : cursor->frames) {
    if (!frame.image || frame.image->format->format != SDL_PIXELFORMAT_RGBA32) std::abort();
  }
  return 0;
}
