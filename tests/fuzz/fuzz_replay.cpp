// The replay reader: any bytes are read into a replay or refused with a line saying why, within the file's
// own size; with its checksum skipped too, so the fuzzer reaches what lies behind it. What it reads keeps
// to the limits the writer keeps to: it validates, and it writes back to the same replay.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/replay/replay_file.h"

namespace replay = rotorix::platform::replay;

namespace {

void CheckLimits(const replay::ReplayFile& r, std::size_t size) {
  // Every action takes at least a byte of the file, and a mission's length bounds them all.
  if (r.actions.size() > size || r.outcome.frames > replay::kMaxFrames) std::abort();
  for (std::uint64_t bits : {r.header.velXBits, r.header.velYBits}) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v) || std::fabs(v) > replay::kTopSpeed) std::abort();
  }
  if (r.states.size() > (replay::kMaxFrames / replay::kChecksumEvery + 1) * replay::kMaxStateFields)
    std::abort();
  for (const auto& a : r.actions) {
    if (a.kind == replay::Action::Kind::Timer && a.timer >= r.header.timers.size()) std::abort();
    if (a.kind == replay::Action::Kind::State &&
        (a.state + 1) * r.header.stateFields.size() > r.states.size())
      std::abort();
  }
  // What was read is within what the writer takes, and reads back the same.
  try {
    const replay::ReplayFile back = replay::DecodeReplay(replay::EncodeReplay(r));
    if (back.actions.size() != r.actions.size() || back.states != r.states) std::abort();
  } catch (const replay::ReplayError&) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > replay::kMaxReplayBytes) return 0;  // ReadReplayFile takes no more
  const std::span<const std::uint8_t> bytes(data, size);
  for (bool checkCrc : {false, true}) {
    try {
      CheckLimits(replay::DecodeReplay(bytes, checkCrc), size);
    } catch (const replay::ReplayError& e) {
      if (e.what()[0] == '\0') std::abort();
    }
  }
  return 0;
}
