#include "platform/formats/bitmap_file.h"

#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/toolkit/error.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform {
namespace {

constexpr std::int64_t kMaxSide = 16384;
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

// True when the headers describe a picture that the data can hold and that is small enough to decode.
bool HeaderFitsData(std::span<const unsigned char> b) {
  const std::uint64_t size = b.size();
  if (size < 14 + 12 || b[0] != 'B' || b[1] != 'M') return false;
  const std::uint64_t dataOffset = U32(b, 10);
  const std::uint64_t infoSize = U32(b, 14);
  if (infoSize != 12 && (infoSize < 40 || infoSize > 256)) return false;
  if (14 + infoSize > size) return false;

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
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;

  switch (compression) {
    case kRgb:
      if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
      break;
    case kRle8:
      if (bpp != 8) return false;
      break;
    case kRle4:
      if (bpp != 4) return false;
      break;
    case kBitfields:
    case kAlphaBitfields:
      if (bpp != 16 && bpp != 32) return false;
      break;
    default:
      return false;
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
  if (end > size) return false;

  const std::uint64_t pixels = dataOffset != 0 ? dataOffset : end;
  if (compression == kRle4 || compression == kRle8) {
    // Run-length data may be far shorter than the picture: it only has to start inside the file.
    return pixels < size;
  }
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
  return pixels + rowBytes * static_cast<std::uint64_t>(height) <= size;
}

}  // namespace

SurfacePtr LoadBitmapBytes(std::span<const unsigned char> bytes) {
  if (!HeaderFitsData(bytes)) throw GameError(kNotValid);
  RWopsPtr rw(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())));
  if (!rw) throw GameError(kNotValid);
  SurfacePtr decoded(IMG_LoadBMP_RW(rw.get()));
  if (!decoded) throw GameError(kNotValid);
  SurfacePtr rgb(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGB24, 0));
  if (!rgb) throw GameError(kNotValid);
  return rgb;
}

SurfacePtr LoadBitmapFile(const std::string& path, const std::string& shownName) {
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  const GameError cannotOpen("Cannot open file " + shownName);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw cannotOpen;
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  if (std::ferror(file.get())) throw cannotOpen;  // a directory, or a read error
  return LoadBitmapBytes(bytes);
}

}  // namespace rotorix::platform
