/*
 * Keeps named pictures in RGB565 and copies their visible pixels to the display's back buffer.
 * Setting or loading a picture converts it and replaces only the stored one; a restore then shares
 * it as the drawn surface and rebuilds the table of runs. Between the two, the old surface and its
 * runs go on being drawn, since the surface holds its own reference. An item never restored draws
 * nothing.
 */
#include "platform/toolkit/image_list.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/formats/bitmap_file.h"
#include "hash/fnv64.h"
#include "platform/toolkit/canvas.h"
#include "platform/toolkit/display.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/names.h"

namespace rotorix::platform {

TPictureCollectionItem::TPictureCollectionItem(std::string name, SurfacePtr picture, bool transparent,
                                               std::uint32_t keyColor)
    : name_(std::move(name)), transparent_(transparent), keyColor_(keyColor) {
  SetPicture(std::move(picture));
}

int TPictureCollectionItem::Width() const {
  return picture_ ? picture_->w : 0;
}
int TPictureCollectionItem::Height() const {
  return picture_ ? picture_->h : 0;
}

void TPictureCollectionItem::LoadFromFile(const std::string& windowsPath) {
  SetPicture(LoadBitmapFile(LocalPath(windowsPath), windowsPath));
}

void TPictureCollectionItem::SetPicture(SurfacePtr picture) {
  // Kept in the display's format, which a restore needs anyway: a map kept
  // as loaded, at 24 bits a pixel, beside its 16-bit surface would hold one
  // and a half surfaces' worth more for the whole run.
  if (picture && picture->format->format != SDL_PIXELFORMAT_RGB565) {
    // The conversion runs before reset frees the source. If it fails, the throw comes before
    // picture_ is assigned, so the item keeps the picture it had.
    picture.reset(SDL_ConvertSurfaceFormat(picture.get(), SDL_PIXELFORMAT_RGB565, 0));
    if (!picture) throw GameError("Surface cannot be made");
  }
  picture_ = std::move(picture);
}

void TPictureCollectionItem::Restore() {
  // The runs describe the old surface and must go with it. An item whose picture is null ends up
  // with no surface and is skipped when drawn.
  surface_.reset();
  runs_.clear();
  rowStart_.clear();
  opaque_ = false;
  if (!picture_) return;
  // Nothing draws onto an item's surface, so it is the picture itself, shared
  // (SDL counts the owners of a surface and frees it with the last one).
  ++picture_->refcount;
  surface_.reset(picture_.get());
  SDL_SetSurfaceBlendMode(surface_.get(), SDL_BLENDMODE_NONE);
  FindRuns();
}

namespace {
const std::uint16_t* PixelRow(const SDL_Surface* s, int y) {
  return reinterpret_cast<const std::uint16_t*>(static_cast<const char*>(s->pixels) + y * s->pitch);
}
}  // namespace

void TPictureCollectionItem::FindRuns() {
  // The key is compared after conversion, so every colour that becomes the
  // same 16-bit value as the key is transparent too.
  const std::uint16_t key = To565(keyColor_);
  const int w = surface_->w;
  bool keyed = false;
  rowStart_.reserve(static_cast<std::size_t>(surface_->h) + 1);
  for (int y = 0; y < surface_->h; ++y) {
    rowStart_.push_back(static_cast<std::uint32_t>(runs_.size()));
    const std::uint16_t* row = PixelRow(surface_.get(), y);
    auto seen = [&](int x) { return !transparent_ || row[x] != key; };
    // Each pass takes a stretch of visible pixels, then the key-coloured ones after it. In a row 6
    // wide with the key at 2 and 3 the runs are {0, 2} and {4, 2}; a row that starts with the key
    // adds no empty run.
    for (int x = 0; x < w;) {
      const int from = x;
      while (x < w && seen(x)) ++x;
      if (x > from) runs_.push_back({static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(x - from)});
      for (; x < w && !seen(x); ++x) keyed = true;
    }
  }
  // One entry past the last row, so that DrawOn can read rowStart_[sy + 1] for that row too. A row
  // with no visible pixel has two equal entries.
  rowStart_.push_back(static_cast<std::uint32_t>(runs_.size()));
  opaque_ = !keyed;
  if (opaque_) {  // whole rows: the runs are not needed
    runs_.clear();
    rowStart_.clear();
  }
}

bool TPictureCollectionItem::Covers(int x, int y, int width, int height) const {
  return surface_ && opaque_ && x <= 0 && y <= 0 && x + surface_->w >= width && y + surface_->h >= height;
}

void TPictureCollectionItem::DrawOn(SDL_Surface* target, int x, int y) const {
  if (!surface_ || !target) return;
  // The part of the picture that lands on the target.
  const int left = std::max(0, -x), right = std::min(surface_->w, target->w - x);
  const int top = std::max(0, -y), bottom = std::min(surface_->h, target->h - y);
  // With x = -5, a picture 20 wide and a target 10 wide, left is 5 and right is 15: source columns
  // 5..14 land on 0..9. A picture wholly off the target leaves an empty range.
  if (left >= right || top >= bottom) return;
  for (int sy = top; sy < bottom; ++sy) {
    const std::uint16_t* from = PixelRow(surface_.get(), sy);
    auto* to =
        reinterpret_cast<std::uint16_t*>(static_cast<char*>(target->pixels) + (y + sy) * target->pitch);
    // This has to come before the runs are looked up, since FindRuns empties rowStart_ for an
    // opaque picture.
    if (opaque_) {
      std::memcpy(to + (x + left), from + left, static_cast<std::size_t>(right - left) * 2);
      continue;
    }
    for (std::uint32_t i = rowStart_[static_cast<std::size_t>(sy)];
         i < rowStart_[static_cast<std::size_t>(sy) + 1]; ++i) {
      const int a = std::max<int>(runs_[i].x, left), b = std::min<int>(runs_[i].x + runs_[i].length, right);
      if (a < b) std::memcpy(to + (x + a), from + a, static_cast<std::size_t>(b - a) * 2);
    }
  }
}

TDXImageList::TDXImageList(TDXDraw& display) : display_(display) {}

TPictureCollectionItem& TDXImageList::Add(std::string name, SurfacePtr picture, bool transparent,
                                          std::uint32_t keyColor) {
  items_.push_back(
      std::make_unique<TPictureCollectionItem>(std::move(name), std::move(picture), transparent, keyColor));
  // Items are held by pointer, so this reference stays good when a later Add makes the vector
  // grow.
  return *items_.back();
}

TPictureCollectionItem& TDXImageList::ImageByName(std::string_view name) {
  if (TPictureCollectionItem* item = FindByName(items_, name)) return *item;
  throw GameError("Image '" + std::string(name) + "' not found");
}

TPictureCollectionItem& TDXImageList::ImageByIndex(int index) {
  if (index < 0 || index >= Count())
    throw GameError("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[static_cast<std::size_t>(index)];
}

void TDXImageList::DrawImage(TPictureCollectionItem& image, int x, int y) {
  if (!image.HasSurface()) return;
  const bool hidesAll = image.Covers(x, y, display_.Width(), display_.Height());
  image.DrawOn(display_.BackToDrawOn(hidesAll), x, y);
}

void TDXImageList::Restore() {
  for (auto& item : items_) item->Restore();
}

// Hashes the stored RGB565 pixels, so colours that convert to the same 16 bits count as equal. The
// size goes in first, to tell a 2x8 picture from an 8x2 one with the same bytes, and the padding
// at the end of each row is left out.
std::uint64_t TPictureCollectionItem::PictureHash() const {
  hash::Fnv64 h;
  const SDL_Surface* p = picture_.get();
  if (!p) return h.Get();
  h.Value(p->w).Value(p->h).Value(p->format->format);
  const auto* pixels = static_cast<const std::uint8_t*>(p->pixels);
  const std::size_t row = static_cast<std::size_t>(p->w) * p->format->BytesPerPixel;
  for (int y = 0; y < p->h; ++y) h.Bytes(pixels + static_cast<std::size_t>(y) * p->pitch, row);
  return h.Get();
}

}  // namespace rotorix::platform
