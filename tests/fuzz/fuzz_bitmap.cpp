// A map file's bytes through the BMP header guard and the decoder: any input loads as an RGB24 picture no
// larger than the side limit, or is refused as not valid; nothing else may happen.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>

#include "platform/formats/bitmap_file.h"
#include "platform/toolkit/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const rotorix::platform::SurfacePtr picture = rotorix::platform::LoadBitmapBytes({data, size});
    if (!picture || picture->format->format != SDL_PIXELFORMAT_RGB24 || picture->w < 1 || picture->h < 1 ||
        picture->w > rotorix::platform::kMaxBitmapSide || picture->h > rotorix::platform::kMaxBitmapSide) {
      std::abort();
    }
  } catch (const rotorix::GameError&) {
  }
  return 0;
}
