// The mission's state: its start from the difficulty table, the flight
// arithmetic in extended precision and the random places.
#include "game/mission.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <set>

#include "game/random.h"
#include "game/x87.h"
#include "game_fixture.h"

namespace rotorix::testing {
namespace {

using game::MissionState;

// ---- Mission start ---------------------------------------------------------

struct Entry {
  int n;
  int ammo;
  int enemies;
  int time;
  int scoreMode;
  const char* ammoText;
};

// The difficulty screen's ten entries as the player meets them.
constexpr Entry kEntries[] = {
    {1, 1000, 10, 100, 0, "1000"},    {2, 900, 12, 100, 0, "900"}, {3, 800, 15, 90, 0, "800"},
    {4, 700, 20, 90, 0, "700"},       {5, 600, 25, 80, 0, "600"},  {6, 500, 30, 70, 0, "500"},
    {7, 400, 40, 60, 0, "400"},       {8, 300, 50, 50, 0, "300"},  {9, 200, 50, 50, 0, "200"},
    {10, 100000, 0, 90, 1, "100000"},
};

TEST(MissionStart, EveryEntryFollowingABoostedScoreMissionStartsClean) {
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.n);
    GameRig rig(12 * 3'600'000, false);
    // Leftovers of a score-mode mission that ended boosted, crosshair on,
    // drifting, with the helicopter elsewhere.
    rig.form->StartMission(10);
    rig.form->Timer1Timer();
    rig.M().Crosshair = true;
    rig.M().MissionOver = true;
    rig.M().HeliX = 12;
    rig.M().HeliY = 400;
    rig.M().VelX = -3.25;
    rig.M().VelY = 0.5;
    rig.M().MessageText = "Your score: 3";
    rig.M().PlayerName = "Ace";
    rig.form->Timer5.SetEnabled(true);
    ASSERT_TRUE(rig.M().Boost);

    rig.form->StartMission(e.n);
    const MissionState& m = rig.M();
    EXPECT_EQ(m.ScoreMode, e.scoreMode);
    EXPECT_EQ(m.Ammo, e.ammo);
    EXPECT_EQ(m.AmmoText, e.ammoText);
    EXPECT_EQ(m.Enemies, e.enemies);
    EXPECT_EQ(m.EnemiesText, std::to_string(e.enemies));
    EXPECT_EQ(m.TimeLeft, e.time);
    EXPECT_EQ(m.TimeText, std::to_string(e.time));
    EXPECT_EQ(m.MapIndexText, "0");
    EXPECT_FALSE(m.MissionOver);
    EXPECT_FALSE(m.Crosshair);
    EXPECT_FALSE(m.Boost);
    EXPECT_EQ(m.ThrustX, 2.0);
    EXPECT_EQ(m.ThrustY, 2.0);
    EXPECT_EQ(m.HeliX, 300);
    EXPECT_EQ(m.HeliY, 300);
    // Untouched: the leftover velocity, the last message, the pilot.
    EXPECT_EQ(m.VelX, -3.25);
    EXPECT_EQ(m.VelY, 0.5);
    EXPECT_EQ(m.MessageText, "Your score: 3");
    EXPECT_EQ(m.PlayerName, "Ace");
    EXPECT_TRUE(m.MonsterX >= 0 && m.MonsterX < 720) << m.MonsterX;
    EXPECT_TRUE(m.MonsterY >= 0 && m.MonsterY < 480) << m.MonsterY;
    EXPECT_TRUE(rig.form->Timer2.Enabled());
    EXPECT_TRUE(rig.form->Timer3.Enabled());
    EXPECT_TRUE(rig.form->Timer4.Enabled());
    EXPECT_TRUE(rig.form->DXTimer1.Enabled());
    EXPECT_FALSE(rig.form->Timer5.Enabled());
  }
}

TEST(MissionStart, EntryOutsideOneToTenOnlyClearsScoreMode) {
  for (int n : {0, 11, -1, 100}) {
    SCOPED_TRACE(n);
    GameRig rig(12 * 3'600'000, false);
    rig.M().ScoreMode = 1;
    rig.M().HeliX = 123;
    const MissionState before = rig.M();
    rig.form->StartMission(n);
    const MissionState& m = rig.M();
    EXPECT_EQ(m.ScoreMode, 0);
    EXPECT_EQ(m.HeliX, before.HeliX);
    EXPECT_EQ(m.Ammo, before.Ammo);
    EXPECT_EQ(m.AmmoText, before.AmmoText);
    EXPECT_EQ(m.Enemies, before.Enemies);
    EXPECT_EQ(m.TimeLeft, before.TimeLeft);
    EXPECT_EQ(m.MonsterX, before.MonsterX);
    EXPECT_EQ(m.MonsterY, before.MonsterY);
    EXPECT_EQ(m.MapIndexText, "");
    EXPECT_FALSE(rig.form->Timer2.Enabled());
    EXPECT_FALSE(rig.form->Timer3.Enabled());
    EXPECT_FALSE(rig.form->Timer4.Enabled());
    EXPECT_FALSE(rig.form->DXTimer1.Enabled());
  }
}

TEST(MissionStart, MonsterPlaceFollowsTheTimeOfDay) {
  // Same time of day, same place; the generator is reseeded at the start.
  GameRig a(8 * 3'600'000 + 1234, false), b(8 * 3'600'000 + 1234, false), c(8 * 3'600'000 + 1235, false);
  a.clock.Advance(5000);  // FormCreate drew from another seed
  b.clock.Advance(5000);
  c.clock.Advance(4999);
  for (GameRig* r : {&a, &b, &c}) r->form->StartMission(1);
  EXPECT_EQ(a.M().MonsterX, b.M().MonsterX);
  EXPECT_EQ(a.M().MonsterY, b.M().MonsterY);
  EXPECT_EQ(a.M().MonsterX, c.M().MonsterX);
  EXPECT_EQ(a.M().MonsterY, c.M().MonsterY);
}

TEST(RandomPlaces, DrawGivesEveryValueInRangeAndNothingElse) {
  game::Random random;
  random.Randomize(43'200'000);
  std::set<int> seen;
  for (int i = 0; i < 200'000; ++i) {
    const int v = random.Next(720);
    ASSERT_TRUE(v >= 0 && v < 720) << v;
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 720u);
}

// ---- Flight arithmetic -----------------------------------------------------

TEST(FlightArithmetic, MoveTruncatesTheExtendedSumTowardZero) {
  struct Case {
    int coordinate;
    double velocity;
    int expected;
  };
  const Case cases[] = {
      {10, 0.99, 10},
      {10, -0.5, 9},
      {-5, -0.5, -5},
      {-5, 0.5, -4},
      {0, -0.9, 0},
      {0, 0.9, 0},
      {725, 9.99, 734},
      {1, -1.0, 0},
      {-1, 1.0, 0},
      // 300 less 2e-17 is below 300 only in the 64-bit significand.
      {300, -2e-17, 299},
      {300, -1e-18, 300},
      {22, -1e-18, 21},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::MoveBy(c.coordinate, c.velocity), c.expected) << c.coordinate << " + " << c.velocity;
  }
}

TEST(FlightArithmetic, FrictionDividesByTheExtendedValueNearestTo1Point2) {
  // Dividing in double, or by 1.2 widened from double, gives the next double up.
  EXPECT_EQ(game::ApplyFriction(7.0), 0x1.7555555555555p+2);
  EXPECT_EQ(game::ApplyFriction(-7.0), -0x1.7555555555555p+2);
  EXPECT_EQ(game::ApplyFriction(25.0), 0x1.4d55555555555p+4);
  EXPECT_EQ(game::ApplyFriction(0x1.0aaaaaaaaaaabp+3), 0x1.bc71c71c71c72p+2);
}

TEST(FlightArithmetic, FrictionNeverReachesZero) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(game::ApplyFriction(tiny), tiny);
  EXPECT_EQ(game::ApplyFriction(-tiny), -tiny);
  // Below the normal range the quotient is kept as a subnormal.
  const double small = game::ApplyFriction(DBL_MIN);
  EXPECT_GT(small, 0.0);
  EXPECT_LT(small, DBL_MIN);
  EXPECT_EQ(game::ApplyFriction(12.0), 10.0);
}

// ---- Drift after release -----------------------------------------------------

struct Drift {
  const char* name;
  int key;
  bool vertical;
  int from;
  int restsAt;
  int lastMoveFrame;  // frames after the release
};

void PrintTo(const Drift& d, std::ostream* os) {
  *os << d.name;
}

class DriftTest : public ::testing::TestWithParam<Drift> {};

// Full speed in one direction, then the key is released with the helicopter
// at `from`; it coasts to rest and stays there.
TEST_P(DriftTest, CoastsToTheSamePixelAsTheOriginal) {
  const Drift& d = GetParam();
  GameRig rig(12 * 3'600'000, false);
  rig.form->StartMission(1);
  rig.Key(d.key, true);
  rig.Frame(300);
  const double fullSpeed = d.vertical ? rig.M().VelY : rig.M().VelX;
  EXPECT_NEAR(std::fabs(fullSpeed), 10.0, 1e-9);
  rig.Key(d.key, false);
  (d.vertical ? rig.M().HeliY : rig.M().HeliX) = d.from;

  int last = d.from;
  int lastMove = 0;
  for (int frame = 1; frame <= 3000; ++frame) {
    rig.Frame();
    const int now = d.vertical ? rig.M().HeliY : rig.M().HeliX;
    if (now != last) lastMove = frame;
    last = now;
  }
  EXPECT_EQ(last, d.restsAt);
  EXPECT_EQ(lastMove, d.lastMoveFrame);
  EXPECT_EQ(d.vertical ? rig.M().HeliX : rig.M().HeliY, 300);  // the other axis never moved
}

// A library in the program may leave the x87 unit at another precision or rounding (a Direct3D device
// sets single precision): the frame step sets its own, so the craft drifts to the same pixel on the same
// frame, and the word is given back after each frame.
TEST_P(DriftTest, CoastsTheSameWhateverControlWordTheFrameFinds) {
  constexpr std::uint16_t kSingleTowardZero = 0x0C7F;
  const Drift& d = GetParam();
  GameRig rig(12 * 3'600'000, false);
  rig.form->StartMission(1);
  const std::uint16_t before = game::X87ControlWord();
  game::SetX87ControlWord(kSingleTowardZero);
  rig.Key(d.key, true);
  rig.Frame(300);
  rig.Key(d.key, false);
  (d.vertical ? rig.M().HeliY : rig.M().HeliX) = d.from;
  int last = d.from;
  int lastMove = 0;
  for (int frame = 1; frame <= 3000; ++frame) {
    rig.Frame();
    EXPECT_EQ(game::X87ControlWord(), kSingleTowardZero);
    const int now = d.vertical ? rig.M().HeliY : rig.M().HeliX;
    if (now != last) lastMove = frame;
    last = now;
  }
  game::SetX87ControlWord(before);
  EXPECT_EQ(last, d.restsAt);
  EXPECT_EQ(lastMove, d.lastMoveFrame);
}

// The word above matters: friction worked out under it, outside the frame step, gives another number.
TEST(ExtendedPrecision, IsWhatTheFrictionDependsOn) {
  const double atFullSpeed = game::AddThrust(9.5, 0.5) - 1e-9;
  const double wanted = game::ApplyFriction(atFullSpeed);
  const std::uint16_t before = game::X87ControlWord();
  game::SetX87ControlWord(0x0C7F);
  const double skewed = game::ApplyFriction(atFullSpeed);
  double guarded = 0;
  {
    const game::ExtendedPrecision arithmetic;
    guarded = game::ApplyFriction(atFullSpeed);
  }
  const std::uint16_t after = game::X87ControlWord();
  game::SetX87ControlWord(before);
  EXPECT_NE(skewed, wanted);
  EXPECT_EQ(guarded, wanted);
  EXPECT_EQ(after, 0x0C7F);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, DriftTest,
                         ::testing::Values(Drift{"LeftFrom300", vk::Left, false, 300, 22, 240},
                                           Drift{"LeftFrom700", vk::Left, false, 700, 437, 225},
                                           Drift{"RightFrom300", vk::Right, false, 300, 338, 12},
                                           Drift{"UpFrom300", vk::Up, true, 300, 22, 240},
                                           Drift{"DownFrom300", vk::Down, true, 300, 338, 12}),
                         [](const ::testing::TestParamInfo<Drift>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace rotorix::testing
