#pragma once
// The game screen's named pictures. Each item keeps its picture as loaded and,
// after a restore, a 16-bit display surface with the key colour converted
// the same way as its pixels.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/surface_ptr.h"

namespace rotorix::platform {

class TDXDraw;

class TPictureCollectionItem {
 public:
  TPictureCollectionItem(std::string name, SurfacePtr picture, bool transparent, std::uint32_t keyColor);
  const std::string& Name() const { return name_; }
  bool Transparent() const { return transparent_; }
  bool HasPicture() const { return picture_ != nullptr; }
  bool HasSurface() const { return surface_ != nullptr; }
  int Width() const;
  int Height() const;
  // Replaces the picture from a BMP file ("maps\\1.bmp"). The display sees it
  // from the next restore on.
  void LoadFromFile(const std::string& windowsPath);
  void SetPicture(SurfacePtr picture);
  void Restore();
  SDL_Surface* Surface() const { return surface_.get(); }

 private:
  std::string name_;
  SurfacePtr picture_;
  bool transparent_;
  std::uint32_t keyColor_;
  SurfacePtr surface_;
};

class TDXImageList {
 public:
  explicit TDXImageList(TDXDraw& display);
  TPictureCollectionItem& Add(std::string name, SurfacePtr picture, bool transparent, std::uint32_t keyColor);
  // Fails with "Image '%s' not found".
  TPictureCollectionItem& ImageByName(std::string_view name);
  TPictureCollectionItem& ImageByIndex(int index);
  int Count() const { return static_cast<int>(items_.size()); }
  // Draws on the display's back buffer, clipped; nothing before the item
  // has a surface.
  void DrawImage(TPictureCollectionItem& image, int x, int y);
  void Restore();

 private:
  TDXDraw& display_;
  std::vector<std::unique_ptr<TPictureCollectionItem>> items_;
};

}  // namespace rotorix::platform
