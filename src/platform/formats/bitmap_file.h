#pragma once
// Windows BMP pictures: the map backgrounds.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/toolkit/surface_ptr.h"

namespace rotorix::platform {

// No map comes near these: a map is 800x600. They bound what a file beside the game can make the game
// allocate: a 4096x4096 picture decodes to 48 MiB of RGB24, and a file of that side holds at most 64 MiB.
inline constexpr int kMaxBitmapSide = 4096;
inline constexpr std::size_t kMaxBitmapFileBytes = std::size_t{kMaxBitmapSide} * kMaxBitmapSide * 4 + 65536;

// Loads a Windows BMP of any depth (1/4/8-bit palettised, RLE4/RLE8, 16/24/32-bit, bottom-up or top-down).
// The header is checked against the data before decoding, since the decoder allocates whatever a header
// claims: throws GameError("Bitmap image is not valid") when the data cannot hold the picture it claims,
// claims more than kMaxBitmapSide pixels a side, or is not a BMP. The result is an RGB24 surface.
SurfacePtr LoadBitmapBytes(std::span<const unsigned char> bytes);

// Reads and decodes the file at `path` (already in the platform's form). A missing or unreadable file, or a
// name that is not a regular file (a FIFO, a link to /dev/zero), throws GameError("Cannot open file " +
// shownName); a file larger than kMaxBitmapFileBytes is not read and is not valid. Either way one line on
// stderr names the file, the step and the reason.
SurfacePtr LoadBitmapFile(const std::string& path, const std::string& shownName);

}  // namespace rotorix::platform
