/*
 * Checks how the game's arguments are turned into a CommandLine, mostly through a table: each
 * LineCase pairs an argument list with the fields expected from it, and one parameterised test
 * body runs ParseCommandLine on each row. The record and replays fields are outside the table and
 * are compared in a test of their own. The remaining tests look at text meant for the player: the
 * usage, the message for an unknown option and the version line. The tests share no state, so they
 * can run in any order.
 */
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rotorix::program {
namespace {

using Action = CommandLine::Action;

// An empty optional means the option must come back unset. So window has three outcomes: true
// after --window, false after --fullscreen and nullopt when neither was given. The last two
// members have defaults, so rows about other options can leave them off.
struct LineCase {
  const char* name;
  std::vector<std::string> args;
  Action action;
  std::optional<bool> window;
  std::optional<std::string> data;
  std::optional<std::string> config = {};
  std::optional<int> monitor = {};
  // googletest picks this up when it prints the parameter, so a failure shows the row's name and
  // not the raw bytes of the struct.
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTable, ReadsEveryOption) {
  const LineCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.args);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.window, c.window);
  EXPECT_EQ(line.data, c.data);
  EXPECT_EQ(line.config, c.config);
  EXPECT_EQ(line.monitor, c.monitor);
  // Error text and action must agree in both directions. The row with --bogus and --help ends as
  // Help, so its error must be empty too.
  EXPECT_EQ(line.error.empty(), c.action != Action::Error);
}

// Each row's name becomes part of a test name, so it must be unique and hold only letters, digits
// or underscores. The display rows fix the accepted range: 1 and 2 pass, 0 is refused, and "2nd"
// is refused although it starts with a digit.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTable,
    ::testing::Values(
        LineCase{"Nothing", {}, Action::Play, std::nullopt, {}},
        LineCase{"Window", {"--window"}, Action::Play, true, {}},
        LineCase{"FullScreen", {"--fullscreen"}, Action::Play, false, {}},
        LineCase{"LastModeWins", {"--fullscreen", "--window"}, Action::Play, true, {}},
        LineCase{"WindowThenFullScreen", {"--window", "--fullscreen"}, Action::Play, false, {}},
        LineCase{"Data", {"--data", "/srv/game"}, Action::Play, std::nullopt, "/srv/game"},
        LineCase{"DataWithEquals", {"--data=here"}, Action::Play, std::nullopt, "here"},
        LineCase{"DataWithoutFolder", {"--data"}, Action::Error, std::nullopt, {}},
        LineCase{"Config", {"--config", "/tmp/r.ini"}, Action::Play, std::nullopt, {}, "/tmp/r.ini"},
        LineCase{"ConfigWithEquals", {"--config=r.ini", "--window"}, Action::Play, true, {}, "r.ini"},
        LineCase{"ConfigWithoutFile", {"--config"}, Action::Error, std::nullopt, {}},
        LineCase{"Monitor", {"--display", "2"}, Action::Play, std::nullopt, {}, {}, 2},
        LineCase{"MonitorWithEquals", {"--window", "--display=1"}, Action::Play, true, {}, {}, 1},
        LineCase{"MonitorZero", {"--display", "0"}, Action::Error, std::nullopt, {}},
        LineCase{"MonitorNotANumber", {"--display", "2nd"}, Action::Error, std::nullopt, {}},
        LineCase{"MonitorMissing", {"--display"}, Action::Error, std::nullopt, {}},
        LineCase{"Help", {"--help"}, Action::Help, std::nullopt, {}},
        LineCase{"ShortHelp", {"-h"}, Action::Help, std::nullopt, {}},
        LineCase{"Version", {"--version"}, Action::Version, std::nullopt, {}},
        LineCase{"HelpWinsOverVersion", {"--version", "--help"}, Action::Help, std::nullopt, {}},
        LineCase{"HelpWinsOverAnError", {"--bogus", "--help"}, Action::Help, std::nullopt, {}},
        LineCase{"UnknownOption", {"--bogus"}, Action::Error, std::nullopt, {}},
        LineCase{"StrayArgument", {"map2"}, Action::Error, std::nullopt, {}},
        LineCase{"Record", {"--window", "--record", "mine.rtxr"}, Action::Play, true, {}},
        LineCase{"RecordWithoutFile", {"--record"}, Action::Error, std::nullopt, {}},
        LineCase{"Watch", {"--play", "mine.rtxr", "--window"}, Action::Watch, true, {}},
        LineCase{"WatchWithoutFile", {"--play"}, Action::Error, std::nullopt, {}},
        LineCase{"Verify", {"--data", "d", "--verify", "a.rtxr"}, Action::Verify, std::nullopt, "d"},
        LineCase{"VerifyWithoutFiles", {"--verify"}, Action::Error, std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineUsage, NamesEveryOption) {
  const std::string usage = Usage();
  for (const char* option : {"--fullscreen", "--window", "--display", "--data", "--config", "--record", "--play",
                             "--verify", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

TEST(CommandLineReplays, VerifyTakesEveryArgumentAfterItAsAFile) {
  // Here --window lands in replays as a file name. Options meant for the run itself must therefore
  // come before --verify, as --data does in the Verify row.
  const CommandLine line = ParseCommandLine({"--verify", "a.rtxr", "--window", "b.rtxr"});
  EXPECT_EQ(line.action, Action::Verify);
  EXPECT_EQ(line.replays, (std::vector<std::string>{"a.rtxr", "--window", "b.rtxr"}));
  EXPECT_EQ(ParseCommandLine({"--record", "r.rtxr"}).record, "r.rtxr");
  EXPECT_EQ(ParseCommandLine({"--play", "p.rtxr"}).replays, std::vector<std::string>{"p.rtxr"});
}

TEST(CommandLineUsage, UnknownOptionIsNamedInItsMessage) {
  EXPECT_EQ(ParseCommandLine({"--bogus"}).error, "unknown option '--bogus'");
}

TEST(CommandLineUsage, VersionNamesTheGame) {
  // With position 0, rfind can match only at the very start, so this is a prefix test and the
  // version after the space may change freely.
  EXPECT_EQ(VersionLine().rfind("rotorix ", 0), 0u);
}

}  // namespace
}  // namespace rotorix::program
