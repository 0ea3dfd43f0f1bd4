// Game screen: class TForm1, the instance Form1 and the main screen.
#include "game/game_screen.h"

#include <algorithm>
#include <cstdio>

#include "assets/catalogue.h"
#include "game/x87.h"
#include "platform/toolkit/pointer.h"
#include "scores/score_file.h"

namespace rotorix::game {

using platform::InputState;
using platform::kGreen;
using platform::kLime;
using platform::kRed;
using platform::TraceEvent;

namespace {
// The dark band the head-up display's three lines stand on with contrast on.
constexpr int kHudBandWidth = 160, kHudBandHeight = 60;
}  // namespace

// What one play frame did, for the trace.
struct TForm1::FrameReport {
  // The monster's place when the frame began drawing; a hit moves the monster before the frame is
  // traced.
  int monsterX = 0;
  int monsterY = 0;
  bool fire = false;
  int hits = 0;
};

TForm1::TForm1(platform::Application& app, platform::AudioDevice& audio, const std::string& musicFile)
    : TForm(app, "Form1", platform::kScreenWidth, platform::kScreenHeight),
      DXDraw1(app),
      DXImageList1(DXDraw1),
      DXSound1(audio),
      DXWaveList1(app, DXSound1),
      DXInput1(app),
      MediaPlayer1(app, audio, "Form1"),
      Timer1(app, "Form1.Timer1", 100, [this] { Timer1Timer(); }),
      Timer2(app, "Form1.Timer2", 1550, [this] { Timer2Timer(); }),
      Timer3(app, "Form1.Timer3", 1000, [this] { Timer3Timer(); }),
      Timer4(app, "Form1.Timer4", 1, [this] { Timer4Timer(); }),
      Timer5(app, "Form1.Timer5", 3000, [this] { Timer5Timer(); }),
      Timer6(app, "Form1.Timer6", 220000, [this] { Timer6Timer(); }),
      DXTimer1(
          app, "Form1.DXTimer1", 25, [this] { DXTimer1Timer(); }, true, true),
      hudFont_(platform::Font::Points("System", 10, platform::kBlack)),
      messageFont_(platform::Font::Points("Arial", 36, kLime)) {
  // Timer6 is left out: the music's replay counts in the clock's time, neither stretched by a
  // slower pace nor held by a pause.
  for (platform::TTimer* timer : {&Timer1, &Timer2, &Timer3, &Timer4, &Timer5, &DXTimer1})
    timer->CountIn(&missionTime_);
  CenterOnScreen();
  assets::FillImageList(DXImageList1);
  assets::FillWaveList(DXWaveList1);
  if (!musicFile.empty()) MediaPlayer1.Open(musicFile);
  DXDraw1.OnInitialize = [this] { DXDraw1Initialize(); };
  DXDraw1.OnRestore = [this] { DXImageList1.Restore(); };
  // Only the default: a caller may put another function here. What it throws is caught in
  // EndScoreMission.
  EnterScore = [](std::int32_t score, const std::string& name) { scores::UpdateScoreTable(score, name); };
}

TForm1::~TForm1() = default;

// ---- Mission start ---------------------------------------------------------

void TForm1::FormCreate() {
  // Sets up a mission that stands still: the frame step and the timers for the monster, the
  // countdown and the outcome stay off until StartMission turns them on.
  App().GetPointer().ShowCursor(false);
  m_.ScoreMode = 0;
  m_.MissionOver = false;
  m_.HeliX = 50;
  m_.HeliY = 50;
  m_.SetThrust(false);
  m_.SetAmmo(1000);
  m_.Crosshair = false;
  m_.SetEnemies(10);
  Reseed();
  m_.SetTimeLeft(100);
  PlaceMonster();
  Timer2.SetEnabled(false);
  Timer3.SetEnabled(false);
  Timer4.SetEnabled(false);
  DXTimer1.SetEnabled(false);
}

// Entries run from 1 to 10 and pick row entry - 1 of the table, so entry 1 reads row 0. Any other
// entry returns before the timers or the rest of the mission's state are touched.
void TForm1::StartMission(int entry) {
  platform::Trace& trace = App().GetTrace();
  if (trace.On()) trace.Emit(TraceEvent("mission").Int("entry", entry));
  m_.ScoreMode = 0;
  if (entry < 1 || entry > 10) return;
  if (OnMissionStarting) OnMissionStarting(entry);
  missionStartMs_ = App().GetClock().NowMs();
  // Started before Reseed below, which reads the mission's time for its seed.
  missionTime_.Start(missionStartMs_, speed_);
  fireHeld_ = fireOn_ = false;
  const DifficultyRow& row = kDifficultyTable[static_cast<std::size_t>(entry - 1)];
  // The last entry is the score mission: hits count up instead of down, and only the time ends it.
  if (entry == 10) m_.ScoreMode = 1;
  m_.MapIndexText = "0";
  m_.MissionOver = false;
  m_.SetAmmo(row.ammo);
  m_.Crosshair = false;
  m_.SetThrust(false);
  m_.HeliX = 300;
  m_.HeliY = 300;
  m_.SetEnemies(row.enemies);
  Reseed();
  m_.SetTimeLeft(row.timeLeft);
  PlaceMonster();
  Timer2.SetEnabled(true);
  Timer3.SetEnabled(true);
  Timer4.SetEnabled(true);
  DXTimer1.SetEnabled(true);
  // An end message's countdown still running would otherwise send the new mission back to the
  // menu.
  Timer5.SetEnabled(false);
}

void TForm1::Reseed() {
  // The time of day as the mission's own time has it: at full speed, the clock's.
  platform::Clock& clock = App().GetClock();
  // At half speed, 3000 ms after the start on the clock count as 1500 ms, so the seed is taken
  // from the time of day 1500 ms after the start.
  random_.Randomize(clock.DayAt(missionStartMs_ + missionTime_.LocalAt(clock.NowMs())));
}

void TForm1::PlaceMonster() {
  m_.MonsterX = random_.Next(kMonsterRangeX);
  m_.MonsterY = random_.Next(kMonsterRangeY);
}

void TForm1::DXDraw1Initialize() {
  if (OnStartupChain) OnStartupChain();
}

// ---- Frame step ------------------------------------------------------------

void TForm1::DXTimer1Timer() {
  // The frame step goes on after the end, drawing the message until Timer5Timer turns it off.
  if (m_.MissionOver) {
    EndFrame();
  } else {
    PlayFrame();
  }
}

// One step of the mission: input, thrust and flight first, so that the pictures show the new
// position, then the shot and the text over them. The monster is drawn before Fire can move it, so
// a hit shows it in its old place until the next frame.
void TForm1::PlayFrame() {
  const ExtendedPrecision arithmetic;  // the steering, friction and move below, to the bit on every system
  DXInput1.Update();
  ApplyThrust(DXInput1.SteeringStates());
  CrosshairKeys();
  Fly();
  DXDraw1.Fill(platform::kBlack);
  FrameReport report{m_.MonsterX, m_.MonsterY};
  // Without a display the helicopter has still moved, but the frame ends before Firing: no shot is
  // made, no ammunition is spent and toggle fire does not see the key.
  if (!DXDraw1.CanDraw()) {
    TraceFrame(report);
    return;
  }
  DXImageList1.DrawImage(DXImageList1.ImageByName(BackgroundName()), 0, 0);
  DXImageList1.DrawImage(DXImageList1.ImageByName("monster"), m_.MonsterX, m_.MonsterY);
  DXImageList1.DrawImage(DXImageList1.ImageByName("rotorix_0"), m_.HeliX, m_.HeliY);
  platform::Canvas& canvas = DXDraw1.GetCanvas();  // all pictures are drawn before the canvas is taken
  // Before the head-up display, so that its numbers already include this shot.
  if (Firing()) Fire(canvas, report);
  DrawHud(canvas);
  if (m_.Crosshair) DrawCrosshair(canvas);
  DXDraw1.ReleaseCanvas();
  DXDraw1.Flip();
  TraceFrame(report);
}

// With toggle fire, only the change from released to held switches the laser: released, held,
// held, released, held gives off, on, on, on, off. It remembers the key's last state, so it must
// be asked no more than once a frame.
bool TForm1::Firing() {
  const bool held = DXInput1.MergedStates().Has(InputState::Button1);
  if (!toggleFire_) return held;
  if (held && !fireHeld_) fireOn_ = !fireOn_;
  fireHeld_ = held;
  return fireOn_;
}

// Changes the velocity only; Fly turns it into movement. Up subtracts because y grows downwards on
// the screen.
void TForm1::ApplyThrust(const platform::InputStateSet& steering) {
  // Movement and boost read the keyboard's own states: a joystick's stick
  // and its second button do nothing here, unless a game controller steers.
  if (steering.Has(InputState::Up)) m_.VelY = SubThrust(m_.VelY, m_.ThrustY);
  if (steering.Has(InputState::Right)) m_.VelX = AddThrust(m_.VelX, m_.ThrustX);
  if (steering.Has(InputState::Left)) m_.VelX = SubThrust(m_.VelX, m_.ThrustX);
  if (steering.Has(InputState::Down)) m_.VelY = AddThrust(m_.VelY, m_.ThrustY);
  // Boost does not change here but when Timer1 runs out. Timer1Timer turns the timer off, so a
  // later frame with the button still held arms it again.
  if (steering.Has(InputState::Button2)) Timer1.SetEnabled(true);
}

void TForm1::SetKeys(const settings::KeyBindings& keys) {
  using settings::Action;
  keys_ = keys;
  // Begins with the toolkit's own table, so states other than the six set below keep their keys
  // there.
  platform::KeyAssigns assigns = platform::TDXInput::Assigns;
  const auto slots = [&](InputState state, Action action) {
    assigns[static_cast<std::size_t>(state)] = keys[static_cast<std::size_t>(action)];
  };
  slots(InputState::Up, Action::Up);
  slots(InputState::Down, Action::Down);
  slots(InputState::Left, Action::Left);
  slots(InputState::Right, Action::Right);
  slots(InputState::Button1, Action::Fire);
  slots(InputState::Button2, Action::Boost);
  DXInput1.SetKeys(assigns);
}

// Off is looked at after on, so with both keys held the crosshair ends the frame off.
void TForm1::CrosshairKeys() {
  const auto held = [this](settings::Action action) {
    const settings::KeyCodes& codes = keys_[static_cast<std::size_t>(action)];
    return std::any_of(codes.begin(), codes.end(), [this](int code) { return DXInput1.KeyDown(code); });
  };
  if (held(settings::Action::CrosshairOn) && !m_.Crosshair) m_.Crosshair = true;
  if (held(settings::Action::CrosshairOff) && m_.Crosshair) m_.Crosshair = false;
}

// Friction comes before the move, so a frame travels by the already slowed velocity. The clamp
// holds the position only: at an edge the velocity stays, and has to be worn down by friction or
// opposite thrust before the helicopter leaves it.
void TForm1::Fly() {
  m_.VelX = ApplyFriction(m_.VelX);
  m_.VelY = ApplyFriction(m_.VelY);
  m_.HeliX = std::clamp(MoveBy(m_.HeliX, m_.VelX), kHeliMinX, kHeliMaxX);
  m_.HeliY = std::clamp(MoveBy(m_.HeliY, m_.VelY), kHeliMinY, kHeliMaxY);
}

void TForm1::Fire(platform::Canvas& canvas, FrameReport& report) {
  const int top = m_.HeliY + kLaserTop;
  const int bottom = m_.HeliY + kLaserBottom;
  canvas.Line(m_.HeliX + kLaserMid, bottom, m_.HeliX + kLaserMid, top, kLime);
  canvas.Line(m_.HeliX + kLaserLeft, bottom, m_.HeliX + kLaserLeft, top, kGreen);
  canvas.Line(m_.HeliX + kLaserRight, bottom, m_.HeliX + kLaserRight, top, kGreen);
  report.fire = true;
  // The count can pass below zero, which is why Timer4Timer tests for zero or less.
  m_.SetAmmo(m_.Ammo - 1);  // firing never looks at the ammunition left
  // The lower end is tested against the monster's new place after a hit.
  for (int endY : {top, bottom}) {
    if (LaserEndHits(m_.MonsterX, m_.MonsterY, m_.HeliX, endY)) {
      ++report.hits;
      ScoreHit();
    }
  }
}

// Enemies holds the enemies left in mode 0 and the score in mode 1. The new place is drawn from
// the current random sequence, without a new seed.
void TForm1::ScoreHit() {
  if (m_.ScoreMode == 0) m_.SetEnemies(m_.Enemies - 1);
  if (m_.ScoreMode == 1) m_.SetEnemies(m_.Enemies + 1);
  PlaceMonster();
  DXWaveList1.PlayWave("exploze");
}

// MapIndexText "0" gives "back0". The result is a reference to a member, overwritten by the next
// call.
const std::string& TForm1::BackgroundName() {
  backgroundName_.assign("back").append(m_.MapIndexText);
  return backgroundName_;
}

// The lines share one buffer, so each must be drawn before the next is built.
const std::string& TForm1::HudLine(std::string_view label, const std::string& value) {
  hudLine_.assign(label).append(value);
  return hudLine_;
}

void TForm1::DrawHud(platform::Canvas& canvas) {
  hudFont_.color = m_.HudColor;
  if (contrast_) canvas.FillRect(0, 0, kHudBandWidth, kHudBandHeight, platform::kBlack);
  // Ammunition is left out of the score mission, where running out of it ends nothing.
  if (m_.ScoreMode == 0) canvas.TextOut(1, 1, HudLine("Amno: ", m_.AmmoText), hudFont_);
  canvas.TextOut(1, 20, HudLine("Enemies: ", m_.EnemiesText), hudFont_);
  canvas.TextOut(1, 40, HudLine("Time: ", m_.TimeText), hudFont_);
}

void TForm1::DrawCrosshair(platform::Canvas& canvas) {
  canvas.Line(m_.HeliX + kLaserMid, 0, m_.HeliX + kLaserMid, m_.HeliY + 40, kRed);
  canvas.Line(0, m_.HeliY, platform::kScreenWidth, m_.HeliY, kRed);
}

// Reads no input, moves nothing and writes no frame trace: after the end only the background and
// the message are drawn.
void TForm1::EndFrame() {
  DXDraw1.Fill(platform::kBlack);
  if (!DXDraw1.CanDraw()) return;
  DXImageList1.DrawImage(DXImageList1.ImageByName(BackgroundName()), 0, 0);
  platform::Canvas& canvas = DXDraw1.GetCanvas();
  canvas.TextOut(100, 250, m_.MessageText, messageFont_);
  DXDraw1.ReleaseCanvas();
  DXDraw1.Flip();
}

void TForm1::TraceFrame(const FrameReport& report) {
  platform::Trace& trace = App().GetTrace();
  if (!trace.On()) return;
  // Two ints of up to 11 characters, the brackets, the comma and the closing zero take 26 bytes,
  // so 32 are enough.
  char heli[32], vel[96], monster[32];
  std::snprintf(heli, sizeof heli, "[%d,%d]", m_.HeliX, m_.HeliY);
  // Hexadecimal floating point keeps every bit of the velocity, so two traces can be compared
  // exactly. It is quoted because JSON has no such numbers.
  std::snprintf(vel, sizeof vel, "[\"%a\",\"%a\"]", m_.VelX, m_.VelY);
  std::snprintf(monster, sizeof monster, "[%d,%d]", report.monsterX, report.monsterY);
  trace.Emit(TraceEvent("frame")
                 .Str("kb", DXInput1.KeyboardStates().Names())
                 .Str("merged", DXInput1.MergedStates().Names())
                 .Raw("heli", heli)
                 .Raw("vel", vel)
                 .Raw("monster", monster)
                 .Bool("fire", report.fire)
                 .Int("hits", report.hits)
                 .Int("ammo", m_.Ammo)
                 .Int("enemies", m_.Enemies)
                 .Int("time", m_.TimeLeft)
                 .Bool("boost", m_.Boost)
                 .Bool("crosshair", m_.Crosshair));
}

void TForm1::Paint(platform::Canvas& canvas) {
  // There may be no front picture yet, before the first flip.
  if (DXDraw1.Front()) canvas.Draw(DXDraw1.Front(), 0, 0);
  if (!Paused()) return;
  constexpr std::string_view kPaused = "PAUSED";
  int w = 0, h = 0;
  canvas.Text().Measure(kPaused, messageFont_, &w, &h);
  // Centred by the measured size: a text 200 wide on the 800 wide screen starts at 300.
  canvas.TextOut((platform::kScreenWidth - w) / 2, (platform::kScreenHeight - h) / 2, kPaused, messageFont_);
}

// ---- Pause -----------------------------------------------------------------

namespace {
constexpr int kVkPause = 19, kVkEsc = 27, kVkP = 'P';
}  // namespace

// True while paused as well, since a pause stops the mission's time and leaves DXTimer1 enabled;
// that lets the same key resume. False during the end message, which therefore cannot be paused.
bool TForm1::MissionRunning() const {
  return DXTimer1.Enabled() && !m_.MissionOver;
}

void TForm1::FormKeyDown(int vk) {
  if (!MissionRunning()) return;
  // P pauses unless the player has put a game action on it.
  const auto bound = [this](int code) {
    return std::any_of(keys_.begin(), keys_.end(), [code](const settings::KeyCodes& codes) {
      return std::find(codes.begin(), codes.end(), code) != codes.end();
    });
  };
  // Esc acts only on a paused mission, so leaving takes two keys and a stray Esc in flight does
  // nothing.
  if (vk == kVkPause || (vk == kVkP && !bound(kVkP))) {
    TogglePause();
  } else if (vk == kVkEsc && Paused()) {
    LeaveMission();
  }
}

void TForm1::FormPadKey(platform::PadKey key, bool down) {
  if (key == platform::PadKey::Start) {
    // Start's release is taken here too and does nothing, so one press toggles once.
    if (down && MissionRunning()) TogglePause();
    return;
  }
  TForm::FormPadKey(key, down);  // back stands for Esc
}

void TForm1::TogglePause() {
  const std::int64_t now = App().GetClock().NowMs();
  if (Paused()) {
    missionTime_.Resume(now);
  } else {
    missionTime_.Pause(now);
  }
  platform::Trace& trace = App().GetTrace();
  if (trace.On()) trace.Emit(TraceEvent("pause").Bool("on", Paused()));
  // The frame step counts in the mission's time and stands still in a pause, so the repaint that
  // shows PAUSED has to be asked for here.
  App().Invalidate();
}

// Left as a lost mission: no end message, no score, straight back to the menu.
void TForm1::LeaveMission() {
  // Reached only while paused, so this resumes the mission's time.
  TogglePause();
  platform::Trace& trace = App().GetTrace();
  if (trace.On()) trace.Emit(TraceEvent("left"));
  fireOn_ = false;
  // Called directly, without the three seconds an end message would stay.
  Timer5Timer();
}

// ---- Mission timers --------------------------------------------------------

void TForm1::Timer1Timer() {
  // One run for each arming; without this the boost would go on flipping by itself.
  Timer1.SetEnabled(false);
  m_.SetThrust(!m_.Boost);
}

// The new seed makes the jump depend on the time in the mission, not on how many random numbers
// earlier hits have used.
void TForm1::Timer2Timer() {
  Reseed();
  PlaceMonster();
}

void TForm1::Timer3Timer() {
  m_.SetTimeLeft(m_.TimeLeft - 1);
}

// Timer4 stays on, so later checks may come here again while the message shows; only the first is
// traced.
void TForm1::EndMission(const std::string& message) {
  fireOn_ = false;
  if (!m_.MissionOver) {
    platform::Trace& trace = App().GetTrace();
    if (trace.On()) trace.Emit(TraceEvent("over").Str("message", message));
  }
  m_.MissionOver = true;
  m_.MessageText = message;
  Timer5.SetEnabled(true);
}

void TForm1::Timer4Timer() {
  // A loss needs enemies left, so a last shot that downs the last enemy wins: Ammo 0, Enemies 0
  // and TimeLeft 5 fail both losing tests and pass the third.
  if (m_.ScoreMode == 0) {
    if (m_.Ammo <= 0 && m_.Enemies > 0) EndMission("GAME OVER");
    if (m_.TimeLeft == 0 && m_.Enemies > 0) EndMission("GAME OVER");
    if (m_.Enemies <= 0 && m_.TimeLeft > 0) EndMission("YOU WIN");
    // The last hit and the last second can fall between two checks; every
    // enemy is down, so that is a win too rather than a mission without end.
    if (!m_.MissionOver && m_.Enemies <= 0 && m_.TimeLeft <= 0) EndMission("YOU WIN");
  }
  if (m_.ScoreMode == 1 && m_.TimeLeft == 0) EndScoreMission();
}

// Ends the score mission and enters its result. With EnemiesText "12" at 75 percent the message is
// "Your score: 12 (75% speed)", and the table is left alone.
void TForm1::EndScoreMission() {
  fireOn_ = false;
  const bool assisted = speed_ < 100;
  std::string message = "Your score: " + m_.EnemiesText;
  if (assisted) message += " (" + std::to_string(speed_) + "% speed)";
  platform::Trace& trace = App().GetTrace();
  if (!m_.MissionOver && trace.On()) trace.Emit(TraceEvent("over").Str("message", message));
  m_.MissionOver = true;
  m_.MessageText = message;
  // A failed update is reported once, after which the mission ends as
  // always, so the menu comes back.
  std::string failure;
  try {
    // A score flown slower than the game's own pace is not one the table compares.
    if (!assisted) EnterScore(m_.Enemies, m_.PlayerName);
  } catch (const std::exception& e) {
    // Only kept here; the box is shown after Timer4 is off.
    failure = e.what();
  }
  // TimeLeft still reads 0, so another check would enter the same score again.
  Timer4.SetEnabled(false);
  if (!failure.empty()) App().ShowError(failure);
  Timer5.SetEnabled(true);
}

// Everything is switched off before the menu is shown, because that call returns only when the
// menu closes; switching off afterwards would stop a mission started from it.
void TForm1::Timer5Timer() {
  if (OnMissionOver) OnMissionOver();
  Timer5.SetEnabled(false);
  Timer2.SetEnabled(false);
  Timer3.SetEnabled(false);
  Timer4.SetEnabled(false);
  DXTimer1.SetEnabled(false);
  if (OnShowMainMenu) OnShowMainMenu();
}

void TForm1::Timer6Timer() {
  MediaPlayer1.Play();
}

}  // namespace rotorix::game
