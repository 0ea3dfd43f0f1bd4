#pragma once
// The game screen: the mission's state, its start from a difficulty entry,
// the frame step and the timers that drive and end a mission.
#include <functional>
#include <memory>
#include <string>

#include "game/mission.h"
#include "game/random.h"
#include "platform/toolkit/display.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/image_list.h"
#include "platform/toolkit/input.h"
#include "platform/toolkit/media.h"
#include "platform/toolkit/sound.h"

namespace rotorix::game {

class TForm1 : public platform::TForm {
 public:
  // The music file is opened while the screen's components load; an empty
  // name leaves the player closed (for tests of the mission alone).
  TForm1(platform::Application& app, platform::AudioDevice& audio, const std::string& musicFile);
  ~TForm1() override;

  // Components of the game screen.
  platform::TDXDraw DXDraw1;
  platform::TDXImageList DXImageList1;
  platform::TDXSound DXSound1;
  platform::TDXWaveList DXWaveList1;
  platform::TDXInput DXInput1;
  platform::TMediaPlayer MediaPlayer1;
  platform::TTimer Timer1;
  platform::TTimer Timer2;
  platform::TTimer Timer3;
  platform::TTimer Timer4;
  platform::TTimer Timer5;
  platform::TTimer Timer6;
  platform::TTimer DXTimer1;

  // The start-up chain, run when the display has set itself up.
  std::function<void()> OnStartupChain;
  // Shows the main menu modally; returns when it closes.
  std::function<void()> OnShowMainMenu;

  void FormCreate() override;
  void StartMission(int entry);
  void DXDraw1Initialize();
  void DXTimer1Timer();
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();
  void Timer4Timer();
  void Timer5Timer();
  void Timer6Timer();
  // The game screen shows what the display's last flip showed.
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

  MissionState m_;
  Random random_;
};

}  // namespace rotorix::game
