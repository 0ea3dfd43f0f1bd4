// The mission's timers on the virtual clock: how a mission ends, the return
// to the menu, the score-mode end with the score file, the boost toggle and
// the monster's jumps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "os/files.h"
#include "game/random.h"
#include "game_fixture.h"
#include "scores/score_file.h"

namespace rotorix::testing {
namespace {

namespace fs = std::filesystem;

// A game screen whose menu hook notes when the menu would come up.
struct TimedRig : GameRig {
  // The default start of day is noon, 12 × 3'600'000 ms; only the seeds drawn from the time of day
  // depend on it.
  explicit TimedRig(bool withDisplay = false, std::uint32_t startOfDayMs = 12 * 3'600'000)
      : GameRig(startOfDayMs, withDisplay) {
    form->OnShowMainMenu = [this] { menuAt.push_back(clock.NowMs()); };
  }
  // Runs the loop turn by turn until `done` holds or the clock reaches
  // `limit`; returns the time it first held (or -1).
  std::int64_t RunUntilTrue(const std::function<bool()>& done, std::int64_t limit) {
    events.SetHorizon(limit);
    while (!done() && clock.NowMs() < limit) app->HandleMessage();
    // The condition is asked again after the loop, so one that comes true on the turn that reaches
    // the limit still gives a time. One that holds on entry returns the current time without
    // running a turn, so `done` must have no side effects.
    return done() ? clock.NowMs() : -1;
  }
  // Timer6 is left out on purpose: it outlives a mission, and the ending test checks it
  // separately.
  bool MissionTimersOff() const {
    return !form->Timer2.Enabled() && !form->Timer3.Enabled() && !form->Timer4.Enabled() &&
           !form->Timer5.Enabled() && !form->DXTimer1.Enabled();
  }
  // One entry per call of the hook, so comparing the whole vector checks both the moment and that
  // the menu came up once.
  std::vector<std::int64_t> menuAt;
};

// ---- The outcome check's rules -------------------------------------------------

struct Rule {
  int entry;
  int ammo, enemies, time;
  const char* message;  // nullptr: the mission goes on
};

TEST(OutcomeCheck, EndsByTheRulesInTheirOrder) {
  const Rule rules[] = {
      {1, 0, 3, 50, "GAME OVER"},
      {1, -5, 3, 50, "GAME OVER"},
      {1, 10, 3, 0, "GAME OVER"},
      {1, 0, 3, 0, "GAME OVER"},
      {1, 0, 0, 50, "YOU WIN"},
      {1, -1, -1, 50, "YOU WIN"},
      {1, 10, 3, 50, nullptr},
      {1, 1, 1, 1, nullptr},
      // The last hit and the last second between two checks: every enemy is
      // down, so the mission is won.
      {1, 10, 0, 0, "YOU WIN"},
      {1, 0, 0, 0, "YOU WIN"},
      {1, 10, 0, -1, "YOU WIN"},
      // In score mode neither the ammunition nor the count ends a mission.
      {10, 0, 5, 50, nullptr},
      {10, -3, 0, 1, nullptr},
  };
  for (const Rule& r : rules) {
    SCOPED_TRACE(::testing::Message() << "entry " << r.entry << " ammo " << r.ammo << " enemies " << r.enemies
                                      << " time " << r.time);
    // A new rig for each row, so a mission ended by one row cannot colour the next.
    TimedRig rig;
    rig.form->StartMission(r.entry);
    rig.M().SetAmmo(r.ammo);
    rig.M().SetEnemies(r.enemies);
    rig.M().SetTimeLeft(r.time);
    // The handler is called directly and the clock stands still, so no countdown or shot can
    // change the three values before they are judged.
    rig.form->Timer4Timer();
    EXPECT_EQ(rig.M().MissionOver, r.message != nullptr);
    EXPECT_EQ(rig.M().MessageText, r.message ? r.message : "");
    EXPECT_EQ(rig.form->Timer5.Enabled(), r.message != nullptr);
    EXPECT_TRUE(rig.form->Timer4.Enabled());  // a normal mission keeps checking
  }
}

// ---- Whole missions ----------------------------------------------------------------

struct Ending {
  const char* name;
  int entry;
  // A negative value here or in `enemies` keeps what StartMission set.
  int ammo;
  int enemies;
  bool fire;
  bool monsterUnderBeam;
  const char* message;
  // Both bounds are inclusive, in milliseconds since the rig's clock started at 0.
  std::int64_t endFrom, endTo;  // when the first check finds it over
};
// googletest finds this by argument-dependent lookup and prints the name in failures instead of
// the struct's bytes.
void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.name;
}

class MissionEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(MissionEnding, ShowsItsMessageAndReturnsToTheMenuThreeSecondsLater) {
  const Ending& e = GetParam();
  TimedRig rig(e.fire);
  // Switched on before the mission so that the check after the menu can tell "left running" from
  // "was never on".
  rig.form->Timer6.SetEnabled(true);
  rig.form->StartMission(e.entry);
  rig.Park(300, 300);
  if (e.ammo >= 0) rig.M().SetAmmo(e.ammo);
  if (e.enemies >= 0) rig.M().SetEnemies(e.enemies);
  // With the craft parked at (300, 300), (330, 250) lies in the beam's way, while (600, 60) keeps
  // the monster clear of it, so the shots only use up ammunition.
  rig.M().MonsterX = e.monsterUnderBeam ? 330 : 600;
  rig.M().MonsterY = e.monsterUnderBeam ? 250 : 60;
  if (e.fire) rig.Key(vk::Space, true);

  // A mission that does not end gives -1, which fails the lower bound below.
  const std::int64_t end = rig.RunUntilTrue([&] { return rig.M().MissionOver; }, 200'000);
  EXPECT_GE(end, e.endFrom);
  EXPECT_LE(end, e.endTo);
  EXPECT_EQ(rig.M().MessageText, e.message);

  // The limit is well past the expected 3000 ms, so a menu that comes late is reported with its
  // actual time.
  rig.RunUntilTrue([&] { return !rig.menuAt.empty(); }, end + 10'000);
  EXPECT_EQ(rig.menuAt, std::vector<std::int64_t>{end + 3000});
  EXPECT_EQ(rig.M().MessageText, e.message);
  EXPECT_TRUE(rig.MissionTimersOff());
  EXPECT_TRUE(rig.form->Timer6.Enabled());
  // Nothing more happens until the next mission.
  const int time = rig.M().TimeLeft;
  rig.RunFor(5000);
  EXPECT_EQ(rig.menuAt.size(), 1u);
  EXPECT_EQ(rig.M().TimeLeft, time);
}

// The lower bounds follow from one shot per 25 ms frame: a single round is gone at 25 and three at
// 3 × 25 = 75. The upper bounds leave room for the next outcome check.
INSTANTIATE_TEST_SUITE_P(
    Endings, MissionEnding,
    ::testing::Values(Ending{"LastEnemyByLastShot", 1, 1, 1, true, true, "YOU WIN", 25, 30},
                      Ending{"AmmunitionGone", 1, 3, -1, true, false, "GAME OVER", 75, 80},
                      Ending{"TimeGone", 8, -1, -1, false, false, "GAME OVER", 50'000, 50'010}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST(MissionEnding, WinStaysAWinWhileTheClockRunsOutDuringTheMessage) {
  TimedRig rig;
  rig.form->StartMission(1);
  rig.RunFor(2005);
  rig.M().SetEnemies(0);
  // The mission ends at 2010 and the menu comes at 5010. The seconds counted at 3000, 4000 and
  // 5000 take 2 through 1 and 0 to -1, so the time runs out while the win is on show.
  rig.M().SetTimeLeft(2);
  const std::int64_t end = rig.RunUntilTrue([&] { return rig.M().MissionOver; }, 10'000);
  EXPECT_EQ(end, 2010);  // the next check, 10 ms on
  rig.RunUntilTrue([&] { return !rig.menuAt.empty(); }, 20'000);
  EXPECT_EQ(rig.menuAt, std::vector<std::int64_t>{end + 3000});
  EXPECT_EQ(rig.M().MessageText, "YOU WIN");
  EXPECT_EQ(rig.M().TimeLeft, -1);  // counted down through 0 during the message
  EXPECT_EQ(rig.M().TimeText, "-1");
}

// ---- Score mode ------------------------------------------------------------------------

class ScoreDir {
 public:
  ScoreDir() : old_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "rotorix-score-XXXXXX").string();
    // The call fills in the X's of `pattern` in place. A throw here comes before the current
    // folder changes, and the destructor does not run, so nothing needs undoing.
    if (os::MakeUniqueFolder(pattern) != 0) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    fs::current_path(dir_);
  }
  ~ScoreDir() {
    // The folder is left before it is removed, or the process would stand in a deleted one.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // The path is relative, so this and Read work on the right file only while a ScoreDir lives.
  // Binary mode keeps CR LF as written, and the temporary stream closes at the end of the
  // statement, before the game reads the file.
  static void Write(const std::string& text) { std::ofstream("score.dat", std::ios::binary) << text; }
  static std::string Read() {
    std::ifstream in("score.dat", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  fs::path old_;
  fs::path dir_;
};

const char kTable[] = "50\r\nKira\r\n40\r\nMo\r\n30\r\nLu\r\n5\r\nBo\r\n1\r\nJo\r\n";

TEST(ScoreMode, LastsNinetySecondsThenEntersTheScoreAndReturnsToTheMenu) {
  struct Case {
    int hits;
    const char* table;  // the file afterwards
  };
  // A score takes the place of the first entry it beats and nothing shifts down: 7 passes 50, 40
  // and 30, replaces 5 with its name, and 1 stays last.
  const Case cases[] = {
      {7, "50\r\nKira\r\n40\r\nMo\r\n30\r\nLu\r\n7\r\nAce\r\n1\r\nJo\r\n"},
      {1, kTable},  // not strictly higher than any: the table stays as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hits);
    // Declared before the rig, so the rig is destroyed first and the folder outlasts it.
    ScoreDir dir;
    ScoreDir::Write(kTable);
    TimedRig rig;
    rig.M().PlayerName = "Ace";
    rig.form->StartMission(10);
    rig.RunFor(45'000);
    rig.M().SetEnemies(c.hits);  // as if hit so far
    rig.M().SetAmmo(0);          // running dry ends nothing here
    const std::int64_t end = rig.RunUntilTrue([&] { return rig.M().MissionOver; }, 200'000);
    EXPECT_GE(end, 90'000);
    EXPECT_LE(end, 90'010);
    EXPECT_EQ(rig.M().MessageText, "Your score: " + std::to_string(c.hits));
    EXPECT_FALSE(rig.form->Timer4.Enabled());
    EXPECT_TRUE(rig.form->Timer5.Enabled());
    // The score is already in the file when the message appears, not only once the menu returns.
    EXPECT_EQ(ScoreDir::Read(), c.table);
    rig.RunUntilTrue([&] { return !rig.menuAt.empty(); }, end + 10'000);
    EXPECT_EQ(rig.menuAt, std::vector<std::int64_t>{end + 3000});
    EXPECT_EQ(rig.M().MessageText, "Your score: " + std::to_string(c.hits));
    // A second entry would show in the first case: another 7 does not beat 7 but beats 1, so Jo's
    // row would change too.
    EXPECT_EQ(ScoreDir::Read(), c.table);  // entered once only
  }
}

TEST(ScoreMode, HitsCountUpwardAndTheNextNormalMissionCountsDown) {
  TimedRig rig(true);
  rig.form->StartMission(10);
  rig.Park(300, 300);
  rig.Key(vk::Space, true);
  // The monster is put back before each frame, so each of the three shots has it in the beam.
  for (int i = 0; i < 3; ++i) {
    rig.M().MonsterX = 330;
    rig.M().MonsterY = 250;
    rig.Frame();
  }
  EXPECT_GE(rig.M().Enemies, 3);
  EXPECT_EQ(rig.M().Ammo, 99'997);
  // Space has not been released, so the key is still held going into the next mission.
  rig.form->StartMission(2);
  rig.Park(300, 300);
  rig.M().MonsterX = 330;
  rig.M().MonsterY = 250;
  rig.Frame();
  EXPECT_EQ(rig.M().ScoreMode, 0);
  EXPECT_LE(rig.M().Enemies, 11);
}

// ---- Boost -------------------------------------------------------------------------------

TEST(Boost, APressSeenInOneFrameTogglesOnceAHundredMillisecondsLater) {
  TimedRig rig;
  rig.form->StartMission(1);
  // Stops between the frames at 1000 and 1025, so the frame that first sees the key is known.
  rig.RunFor(1010);
  rig.Key(vk::X, true);
  rig.RunFor(20);  // the frame at 1025 sees it
  rig.Key(vk::X, false);
  const std::int64_t on = rig.RunUntilTrue([&] { return rig.M().Boost; }, 3000);
  // The frame at 1025 plus the 100 ms delay.
  EXPECT_EQ(on, 1125);
  EXPECT_EQ(rig.M().ThrustX, 5.0);
  EXPECT_EQ(rig.M().ThrustY, 5.0);
  // Long enough for a second toggle to show if the delay timer repeated.
  rig.RunFor(2000);
  EXPECT_TRUE(rig.M().Boost);
  EXPECT_FALSE(rig.form->Timer1.Enabled());
}

TEST(Boost, HoldingTheKeyTogglesEveryHundredToHundredAndTwentyFiveMilliseconds) {
  TimedRig rig;
  rig.form->StartMission(1);
  rig.RunFor(1010);
  rig.Key(vk::Enter, true);
  std::vector<std::int64_t> flips;
  while (rig.clock.NowMs() < 3010) {
    const bool before = rig.M().Boost;
    const std::int64_t at = rig.RunUntilTrue([&] { return rig.M().Boost != before; }, 3010);
    if (at >= 0) flips.push_back(at);
  }
  // The fewest flips at the slowest pace: the first at 1125, then (3010 - 1125) / 125 gives 15
  // more.
  ASSERT_GE(flips.size(), 16u);
  EXPECT_EQ(flips[0], 1125);
  for (std::size_t i = 1; i < flips.size(); ++i) {
    // The next delay starts at the first frame that sees the key after a flip, which adds between
    // 0 and 25 ms to the 100.
    EXPECT_GE(flips[i] - flips[i - 1], 100) << i;
    EXPECT_LE(flips[i] - flips[i - 1], 125) << i;
  }
}

TEST(Boost, PendingPressTogglesDuringTheMessageAndTheNextMissionStartsUnboosted) {
  TimedRig rig;
  rig.form->StartMission(1);
  rig.RunFor(1010);
  rig.Key(vk::X, true);
  rig.RunFor(20);
  rig.Key(vk::X, false);
  rig.M().SetEnemies(0);
  const std::int64_t end = rig.RunUntilTrue([&] { return rig.M().MissionOver; }, 3000);
  // The check at 1040 falls between the frame that saw the press, at 1025, and its toggle at 1125,
  // so the toggle is still pending when the mission ends.
  EXPECT_EQ(end, 1040);
  EXPECT_FALSE(rig.M().Boost);
  EXPECT_EQ(rig.RunUntilTrue([&] { return rig.M().Boost; }, 3000), 1125);
  rig.RunUntilTrue([&] { return !rig.menuAt.empty(); }, 10'000);
  EXPECT_TRUE(rig.M().Boost);
  rig.form->StartMission(1);
  EXPECT_FALSE(rig.M().Boost);
  EXPECT_EQ(rig.M().ThrustX, 2.0);
  EXPECT_EQ(rig.M().ThrustY, 2.0);
}

// ---- Monster jumps ----------------------------------------------------------------------

TEST(MonsterJump, EveryFifteenFiftyMillisecondsToAPlaceSeededByTheTimeOfDay) {
  // A second before midnight: the second jump's seed has wrapped past it.
  const std::uint32_t start = 86'400'000 - 1000;
  TimedRig rig(false, start);
  rig.form->StartMission(1);
  for (std::int64_t jump : {1550, 3100, 4650}) {
    SCOPED_TRACE(jump);
    const int x = rig.M().MonsterX, y = rig.M().MonsterY;
    // A condition that never holds runs the clock right up to the last millisecond before the
    // jump.
    rig.RunUntilTrue([] { return false; }, jump - 1);
    EXPECT_EQ(rig.M().MonsterX, x);
    EXPECT_EQ(rig.M().MonsterY, y);
    rig.RunUntilTrue([&] { return rig.M().MonsterX != x || rig.M().MonsterY != y; }, jump + 5);
    EXPECT_EQ(rig.clock.NowMs(), jump);
    // A new generator for each jump, as each jump seeds afresh from its own time.
    game::Random expected;
    // For the first jump 86'399'000 + 1550 passes midnight and leaves the seed 550; the next two
    // give 2100 and 3650.
    expected.Randomize(static_cast<std::uint32_t>((start + jump) % 86'400'000));
    // x must be drawn before y: both come from one sequence, and swapping the draws would give
    // another place.
    const int wantX = expected.Next(720);
    const int wantY = expected.Next(480);
    EXPECT_EQ(rig.M().MonsterX, wantX);
    EXPECT_EQ(rig.M().MonsterY, wantY);
  }
}

}  // namespace
}  // namespace rotorix::testing
