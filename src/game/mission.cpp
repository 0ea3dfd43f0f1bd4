#include "game/mission.h"

namespace rotorix::game {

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

std::int32_t MoveBy(std::int32_t coordinate, double velocity) {
  // Converting an extended value to an integer truncates toward zero.
  return static_cast<std::int32_t>(static_cast<long double>(coordinate) + static_cast<long double>(velocity));
}

bool LaserEndHits(std::int32_t monsterX, std::int32_t monsterY, std::int32_t heliX, std::int32_t endY) {
  return monsterX < heliX + kLaserLeft && monsterX + kMonsterW > heliX + kLaserRight && monsterY < endY &&
         endY < monsterY + kMonsterH;
}

}  // namespace rotorix::game
