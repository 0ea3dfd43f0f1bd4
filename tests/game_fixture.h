#pragma once
// A game screen on the headless platform: SDL's dummy drivers, the virtual
// clock, input fed by hand and the trace written to a temporary file. Tests
// step single frames with Frame() or let the timers run with RunFor().
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "game/game_screen.h"
#include "os/process.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/canvas.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/events.h"
#include "platform/toolkit/sound.h"
#include "platform/toolkit/trace.h"

namespace rotorix::testing {

using platform::InputEvent;

// Virtual-key codes the tests press.
namespace vk {
inline constexpr int Enter = 13, Space = 32, Left = 37, Up = 38, Right = 39, Down = 40;
inline constexpr int R = 82, S = 83, X = 88, Z = 90;
}  // namespace vk

inline void StartSdlHeadless() {
  os::SetEnv("SDL_VIDEODRIVER", "dummy");
  os::SetEnv("SDL_AUDIODRIVER", "dummy");
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
}

// Events handed in by the test. With nothing queued, waiting moves the
// virtual clock to the deadline, but never past the horizon of the current
// RunFor, so a loop with no timers armed cannot run away.
class QueuedEvents final : public platform::EventSource {
 public:
  explicit QueuedEvents(platform::VirtualClock& clock) : clock_(clock) {}
  void Push(const InputEvent& e) { queue_.push_back(e); }
  void SetHorizon(std::int64_t ms) { horizon_ = ms; }
  // How often the loop asked for input, and how often it went to sleep.
  int Calls() const { return calls_; }
  int Waits() const { return waits_; }
  bool TakeIdle() {
    const bool idle = idle_;
    idle_ = false;
    return idle;
  }

  std::optional<InputEvent> Next(std::int64_t deadlineMs) override {
    ++calls_;
    if (!queue_.empty()) {
      InputEvent e = queue_.front();
      queue_.pop_front();
      return e;
    }
    if (deadlineMs > clock_.NowMs()) {
      ++waits_;
      idle_ = true;
    }
    clock_.AdvanceTo(std::min(deadlineMs, horizon_));
    return std::nullopt;
  }

 private:
  platform::VirtualClock& clock_;
  std::deque<InputEvent> queue_;
  std::int64_t horizon_ = 0;
  int calls_ = 0;
  int waits_ = 0;
  bool idle_ = false;
};

// An application with no screen of its own: for the platform's parts alone.
struct Platform {
  explicit Platform(std::uint32_t startOfDayMs = 12 * 3'600'000)
      : clock(startOfDayMs), events(clock), traceFile(std::tmpfile()), trace(clock, traceFile) {
    StartSdlHeadless();
    app = std::make_unique<platform::Application>(clock, events, trace, nullptr);
  }
  ~Platform() {
    app.reset();
    if (traceFile) std::fclose(traceFile);
  }
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // Runs the event loop until the virtual clock reaches `ms` from now.
  void RunFor(std::int64_t ms) { RunUntil(clock.NowMs() + ms); }
  void RunUntil(std::int64_t until) {
    events.SetHorizon(until);
    while (clock.NowMs() < until) app->HandleMessage();
    // Whatever fell due exactly at the horizon runs too, until the loop would
    // go to sleep.
    events.TakeIdle();
    for (int turn = 0; turn < 1000 && !events.TakeIdle(); ++turn) app->HandleMessage();
  }

  void Key(int code, bool down) {
    InputEvent e;
    e.kind = down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
    e.tableVk = code;
    e.eventVk = code;
    app->Dispatch(e);
  }
  void Send(InputEvent::Kind kind, int index = 0, int value = 0, bool down = false) {
    InputEvent e;
    e.kind = kind;
    e.index = index;
    e.value = value;
    e.down = down;
    app->Dispatch(e);
  }

  // Everything traced so far, one JSON object a line.
  std::string TraceText() const {
    std::string text;
    if (!traceFile) return text;
    std::fflush(traceFile);
    const long end = std::ftell(traceFile);
    std::rewind(traceFile);
    text.resize(static_cast<std::size_t>(end));
    if (end > 0) text.resize(std::fread(text.data(), 1, text.size(), traceFile));
    std::fseek(traceFile, 0, SEEK_END);
    return text;
  }
  int TraceCount(const std::string& needle) const {
    const std::string text = TraceText();
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }

  platform::VirtualClock clock;
  QueuedEvents events;
  std::FILE* traceFile;
  platform::Trace trace;
  std::unique_ptr<platform::Application> app;
};

// The game screen, created as the program creates it, with no music file and
// no sound device.
struct GameRig : Platform {
  explicit GameRig(std::uint32_t startOfDayMs = 12 * 3'600'000, bool withDisplay = true)
      : Platform(startOfDayMs), audio(false) {
    form = std::make_unique<game::TForm1>(*app, audio, "");
    app->SetMainForm(*form);
    form->FormCreate();
    if (withDisplay) form->DXDraw1.Initialize();
  }
  ~GameRig() { form.reset(); }

  game::MissionState& M() { return form->Mission(); }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) form->DXTimer1Timer();
  }
  // The helicopter parked with no velocity left.
  void Park(int x, int y) {
    M().HeliX = x;
    M().HeliY = y;
    M().VelX = M().VelY = 0.0;
  }
  // A plain background picture of one colour, shown from the next restore.
  void SetBackground(std::uint32_t color) {
    platform::SurfacePtr back(SDL_CreateRGBSurfaceWithFormat(
        0, platform::kScreenWidth, platform::kScreenHeight, 24, SDL_PIXELFORMAT_RGB24));
    SDL_FillRect(back.get(), nullptr,
                 SDL_MapRGB(back->format, static_cast<Uint8>(platform::RedOf(color)),
                            static_cast<Uint8>(platform::GreenOf(color)),
                            static_cast<Uint8>(platform::BlueOf(color))));
    form->DXImageList1.ImageByName("back0").SetPicture(std::move(back));
    form->DXImageList1.Restore();
  }
  std::uint16_t Front(int x, int y) const { return form->DXDraw1.FrontPixel(x, y); }
  int Explosions() const { return TraceCount("\"e\":\"sound\",\"name\":\"exploze\""); }

  platform::AudioDevice audio;
  std::unique_ptr<game::TForm1> form;
};

}  // namespace rotorix::testing
