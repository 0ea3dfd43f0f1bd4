#pragma once
// A mission's state and its arithmetic: the difficulty table, thrust,
// friction, the truncating move and the laser's hit test.
#include <array>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

namespace rotorix::game {

// Velocity and position are worked in the x87 80-bit extended type; plain
// double arithmetic drifts visibly differently.
static_assert(LDBL_MANT_DIG == 64, "the flight arithmetic needs the 80-bit extended type");

struct MissionState {
  std::int32_t HeliX = 0;
  std::int32_t HeliY = 0;
  double VelX = 0.0;
  double VelY = 0.0;
  double ThrustY = 0.0;
  double ThrustX = 0.0;
  std::int32_t MonsterX = 0;
  std::int32_t MonsterY = 0;
  std::int32_t Ammo = 0;
  std::int32_t Enemies = 0;
  std::int32_t TimeLeft = 0;
  std::string AmmoText;
  std::string EnemiesText;
  std::string TimeText;
  std::string MessageText;
  std::string MapIndexText;
  bool MissionOver = false;
  bool Boost = false;
  bool Crosshair = false;
  std::uint32_t HudColor = 0;
  std::int32_t ScoreMode = 0;
  std::string PlayerName;
  std::int32_t MapNumber = 0;  // the pilot screen's map button, 1 to 4; 0 before one was clicked

  // Each counter is written together with its decimal text.
  void SetAmmo(std::int32_t v);
  void SetEnemies(std::int32_t v);
  void SetTimeLeft(std::int32_t v);
  void SetThrust(bool boosted);
};

// The mission's state as one number, to the bit: where the craft and the
// monster are, the velocity, the counters and the switches.
std::uint64_t StateChecksum(const MissionState& m);

// The same state as named values, each to the bit: what a replay keeps at
// its checkpoints, so that a playback that differs can say where.
struct StateField {
  const char* name;
  enum class Type { Integer, Real, Switch } type;
};
inline constexpr std::array<StateField, 15> kStateFields = {{
    {"x", StateField::Type::Integer},
    {"y", StateField::Type::Integer},
    {"velocity x", StateField::Type::Real},
    {"velocity y", StateField::Type::Real},
    {"thrust x", StateField::Type::Real},
    {"thrust y", StateField::Type::Real},
    {"monster x", StateField::Type::Integer},
    {"monster y", StateField::Type::Integer},
    {"ammo", StateField::Type::Integer},
    {"enemies", StateField::Type::Integer},
    {"time left", StateField::Type::Integer},
    {"mission over", StateField::Type::Switch},
    {"boost", StateField::Type::Switch},
    {"crosshair", StateField::Type::Switch},
    {"score mode", StateField::Type::Integer},
}};
// Appends the values of kStateFields, in order.
void AppendState(const MissionState& m, std::vector<std::uint64_t>& out);
// One value as a player reads it: "97", "-2.5", "on".
std::string StateValueText(const StateField& field, std::uint64_t value);

struct DifficultyRow {
  std::int32_t ammo;
  std::int32_t enemies;
  std::int32_t timeLeft;
  std::int32_t scoreMode;
};

// Entries 1 to 9 are the levels, entry 10 is the score mode.
inline constexpr std::array<DifficultyRow, 10> kDifficultyTable = {{
    {1000, 10, 100, 0},
    {900, 12, 100, 0},
    {800, 15, 90, 0},
    {700, 20, 90, 0},
    {600, 25, 80, 0},
    {500, 30, 70, 0},
    {400, 40, 60, 0},
    {300, 50, 50, 0},
    {200, 50, 50, 0},
    {100000, 0, 90, 1},
}};

// Where the helicopter may go, and where the laser runs from its picture.
inline constexpr int kHeliMinX = -60, kHeliMaxX = 725;
inline constexpr int kHeliMinY = -35, kHeliMaxY = 510;
inline constexpr int kLaserLeft = 70, kLaserMid = 71, kLaserRight = 72;
inline constexpr int kLaserTop = -10, kLaserBottom = 51;
inline constexpr int kMonsterW = 67, kMonsterH = 72;
inline constexpr int kMonsterRangeX = 720, kMonsterRangeY = 480;
inline constexpr double kThrustNormal = 2.0, kThrustBoosted = 5.0;

// velocity - or + thrust, worked in extended precision, stored as a double.
double AddThrust(double velocity, double thrust);
double SubThrust(double velocity, double thrust);
// velocity / 1.2 in extended precision (the divisor is the extended value
// nearest to 1.2), stored as a double.
double ApplyFriction(double velocity);
// coordinate + velocity in extended precision, truncated toward zero.
std::int32_t MoveBy(std::int32_t coordinate, double velocity);
// Whether one end of the laser, at row endY, lies inside the monster.
bool LaserEndHits(std::int32_t monsterX, std::int32_t monsterY, std::int32_t heliX, std::int32_t endY);

}  // namespace rotorix::game
