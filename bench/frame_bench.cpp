// What a frame costs: one play frame with the laser, the crosshair and the
// head-up display, uploaded to a window, beside a plain copy of one
// 800x600x2-byte frame measured in the same run; and a whole 90-second
// score-mode mission run headless on the virtual clock. Every allocation of
// the process is counted, so a frame that allocates shows in its figures.
//
//   rotorix_bench [google benchmark flags]   timings, summary on stderr
//   rotorix_bench --count FIGURE             runs FIGURE's counted section
//                                            once, for callgrind (make bench-instr)
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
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

#include "bench/present_frames.h"
#include "game/game_screen.h"
#include "platform/sdl/window.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/canvas.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/events.h"
#include "platform/toolkit/sound.h"
#include "platform/toolkit/trace.h"

// Every allocation in the process passes here: the game's, the standard
// library's and SDL's. glibc's own entry points do the work.
std::atomic<long> gAllocations{0};
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* malloc(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
}

namespace {

using namespace rotorix;

long Allocations() {
  return gAllocations.load(std::memory_order_relaxed);
}

// Allocations per iteration of the timed loop, as a counter beside the time.
class AllocationCounter {
 public:
  explicit AllocationCounter(benchmark::State& state) : state_(state), from_(Allocations()) {}
  ~AllocationCounter() {
    state_.counters["allocs"] =
        benchmark::Counter(static_cast<double>(Allocations() - from_), benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  long from_;
};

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

// A game screen in a running mission with the crosshair on, firing unless
// told otherwise.
struct Mission {
  explicit Mission(platform::Presenter* presenter, bool fire = true)
      : events(clock), app(clock, events, trace, presenter), audio(false), form(app, audio, "") {
    app.SetMainForm(form);
    form.FormCreate();
    form.DXDraw1.Initialize();
    form.DXImageList1.ImageByName("back0").SetPicture(NoisePicture());
    form.DXImageList1.Restore();
    form.Mission().HudColor = platform::kYellow;
    form.Mission().PlayerName = "Bench";
    if (fire) Press(app, kVkSpace);
    Press(app, kVkS);
  }
  platform::VirtualClock clock;
  IdleEvents events;
  platform::Trace trace;
  platform::Application app;
  platform::AudioDevice audio;
  game::TForm1 form;
};

// What the loop does with a changed screen: compose it and upload it.
struct Upload {
  explicit Upload(platform::Application& app)
      : composed(SDL_CreateRGBSurfaceWithFormat(0, platform::kScreenWidth, platform::kScreenHeight, 16,
                                                SDL_PIXELFORMAT_RGB565)),
        canvas(composed.get(), app.Text()) {}
  void operator()(platform::Application& app, platform::SdlWindow& window) {
    app.Compose(canvas);
    window.Present(composed.get());
  }
  platform::SurfacePtr composed;
  platform::Canvas canvas;
};

// One play frame with the helicopter held in place, so every frame draws
// the same scene (the ammunition line changes while firing).
void PlayFrame(Mission& m) {
  m.form.Mission().HeliX = 300;
  m.form.Mission().HeliY = 300;
  m.form.DXTimer1Timer();
}

void BM_PlayFrame(benchmark::State& state) {
  platform::SdlWindow window("Kordavan", nullptr);
  Mission m(&window);
  m.form.StartMission(1);
  Upload upload(m.app);
  for (auto _ : state) {
    PlayFrame(m);
    upload(m.app, window);
  }
  if (m.form.Mission().Ammo >= 1000) state.SkipWithError("the laser was not fired");
}

// The two halves of BM_PlayFrame, for finding where the time goes.
void BM_PlayFrameNoUpload(benchmark::State& state) {
  Mission m(nullptr);
  m.form.StartMission(1);
  PlayFrame(m);  // the fonts are opened once, on the first frame
  AllocationCounter allocations(state);
  for (auto _ : state) PlayFrame(m);
}

void BM_Upload(benchmark::State& state) {
  platform::SdlWindow window("Kordavan", nullptr);
  Mission m(&window);
  m.form.StartMission(1);
  m.form.DXTimer1Timer();
  Upload upload(m.app);
  for (auto _ : state) upload(m.app, window);
}

// A play frame in which nothing on the screen's texts changes (no fire): it
// allocates nothing.
void BM_PlayFrameSteady(benchmark::State& state) {
  Mission m(nullptr, false);
  m.form.StartMission(1);
  PlayFrame(m);
  AllocationCounter allocations(state);
  for (auto _ : state) PlayFrame(m);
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
BENCHMARK(BM_PlayFrameSteady)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Upload)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScoreMission90s)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Shows the results as --benchmark_format asks and keeps each benchmark's
// median time and counters for the summary.
class MedianKeeper : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median" && !run.error_occurred) {
        Median& m = medians[run.run_name.function_name];
        m.time = run.GetAdjustedRealTime();
        for (const auto& [name, counter] : run.counters) m.counters[name] = counter.value;
      }
    }
    shown_->ReportRuns(runs);
  }
  void Finalize() override { shown_->Finalize(); }

  struct Median {
    double time = 0;  // in the benchmark's own unit
    std::map<std::string, double> counters;
  };
  std::map<std::string, Median> medians;

 private:
  benchmark::BenchmarkReporter* shown_ = benchmark::CreateDefaultDisplayReporter();
};

// The figures the frame work is judged by, each beside its goal. On stderr,
// so that a reader of the results on stdout (--benchmark_format=json) sees
// nothing else there.
void PrintSummary(const std::map<std::string, MedianKeeper::Median>& medians) {
  auto find = [&](const char* name) -> const MedianKeeper::Median* {
    auto it = medians.find(name);
    return it == medians.end() ? nullptr : &it->second;
  };
  const auto* copy = find("BM_FrameCopy");
  const auto* frame = find("BM_PlayFrame");
  const auto* noUpload = find("BM_PlayFrameNoUpload");
  const auto* steady = find("BM_PlayFrameSteady");
  const auto* present = find("BM_Present1080");
  const auto* mission = find("BM_ScoreMission90s");
  const auto* verify = find("BM_VerifyScoreMission90s");
  std::fprintf(stderr, "\nsummary (medians of this run):\n");
  if (copy) std::fprintf(stderr, "  frame copy (800x600x2 bytes): %.1f us\n", copy->time);
  if (noUpload && copy && copy->time > 0)
    std::fprintf(stderr, "  play frame without upload: %.1f us = %.1f x frame copy (goal <= 3)\n",
                 noUpload->time, noUpload->time / copy->time);
  if (frame && copy && copy->time > 0)
    std::fprintf(stderr, "  play frame with upload: %.1f us = %.1f x frame copy (goal <= 12)\n", frame->time,
                 frame->time / copy->time);
  if (present)
    std::fprintf(stderr, "  present at 1920x1080: %.3f ms (goal <= 1.0)\n", present->time);  // in ms
  if (mission) std::fprintf(stderr, "  90-s score mission, headless: %.1f ms (goal <= 300)\n", mission->time);
  if (verify) std::fprintf(stderr, "  90-s score mission's replay verified: %.1f ms (goal <= 90)\n", verify->time);
  for (const auto* m : {noUpload, steady}) {
    if (!m || !m->counters.count("allocs")) continue;
    std::fprintf(stderr, "  allocations per %s play frame: %.2f%s\n", m == steady ? "steady" : "firing",
                 m->counters.at("allocs"),
                 m == steady ? " (goal 0)" : " (the ammunition line is new each frame)");
  }
}

// ---- Counted sections --------------------------------------------------------
// `rotorix_bench --count FIGURE` runs one section inside
// rotorix_counted_section, prints how many times the section did its work,
// and exits; make bench-instr runs it under callgrind collecting inside that
// function only and divides.

extern "C" __attribute__((noinline)) void rotorix_counted_section(void (*run)(void*), void* arg) {
  run(arg);
}

template <typename F>
void Counted(F&& section) {
  rotorix_counted_section([](void* f) { (*static_cast<F*>(f))(); }, &section);
}

constexpr int kCountedFrames = 200;

int CountPlayFrames() {
  Mission m(nullptr);
  m.form.StartMission(1);
  for (int i = 0; i < 20; ++i) PlayFrame(m);  // fonts opened, caches warm
  Counted([&] {
    for (int i = 0; i < kCountedFrames; ++i) PlayFrame(m);
  });
  return kCountedFrames;
}

// Whole frames, every pixel changed, into a 1920x1080 window: as BM_Present1080.
int CountPresents() {
  bench::WholeFramePresenter presenter(1920, 1080);
  for (int i = 0; i < 5; ++i) presenter.PresentNext();
  Counted([&] {
    for (int i = 0; i < kCountedFrames; ++i) presenter.PresentNext();
  });
  return kCountedFrames;
}

int CountScoreMission() {
  ScoreFolder folder;
  Mission m(nullptr);
  bool menu = false;
  m.form.OnShowMainMenu = [&menu] { menu = true; };
  m.form.StartMission(10);
  m.events.SetHorizon(200'000);
  Counted([&] {
    while (!menu && m.clock.NowMs() < 200'000) m.app.HandleMessage();
  });
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "rotorix_bench: %s\n", SDL_GetError());
    return 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
    const std::string figure = argv[2];
    int times = 0;
    if (figure == "play-frame") times = CountPlayFrames();
    if (figure == "present") times = CountPresents();
    if (figure == "score-mission") times = CountScoreMission();
    if (times == 0) {
      std::fprintf(stderr, "rotorix_bench: --count takes play-frame, present or score-mission\n");
      return 2;
    }
    std::printf("%d\n", times);
    SDL_Quit();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianKeeper reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(reporter.medians);
  SDL_Quit();
  return 0;
}
