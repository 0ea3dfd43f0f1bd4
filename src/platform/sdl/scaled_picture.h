#pragma once
// The game's 16-bit picture drawn straight into a window's pixels, scaled as
// the letterbox places it (nearest neighbour), converted to the window's
// format in the same pass; and the parts of a frame that changed since the
// last one, so that only those are drawn and sent to the display.
#include <cstdint>
#include <vector>

#include "platform/sdl/letterbox.h"
#include "platform/toolkit/surface_ptr.h"
#include "settings/settings.h"

struct SDL_Surface;

namespace rotorix::platform {

// A rectangle of the game's 800x600 picture.
struct GameRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const GameRect&) const = default;
};

// Keeps the frame drawn last and tells what differs in the next one.
class FrameChanges {
 public:
  FrameChanges();
  ~FrameChanges();
  // The areas of the frame (800x600 RGB565) that differ from the frame given
  // last time: bands of changed rows, each as wide as its changes. The whole
  // picture the first time and after Forget(); none when nothing changed.
  const std::vector<GameRect>& Since(const SDL_Surface* frame565);
  // What was shown is gone (a new or uncovered window): all of the next
  // frame is new.
  void Forget() { whole_ = true; }
  // Whether the next Since() gives the whole picture.
  bool Whole() const { return whole_; }

 private:
  void AddRow(int y, int first, int last);
  SurfacePtr last_;
  std::vector<GameRect> areas_;
  bool whole_ = true;
};

// A target's pixels: an SDL surface's, or a locked texture's.
struct PixelTarget {
  void* pixels = nullptr;
  int pitch = 0;
  std::uint32_t format = 0;  // an SDL_PIXELFORMAT_*
  int w = 0;
  int h = 0;
};

// Whether DrawScaled can write this format itself (32-bit xRGB or RGB565).
bool CanDrawScaled(std::uint32_t format);

// Draws one area of the frame into the target, where the letterbox puts it:
// each target pixel shows the game pixel that Letterbox::ToGame maps it to.
// The target's format must pass CanDrawScaled. Returns the target
// rectangle written, as x, y, w, h.
GameRect DrawScaled(const SDL_Surface* frame565, const GameRect& area, const PixelTarget& target,
                    const Letterbox& box);

// The target rectangle that an area of the picture covers.
GameRect Covered(const GameRect& area, const Letterbox& box);

// The picture scaled with a filter into a 32-bit xRGB target. Each target
// pixel blends at most two game pixels a side: "linear" wherever its centre
// falls between two; "sharp" only where it straddles the edge between two,
// by how much of each it covers (the picture blown up by a large whole factor
// with whole pixels, then brought to the final size), so every game pixel
// keeps a crisp, even core. The tables of which game pixels and how much are
// worked out once per picture size.
class FilteredPicture {
 public:
  FilteredPicture();
  ~FilteredPicture();
  // Draws every target pixel that shows any game pixel of the area; returns
  // the target rectangle written. The target's format must be 32-bit.
  GameRect Draw(const SDL_Surface* frame565, const GameRect& area, const PixelTarget& target,
                const Letterbox& box, settings::Filter filter);

  // Along one side: for each target pixel, the two game pixels and the
  // second one's weight out of 256.
  struct Axis {
    std::vector<int> first;
    std::vector<int> second;
    std::vector<int> weight;
  };
  static Axis Weights(int target, int game, settings::Filter filter);

 private:
  const std::uint32_t* FilteredRow(const SDL_Surface* frame565, int gy, int tx0, int tx1);
  Axis xs_;
  Axis ys_;
  int w_ = 0;
  int h_ = 0;
  settings::Filter filter_ = settings::Filter::Nearest;
  std::vector<std::uint16_t> byteWeights_;  // the across weights, one for each byte of a target row
  std::vector<int> sources_;                // sharp: where each target pixel of a row is copied from
  std::vector<std::uint16_t> edgeWeights_;  // sharp: each edge's weight, one for each byte
  std::vector<std::uint32_t> wide_;         // one game row in 32 bits, then (sharp) its blended edges
  std::vector<std::uint32_t> left_;         // the game pixels each target pixel blends, left and right
  std::vector<std::uint32_t> right_;
  std::vector<std::uint32_t> rows_[2];  // two game rows filtered across, for the rows between them
  int rowOf_[2] = {-1, -1};
  int next_ = 0;
};

}  // namespace rotorix::platform
