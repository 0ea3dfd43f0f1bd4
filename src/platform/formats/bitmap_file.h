#pragma once
// Windows BMP pictures: the map backgrounds.
#include <span>
#include <string>
#include <string_view>

#include "platform/toolkit/surface_ptr.h"

namespace rotorix::platform {

// Loads a Windows BMP of any depth (1/4/8-bit palettised, RLE4/RLE8, 16/24/32-bit, bottom-up or top-down).
// The header is checked against the data before decoding, since the decoder allocates whatever a header
// claims: throws GameError("Bitmap image is not valid") when the data cannot hold the picture it claims,
// claims more than 16384 pixels a side, or is not a BMP. The result is an RGB24 surface.
SurfacePtr LoadBitmapBytes(std::span<const unsigned char> bytes);

// Reads and decodes the file at `path` (already in the platform's form). A missing or unreadable file throws
// GameError("Cannot open file " + shownName).
SurfacePtr LoadBitmapFile(const std::string& path, const std::string& shownName);

}  // namespace rotorix::platform
