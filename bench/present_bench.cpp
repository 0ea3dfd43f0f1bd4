// What showing a frame in a large window costs, on the path the game takes
// without a graphics card (SDL's dummy video driver here): the picture scaled
// and converted straight into the window's framebuffer.
//   BM_Present1080: every pixel of the picture changes, each frame.
//   BM_Present1080Moving: a craft-sized block moves over a still map, as in
//   a mission; only the changed band is drawn.
//   BM_Present2160: every pixel changes, on a 3840x2160 window.
//   BM_Present1080Filtered, BM_Present2160Filtered, BM_Present1080MovingFiltered:
//   the same with the player's filter (0 nearest, 1 sharp, 2 linear).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench/present_frames.h"
#include "platform/sdl/window.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/surface_ptr.h"

namespace {

using namespace rotorix;

using bench::Frame;

void PresentWhole(benchmark::State& state, int w, int h,
                  settings::Filter filter = settings::Filter::Nearest) {
  bench::WholeFramePresenter presenter(w, h, filter);
  if (presenter.window.OnGraphicsCard()) state.SkipWithError("not the framebuffer path");
  for (auto _ : state) presenter.PresentNext();
}

void BM_Present1080(benchmark::State& state) {
  PresentWhole(state, 1920, 1080);
}

void BM_Present2160(benchmark::State& state) {
  PresentWhole(state, 3840, 2160);
}

void BM_Present1080Filtered(benchmark::State& state) {
  PresentWhole(state, 1920, 1080, static_cast<settings::Filter>(state.range(0)));
}

void BM_Present2160Filtered(benchmark::State& state) {
  PresentWhole(state, 3840, 2160, static_cast<settings::Filter>(state.range(0)));
}

void PresentMoving(benchmark::State& state, settings::Filter filter) {
  platform::SdlWindow window("Kordavan", nullptr, platform::SdlWindow::Mode::Windowed);
  window.Show();
  window.SetClientSize(1920, 1080);
  window.SetScaling(settings::Scaling::Fit, filter);
  platform::SurfacePtr map = Frame(3), frame = Frame(3);
  platform::SurfacePtr craft(SDL_CreateRGBSurfaceWithFormat(0, 140, 100, 16, SDL_PIXELFORMAT_RGB565));
  SDL_FillRect(craft.get(), nullptr, 0xF800);
  window.Present(frame.get());
  int x = 0;
  for (auto _ : state) {
    SDL_BlitSurface(map.get(), nullptr, frame.get(), nullptr);
    SDL_Rect at{100 + x, 300, 140, 100};
    SDL_BlitSurface(craft.get(), nullptr, frame.get(), &at);
    x = (x + 3) % 500;
    window.Present(frame.get());
  }
}

void BM_Present1080Moving(benchmark::State& state) {
  PresentMoving(state, settings::Filter::Nearest);
}

void BM_Present1080MovingFiltered(benchmark::State& state) {
  PresentMoving(state, static_cast<settings::Filter>(state.range(0)));
}

BENCHMARK(BM_Present1080)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Present1080Moving)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Present2160)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Present1080Filtered)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Present1080MovingFiltered)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Present2160Filtered)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
