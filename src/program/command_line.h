#pragma once
// The game's command line: how it is shown (full screen or a window), where
// its files and its settings are, and the usual --help and --version.
#include <optional>
#include <string>
#include <vector>

namespace rotorix::program {

struct CommandLine {
  enum class Action { Play, Help, Version, Error, Watch, Verify };
  Action action = Action::Play;
  std::optional<bool> window;         // --window or --fullscreen; neither: as the settings say
  std::optional<std::string> data;    // --data DIR: the folder the game reads its files from
  std::optional<std::string> config;  // --config FILE: the settings file instead of the player's own
  std::optional<int> monitor;         // --display N: the monitor to play on, 1 the first
  std::optional<std::string> record;  // --record FILE: the next mission's replay is also written there
  std::vector<std::string> replays;   // --play FILE (Action::Watch), --verify FILE... (Action::Verify)
  std::string error;                  // with Action::Error: one line saying what was wrong
};

// Reads the arguments after the program's name. The last of --window and
// --fullscreen wins; --help and --version win over everything else.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text --help prints: every option, one line each.
std::string Usage();
// "rotorix 1.0.0".
std::string VersionLine();

// Acts on --help, --version and a bad command line: prints to stdout or
// stderr and returns the exit status (0, or 2 for a bad command line); for a
// command line that plays, prints nothing and returns nothing.
std::optional<int> AnswerWithoutPlaying(const CommandLine& line);

}  // namespace rotorix::program
