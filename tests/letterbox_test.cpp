// The picture scaled into windows of any size: where it lies, where a mouse
// position lands, what each window pixel shows, and which parts of a frame
// are drawn again.
#include "platform/sdl/letterbox.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/sdl/scaled_picture.h"
#include "platform/sdl/window.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform {
namespace {

// Checks how the 800x600 game picture is placed and drawn in windows of other sizes. Letterbox
// gives the place, and once its own tables have pinned it down, its ToGame serves as the
// yardstick: the drawing tests ask it which game pixel a window pixel should show and compare the
// colours. Frames are filled with seeded noise, so a shifted row or column shows up as wrong
// pixels. The later tests cover the filters, redrawing of single areas, the search for changed
// areas and the whole multiple chosen for a window.
struct FitCase {
  int drawableW, drawableH;
  Letterbox box;
  friend void PrintTo(const FitCase& c, std::ostream* os) { *os << c.drawableW << "x" << c.drawableH; }
};

class LetterboxFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(LetterboxFit, TheLargestPictureThatFitsIsCentred) {
  const FitCase& c = GetParam();
  const Letterbox box = Letterbox::Fit(c.drawableW, c.drawableH);
  EXPECT_EQ(box.x, c.box.x);
  EXPECT_EQ(box.y, c.box.y);
  EXPECT_EQ(box.w, c.box.w);
  EXPECT_EQ(box.h, c.box.h);
}

// The tighter side sets the scale and fractions are dropped. For 1920x1080 the height allows 1.8,
// giving 1440x1080 and bars of (1920 - 1440) / 2 = 240. For 333x1000 the width rules: 333 * 600 /
// 800 = 249.75 becomes 249, and the bar above is 751 / 2, rounded down to 375. A window without
// size gives an empty box.
INSTANTIATE_TEST_SUITE_P(
    Desktops, LetterboxFit,
    ::testing::Values(FitCase{800, 600, {0, 0, 800, 600}}, FitCase{1920, 1080, {240, 0, 1440, 1080}},
                      FitCase{1280, 1024, {0, 32, 1280, 960}}, FitCase{1600, 1200, {0, 0, 1600, 1200}},
                      FitCase{3840, 2160, {480, 0, 2880, 2160}}, FitCase{1366, 768, {171, 0, 1024, 768}},
                      FitCase{801, 601, {0, 0, 801, 600}}, FitCase{333, 1000, {0, 375, 333, 249}},
                      FitCase{0, 0, {0, 0, 0, 0}}));

struct PointCase {
  const char* name;
  int drawableW, drawableH;
  int px, py;
  GamePoint game;
  friend void PrintTo(const PointCase& c, std::ostream* os) { *os << c.name; }
};

class LetterboxMouse : public ::testing::TestWithParam<PointCase> {};

TEST_P(LetterboxMouse, MapsWindowPixelsToGamePixels) {
  const PointCase& c = GetParam();
  const GamePoint p = Letterbox::Fit(c.drawableW, c.drawableH).ToGame(c.px, c.py);
  EXPECT_EQ(p.x, c.game.x);
  EXPECT_EQ(p.y, c.game.y);
}

// Positions round down, also below zero, so that a bar never counts as the picture's edge. At
// 1920x1080, column 239 is one left of the picture: -1 * 800 / 1440 is about -0.56 and must give
// -1, where rounding towards zero would give 0. Column 0 gives -133.3, hence -134. With no picture
// at all the answer is -1, -1.
INSTANTIATE_TEST_SUITE_P(
    Corners, LetterboxMouse,
    ::testing::Values(PointCase{"OneToOneTopLeft", 800, 600, 0, 0, {0, 0}},
                      PointCase{"OneToOneBottomRight", 800, 600, 799, 599, {799, 599}},
                      PointCase{"WideTopLeft", 1920, 1080, 240, 0, {0, 0}},
                      PointCase{"WideBottomRight", 1920, 1080, 1679, 1079, {799, 599}},
                      PointCase{"WideCentre", 1920, 1080, 960, 540, {400, 300}},
                      PointCase{"LeftBarNextToThePicture", 1920, 1080, 239, 540, {-1, 300}},
                      PointCase{"LeftBarEdge", 1920, 1080, 0, 0, {-134, 0}},
                      PointCase{"RightBarNextToThePicture", 1920, 1080, 1680, 540, {800, 300}},
                      PointCase{"TopBarNextToThePicture", 1280, 1024, 640, 31, {400, -1}},
                      PointCase{"BottomBarNextToThePicture", 1280, 1024, 640, 992, {400, 600}},
                      PointCase{"TallFirstRow", 1280, 1024, 0, 32, {0, 0}},
                      PointCase{"MapButtonTwo", 1920, 1080, 240 + 1010, 257, {561, 142}},
                      PointCase{"NoPicture", 0, 0, 10, 10, {-1, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every pixel of odd-sized windows: the mouse lands on the game pixel that
// is drawn there, and the rows and columns each game pixel covers tile the
// picture without gaps.
TEST(LetterboxPixels, EachWindowPixelMapsToTheGamePixelDrawnThere) {
  // The sizes include one narrower than the game: at 799x601 the picture is 799x599, so some game
  // column has no window column of its own. The loop therefore walks window columns, not game
  // columns.
  for (auto [w, h] :
       std::vector<std::pair<int, int>>{{1021, 767}, {1440, 1080}, {799, 601}, {2401, 1799}, {3840, 2160}}) {
    const Letterbox box = Letterbox::Fit(w, h);
    for (int px = box.x; px < box.x + box.w; ++px) {
      const int gx = box.ToGame(px, box.y).x;
      ASSERT_GE(gx, 0) << w << "x" << h << " column " << px;
      ASSERT_LT(gx, 800) << w << "x" << h << " column " << px;
      // A game column covers the window columns from its own start up to, but not including, the
      // next one's. With a picture 1440 wide, game column 1 starts at 2, because window column 1
      // still maps to 1 * 800 / 1440 = 0.
      ASSERT_LE(box.ColumnStart(gx), px - box.x);
      ASSERT_LT(px - box.x, box.ColumnStart(gx + 1));
    }
    // The start one past the last game pixel is the picture's far edge, so a run's end can be had
    // for the last column and row too.
    EXPECT_EQ(box.ColumnStart(800), box.w);
    EXPECT_EQ(box.RowStart(600), box.h);
    // The bars on either side: outside the picture, never its edge columns.
    EXPECT_LT(box.ToGame(box.x - 1, box.y).x, 0);
    EXPECT_GE(box.ToGame(box.x + box.w, box.y).x, 800);
  }
}

// ---- Drawing -------------------------------------------------------------------

SurfacePtr NoiseFrame(unsigned seed) {
  SurfacePtr frame(SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 16, SDL_PIXELFORMAT_RGB565));
  std::mt19937 random(seed);
  auto* px = static_cast<std::uint16_t*>(frame->pixels);
  // The pixels are filled as one run, which relies on rows of 800 * 2 = 1600 bytes having no
  // padding. The fixed seed gives the same frame on every run.
  for (int i = 0; i < 800 * 600; ++i) px[i] = static_cast<std::uint16_t>(random());
  return frame;
}

std::uint16_t FramePixel(const SDL_Surface* frame, int x, int y) {
  // The pitch is in bytes and a pixel takes two, hence the halving.
  return static_cast<const std::uint16_t*>(frame->pixels)[y * frame->pitch / 2 + x];
}

// What a 16-bit colour becomes in 32 bits.
std::uint32_t Widened(std::uint16_t c) {
  const std::uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
  // Each channel's top bits are repeated below it, so that full strength reaches 255: 31 becomes
  // 248 | 7. As an example, 0x8410 holds 16, 32 and 16, which become 132, 130 and 132, or
  // 0xFF848284. The top byte is compared as well, so the drawing has to set it to 0xFF even where
  // the format has no alpha.
  return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

struct DrawCase {
  int w, h;
  std::uint32_t format;
  friend void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.w << "x" << c.h << " " << SDL_GetPixelFormatName(c.format);
  }
};

class ScaledDrawing : public ::testing::TestWithParam<DrawCase> {};

// Counts the pixels that differ from what is wanted; names the first.
class Mismatches {
 public:
  // Differences are counted rather than reported one by one, since a single shift could otherwise
  // print a message for every pixel of the window.
  void Check(std::uint32_t got, std::uint32_t want, int x, int y) {
    if (got == want) return;
    if (count_++ == 0) first_ = std::to_string(x) + "," + std::to_string(y);
  }
  friend std::ostream& operator<<(std::ostream& os, const Mismatches& m) {
    return os << m.count_ << " pixels wrong, the first at " << m.first_;
  }
  int Count() const { return count_; }

 private:
  int count_ = 0;
  std::string first_;
};

TEST_P(ScaledDrawing, EveryPixelShowsWhatTheMouseMapsToAndTheBarsAreLeftAlone) {
  const DrawCase& c = GetParam();
  SurfacePtr frame = NoiseFrame(1);
  SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, SDL_BITSPERPIXEL(c.format), c.format));
  // The mark shows which pixels were never written. In the 32-bit formats its top byte is 0x12,
  // which no widened colour has, so a pixel skipped inside the picture cannot pass for a drawn
  // one.
  const std::uint32_t mark = c.format == SDL_PIXELFORMAT_RGB565 ? 0x5678 : 0x12345678;
  SDL_FillRect(target.get(), nullptr, mark);
  const Letterbox box = Letterbox::Fit(c.w, c.h);
  const PixelTarget pixels{target->pixels, target->pitch, c.format, c.w, c.h};
  const GameRect drawn = DrawScaled(frame.get(), {0, 0, 800, 600}, pixels, box);
  EXPECT_EQ(drawn, (GameRect{box.x, box.y, box.w, box.h}));
  Mismatches wrong;
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) {
      const auto* row = static_cast<const char*>(target->pixels) + y * target->pitch;
      const std::uint32_t got = c.format == SDL_PIXELFORMAT_RGB565
                                    ? reinterpret_cast<const std::uint16_t*>(row)[x]
                                    : reinterpret_cast<const std::uint32_t*>(row)[x];
      const GamePoint g = box.ToGame(x, y);
      std::uint32_t want = mark;
      if (g.x >= 0 && g.x < 800 && g.y >= 0 && g.y < 600) {
        const std::uint16_t source = FramePixel(frame.get(), g.x, g.y);
        want = c.format == SDL_PIXELFORMAT_RGB565 ? source : Widened(source);
      }
      wrong.Check(got, want, x, y);
    }
  }
  EXPECT_EQ(wrong.Count(), 0) << wrong;
}

INSTANTIATE_TEST_SUITE_P(Windows, ScaledDrawing,
                         ::testing::Values(DrawCase{800, 600, SDL_PIXELFORMAT_RGB888},
                                           DrawCase{1920, 1080, SDL_PIXELFORMAT_RGB888},
                                           DrawCase{1280, 1024, SDL_PIXELFORMAT_ARGB8888},
                                           DrawCase{1021, 767, SDL_PIXELFORMAT_RGB888},
                                           DrawCase{1650, 1240, SDL_PIXELFORMAT_RGB888},
                                           DrawCase{2403, 1802, SDL_PIXELFORMAT_RGB888},
                                           DrawCase{517, 389, SDL_PIXELFORMAT_RGB888},
                                           DrawCase{1366, 768, SDL_PIXELFORMAT_RGB565}));

// The area must cover exactly the window pixels that map into it. At 1920x1080 the scale is 1.8,
// so game columns 101 to 133 take picture columns 182 to 241 and rows 57 to 65 take 103 to 118;
// with the bar of 240 the rectangle is 422, 103, 60, 16.
TEST(ScaledArea, WritesOnlyTheWindowPixelsItCovers) {
  SurfacePtr frame = NoiseFrame(2);
  for (auto [w, h] : std::vector<std::pair<int, int>>{{1920, 1080}, {1021, 767}, {517, 389}}) {
    SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
    SDL_FillRect(target.get(), nullptr, 0x00ABCDEF);
    const Letterbox box = Letterbox::Fit(w, h);
    const GameRect area{101, 57, 33, 9};
    const GameRect drawn =
        DrawScaled(frame.get(), area, {target->pixels, target->pitch, SDL_PIXELFORMAT_RGB888, w, h}, box);
    Mismatches wrong, misplaced;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint32_t got =
            static_cast<const std::uint32_t*>(target->pixels)[y * target->pitch / 4 + x];
        const GamePoint g = box.ToGame(x, y);
        const bool covered = g.x >= area.x && g.x < area.x + area.w && g.y >= area.y && g.y < area.y + area.h;
        const bool inDrawn = x >= drawn.x && x < drawn.x + drawn.w && y >= drawn.y && y < drawn.y + drawn.h;
        // Both values are 0 or 1: a pixel counts as misplaced when it is in the returned rectangle
        // but not covered, or the other way round.
        misplaced.Check(covered, inDrawn, x, y);
        wrong.Check(got, covered ? Widened(FramePixel(frame.get(), g.x, g.y)) : 0x00ABCDEFu, x, y);
      }
    }
    EXPECT_EQ(misplaced.Count(), 0) << w << "x" << h << ": the rectangle returned is off: " << misplaced;
    EXPECT_EQ(wrong.Count(), 0) << w << "x" << h << ": " << wrong;
  }
}

// ---- What changed between frames --------------------------------------------------

void Poke(SDL_Surface* frame, int x, int y) {
  // Flipping bits always changes the pixel, whatever the noise put there; a second poke at the
  // same place would restore it.
  static_cast<std::uint16_t*>(frame->pixels)[y * frame->pitch / 2 + x] ^= 0x1234;
}

// ---- The player's scaling and filter -----------------------------------------------

struct PlaceCase {
  settings::Scaling scaling;
  int drawableW, drawableH;
  Letterbox box;
  friend void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << static_cast<int>(c.scaling) << " " << c.drawableW << "x" << c.drawableH;
  }
};

class LetterboxPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(LetterboxPlace, IntegerIsTheLargestWholeMultipleCentredAndStretchFillsTheScreen) {
  const PlaceCase& c = GetParam();
  const Letterbox box = Letterbox::Place(c.scaling, c.drawableW, c.drawableH);
  EXPECT_EQ(box.x, c.box.x);
  EXPECT_EQ(box.y, c.box.y);
  EXPECT_EQ(box.w, c.box.w);
  EXPECT_EQ(box.h, c.box.h);
}

using settings::Scaling;
// Integer rounds the scale down per side and takes the smaller: 3840 / 800 gives 4 and 2160 / 600
// gives 3, so the picture is 2400x1800. At 799x600 not even one whole multiple fits, and the
// result is the same shrunken picture that Fit would give, 799x599.
INSTANTIATE_TEST_SUITE_P(Desktops, LetterboxPlace,
                         ::testing::Values(PlaceCase{Scaling::Fit, 1920, 1080, {240, 0, 1440, 1080}},
                                           PlaceCase{Scaling::Integer, 1920, 1080, {560, 240, 800, 600}},
                                           PlaceCase{Scaling::Integer, 3840, 2160, {720, 180, 2400, 1800}},
                                           PlaceCase{Scaling::Integer, 1600, 1200, {0, 0, 1600, 1200}},
                                           PlaceCase{Scaling::Integer, 799, 600, {0, 0, 799, 599}},
                                           PlaceCase{Scaling::Stretch, 1920, 1080, {0, 0, 1920, 1080}},
                                           PlaceCase{Scaling::Stretch, 0, 0, {0, 0, 0, 0}}));

// Per side: the two game pixels a target pixel shows run in order and are
// neighbours; sharp blends at most one target pixel between two game pixels and
// gives each game pixel a core of at least (whole factor - 1) pure ones.
TEST(FilterWeights, SharpBlendsOnlyAtPixelEdgesLinearBetweenAllNearestNowhere) {
  using settings::Filter;
  for (const int target : {1080, 1440, 2160, 2880, 3840}) {
    for (const Filter filter : {Filter::Nearest, Filter::Sharp, Filter::Linear}) {
      const auto axis = FilteredPicture::Weights(target, 800, filter);
      std::vector<int> pure(800, 0);
      int blended = 0;
      for (int t = 0; t < target; ++t) {
        const auto i = static_cast<std::size_t>(t);
        ASSERT_TRUE(axis.second[i] == axis.first[i] || axis.second[i] == axis.first[i] + 1)
            << target << " " << t;
        ASSERT_TRUE(axis.weight[i] >= 0 && axis.weight[i] <= 256);
        ASSERT_GE(axis.first[i], t > 0 ? axis.first[i - 1] : 0);
        // A weight of 0 means that the target pixel shows its first game pixel unmixed.
        if (axis.weight[i] == 0) ++pure[static_cast<std::size_t>(axis.first[i])];
        blended += axis.weight[i] != 0;
        // A window of this 4:3 shape has no bars, so t is a column of the picture as well as of
        // the window.
        const int shown = Letterbox::Fit(target, target * 3 / 4).ToGame(t, 0).x;
        EXPECT_TRUE(filter != Filter::Nearest || axis.first[i] == shown) << target << " " << t;
      }
      EXPECT_TRUE(filter != Filter::Nearest || blended == 0);
      if (filter == Filter::Sharp && target >= 1600) {
        // There are 799 borders between 800 game pixels, and each may cost one blended pixel. At
        // 2160 the whole factor is 2, so every game pixel keeps at least one pure column; at 3840
        // it is 4, leaving three. Below a factor of 2 these bounds are not asked for.
        EXPECT_LE(blended, 799) << target;
        EXPECT_GE(*std::min_element(pure.begin(), pure.end()), target / 800 - 1) << target;
      }
      EXPECT_TRUE(filter != Filter::Linear || blended > target / 2) << target;
    }
  }
}

// A changed area drawn alone leaves the window as a whole new drawing does,
// blended edges round the area included.
TEST(FilteredPicture, AnAreaDrawnAloneMatchesTheWholePictureDrawnAgain) {
  for (const auto filter : {settings::Filter::Sharp, settings::Filter::Linear}) {
    for (auto [w, h] : std::vector<std::pair<int, int>>{{1920, 1080}, {3840, 2160}}) {
      SurfacePtr frame = NoiseFrame(3);
      SurfacePtr partly(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
      SurfacePtr whole(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
      const Letterbox box = Letterbox::Fit(w, h);
      // Two separate pictures, so the whole drawing made for comparison cannot lean on anything
      // left over from the partial one.
      FilteredPicture a, b;
      const PixelTarget pa{partly->pixels, partly->pitch, SDL_PIXELFORMAT_RGB888, w, h};
      const PixelTarget pb{whole->pixels, whole->pitch, SDL_PIXELFORMAT_RGB888, w, h};
      a.Draw(frame.get(), {0, 0, 800, 600}, pa, box, filter);
      const GameRect area{101, 57, 33, 9};
      for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) Poke(frame.get(), x, y);
      }
      const GameRect drawn = a.Draw(frame.get(), area, pa, box, filter);
      b.Draw(frame.get(), {0, 0, 800, 600}, pb, box, filter);
      // Whole rows are compared, bars included; both surfaces start out zeroed by SDL, so
      // untouched bars agree.
      EXPECT_EQ(std::memcmp(partly->pixels, whole->pixels, static_cast<std::size_t>(h) * partly->pitch), 0)
          << w << "x" << h;
      // Filtering may spill into neighbouring game pixels, so the drawn part may exceed the area,
      // but by less than three game pixels per side length. At 1080 rows the limit is (9 + 3) *
      // 1080 / 600 = 21. This keeps a full redraw from passing as a partial one.
      EXPECT_LT(drawn.w, (area.w + 3) * w / 800);
      EXPECT_LT(drawn.h, (area.h + 3) * h / 600);
    }
  }
}

TEST(FrameChanges, WholeFirstNothingWhenSameThenBandsOfChangedRows) {
  FrameChanges changes;
  SurfacePtr frame = NoiseFrame(3);
  EXPECT_EQ(changes.Since(frame.get()), (std::vector<GameRect>{{0, 0, 800, 600}}));
  EXPECT_TRUE(changes.Since(frame.get()).empty());
  // Two rows next to each other make one band as wide as both; a row apart
  // makes another.
  Poke(frame.get(), 10, 100);
  Poke(frame.get(), 50, 101);
  Poke(frame.get(), 30, 101);
  Poke(frame.get(), 799, 300);
  // Row 100 changed at column 10 and row 101 at 30 and 50, so the shared band runs from 10 to 50,
  // which is 41 columns. The last pixel of row 300 checks the right edge.
  EXPECT_EQ(changes.Since(frame.get()), (std::vector<GameRect>{{10, 100, 41, 2}, {799, 300, 1, 1}}));
  EXPECT_TRUE(changes.Since(frame.get()).empty());
  changes.Forget();
  EXPECT_EQ(changes.Since(frame.get()), (std::vector<GameRect>{{0, 0, 800, 600}}));
}

TEST(FrameChanges, ManyScatteredChangesAreDrawnAsOneArea) {
  FrameChanges changes;
  SurfacePtr frame = NoiseFrame(4);
  changes.Since(frame.get());
  // Every third row changes, so no two touch and each would be a band of its own. Instead one
  // rectangle round them all is wanted: columns 100 to 139 and rows 10 to 127, which is 40 by 118.
  for (int i = 0; i < 40; ++i) Poke(frame.get(), 100 + i, 10 + 3 * i);
  EXPECT_EQ(changes.Since(frame.get()), (std::vector<GameRect>{{100, 10, 40, 118}}));
}

// ---- The window's size -------------------------------------------------------------

struct FactorCase {
  int usableW, usableH;
  FrameRoom frame;
  int factor;
  friend void PrintTo(const FactorCase& c, std::ostream* os) {
    *os << c.usableW << "x" << c.usableH << " frame " << c.frame.top;
  }
};

class WindowFactorTable : public ::testing::TestWithParam<FactorCase> {};

TEST_P(WindowFactorTable, LargestWholeMultipleWithItsFrameFits) {
  const FactorCase& c = GetParam();
  EXPECT_EQ(WindowFactor(c.usableW, c.usableH, c.frame), c.factor);
}

// The frame counts towards the room needed. Twice the picture is 1600x1200, and with 40 more rows
// it needs 1240: a usable height of 1200 leaves factor 1, while 1240 fits exactly and gives 2. The
// factor never drops below 1, even at 640x480 where the picture itself does not fit.
INSTANTIATE_TEST_SUITE_P(
    Desktops, WindowFactorTable,
    ::testing::Values(FactorCase{1920, 1080, {40, 0, 0, 0}, 1}, FactorCase{1280, 1024, {40, 0, 0, 0}, 1},
                      FactorCase{1600, 1200, {40, 0, 0, 0}, 1}, FactorCase{1600, 1240, {40, 0, 0, 0}, 2},
                      FactorCase{2560, 1400, {30, 2, 2, 2}, 2}, FactorCase{3840, 2120, {40, 0, 0, 0}, 3},
                      FactorCase{3840, 2160, {0, 0, 0, 0}, 3}, FactorCase{640, 480, {40, 0, 0, 0}, 1}));

}  // namespace
}  // namespace rotorix::platform
