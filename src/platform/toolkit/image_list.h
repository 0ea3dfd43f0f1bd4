#pragma once
// The game screen's named pictures. Each item keeps its picture in the
// display's 16-bit format, the key colour converted the same way as its
// pixels; a restore makes it the surface that is drawn. The restore also
// works out, once, which runs of each row are to be copied: a picture without
// a key-coloured pixel is copied whole rows at a time, and a frame never
// compares a pixel with the key.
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
  // A hash of the picture's pixels as loaded: which map a mission was flown over.
  std::uint64_t PictureHash() const;
  // True after a restore when no pixel is of the key colour: drawn as plain rows.
  bool Opaque() const { return opaque_; }
  // Whether drawn at (x, y) it hides every pixel of a width x height target.
  bool Covers(int x, int y, int width, int height) const;
  // Copies the surface's visible pixels onto a target of its format, clipped.
  void DrawOn(SDL_Surface* target, int x, int y) const;

 private:
  // Pixels [x, x + length) of a row, none of them of the key colour.
  struct Run {
    std::uint16_t x;
    std::uint16_t length;
  };
  void FindRuns();

  std::string name_;
  SurfacePtr picture_;
  bool transparent_;
  std::uint32_t keyColor_;
  SurfacePtr surface_;
  bool opaque_ = false;
  std::vector<Run> runs_;                // every row's runs, top row first
  std::vector<std::uint32_t> rowStart_;  // row y's runs are runs_[rowStart_[y] .. rowStart_[y + 1])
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
