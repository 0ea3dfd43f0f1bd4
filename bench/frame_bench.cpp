// What a frame costs: one play frame with the laser, the crosshair and the
// head-up display, uploaded to a window, beside a plain copy of one
// 800x600x2-byte frame measured in the same run; and a whole 90-second
// score-mode mission run headless on the virtual clock.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game/game_screen.h"
#include "platform/sdl/window.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/canvas.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/events.h"
#include "platform/toolkit/sound.h"
#include "platform/toolkit/trace.h"

namespace {

using namespace rotorix;

constexpr int kVkSpace = 32;
constexpr int kVkS = 83;
constexpr std::size_t kFrameBytes = platform::kScreenWidth * platform::kScreenHeight * 2;

// No input; waiting moves the virtual clock to the deadline.
class IdleEvents final : public platform::EventSource {
 public:
  explicit IdleEvents(platform::VirtualClock& clock) : clock_(clock) {}
  std::optional<platform::InputEvent> Next(std::int64_t deadlineMs) override {
    clock_.AdvanceTo(std::min(deadlineMs, horizon_));
    return std::nullopt;
  }
  void SetHorizon(std::int64_t ms) { horizon_ = ms; }

 private:
  platform::VirtualClock& clock_;
  std::int64_t horizon_ = 0;
};

// A busy background: every pixel its own colour, as a map is.
platform::SurfacePtr NoisePicture() {
  platform::SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, platform::kScreenWidth, platform::kScreenHeight,
                                                        24, SDL_PIXELFORMAT_RGB24));
  std::mt19937 random(7);
  auto* bytes = static_cast<unsigned char*>(s->pixels);
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w * 3; ++x) bytes[y * s->pitch + x] = static_cast<unsigned char>(random());
  }
  return s;
}

void Press(platform::Application& app, int vk) {
  platform::InputEvent e;
  e.kind = platform::InputEvent::Kind::KeyDown;
  e.tableVk = e.eventVk = vk;
  app.Dispatch(e);
}

// A game screen in a running mission, firing with the crosshair on.
struct Mission {
  explicit Mission(platform::Presenter* presenter)
      : events(clock), app(clock, events, trace, presenter), audio(false), form(app, audio, "") {
    app.SetMainForm(form);
    form.FormCreate();
    form.DXDraw1.Initialize();
    form.DXImageList1.ImageByName("back0").SetPicture(NoisePicture());
    form.DXImageList1.Restore();
    form.Mission().HudColor = platform::kYellow;
    form.Mission().PlayerName = "Bench";
    Press(app, kVkSpace);
    Press(app, kVkS);
  }
  platform::VirtualClock clock;
  IdleEvents events;
  platform::Trace trace;
  platform::Application app;
  platform::AudioDevice audio;
  game::TForm1 form;
};

void BM_PlayFrame(benchmark::State& state) {
  platform::SdlWindow window("Kordavan", nullptr);
  Mission m(&window);
  m.form.StartMission(1);
  platform::SurfacePtr composed(SDL_CreateRGBSurfaceWithFormat(
      0, platform::kScreenWidth, platform::kScreenHeight, 16, SDL_PIXELFORMAT_RGB565));
  platform::Canvas canvas(composed.get(), m.app.Text());
  game::MissionState& mission = m.form.Mission();
  for (auto _ : state) {
    mission.HeliX = 300;
    mission.HeliY = 300;
    m.form.DXTimer1Timer();
    // What the loop does with a changed screen: compose it and upload it.
    m.app.Compose(canvas);
    window.Present(composed.get());
  }
  if (mission.Ammo >= 1000) state.SkipWithError("the laser was not fired");
}

// The two halves of BM_PlayFrame, for finding where the time goes.
void BM_PlayFrameNoUpload(benchmark::State& state) {
  Mission m(nullptr);
  m.form.StartMission(1);
  game::MissionState& mission = m.form.Mission();
  for (auto _ : state) {
    mission.HeliX = 300;
    mission.HeliY = 300;
    m.form.DXTimer1Timer();
  }
}

void BM_Upload(benchmark::State& state) {
  platform::SdlWindow window("Kordavan", nullptr);
  Mission m(&window);
  m.form.StartMission(1);
  m.form.DXTimer1Timer();
  platform::SurfacePtr composed(SDL_CreateRGBSurfaceWithFormat(
      0, platform::kScreenWidth, platform::kScreenHeight, 16, SDL_PIXELFORMAT_RGB565));
  platform::Canvas canvas(composed.get(), m.app.Text());
  for (auto _ : state) {
    m.app.Compose(canvas);
    window.Present(composed.get());
  }
}

void BM_FrameCopy(benchmark::State& state) {
  std::vector<unsigned char> from(kFrameBytes, 0x5a), to(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    from[0] ^= 1;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}

// The score file the end of a score-mode mission updates, in a folder of its own.
class ScoreFolder {
 public:
  ScoreFolder() : old_(std::filesystem::current_path()) {
    char tmpl[] = "/tmp/rotorix-bench-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::filesystem::current_path(dir_);
    std::ofstream("score.dat", std::ios::binary) << "50\r\nA\r\n40\r\nB\r\n30\r\nC\r\n20\r\nD\r\n10\r\nE\r\n";
  }
  ~ScoreFolder() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path old_;
  std::filesystem::path dir_;
};

void BM_ScoreMission90s(benchmark::State& state) {
  ScoreFolder folder;
  std::int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<Mission>(nullptr);
    bool menu = false;
    m->form.OnShowMainMenu = [&menu] { menu = true; };
    int frameCalls = 0;
    m->form.StartMission(10);
    m->events.SetHorizon(200'000);
    state.ResumeTiming();
    // Until the menu returns, 3 s after the end: every frame and timer tick.
    while (!menu && m->clock.NowMs() < 200'000) m->app.HandleMessage();
    state.PauseTiming();
    frameCalls = static_cast<int>(100'000 - m->form.Mission().Ammo);
    frames += frameCalls;
    if (!m->form.Mission().MissionOver || !menu) state.SkipWithError("the mission did not end");
    m.reset();
    state.ResumeTiming();
  }
  state.counters["frames_fired"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlayFrameNoUpload)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Upload)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScoreMission90s)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Prints as usual and keeps each benchmark's median for the summary.
class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median" && !run.error_occurred) {
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "rotorix_bench: %s\n", SDL_GetError());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianKeeper reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& med = reporter.medians;
  auto frame = med.find("BM_PlayFrame");
  auto copy = med.find("BM_FrameCopy");
  auto mission = med.find("BM_ScoreMission90s");
  std::printf("\n");
  if (frame != med.end()) std::printf("play frame median: %.1f us (target <= 500 us)\n", frame->second);
  if (copy != med.end()) std::printf("frame copy median: %.1f us (800x600x2 bytes)\n", copy->second);
  if (frame != med.end() && copy != med.end() && copy->second > 0) {
    std::printf("play frame / frame copy ratio: %.1f (target <= 10)\n", frame->second / copy->second);
  }
  if (mission != med.end())
    std::printf("90-s score mission, headless: %.1f ms (target < 1000 ms)\n", mission->second);
  SDL_Quit();
  return 0;
}
