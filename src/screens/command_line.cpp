/*
 * Turns the program's arguments into a CommandLine record and answers the requests that need no
 * game. ParseCommandLine only fills the record and prints nothing: a bad argument becomes the
 * Error action with a text. The record then goes to AnswerWithoutPlaying, which prints the help,
 * the version or the error with the usage text and returns an exit status, or returns nothing when
 * the caller has to play, watch or verify.
 */
#include "screens/command_line.h"

#include <cstdio>

namespace rotorix::screens {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool help = false;
  bool version = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--window") {
      line.window = true;
    } else if (arg == "--fullscreen") {
      line.window = false;
    } else if (arg == "--record" || arg == "--play") {
      // The file must be the next argument and not empty. Its look is not checked, so "--play
      // --window" takes "--window" as the file.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        if (line.action != CommandLine::Action::Error) line.error = arg + " needs a file";
        line.action = CommandLine::Action::Error;
      } else if (arg == "--record") {
        line.record = args[++i];
      } else if (line.action != CommandLine::Action::Error) {
        line.action = CommandLine::Action::Watch;
        // Replaces the list, so with "--play a --play b" only b is watched.
        line.replays = {args[++i]};
      }
    } else if (arg == "--verify") {
      // Every argument after it is a replay to verify.
      line.replays.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      // Ends the loop, so a "--help" after --verify counts as a file name, not as an option.
      i = args.size();
      if (line.action == CommandLine::Action::Error) continue;
      line.action = line.replays.empty() ? CommandLine::Action::Error : CommandLine::Action::Verify;
      if (line.replays.empty()) line.error = "--verify needs at least one file";
    } else if (arg == "--data" || arg.rfind("--data=", 0) == 0) {
      // Both spellings end in one string: "--data=maps" drops its first 7 characters and gives
      // "maps", while a bare "--data" at the end gives an empty string and so the error below.
      std::string dir = arg == "--data" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(7);
      if (dir.empty()) {
        line.action = CommandLine::Action::Error;
        line.error = "--data needs a folder";
      } else {
        line.data = std::move(dir);
      }
    } else if (line.action != CommandLine::Action::Error) {
      line.action = CommandLine::Action::Error;
      line.error = (arg.rfind("-", 0) == 0 ? "unknown option '" : "unexpected argument '") + arg + "'";
    }
  }
  // Decided after the loop so that help and version win over an error wherever they stand:
  // "--bogus --help" prints the help and exits with 0. With both given, help wins.
  if (help || version) {
    line.action = help ? CommandLine::Action::Help : CommandLine::Action::Version;
    line.error.clear();
  }
  return line;
}

std::string Usage() {
  return "usage: rotorix [--fullscreen | --window] [--data DIR] [--record FILE | --play FILE]\n"
         "       rotorix [--data DIR] --verify FILE...\n"
         "  --fullscreen     play full screen, the picture scaled to fit (the default)\n"
         "  --window         play in a window; Alt+Enter switches either way while playing\n"
         "  --data DIR       read the game's files from DIR and keep its high scores there\n"
         "  --record FILE    also write the next mission's replay to FILE (every mission's\n"
         "                   replay is kept in replays/ beside the high-score table)\n"
         "  --play FILE      watch a replay: Esc ends it, + and - change the speed, Space pauses\n"
         "  --verify FILE... play replays without a display and check each to the bit: one line\n"
         "                   each, exit 0 when all match, 1 when one differs, 2 when one is unreadable\n"
         "  --help           print this help and exit\n"
         "  --version        print the version and exit\n";
}

std::string VersionLine() {
  return std::string("rotorix ") + ROTORIX_VERSION;
}

// An empty result tells the caller to go on; a number is the exit status to return at once.
std::optional<int> AnswerWithoutPlaying(const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::Play:
    case CommandLine::Action::Watch:
    case CommandLine::Action::Verify:
      return std::nullopt;
    case CommandLine::Action::Help:
      std::fputs(Usage().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::printf("%s\n", VersionLine().c_str());
      return 0;
    case CommandLine::Action::Error:
      std::fprintf(stderr, "rotorix: %s\n%s", line.error.c_str(), Usage().c_str());
      return 2;
  }
  // Reached only when action holds none of the values above.
  return 2;
}

}  // namespace rotorix::screens
