#pragma once
// The game's 16-bit picture drawn straight into a window's pixels, scaled as
// the letterbox places it (nearest neighbour), converted to the window's
// format in the same pass; and the parts of a frame that changed since the
// last one, so that only those are drawn and sent to the display.
#include <cstdint>
#include <vector>

#include "platform/sdl/letterbox.h"
#include "platform/toolkit/surface_ptr.h"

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

}  // namespace rotorix::platform
