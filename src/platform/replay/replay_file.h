#pragma once
// A replay file: what made one mission what it was (its map, difficulty,
// pilot, clock and starting state), then in order everything the event loop
// acted on while it ran (each input event, each timer and frame with the
// clock reading it ran at), checksums of the mission's state along the way,
// and how it ended. docs/replay-format.md describes the bytes.
//
// The reader takes its bytes from a player's folder or a stranger: it checks
// every length against what is left before it allocates, and refuses a
// damaged, cut, foreign or newer file with one line saying so.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/events.h"

namespace rotorix::platform::replay {

inline constexpr std::array<std::uint8_t, 8> kMagic = {'R', 'O', 'T', 'O', 'R', 'I', 'X', 'R'};
// The newest format this game reads and writes. A replay is written in the
// oldest format that holds it: 3 when it carries the mission's state at its
// checkpoints (every recording of this game), 2 when a game controller took
// part, else 1.
inline constexpr std::uint16_t kFormatVersion = 3;
// The largest replay the reader takes: a 90-second mission needs some 40 KiB;
// a stray large file is refused before it is read.
inline constexpr std::size_t kMaxReplayBytes = 256u << 10;
// A frame's checksum (or state) is stored before every kChecksumEvery-th frame.
inline constexpr std::uint32_t kChecksumEvery = 8;
// The longest pilot name, in letters (Unicode code points): what the name box
// takes and the score table keeps.
inline constexpr std::size_t kMaxPilotLetters = 32;
// No mission runs longer than its 100 seconds and the end message's three at
// 40 frames a second; twice that leaves room for a slow machine's clock.
inline constexpr std::uint32_t kMaxFrames = 8192;
// The craft's speed in pixels a frame: thrust 5 a frame with friction
// dividing by 1.2 never takes it past 25.
inline constexpr double kTopSpeed = 25.0;
// The most values a checkpoint of the mission's state holds.
inline constexpr std::size_t kMaxStateFields = 32;

class ReplayError : public std::runtime_error {
 public:
  explicit ReplayError(const std::string& message) : std::runtime_error(message) {}
};

// The key table, joystick and focus as the mission found them.
struct InputSnapshot {
  std::bitset<256> keys;
  bool joystickAttached = false;
  bool pad = false;  // the joystick is a game controller (format 2)
  std::array<std::int32_t, 2> axes{};
  std::uint32_t buttons = 0;
  bool active = true;
};

struct ReplayHeader {
  std::string gameVersion;
  std::string mapFile;  // as the game names it: "maps\\1.bmp"
  std::uint64_t mapPixelHash = 0;
  std::uint8_t mapNumber = 0;     // the pilot screen's button, 1..4
  std::uint8_t difficulty = 0;    // the difficulty entry, 1..10 (10: score mode)
  std::string pilotName;          // UTF-8 as typed
  std::uint32_t dayOffsetMs = 0;  // the time of day when the program's clock read 0
  std::int64_t startMs = 0;       // the program's clock as the mission started
  std::uint32_t seed = 0;         // the time of day the mission's random numbers started from
  // The mission's state carried over from before it: velocity to the bit and the boost.
  std::uint64_t velXBits = 0;
  std::uint64_t velYBits = 0;
  bool boost = false;
  InputSnapshot input;
  // Settings that change how play responds (key bindings, a controller's
  // steering and buttons), as name=value pairs. A reader plays a replay only
  // with the same.
  std::vector<std::pair<std::string, std::string>> playSettings;
  // The timers a Timer action names, by index.
  std::vector<std::string> timers;
  // The names of the values a State action holds, in order (format 3).
  std::vector<std::string> stateFields;
};

struct Action {
  enum class Kind : std::uint8_t { Frame = 0, Timer = 1, Event = 2, Checksum = 3, State = 4 };
  Kind kind = Kind::Frame;
  std::int64_t atMs = 0;       // the program's clock as it ran
  std::uint32_t timer = 0;     // Timer: index into ReplayHeader::timers
  std::uint64_t checksum = 0;  // Checksum: the mission's state before the next frame
  std::uint32_t state = 0;     // State: which checkpoint in ReplayFile::states
  InputEvent event;            // Event
};

struct Outcome {
  enum class Kind : std::uint8_t { Won = 0, LostAmmunition = 1, LostTime = 2, ScoreMode = 3, Abandoned = 4 };
  Kind kind = Kind::Abandoned;
  std::int32_t score = 0;  // hits: enemies downed, or the score mode's count
  std::uint32_t frames = 0;
  std::uint64_t finalChecksum = 0;
  std::string message;  // the end message as shown: "YOU WIN", "GAME OVER", "Your score: 12"
  // The score table could not be written: the error box's message (format 3).
  std::string scoreWriteError;
};

struct ReplayFile {
  ReplayHeader header;
  std::vector<Action> actions;
  // The mission's state at each checkpoint, header.stateFields.size() values
  // each, one after the other (format 3).
  std::vector<std::uint64_t> states;
  Outcome outcome;

  std::span<const std::uint64_t> State(std::uint32_t checkpoint) const {
    const std::size_t n = header.stateFields.size();
    return std::span(states).subspan(checkpoint * n, n);
  }
};

const char* OutcomeName(Outcome::Kind kind);

// Checks what a replay means against the limits the game keeps to (the
// pilot's name, the velocity, the joystick's ranges, the events its format
// holds, the count of frames); throws ReplayError "damaged (...)". The writer
// and the reader both check, so what is written reads back.
void Validate(const ReplayFile& replay);
// Throws ReplayError when the replay is beyond the limits (unless check is
// false: the tests and the fuzzer make damaged files with it).
std::vector<std::uint8_t> EncodeReplay(const ReplayFile& replay, bool check = true);
// Throws ReplayError. The fuzzer skips the checksum of the whole file to reach what lies behind it.
ReplayFile DecodeReplay(std::span<const std::uint8_t> bytes, bool checkCrc = true);
// Reads a regular file of at most kMaxReplayBytes; throws ReplayError naming it.
// Its memory is a small multiple of the file's size.
ReplayFile ReadReplayFile(const std::string& path);
// Written whole or not at all (files::ReplaceFileWith), only over a regular
// file or as a new name; throws ReplayError naming the step.
void WriteReplayFile(const std::string& path, const ReplayFile& replay);
// Why a replay cannot be written to path ("…: a folder, not a regular
// file"); nothing when it can: path is a regular file (links followed) or a
// new name.
std::optional<std::string> CannotWriteTo(const std::string& path);

}  // namespace rotorix::platform::replay
