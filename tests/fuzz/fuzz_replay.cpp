// The replay reader: any bytes are read into a replay or refused with a line saying why, within the file's
// own size; with its checksum skipped too, so the fuzzer reaches what lies behind it.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/replay/replay_file.h"

namespace replay = rotorix::platform::replay;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (bool checkCrc : {false, true}) {
    try {
      const replay::ReplayFile r = replay::DecodeReplay(bytes, checkCrc);
      // Every action takes at least a byte of the file.
      if (r.actions.size() > size) std::abort();
      for (const auto& a : r.actions) {
        if (a.kind == replay::Action::Kind::Timer && a.timer >= r.header.timers.size()) std::abort();
      }
    } catch (const replay::ReplayError& e) {
      if (e.what()[0] == '\0') std::abort();
    }
  }
  return 0;
}
