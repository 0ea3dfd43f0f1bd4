#pragma once
// Game screen: class TForm1, the instance Form1 and the main screen.
// The mission's state, its start from a difficulty entry, the frame step and
// the timers that drive and end a mission.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "game/mission.h"
#include "game/random.h"
#include "platform/toolkit/display.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/image_list.h"
#include "platform/toolkit/input.h"
#include "platform/toolkit/media.h"
#include "platform/toolkit/sound.h"
#include "settings/settings.h"

namespace rotorix::game {

class TForm1 : public platform::TForm {
 public:
  // The music file is opened while the screen's components load; an empty
  // name leaves the player closed (for tests of the mission alone).
  TForm1(platform::Application& app, platform::AudioDevice& audio, const std::string& musicFile);
  ~TForm1() override;

  // Components of the game screen.
  platform::TDXDraw DXDraw1;            // the 800x600 display: back buffer, canvas, flip
  platform::TDXImageList DXImageList1;  // "rotorix_0", "back0" (the map), "monster"
  platform::TDXSound DXSound1;          // the sound device, started by the start-up chain
  platform::TDXWaveList DXWaveList1;    // "move", "done", "exploze"
  platform::TDXInput DXInput1;          // keyboard and joystick, polled once a frame
  platform::TMediaPlayer MediaPlayer1;  // the music, "music\game.mp3"
  platform::TTimer Timer1;              // Timer1, 100 ms: the boost toggles; armed by a frame with Button2
  platform::TTimer Timer2;              // Timer2, 1550 ms: the monster jumps
  platform::TTimer Timer3;              // Timer3, 1000 ms: the time counts down
  platform::TTimer Timer4;              // Timer4, 1 ms: the outcome check ends a mission
  platform::TTimer Timer5;              // Timer5, 3000 ms: back to the main menu after the end message
  platform::TTimer Timer6;              // Timer6, 220000 ms from the music's start: the music plays again if it has finished
  platform::TTimer DXTimer1;            // DXTimer1, 25 ms, idle time only: the frame step

  // The start-up chain, run when the display has set itself up.
  std::function<void()> OnStartupChain;
  // Shows the main menu modally; returns when it closes.
  std::function<void()> OnShowMainMenu;
  // A mission is about to start from this difficulty entry, its state still
  // what the last one left (a recording starts here).
  std::function<void(int entry)> OnMissionStarting;
  // The end message has been shown its time: the mission is over.
  std::function<void()> OnMissionOver;
  // Enters a score-mode result into the high-score table; a replay being
  // watched or verified enters nothing.
  std::function<void(std::int32_t score, const std::string& name)> EnterScore;

  void FormCreate() override;
  // A mission polls the controller each frame: a held direction is not repeated to it.
  bool RepeatsPadDirections() const override { return false; }
  // The player's keys: the one place where the game's actions meet the key
  // table's codes. Steering, fire and boost become the input's key slots;
  // the crosshair keys are polled from the key table as they always were.
  void SetKeys(const settings::KeyBindings& keys);
  const settings::KeyBindings& Keys() const { return keys_; }
  // The pace of the missions from the next one on, in percent of the game's own (100, 90, 75 or 50):
  // the frame step and every mission timer stretched alike, so a mission plays the same, only slower.
  // A score below full speed stays out of the high-score table.
  void SetSpeed(int percent) { speed_ = percent; }
  int Speed() const { return speed_; }
  // With toggle, a press of fire starts the laser and the next press stops it.
  void SetToggleFire(bool on) { toggleFire_ = on; }
  // The head-up display's text on a dark band, and the menus' chosen line on a bright backing.
  void SetContrast(bool on) { contrast_ = on; }
  bool Contrast() const { return contrast_; }
  bool ToggleFire() const { return toggleFire_; }
  // P, Pause or a controller's Start stop the mission's time and start it again; Esc while it stands
  // leaves the mission for the main menu, lost.
  bool Paused() const { return missionTime_.Paused(); }
  void FormKeyDown(int vk) override;
  void FormPadKey(platform::PadKey key, bool down) override;
  void StartMission(int entry);
  void DXDraw1Initialize();
  void DXTimer1Timer();
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();
  void Timer4Timer();
  void Timer5Timer();
  void Timer6Timer();
  // The game screen shows what the display's last flip showed, and PAUSED over it while paused.
  void Paint(platform::Canvas& canvas) override;

  MissionState& Mission() { return m_; }
  const MissionState& Mission() const { return m_; }

 private:
  struct FrameReport;
  void PlayFrame();
  void EndFrame();
  void ApplyThrust(const platform::InputStateSet& keyboard);
  void CrosshairKeys();
  void Fly();
  void Fire(platform::Canvas& canvas, FrameReport& report);
  void ScoreHit();
  void DrawHud(platform::Canvas& canvas);
  void DrawCrosshair(platform::Canvas& canvas);
  void EndMission(const std::string& message);
  void EndScoreMission();
  void Reseed();
  void PlaceMonster();
  void TraceFrame(const FrameReport& report);
  bool Firing();
  bool MissionRunning() const;
  void TogglePause();
  void LeaveMission();
  // The background's name and a head-up display line, built in place: a
  // frame makes no new strings.
  const std::string& BackgroundName();
  const std::string& HudLine(std::string_view label, const std::string& value);

  MissionState m_;
  settings::KeyBindings keys_ = settings::kDefaultKeys;
  Random random_;
  std::string backgroundName_;
  std::string hudLine_;
  platform::Font hudFont_;
  platform::Font messageFont_;
  // The mission's own time, which its timers count in: slower than the clock below full speed, still
  // while paused. Its random numbers are seeded from the time of day in this time too.
  platform::TimeScale missionTime_;
  std::int64_t missionStartMs_ = 0;
  int speed_ = 100;
  bool toggleFire_ = false;
  bool contrast_ = false;
  bool fireHeld_ = false;  // the fire key or button as the last frame found it (toggle fire)
  bool fireOn_ = false;    // the laser switched on (toggle fire)
};

}  // namespace rotorix::game
