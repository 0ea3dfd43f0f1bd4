#include "platform/toolkit/image_list.h"

#include <SDL.h>

#include "platform/formats/bitmap_file.h"
#include "platform/toolkit/canvas.h"
#include "platform/toolkit/display.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/names.h"

namespace rotorix::platform {

TPictureCollectionItem::TPictureCollectionItem(std::string name, SurfacePtr picture, bool transparent,
                                               std::uint32_t keyColor)
    : name_(std::move(name)), picture_(std::move(picture)), transparent_(transparent), keyColor_(keyColor) {}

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
  picture_ = std::move(picture);
}

void TPictureCollectionItem::Restore() {
  surface_.reset();
  if (!picture_) return;
  surface_.reset(SDL_ConvertSurfaceFormat(picture_.get(), SDL_PIXELFORMAT_RGB565, 0));
  if (!surface_) throw GameError("Surface cannot be made");
  SDL_SetSurfaceBlendMode(surface_.get(), SDL_BLENDMODE_NONE);
  // The key is compared after conversion, so every colour that becomes the
  // same 16-bit value as the key is transparent too.
  if (transparent_) SDL_SetColorKey(surface_.get(), SDL_TRUE, To565(keyColor_));
  SDL_SetSurfaceRLE(surface_.get(), transparent_ ? 1 : 0);
}

TDXImageList::TDXImageList(TDXDraw& display) : display_(display) {}

TPictureCollectionItem& TDXImageList::Add(std::string name, SurfacePtr picture, bool transparent,
                                          std::uint32_t keyColor) {
  items_.push_back(
      std::make_unique<TPictureCollectionItem>(std::move(name), std::move(picture), transparent, keyColor));
  return *items_.back();
}

TPictureCollectionItem& TDXImageList::ImageByName(std::string_view name) {
  for (auto& item : items_) {
    if (SameName(item->Name(), name)) {
      return *item;
    }
  }
  throw GameError("Image '" + std::string(name) + "' not found");
}

TPictureCollectionItem& TDXImageList::ImageByIndex(int index) {
  if (index < 0 || index >= Count())
    throw GameError("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[static_cast<std::size_t>(index)];
}

void TDXImageList::DrawImage(TPictureCollectionItem& image, int x, int y) {
  if (!image.Surface() || !display_.Back()) return;
  SDL_Rect dst{x, y, 0, 0};
  SDL_BlitSurface(image.Surface(), nullptr, display_.Back(), &dst);
}

void TDXImageList::Restore() {
  for (auto& item : items_) item->Restore();
}

}  // namespace rotorix::platform
