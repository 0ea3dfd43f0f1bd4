#pragma once
// Replays of missions: every mission the program plays is recorded and kept
// in "replays" beside the score table in use; a replay can be watched again
// or verified, the mission played back on a virtual clock with the game's own
// rules and checked to the bit against what was recorded.
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/replay/player.h"
#include "platform/replay/recorder.h"
#include "platform/toolkit/application.h"

namespace rotorix::program {

class Program;

// How many replays are kept beyond those of the rows in the high-score table.
inline constexpr std::size_t kReplaysKept = 50;
// How many old replays one tidying reads at most, to find those of the table's rows.
inline constexpr std::size_t kPruneReads = 16;

// Records each mission of a program and writes its replay when it ends (or
// when the program ends in the middle of one): into replays/ beside the
// score table unless keepBeside is false, and the first one also to alsoTo
// when given (--record FILE).
class MissionRecording {
 public:
  MissionRecording(Program& program, std::optional<std::string> alsoTo, bool keepBeside = true);
  // The program ends: a mission cut short is kept as far as it was played.
  void Finish();
  ~MissionRecording();
  MissionRecording(const MissionRecording&) = delete;
  MissionRecording& operator=(const MissionRecording&) = delete;

 private:
  void Started(int entry);
  void Over();
  void Keep(const platform::replay::ReplayFile& replay);
  Program& program_;
  std::optional<std::string> alsoTo_;
  std::string scoreWriteError_;  // the table could not take this mission's score
  bool keepBeside_;
  platform::replay::Recorder recorder_;
  int entry_ = 1;
  std::future<void> pruning_;  // the replays' folder tidied away from the event loop
};

// The folder replays are kept in: "replays" beside the score table in use.
std::string ReplayFolder();
// The same folder, made when missing, once it is known fit: the score table
// is a regular file (or not yet made), in a folder of the player's, and
// replays/ is a folder of the player's. Throws ReplayError saying why not.
std::string KeptReplaysFolder();
// "2026-12-16_14-05-09_map2_level3_score7.rtxr" in UTC; "score-mode" for
// entry 10; copy 2 and on end "_score7_2.rtxr".
std::string ReplayFileName(const platform::replay::ReplayFile& replay, std::int64_t unixSeconds,
                           int copy = 1);
// Writes the replay into folder under the first of its names not taken;
// returns the name. Throws ReplayError.
std::string KeepReplay(const std::string& folder, const platform::replay::ReplayFile& replay,
                       std::int64_t unixSeconds);
// Removes the oldest replays beyond kReplaysKept, keeping one for each row of
// the high-score table (its pilot's newest score-mode replay of its score).
// Reads at most kPruneReads files; the rest wait for the next time.
void PruneReplays(const std::string& folder);

struct ReplayResult {
  std::optional<std::uint32_t> mismatchFrame;  // the first frame that differed
  std::string mismatch;                        // what differed there: "ammo recorded 97, replayed 100"
  std::int32_t score = 0;                      // as replayed
  bool stopped = false;                        // the viewer ended it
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
// Text from a file or a stranger made safe for one line of a terminal:
// control characters (C0, DEL, C1), the marks that turn text round, and
// bytes that are not UTF-8 become \n, \x1b, \u202e; quoted, also " and \.
std::string Escaped(std::string_view text, bool quoted = false);
// The line --verify prints for one replay that was read: one line, whatever
// the names hold (control characters, quotes and backslashes escaped).
std::string VerifyLine(const std::string& file, const platform::replay::ReplayFile& replay,
                       const ReplayResult& result);

}  // namespace rotorix::program
