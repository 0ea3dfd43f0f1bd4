#include "screens/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rotorix::screens {
namespace {

using Action = CommandLine::Action;

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  Action action;
  bool window;
  std::optional<std::string> data;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTable, ReadsEveryOption) {
  const LineCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.args);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.window, c.window);
  EXPECT_EQ(line.data, c.data);
  EXPECT_EQ(line.error.empty(), c.action != Action::Error);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTable,
    ::testing::Values(LineCase{"Nothing", {}, Action::Play, false, {}},
                      LineCase{"Window", {"--window"}, Action::Play, true, {}},
                      LineCase{"FullScreen", {"--fullscreen"}, Action::Play, false, {}},
                      LineCase{"LastModeWins", {"--fullscreen", "--window"}, Action::Play, true, {}},
                      LineCase{"WindowThenFullScreen", {"--window", "--fullscreen"}, Action::Play, false, {}},
                      LineCase{"Data", {"--data", "/srv/game"}, Action::Play, false, "/srv/game"},
                      LineCase{"DataWithEquals", {"--data=here"}, Action::Play, false, "here"},
                      LineCase{"DataWithoutFolder", {"--data"}, Action::Error, false, {}},
                      LineCase{"Help", {"--help"}, Action::Help, false, {}},
                      LineCase{"ShortHelp", {"-h"}, Action::Help, false, {}},
                      LineCase{"Version", {"--version"}, Action::Version, false, {}},
                      LineCase{"HelpWinsOverVersion", {"--version", "--help"}, Action::Help, false, {}},
                      LineCase{"HelpWinsOverAnError", {"--bogus", "--help"}, Action::Help, false, {}},
                      LineCase{"UnknownOption", {"--bogus"}, Action::Error, false, {}},
                      LineCase{"StrayArgument", {"map2"}, Action::Error, false, {}},
                      LineCase{"Record", {"--window", "--record", "mine.rtxr"}, Action::Play, true, {}},
                      LineCase{"RecordWithoutFile", {"--record"}, Action::Error, false, {}},
                      LineCase{"Watch", {"--play", "mine.rtxr", "--window"}, Action::Watch, true, {}},
                      LineCase{"WatchWithoutFile", {"--play"}, Action::Error, false, {}},
                      LineCase{"Verify", {"--data", "d", "--verify", "a.rtxr"}, Action::Verify, false, "d"},
                      LineCase{"VerifyWithoutFiles", {"--verify"}, Action::Error, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineUsage, NamesEveryOption) {
  const std::string usage = Usage();
  for (const char* option :
       {"--fullscreen", "--window", "--data", "--record", "--play", "--verify", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

TEST(CommandLineReplays, VerifyTakesEveryArgumentAfterItAsAFile) {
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
  EXPECT_EQ(VersionLine().rfind("rotorix ", 0), 0u);
}

}  // namespace
}  // namespace rotorix::screens
