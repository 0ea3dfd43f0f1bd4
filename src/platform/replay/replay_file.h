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
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/events.h"

namespace rotorix::platform::replay {

inline constexpr std::array<std::uint8_t, 8> kMagic = {'R', 'O', 'T', 'O', 'R', 'I', 'X', 'R'};
// The newest format this game reads and writes. A replay is written in the
// oldest format that holds it: 2 only when a game controller took part.
inline constexpr std::uint16_t kFormatVersion = 2;
// The largest replay the reader takes: a 90-second mission needs some 20 KiB;
// hours of play fit, a stray large file is refused before it is read.
inline constexpr std::size_t kMaxReplayBytes = 8u << 20;
// A frame's checksum is stored before every kChecksumEvery-th frame.
inline constexpr std::uint32_t kChecksumEvery = 8;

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
  std::uint8_t mapNumber = 0;  // the pilot screen's button, 1..4
  std::uint8_t difficulty = 0;  // the difficulty entry, 1..10 (10: score mode)
  std::string pilotName;        // UTF-8 as typed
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
};

struct Action {
  enum class Kind : std::uint8_t { Frame = 0, Timer = 1, Event = 2, Checksum = 3 };
  Kind kind = Kind::Frame;
  std::int64_t atMs = 0;       // the program's clock as it ran
  std::uint32_t timer = 0;     // Timer: index into ReplayHeader::timers
  std::uint64_t checksum = 0;  // Checksum: the mission's state before the next frame
  InputEvent event;            // Event
};

struct Outcome {
  enum class Kind : std::uint8_t { Won = 0, LostAmmunition = 1, LostTime = 2, ScoreMode = 3, Abandoned = 4 };
  Kind kind = Kind::Abandoned;
  std::int32_t score = 0;  // hits: enemies downed, or the score mode's count
  std::uint32_t frames = 0;
  std::uint64_t finalChecksum = 0;
  std::string message;  // the end message as shown: "YOU WIN", "GAME OVER", "Your score: 12"
};

struct ReplayFile {
  ReplayHeader header;
  std::vector<Action> actions;
  Outcome outcome;
};

const char* OutcomeName(Outcome::Kind kind);

std::vector<std::uint8_t> EncodeReplay(const ReplayFile& replay);
// Throws ReplayError. The fuzzer skips the checksum of the whole file to reach what lies behind it.
ReplayFile DecodeReplay(std::span<const std::uint8_t> bytes, bool checkCrc = true);
// Reads a regular file of at most kMaxReplayBytes; throws ReplayError naming it.
ReplayFile ReadReplayFile(const std::string& path);
// Written whole or not at all (files::ReplaceFileWith); throws ReplayError naming the step.
void WriteReplayFile(const std::string& path, const ReplayFile& replay);

}  // namespace rotorix::platform::replay
