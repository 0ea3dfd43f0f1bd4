#include "platform/formats/bitmap_file.h"

#include <SDL_image.h>

#include <cstdint>
#include <vector>

#include "files/regular_file.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform {
namespace {

constexpr const char* kNotValid = "Bitmap image is not valid";

// BMP compression codes.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;

std::uint32_t U16(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t U32(std::span<const unsigned char> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// What is wrong with the headers, or nullptr when they describe a picture that the data can hold and that is
// small enough to decode.
const char* HeaderFault(std::span<const unsigned char> b) {
  const std::uint64_t size = b.size();
  if (size < 14 + 12 || b[0] != 'B' || b[1] != 'M') return "not a BMP file";
  const std::uint64_t dataOffset = U32(b, 10);
  const std::uint64_t infoSize = U32(b, 14);
  if (infoSize != 12 && (infoSize < 40 || infoSize > 256)) return "unknown info header";
  if (14 + infoSize > size) return "info header cut short";

  std::int64_t width, height;
  std::uint32_t bpp, compression = kRgb, colorsUsed = 0;
  std::uint64_t paletteEntry;
  if (infoSize == 12) {  // OS/2 core header: unsigned 16-bit sides, 3-byte palette entries
    width = U16(b, 18);
    height = U16(b, 20);
    bpp = U16(b, 24);
    paletteEntry = 3;
  } else {
    width = static_cast<std::int32_t>(U32(b, 18));
    height = static_cast<std::int32_t>(U32(b, 22));
    bpp = U16(b, 28);
    compression = U32(b, 30);
    colorsUsed = U32(b, 46);
    paletteEntry = 4;
  }
  if (height < 0) height = -height;  // top-down
  if (width <= 0 || height <= 0) return "no pixels";
  if (width > kMaxBitmapSide || height > kMaxBitmapSide) return "larger than 4096 pixels a side";

  switch (compression) {
    case kRgb:
      if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return "unknown depth";
      break;
    case kRle8:
      if (bpp != 8) return "unknown depth";
      break;
    case kRle4:
      if (bpp != 4) return "unknown depth";
      break;
    case kBitfields:
    case kAlphaBitfields:
      if (bpp != 16 && bpp != 32) return "unknown depth";
      break;
    default:
      return "unknown compression";
  }

  // After the info header: the colour masks (only for the 40-byte header; later versions carry them
  // inside the header), then the palette.
  std::uint64_t end = 14 + infoSize;
  if (infoSize == 40 && compression == kBitfields) end += 12;
  if (infoSize == 40 && compression == kAlphaBitfields) end += 16;
  if (bpp <= 8) {
    const std::uint64_t full = 1u << bpp;
    const std::uint64_t colors = (colorsUsed == 0 || colorsUsed > full) ? full : colorsUsed;
    end += colors * paletteEntry;
  }
  if (end > size) return "palette cut short";

  const std::uint64_t pixels = dataOffset != 0 ? dataOffset : end;
  if (compression == kRle4 || compression == kRle8) {
    // Run-length data may be far shorter than the picture: it only has to start inside the file. The side
    // limit above is what bounds the picture it unpacks to.
    return pixels < size ? nullptr : "pixel data cut short";
  }
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
  return pixels + rowBytes * static_cast<std::uint64_t>(height) <= size ? nullptr : "pixel data cut short";
}

// The picture as the decoder gives it, in whatever format the file's depth makes.
SurfacePtr DecodeAsStored(std::span<const unsigned char> bytes) {
  RWopsPtr rw(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())));
  if (!rw) throw GameError(kNotValid);
  SurfacePtr decoded(IMG_LoadBMP_RW(rw.get()));
  if (!decoded) throw GameError(kNotValid);
  return decoded;
}

SurfacePtr ToRgb24(const SurfacePtr& decoded) {
  SurfacePtr rgb(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGB24, 0));
  if (!rgb) throw GameError(kNotValid);
  return rgb;
}

}  // namespace

SurfacePtr LoadBitmapBytes(std::span<const unsigned char> bytes) {
  if (HeaderFault(bytes)) throw GameError(kNotValid);
  return ToRgb24(DecodeAsStored(bytes));
}

SurfacePtr LoadBitmapFile(const std::string& path, const std::string& shownName) {
  std::vector<unsigned char> bytes;
  if (const files::FileFailure failure = files::ReadRegularFile(path, kMaxBitmapFileBytes, bytes)) {
    files::Report(path, failure);
    // A file too large to be a map is a file that is no valid one, not one that cannot be opened.
    if (failure.err == files::kFileTooLarge) throw GameError(kNotValid);
    throw GameError("Cannot open file " + shownName);
  }
  if (const char* fault = HeaderFault(bytes)) {
    files::Report(path, "decode", fault);
    throw GameError(kNotValid);
  }
  SurfacePtr decoded;
  try {
    decoded = DecodeAsStored(bytes);
  } catch (const GameError&) {
    files::Report(path, "decode", IMG_GetError());
    throw;
  }
  // The file's bytes go before the conversion, so that the largest map never holds three copies at once.
  std::vector<unsigned char>().swap(bytes);
  return ToRgb24(decoded);
}

}  // namespace rotorix::platform
