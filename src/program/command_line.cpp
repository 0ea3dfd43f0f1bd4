/*
 * Turns the arguments after the program's name into a CommandLine, then answers it or lets the
 * program go on. ParseCommandLine walks them once from left to right and prints nothing: a mistake
 * becomes Action::Error with a line of text, and reading goes on so that a later --help can still
 * win. AnswerWithoutPlaying takes that result and prints the help, version or error with an exit
 * status, or returns nothing when there is something to play, watch or verify.
 */
#include "program/command_line.h"

#include <charconv>
#include <cstdio>

namespace rotorix::program {

namespace {

// The option that names a folder or a file (--data DIR, --config=FILE), as its place in the command line.
std::optional<std::string>* Named(const std::string& arg, CommandLine& line) {
  // The pointer returned leads into line, so the caller stores the value through it while line
  // lives.
  for (auto [name, slot] : {std::pair{"--data", &line.data}, std::pair{"--config", &line.config}}) {
    const std::string option(name);
    // The name must end there or go on with '=': --data and --data=maps match, --database does
    // not.
    if (arg == option || arg.rfind(option + "=", 0) == 0) return slot;
  }
  return nullptr;
}

// Monitors are counted from 1, as a desktop's settings show them.
std::optional<int> MonitorNumber(const std::string& text) {
  constexpr int kMostMonitors = 64;
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be the number: 2x leaves a rest, empty or overflowing text gives an error,
  // and 0 and 65 are out of range.
  if (error != std::errc() || end != text.data() + text.size() || n < 1 || n > kMostMonitors) return {};
  return n;
}

}  // namespace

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
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        if (line.action != CommandLine::Action::Error) line.error = arg + " needs a file";
        line.action = CommandLine::Action::Error;
      } else if (arg == "--record") {
        line.record = args[++i];
      } else if (line.action != CommandLine::Action::Error) {
        line.action = CommandLine::Action::Watch;
        // A second --play replaces the first, so the list holds a single file to watch.
        line.replays = {args[++i]};
      }
    } else if (arg == "--verify") {
      // Every argument after it is a replay to verify.
      line.replays.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      // Ends the loop, so other options must stand before --verify: a --help after it counts as a
      // file name.
      i = args.size();
      if (line.action == CommandLine::Action::Error) continue;
      line.action = line.replays.empty() ? CommandLine::Action::Error : CommandLine::Action::Verify;
      if (line.replays.empty()) line.error = "--verify needs at least one file";
    } else if (std::optional<std::string>* named = Named(arg, line)) {
      // Cut at the first '=', so --config=a=b names the file a=b. Without '=', the next argument
      // is the value whatever it looks like: --data --window makes --window the folder.
      const std::string option = arg.substr(0, arg.find('='));
      std::string value =
          arg == option ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(option.size() + 1);
      if (value.empty()) {
        line.action = CommandLine::Action::Error;
        line.error = option + (option == "--data" ? " needs a folder" : " needs a file");
      } else {
        *named = std::move(value);
      }
    } else if (arg == "--display" || arg.rfind("--display=", 0) == 0) {
      // "--display=" is 10 characters, so --display=2 leaves 2. A missing number becomes empty
      // text, which MonitorNumber refuses.
      const std::string n = arg == "--display" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(10);
      line.monitor = MonitorNumber(n);
      if (!line.monitor && line.action != CommandLine::Action::Error) {
        line.action = CommandLine::Action::Error;
        line.error = "--display needs a monitor number, 1 for the first";
      }
    } else if (line.action != CommandLine::Action::Error) {
      line.action = CommandLine::Action::Error;
      line.error = (arg.rfind("-", 0) == 0 ? "unknown option '" : "unexpected argument '") + arg + "'";
    }
  }
  // Settled after the loop, so a mistake on either side of --help does not hide it; when both are
  // given, help beats version.
  if (help || version) {
    line.action = help ? CommandLine::Action::Help : CommandLine::Action::Version;
    line.error.clear();
  }
  return line;
}

std::string Usage() {
  return "usage: rotorix [--fullscreen | --window] [--display N] [--data DIR] [--config FILE]\n"
         "               [--record FILE | --play FILE]\n"
         "       rotorix [--data DIR] --verify FILE...\n"
         "  --fullscreen     play full screen, the picture scaled to fit (the default)\n"
         "  --window         play in a window; Alt+Enter switches either way while playing\n"
         "  --display N      play on monitor N, 1 being the first (the first when N is not there)\n"
         "  --data DIR       read the game's files from DIR and keep its high scores there\n"
         "  --config FILE    read and save the settings in FILE instead of the player's rotorix.ini\n"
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

std::optional<int> AnswerWithoutPlaying(const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::Play:
    case CommandLine::Action::Watch:
    case CommandLine::Action::Verify:
      // Empty means go on. The caller tests the optional and not the number in it, so the 0 for
      // help still ends the program.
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
  // Reached only if action holds a value outside the enumerators, as each case returns.
  return 2;
}

}  // namespace rotorix::program
