// What verifying a replay costs: the stored 90-second score-mode mission
// played back on the virtual clock, from making its game screen to the last
// checksum (rotorix --verify does this for each file, beside starting up).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/replay/replay_file.h"
#include "program/replays.h"

namespace {

using namespace rotorix;

void BM_VerifyScoreMission90s(benchmark::State& state) {
  const std::filesystem::path source = ROTORIX_SOURCE_DIR;
  const platform::replay::ReplayFile replay =
      platform::replay::ReadReplayFile((source / "tests/replays/score-mode-map1.rtxr").string());
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(source / "data");  // the map is read from the game's folder
  for (auto _ : state) {
    const program::ReplayResult result = program::PlayBack(replay, nullptr, {});
    if (result.mismatchFrame) state.SkipWithError("the stored replay does not verify");
    benchmark::DoNotOptimize(result.score);
  }
  std::filesystem::current_path(before);
  state.counters["frames"] = replay.outcome.frames;
}

}  // namespace

BENCHMARK(BM_VerifyScoreMission90s)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
