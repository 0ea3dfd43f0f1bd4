#include "platform/formats/animated_cursor.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform {
namespace {

constexpr std::size_t kMaxFrames = 1024;
constexpr std::size_t kMaxSteps = 4096;
constexpr std::int64_t kMaxIconSide = 256;

using Bytes = std::span<const unsigned char>;

std::uint32_t U16(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t U32(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
bool IdIs(Bytes b, std::size_t at, const char (&id)[5]) {
  return std::memcmp(b.data() + at, id, 4) == 0;
}

std::uint64_t RowBytes(std::uint64_t width, std::uint64_t bpp) {
  return (width * bpp + 31) / 32 * 4;
}

// True when every image of the icon directory lies inside the data and is a small bitmap the decoder
// can read. The decoder trusts the sizes it finds, so they are checked first.
bool IconDirectoryFits(Bytes b) {
  if (b.size() < 6 || U16(b, 0) != 0) return false;
  const std::uint32_t type = U16(b, 2), count = U16(b, 4);
  if ((type != 1 && type != 2) || count == 0 || 6 + 16ull * count > b.size()) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const std::uint64_t length = U32(b, entry + 8), offset = U32(b, entry + 12);
    if (offset + length > b.size() || length < 40) return false;
    const Bytes image = b.subspan(offset, length);
    if (U32(image, 0) != 40) return false;  // the decoder reads only BITMAPINFOHEADER images
    const std::int64_t width = static_cast<std::int32_t>(U32(image, 4));
    const std::int64_t height = static_cast<std::int32_t>(U32(image, 8)) / 2;  // picture and mask
    const std::uint32_t bpp = U16(image, 14), colorsUsed = U32(image, 32);
    if (width <= 0 || height <= 0 || width > kMaxIconSide || height > kMaxIconSide) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    std::uint64_t palette = 0;
    if (bpp <= 8) palette = 4ull * (colorsUsed != 0 && colorsUsed < (1u << bpp) ? colorsUsed : 1u << bpp);
    const std::uint64_t pixels = RowBytes(width, bpp) * height;
    const std::uint64_t mask = RowBytes(width, 1) * height;
    if (40 + palette + pixels + mask > length) return false;
  }
  return true;
}

// The decoder makes a 32-bit picture's alpha all-or-nothing from its AND mask, which turns soft shadows into
// solid black. When a single 32-bit picture carries an alpha channel, take its alpha as it is.
void KeepAlphaChannel(Bytes b, SDL_Surface* rgba) {
  if (U16(b, 4) != 1) return;
  const Bytes image = b.subspan(U32(b, 18));
  const int width = static_cast<std::int32_t>(U32(image, 4));
  const int height = static_cast<std::int32_t>(U32(image, 8)) / 2;
  if (U16(image, 14) != 32 || U32(image, 32) != 0 || width != rgba->w || height != rgba->h) return;
  const Bytes pixels = image.subspan(40, std::size_t{4} * width * height);
  bool hasAlpha = false;
  for (std::size_t i = 3; i < pixels.size() && !hasAlpha; i += 4) hasAlpha = pixels[i] != 0;
  if (!hasAlpha) return;
  for (int y = 0; y < height; ++y) {
    const unsigned char* from =
        pixels.data() + std::size_t{4} * width * (height - 1 - y);  // rows are bottom-up
    auto* to = static_cast<unsigned char*>(rgba->pixels) + y * rgba->pitch;
    for (int x = 0; x < width; ++x) to[4 * x + 3] = from[4 * x + 3];
  }
}

// Decodes one .cur/.ico image; the hotspot comes from the first directory entry of a .cur.
std::optional<CursorFrame> DecodeIcon(Bytes b) {
  if (!IconDirectoryFits(b)) return std::nullopt;
  const bool isCursor = U16(b, 2) == 2;
  RWopsPtr rw(SDL_RWFromConstMem(b.data(), static_cast<int>(b.size())));
  if (!rw) return std::nullopt;
  SurfacePtr decoded(isCursor ? IMG_LoadCUR_RW(rw.get()) : IMG_LoadICO_RW(rw.get()));
  if (!decoded) return std::nullopt;
  CursorFrame frame;
  frame.image.reset(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0));
  if (!frame.image) return std::nullopt;
  KeepAlphaChannel(b, frame.image.get());
  if (isCursor) {
    frame.hotX = static_cast<int>(U16(b, 10));
    frame.hotY = static_cast<int>(U16(b, 12));
  }
  return frame;
}

// A jiffy is 1/60 s. The largest rates a file can hold are days long: they stay the longest delay there is
// rather than wrapping round to a short one.
int JiffiesToMs(std::uint32_t jiffies) {
  const std::uint64_t ms = std::uint64_t{jiffies} * 1000 / 60;
  return static_cast<int>(std::min<std::uint64_t>(ms, std::numeric_limits<int>::max()));
}

struct Chunk {
  std::size_t id;  // offset of the four-character id
  Bytes data;
};

// Walks the chunks of [begin, end). Returns false when a chunk runs past the end or `visit` refuses one.
template <typename Visit>
bool WalkChunks(Bytes b, std::size_t begin, std::size_t end, Visit visit) {
  if (begin > end) return false;
  std::size_t pos = begin;
  while (end - pos >= 8) {
    const std::uint64_t size = U32(b, pos + 4);
    if (size > end - pos - 8) return false;
    if (!visit(Chunk{pos, b.subspan(pos + 8, size)})) return false;
    pos += 8 + size + (size & 1);  // chunks are padded to even sizes
    if (pos > end) pos = end;      // a missing pad byte after the last chunk
  }
  return true;
}

std::optional<AnimatedCursor> LoadAni(Bytes b) {
  const std::size_t end = std::min<std::uint64_t>(b.size(), 8ull + U32(b, 4));
  bool haveHeader = false;
  std::uint32_t defaultJiffies = 0;
  std::vector<std::uint32_t> rates, sequence;
  bool haveRates = false, haveSequence = false;
  std::vector<Bytes> icons;

  auto readTable = [](Bytes data, std::vector<std::uint32_t>& out) {
    if (data.size() / 4 > kMaxSteps) return false;
    for (std::size_t i = 0; i + 4 <= data.size(); i += 4) out.push_back(U32(data, i));
    return true;
  };
  const bool walked = WalkChunks(b, 12, end, [&](const Chunk& c) {
    if (IdIs(b, c.id, "anih")) {
      if (c.data.size() < 36 || haveHeader) return false;
      haveHeader = true;
      defaultJiffies = U32(c.data, 28);
      return true;
    }
    if (IdIs(b, c.id, "rate")) {
      if (haveRates) return false;
      haveRates = true;
      return readTable(c.data, rates);
    }
    if (IdIs(b, c.id, "seq ")) {
      if (haveSequence) return false;
      haveSequence = true;
      return readTable(c.data, sequence);
    }
    if (IdIs(b, c.id, "LIST") && c.data.size() >= 4 && IdIs(c.data, 0, "fram")) {
      const std::size_t listStart = static_cast<std::size_t>(c.data.data() - b.data());
      return WalkChunks(b, listStart + 4, listStart + c.data.size(), [&](const Chunk& icon) {
        if (!IdIs(b, icon.id, "icon")) return true;
        if (icons.size() == kMaxFrames) return false;
        icons.push_back(icon.data);
        return true;
      });
    }
    return true;  // INFO lists and anything else
  });
  if (!walked || !haveHeader || icons.empty()) return std::nullopt;

  AnimatedCursor cursor;
  for (Bytes icon : icons) {
    auto frame = DecodeIcon(icon);
    if (!frame) return std::nullopt;
    cursor.frames.push_back(std::move(*frame));
  }
  const std::size_t frameCount = cursor.frames.size();
  if (haveSequence) {
    for (std::uint32_t index : sequence) {
      if (index >= frameCount) return std::nullopt;
      cursor.steps.push_back(static_cast<int>(index));
    }
  } else {
    for (std::size_t i = 0; i < frameCount; ++i) cursor.steps.push_back(static_cast<int>(i));
  }
  if (cursor.steps.empty()) return std::nullopt;
  if (haveRates && rates.size() < cursor.steps.size()) return std::nullopt;
  for (std::size_t i = 0; i < cursor.steps.size(); ++i) {
    cursor.delaysMs.push_back(JiffiesToMs(haveRates ? rates[i] : defaultJiffies));
  }
  return cursor;
}

}  // namespace

std::optional<AnimatedCursor> LoadAnimatedCursor(std::span<const unsigned char> bytes) {
  if (bytes.size() >= 12 && IdIs(bytes, 0, "RIFF") && IdIs(bytes, 8, "ACON")) return LoadAni(bytes);
  auto frame = DecodeIcon(bytes);
  if (!frame) return std::nullopt;
  AnimatedCursor cursor;
  cursor.frames.push_back(std::move(*frame));
  cursor.steps = {0};
  cursor.delaysMs = {0};
  return cursor;
}

}  // namespace rotorix::platform
