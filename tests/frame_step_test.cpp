// One call of the frame step: what it draws (read back from the picture the
// flip shows), the laser and its hits, the crosshair keys and the clamp.
#include <gtest/gtest.h>

#include <vector>

#include "game/mission.h"
#include "game_fixture.h"

namespace rotorix::testing {
namespace {

using platform::To565;

constexpr std::uint32_t kBackColor = platform::Rgb(0, 0, 255);
constexpr std::uint32_t kHudColor = platform::kYellow;
const std::uint16_t kLime565 = To565(platform::kLime);
const std::uint16_t kGreen565 = To565(platform::kGreen);
const std::uint16_t kRed565 = To565(platform::kRed);

// The picture a frame should show, built up here independently of the game:
// sprites copied pixel by pixel without their key colour, lines as runs of
// pixels; only the text goes through the platform's text drawing.
class ExpectedPicture {
 public:
  explicit ExpectedPicture(platform::Application& app)
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, platform::kScreenWidth, platform::kScreenHeight, 16,
                                                SDL_PIXELFORMAT_RGB565)),
        canvas_(surface_.get(), app.Text()) {
    canvas_.Fill(kBackColor);
  }
  void Sprite(const platform::TPictureCollectionItem& item, int x, int y) {
    SDL_Surface* s = item.Surface();
    const std::uint16_t key = To565(platform::kLime);
    SDL_LockSurface(s);  // a keyed surface may be held run-length encoded
    for (int sy = 0; sy < s->h; ++sy) {
      for (int sx = 0; sx < s->w; ++sx) {
        const std::uint16_t p = static_cast<const std::uint16_t*>(s->pixels)[sy * (s->pitch / 2) + sx];
        if (p != key) Put(x + sx, y + sy, p);
      }
    }
    SDL_UnlockSurface(s);
  }
  void Column(int x, int y0, int y1, std::uint16_t c) {  // y0..y1 inclusive
    for (int y = y0; y <= y1; ++y) Put(x, y, c);
  }
  void Row(int y, int x0, int x1, std::uint16_t c) {
    for (int x = x0; x <= x1; ++x) Put(x, y, c);
  }
  void Text(int x, int y, const std::string& text) {
    canvas_.TextOut(x, y, text, platform::Font::Points("System", 10, kHudColor));
  }
  std::uint16_t At(int x, int y) const {
    return static_cast<const std::uint16_t*>(surface_->pixels)[y * (surface_->pitch / 2) + x];
  }

 private:
  void Put(int x, int y, std::uint16_t c) {
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return;
    static_cast<std::uint16_t*>(surface_->pixels)[y * (surface_->pitch / 2) + x] = c;
  }
  platform::SurfacePtr surface_;
  platform::Canvas canvas_;
};

// A rig in a running mission, the helicopter parked at (300, 300).
struct FrameRig : GameRig {
  explicit FrameRig(int entry = 1, std::uint32_t startOfDayMs = 12 * 3'600'000) : GameRig(startOfDayMs) {
    SetBackground(kBackColor);
    form->StartMission(entry);
    M().HudColor = kHudColor;
    Park(300, 300);
  }
  void PlaceMonster(int x, int y) {
    M().MonsterX = x;
    M().MonsterY = y;
  }
  // How many pixels differ from the expected picture, the first one named.
  ::testing::AssertionResult ShowsExactly(const ExpectedPicture& want) {
    int differing = 0;
    std::string first;
    for (int y = 0; y < platform::kScreenHeight; ++y) {
      for (int x = 0; x < platform::kScreenWidth; ++x) {
        if (Front(x, y) == want.At(x, y)) continue;
        if (differing++ == 0) {
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(Front(x, y)) +
                  ", expected " + std::to_string(want.At(x, y));
        }
      }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, first " << first;
  }
};

// ---- The picture -------------------------------------------------------------

struct Scene {
  const char* name;
  int entry;
  int ammo;  // set before the frame
  bool fire;
  bool crosshair;
  int monsterX, monsterY;
  const char* ammoLine;  // nullptr: not drawn
  const char* enemiesLine;
  const char* timeLine;
};
void PrintTo(const Scene& s, std::ostream* os) {
  *os << s.name;
}

class FramePicture : public ::testing::TestWithParam<Scene> {};

TEST_P(FramePicture, ShowsBackgroundMonsterHelicopterLaserHudCrosshairInThatOrder) {
  const Scene& s = GetParam();
  FrameRig rig(s.entry);
  rig.M().SetAmmo(s.ammo);
  rig.PlaceMonster(s.monsterX, s.monsterY);
  if (s.fire) rig.Key(vk::Space, true);
  if (s.crosshair) rig.Key(vk::S, true);
  const int takes = rig.form->DXDraw1.CanvasTakes();
  rig.Frame();
  EXPECT_EQ(rig.form->DXDraw1.CanvasTakes() - takes, 1);

  ExpectedPicture want(*rig.app);
  want.Sprite(rig.form->DXImageList1.ImageByName("monster"), s.monsterX, s.monsterY);
  want.Sprite(rig.form->DXImageList1.ImageByName("rotorix_0"), 300, 300);
  if (s.fire) {
    // From the lower end up to, not including, the upper end at y - 10.
    want.Column(371, 291, 351, kLime565);
    want.Column(370, 291, 351, kGreen565);
    want.Column(372, 291, 351, kGreen565);
  }
  if (s.ammoLine) want.Text(1, 1, s.ammoLine);
  want.Text(1, 20, s.enemiesLine);
  want.Text(1, 40, s.timeLine);
  if (s.crosshair) {
    want.Column(371, 0, 339, kRed565);
    want.Row(300, 0, 799, kRed565);
  }
  EXPECT_TRUE(rig.ShowsExactly(want));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FramePicture,
    ::testing::Values(
        // The monster under the helicopter's middle: the helicopter is on top.
        Scene{"MonsterUnderHelicopter", 1, 1000, false, false, 330, 340, "Amno: 1000", "Enemies: 10",
              "Time: 100"},
        Scene{"LaserUnderCrosshair", 1, 1000, true, true, 600, 60, "Amno: 999", "Enemies: 10", "Time: 100"},
        Scene{"FiringAtNoAmmunition", 1, 0, true, false, 600, 60, "Amno: -1", "Enemies: 10", "Time: 100"},
        Scene{"ScoreModeHasNoAmmunitionLine", 10, 100000, true, false, 600, 60, nullptr, "Enemies: 0",
              "Time: 90"}),
    [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

TEST(FramePicture, LaserRunsFromRowYMinus9ToRowYPlus51) {
  FrameRig rig;
  rig.PlaceMonster(600, 60);
  rig.Frame();
  std::vector<std::uint16_t> idle;
  for (int x = 369; x <= 373; ++x) idle.push_back(rig.Front(x, 290)), idle.push_back(rig.Front(x, 352));
  rig.Key(vk::Z, true);
  rig.Frame();
  for (int y = 291; y <= 351; ++y) {
    ASSERT_EQ(rig.Front(370, y), kGreen565) << y;
    ASSERT_EQ(rig.Front(371, y), kLime565) << y;
    ASSERT_EQ(rig.Front(372, y), kGreen565) << y;
  }
  // Just outside the beam the picture is what it was without firing.
  std::vector<std::uint16_t> firing;
  for (int x = 369; x <= 373; ++x) firing.push_back(rig.Front(x, 290)), firing.push_back(rig.Front(x, 352));
  EXPECT_EQ(firing, idle);
}

TEST(FramePicture, EndFrameShowsOnlyBackgroundAndMessage) {
  FrameRig rig;
  rig.PlaceMonster(600, 60);
  rig.Key(vk::Space, true);
  rig.Key(vk::S, true);
  rig.M().MissionOver = true;
  rig.M().MessageText = "YOU WIN";
  const int ammo = rig.M().Ammo;
  rig.Frame();
  int lime = 0;
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    for (int x = 0; x < platform::kScreenWidth; ++x) {
      const std::uint16_t p = rig.Front(x, y);
      if (p == kLime565) {
        ++lime;
        ASSERT_TRUE(x >= 100 && y >= 250 && y < 330) << x << "," << y;
      } else if (p != To565(kBackColor)) {
        // Only the message's anti-aliased edge may blend into the background.
        ASSERT_TRUE(x >= 100 && y >= 250 && y < 330) << x << "," << y << " is " << p;
      }
    }
  }
  EXPECT_GT(lime, 100);
  EXPECT_EQ(rig.M().Ammo, ammo);
  EXPECT_FALSE(rig.M().Crosshair);  // no input is read
}

// ---- Hits ----------------------------------------------------------------------

TEST(LaserHitTest, IsStrictOnEverySide) {
  // Helicopter at x 300: the beam's columns are 370 to 372; an end at row 290.
  struct Case {
    int monsterX, monsterY;
    bool hit;
  };
  const Case cases[] = {
      {369, 250, true}, {370, 250, false},  // left edge of the monster against column 370
      {306, 250, true}, {305, 250, false},  // right edge (x + 67) against column 372
      {330, 289, true}, {330, 290, false},  // the end at the monster's top row
      {330, 219, true}, {330, 218, false},  // the end at the row below the monster
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::LaserEndHits(c.monsterX, c.monsterY, 300, 290), c.hit) << c.monsterX << "," << c.monsterY;
  }
}

struct HitCase {
  int monsterX, monsterY;
  bool hit;
};

class FrameHits : public ::testing::TestWithParam<HitCase> {};

// With the helicopter at (300, 300) the beam's ends are at rows 290 and 351.
TEST_P(FrameHits, EitherEndInsideTheMonsterHits) {
  const HitCase& c = GetParam();
  FrameRig rig;
  rig.PlaceMonster(c.monsterX, c.monsterY);
  rig.Key(vk::Space, true);
  rig.Frame();
  EXPECT_EQ(rig.M().Ammo, 999);
  if (c.hit) {
    EXPECT_LT(rig.M().Enemies, 10);
    EXPECT_EQ(rig.M().EnemiesText, std::to_string(rig.M().Enemies));
    EXPECT_EQ(rig.Explosions(), 10 - rig.M().Enemies);
  } else {
    EXPECT_EQ(rig.M().Enemies, 10);
    EXPECT_EQ(rig.M().MonsterX, c.monsterX);
    EXPECT_EQ(rig.M().MonsterY, c.monsterY);
    EXPECT_EQ(rig.Explosions(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, FrameHits,
                         ::testing::Values(HitCase{369, 219, true}, HitCase{370, 219, false},
                                           HitCase{306, 219, true}, HitCase{305, 219, false},
                                           HitCase{330, 218, false},  // upper end on the row below it
                                           HitCase{330, 350, true},   // lower end inside
                                           HitCase{330, 351, false},  // lower end on its top row
                                           HitCase{-40, 300, false}));

TEST(FrameHits, OneFrameCanCountTwoHits) {
  struct Mode {
    int entry;
    int enemiesAfter;
  };
  for (const Mode mode : {Mode{1, 8}, Mode{10, 2}}) {
    SCOPED_TRACE(mode.entry);
    // A first run finds where the monster goes after a hit by the upper end;
    // at row 561 the lower end can reach no place the monster may take.
    const std::uint32_t at = 9 * 3'600'000 + 77;
    int nextX = 0, nextY = 0;
    {
      FrameRig probe(mode.entry, at);
      probe.Park(300, 510);
      probe.PlaceMonster(330, 450);
      probe.Key(vk::Space, true);
      probe.Frame();
      ASSERT_EQ(probe.Explosions(), 1);
      nextX = probe.M().MonsterX;
      nextY = probe.M().MonsterY;
    }
    // The same time of day gives the same draws: now the helicopter stands so
    // that its lower end lies inside that next place.
    FrameRig rig(mode.entry, at);
    const int heliX = nextX - 30, heliY = nextY - 21;
    rig.Park(heliX, heliY);
    rig.PlaceMonster(heliX + 30, heliY - 10 - 36);
    rig.Key(vk::Space, true);
    rig.Frame();
    EXPECT_EQ(rig.M().Enemies, mode.enemiesAfter);
    EXPECT_EQ(rig.M().EnemiesText, std::to_string(mode.enemiesAfter));
    EXPECT_EQ(rig.Explosions(), 2);
    EXPECT_EQ(rig.M().Ammo, mode.entry == 10 ? 99999 : 999);
  }
}

TEST(FrameHits, NothingFiresOrHitsWhileTheDisplayCannotDraw) {
  FrameRig rig;
  rig.Frame();
  const std::uint16_t shown = rig.Front(371, 320);
  rig.PlaceMonster(330, 250);
  rig.M().VelX = -5.0;
  rig.Key(vk::Space, true);
  rig.Key(vk::S, true);
  rig.form->DXDraw1.LoseSurfaces(false);
  rig.Frame();
  EXPECT_EQ(rig.M().Ammo, 1000);
  EXPECT_EQ(rig.M().Enemies, 10);
  EXPECT_EQ(rig.Explosions(), 0);
  EXPECT_LT(rig.M().HeliX, 300);          // it still flies
  EXPECT_TRUE(rig.M().Crosshair);         // and the keys still count
  EXPECT_EQ(rig.Front(371, 320), shown);  // nothing new is shown
}

// ---- Keys and movement --------------------------------------------------------

TEST(FrameKeys, SSwitchesTheCrosshairOnAndRSwitchesItOff) {
  struct Case {
    bool before;
    bool s, r;
    bool after;
  };
  const Case cases[] = {
      {false, true, false, true},  {true, true, false, true},  {true, false, true, false},
      {false, false, true, false}, {false, true, true, false}, {true, true, true, false},
      {true, false, false, true},
  };
  for (const Case& c : cases) {
    FrameRig rig;
    rig.M().Crosshair = c.before;
    if (c.s) rig.Key(vk::S, true);
    if (c.r) rig.Key(vk::R, true);
    rig.Frame();
    EXPECT_EQ(rig.M().Crosshair, c.after) << "before " << c.before << " S " << c.s << " R " << c.r;
  }
}

TEST(FrameKeys, ClampHoldsTheHelicopterAtEachEdgeWhileItPushesOn) {
  struct Case {
    int key;
    int x, y;
    int wantX, wantY;
  };
  const Case cases[] = {
      {vk::Left, -55, 300, -60, 300},
      {vk::Right, 720, 300, 725, 300},
      {vk::Up, 300, -30, 300, -35},
      {vk::Down, 300, 505, 300, 510},
  };
  for (const Case& c : cases) {
    FrameRig rig;
    rig.Park(c.x, c.y);
    rig.Key(c.key, true);
    rig.Frame(40);
    EXPECT_EQ(rig.M().HeliX, c.wantX) << c.key;
    EXPECT_EQ(rig.M().HeliY, c.wantY) << c.key;
    // The velocity still points at the edge, near full speed.
    const double v = c.key == vk::Left || c.key == vk::Right ? rig.M().VelX : rig.M().VelY;
    EXPECT_NEAR(std::abs(v), 10.0, 0.01) << c.key;
    EXPECT_EQ(v < 0, c.key == vk::Left || c.key == vk::Up);
  }
}

TEST(FrameKeys, OppositeDirectionsCancel) {
  FrameRig rig;
  for (int key : {vk::Left, vk::Right, vk::Up, vk::Down}) rig.Key(key, true);
  rig.Frame(10);
  EXPECT_EQ(rig.M().HeliX, 300);
  EXPECT_EQ(rig.M().HeliY, 300);
  EXPECT_EQ(rig.M().VelX, 0.0);
  EXPECT_EQ(rig.M().VelY, 0.0);
}

}  // namespace
}  // namespace rotorix::testing
