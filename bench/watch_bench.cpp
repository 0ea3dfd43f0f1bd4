// Watching the stored 90-second score-mode mission at sixteen times on the real clock: how long it takes
// (ideally 90 s / 16 = 5.6 s), and how many pictures were drawn, with every frame drawn and presented
// (the window alone) and with only those the screen can show (the replay's labelled view). The window
// is stood in for by a scaled copy to 1920x1080, what a software present costs at its least.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/replay/labelled_view.h"
#include "platform/replay/replay_file.h"
#include "platform/replay/viewer.h"
#include "platform/toolkit/clock.h"
#include "program/replays.h"

namespace {

using namespace rotorix;

class ScaledWindow final : public platform::Presenter {
 public:
  ScaledWindow() : screen_(SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_XRGB8888)) {}
  void Present(SDL_Surface* frame565) override {
    SDL_Rect to{240, 0, 1440, 1080};
    SDL_BlitScaled(frame565, nullptr, screen_.get(), &to);
    ++shown;
  }
  int shown = 0;

 private:
  platform::SurfacePtr screen_;
};

// No viewer's keys: each wait lasts until its deadline on the real clock.
class NoKeys final : public platform::EventSource {
 public:
  explicit NoKeys(const platform::Clock& clock) : clock_(clock) {}
  std::optional<platform::InputEvent> Next(std::int64_t deadlineMs) override {
    const std::int64_t wait = deadlineMs - clock_.NowMs();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    return std::nullopt;
  }

 private:
  const platform::Clock& clock_;
};

void Watch16(benchmark::State& state, bool labelled) {
  SDL_Init(SDL_INIT_VIDEO);
  const std::filesystem::path source = ROTORIX_SOURCE_DIR;
  const platform::replay::ReplayFile replay =
      platform::replay::ReadReplayFile((source / "tests/replays/score-mode-map1.rtxr").string());
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(source / "data");
  for (auto _ : state) {
    platform::RealClock clock;
    NoKeys keys(clock);
    platform::replay::Viewer viewer(clock, keys);
    platform::InputEvent plus;
    plus.kind = platform::InputEvent::Kind::KeyDown;
    plus.eventVk = 107;
    for (int i = 0; i < 4; ++i) viewer.Handle(plus);
    ScaledWindow window;
    platform::replay::LabelledView view(window, clock, viewer, replay.header.startMs);
    if (labelled) viewer.SetView(&view);
    program::PlayBack(replay, labelled ? static_cast<platform::Presenter*>(&view) : &window,
                      [&viewer](std::int64_t from, std::int64_t to) { return viewer.Pace(from, to); });
    state.counters["pictures"] = window.shown;
  }
  std::filesystem::current_path(before);
  state.counters["frames"] = replay.outcome.frames;
}

void BM_Watch16xEveryFrame(benchmark::State& state) {
  Watch16(state, false);
}
void BM_Watch16xWhatTheScreenShows(benchmark::State& state) {
  Watch16(state, true);
}

}  // namespace

BENCHMARK(BM_Watch16xEveryFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2)->UseRealTime();
BENCHMARK(BM_Watch16xWhatTheScreenShows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(2)
    ->UseRealTime();
