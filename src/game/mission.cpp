/*
 * Turns the mission's state into numbers and text, and does the arithmetic that moves it. One path
 * hashes the state into a single checksum; the other packs the same fields into 64-bit words,
 * which StateValueText prints by field type. The flight functions keep no state: each widens its
 * inputs to extended precision, computes, and narrows only the result, which the caller must
 * store.
 */
#include "game/mission.h"

#include <cstdio>
#include <cstring>

#include "hash/fnv64.h"

namespace rotorix::game {

std::uint64_t StateChecksum(const MissionState& m) {
  hash::Fnv64 h;
  h.Value(m.HeliX).Value(m.HeliY).Value(m.VelX).Value(m.VelY).Value(m.ThrustX).Value(m.ThrustY);
  h.Value(m.MonsterX).Value(m.MonsterY).Value(m.Ammo).Value(m.Enemies).Value(m.TimeLeft);
  // One bit for each switch, with the score mode from bit 3 up: boost and crosshair alone give 2 +
  // 4 = 6.
  const std::uint8_t switches =
      static_cast<std::uint8_t>(m.MissionOver | (m.Boost << 1) | (m.Crosshair << 2) | (m.ScoreMode << 3));
  return h.Value(switches).Get();
}

namespace {

std::uint64_t Bits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Sign extension lets StateValueText cast the word back: -1 becomes all ones and prints as "-1".
std::uint64_t Bits(std::int32_t v) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
}

}  // namespace

void AppendState(const MissionState& m, std::vector<std::uint64_t>& out) {
  out.insert(out.end(), {Bits(m.HeliX), Bits(m.HeliY), Bits(m.VelX), Bits(m.VelY), Bits(m.ThrustX),
                         Bits(m.ThrustY), Bits(m.MonsterX), Bits(m.MonsterY), Bits(m.Ammo), Bits(m.Enemies),
                         Bits(m.TimeLeft), std::uint64_t{m.MissionOver}, std::uint64_t{m.Boost},
                         std::uint64_t{m.Crosshair}, Bits(m.ScoreMode)});
}

std::string StateValueText(const StateField& field, std::uint64_t value) {
  switch (field.type) {
    case StateField::Type::Integer:
      return std::to_string(static_cast<std::int64_t>(value));
    case StateField::Type::Switch:
      return value ? "on" : "off";
    case StateField::Type::Real: {
      double v;
      std::memcpy(&v, &value, sizeof v);
      char text[40];
      // Seventeen significant digits tell any two doubles apart, so 0.1 prints as
      // 0.10000000000000001.
      std::snprintf(text, sizeof text, "%.17g", v);
      return text;
    }
  }
  return "?";
}

void MissionState::SetAmmo(std::int32_t v) {
  Ammo = v;
  AmmoText = std::to_string(v);
}

void MissionState::SetEnemies(std::int32_t v) {
  Enemies = v;
  EnemiesText = std::to_string(v);
}

void MissionState::SetTimeLeft(std::int32_t v) {
  TimeLeft = v;
  TimeText = std::to_string(v);
}

void MissionState::SetThrust(bool boosted) {
  ThrustX = ThrustY = boosted ? kThrustBoosted : kThrustNormal;
  Boost = boosted;
}

double AddThrust(double velocity, double thrust) {
  return static_cast<double>(static_cast<long double>(velocity) + static_cast<long double>(thrust));
}

double SubThrust(double velocity, double thrust) {
  return static_cast<double>(static_cast<long double>(velocity) - static_cast<long double>(thrust));
}

double ApplyFriction(double velocity) {
  return static_cast<double>(static_cast<long double>(velocity) / 1.2L);
}

// The sum is truncated, not the velocity: from 10, a velocity of -0.5 gives 9, but +0.5 leaves 10.
std::int32_t MoveBy(std::int32_t coordinate, double velocity) {
  // Converting an extended value to an integer truncates toward zero.
  return static_cast<std::int32_t>(static_cast<long double>(coordinate) + static_cast<long double>(velocity));
}

bool LaserEndHits(std::int32_t monsterX, std::int32_t monsterY, std::int32_t heliX, std::int32_t endY) {
  // The beam's whole width must lie within the monster, edges excluded: with heliX 100, monsterX
  // must be 106 to 169.
  return monsterX < heliX + kLaserLeft && monsterX + kMonsterW > heliX + kLaserRight && monsterY < endY &&
         endY < monsterY + kMonsterH;
}

}  // namespace rotorix::game
