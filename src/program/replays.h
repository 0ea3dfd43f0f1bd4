#pragma once
// Replays of missions: every mission the program plays is recorded and kept
// in "replays" beside the score table in use; a replay can be watched again
// or verified, the mission played back on a virtual clock with the game's own
// rules and checked to the bit against what was recorded.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/replay/player.h"
#include "platform/replay/recorder.h"
#include "platform/toolkit/application.h"

namespace rotorix::program {

class Program;

// How many replays are kept beyond those of the rows in the high-score table.
inline constexpr std::size_t kReplaysKept = 50;

// Records each mission of a program and writes its replay when it ends (or
// when the program ends in the middle of one): into replays/ beside the
// score table unless keepBeside is false, and the first one also to alsoTo
// when given (--record FILE).
class MissionRecording {
 public:
  MissionRecording(Program& program, std::optional<std::string> alsoTo, bool keepBeside = true);
  // The program ends: a mission cut short is kept as far as it was played.
  void Finish();
  MissionRecording(const MissionRecording&) = delete;
  MissionRecording& operator=(const MissionRecording&) = delete;

 private:
  void Started(int entry);
  void Over();
  void Keep(const platform::replay::ReplayFile& replay);
  Program& program_;
  std::optional<std::string> alsoTo_;
  bool keepBeside_;
  platform::replay::Recorder recorder_;
  int entry_ = 1;
};

// The folder replays are kept in: "replays" beside the score table in use.
std::string ReplayFolder();
// "2026-12-16_14-05-09_map2_level3_score7.rtxr"; "score-mode" for entry 10.
std::string ReplayFileName(const platform::replay::ReplayFile& replay, std::int64_t unixSeconds);
// Removes the oldest replays beyond kReplaysKept, keeping always those of the
// rows standing in the high-score table.
void PruneReplays(const std::string& folder);

struct ReplayResult {
  std::optional<std::uint32_t> mismatchFrame;  // the first frame that differed
  std::int32_t score = 0;                       // as replayed
  bool stopped = false;                         // the viewer ended it
};

// Plays a replay back in a game screen of its own: no score is entered and
// nothing is recorded. Without a presenter nothing is drawn and the virtual
// clock jumps from one recorded time to the next. With traceTo, the trace of
// the playback is written there. Throws ReplayError or GameError when the
// replay cannot be played here (its map is missing or differs).
ReplayResult PlayBack(const platform::replay::ReplayFile& replay, platform::Presenter* presenter,
                      platform::replay::Pacer pacer, std::FILE* traceTo = nullptr);

// rotorix --verify: one line per file on stdout; 0 when all match, 1 when
// any differs, 2 when any cannot be read or played.
int VerifyReplays(const std::vector<std::string>& files);
// The line --verify prints for one replay that was read.
std::string VerifyLine(const std::string& file, const platform::replay::ReplayFile& replay,
                       const ReplayResult& result);

}  // namespace rotorix::program
