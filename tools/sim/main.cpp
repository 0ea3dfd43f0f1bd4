// rotorix-sim: runs the program headless on the virtual clock, with input
// from a script, and writes a trace of what it did to standard output.
//   rotorix-sim [--at HH:MM:SS.mmm] [--dir DIR] [--no-audio-device] [--config FILE] [--record FILE] SCRIPT
// It reads the settings from --config FILE only, never the player's own file: without one it plays with the
// defaults. With --record, the first mission's replay is written to FILE. With --play FILE instead of a
// script, a replay is played and its trace written.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/regular_file.h"
#include "os/files.h"
#include "os/process.h"
#include "platform/headless/script.h"
#include "platform/headless/session.h"
#include "platform/replay/replay_file.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/trace.h"
#include "program/program.h"
#include "program/replays.h"
#include "settings/settings_file.h"

namespace {

using namespace rotorix;
namespace headless = platform::headless;

struct Options {
  std::uint32_t startOfDayMs = 12 * 3'600'000;
  std::string dir;
  bool audioDevice = true;
  std::string config;
  std::string script;
  std::string record;
  std::string play;
};

// Takes one to `most` digits from the front of s, then the separator (none after the last field).
bool TakeField(std::string_view& s, std::size_t most, char separator, unsigned* value) {
  std::size_t n = 0;
  *value = 0;
  while (n < s.size() && n < most && s[n] >= '0' && s[n] <= '9') *value = *value * 10 + (s[n++] - '0');
  if (n == 0) return false;
  s.remove_prefix(n);
  if (separator == 0) return s.empty();
  if (s.empty() || s.front() != separator) return false;
  s.remove_prefix(1);
  return true;
}

// HH:MM:SS.mmm, digits only ("00:00:00.-1" or a sign anywhere is refused).
bool ParseTimeOfDay(const std::string& text, std::uint32_t* ms) {
  std::string_view s = text;
  unsigned h = 0, m = 0, sec = 0, milli = 0;
  if (!TakeField(s, 2, ':', &h) || !TakeField(s, 2, ':', &m) || !TakeField(s, 2, '.', &sec) ||
      !TakeField(s, 3, 0, &milli)) {
    return false;
  }
  if (h > 23 || m > 59 || sec > 59) return false;
  *ms = ((h * 60 + m) * 60 + sec) * 1000 + milli;
  return true;
}

// The trace is the runner's result: a trace cut short (a full disk, a closed pipe) is a failed run.
int FinishTrace(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "rotorix-sim: cannot write the trace: %s\n", std::strerror(errno));
    return status == 0 ? 1 : status;
  }
  return status;
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "rotorix-sim: %s\nusage: rotorix-sim [--at HH:MM:SS.mmm] [--dir DIR] [--no-audio-device] "
               "[--config FILE] [--record FILE] SCRIPT\n"
               "       rotorix-sim [--dir DIR] --play FILE\n",
               why);
  return 2;
}

// A script larger than this is not one a person wrote or a test made: it is refused before it is parsed.
constexpr std::size_t kMaxScriptBytes = 4u << 20;

// Raised when a screenshot cannot be written: the run ends there, with status 1, since whatever checks the
// pictures afterwards would find none.
struct ShotFailed {};

void WriteShot(platform::Application& app, const std::string& file) {
  const std::string failure = headless::WriteScreenshot(app, file);
  if (failure.empty()) return;
  std::fprintf(stderr, "rotorix-sim: cannot write %s: %s\n", file.c_str(), failure.c_str());
  throw ShotFailed{};
}

// The script's text; only a regular file of a sensible size (never a FIFO, a device or a folder).
std::optional<std::string> ReadScript(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (const files::FileFailure failure = files::ReadRegularFile(path, kMaxScriptBytes, bytes)) {
    std::string why = files::Describe(path, failure);
    if (failure.err == files::kFileTooLarge)
      why += " (the largest script is " + std::to_string(kMaxScriptBytes >> 20) + " MiB)";
    std::fprintf(stderr, "rotorix-sim: %s\n", why.c_str());
    return std::nullopt;
  }
  return std::string(bytes.begin(), bytes.end());
}

// A replay played back from its start to its end, its trace on standard output: what happened frame by
// frame in a mission recorded by the game. 0 when it played as recorded, 1 when it differed, 2 when it
// could not be played.
int PlayReplay(const Options& opt) {
  platform::replay::ReplayFile replay;
  try {
    replay = platform::replay::ReadReplayFile(opt.play);
  } catch (const platform::replay::ReplayError& e) {
    std::fprintf(stderr, "rotorix-sim: %s\n", e.what());
    return 2;
  }
  if (!opt.dir.empty() && os::ChangeFolder(opt.dir) != 0) return Usage(("cannot enter " + opt.dir).c_str());
  os::SetEnv("SDL_NO_SIGNAL_HANDLERS", "1");
  try {
    headless::HeadlessSession session;
    const program::ReplayResult result = program::PlayBack(replay, nullptr, {}, stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", program::VerifyLine(opt.play, replay, result).c_str());
    return result.mismatchFrame ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rotorix-sim: %s: %s\n", opt.play.c_str(), e.what());
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  os::BinaryStandardOutput();
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--at" && i + 1 < argc) {
      if (!ParseTimeOfDay(argv[++i], &opt.startOfDayMs)) return Usage("--at takes HH:MM:SS.mmm");
    } else if (arg == "--dir" && i + 1 < argc) {
      opt.dir = argv[++i];
    } else if (arg == "--config" && i + 1 < argc) {
      opt.config = std::filesystem::absolute(argv[++i]).string();  // the folder changes with --dir
    } else if (arg == "--record" && i + 1 < argc) {
      opt.record =
          std::filesystem::absolute(argv[++i]).string();  // as --config: named from where it was started
    } else if (arg == "--play" && i + 1 < argc) {
      opt.play = std::filesystem::absolute(argv[++i]).string();
    } else if (arg == "--no-audio-device") {
      opt.audioDevice = false;
    } else if (opt.script.empty() && arg.rfind("--", 0) != 0) {
      opt.script = arg;
    } else {
      return Usage(("unexpected argument " + arg).c_str());
    }
  }
  if (!opt.play.empty()) {
    if (!opt.script.empty() || !opt.record.empty()) return Usage("--play takes no script");
    return PlayReplay(opt);
  }
  if (opt.script.empty()) return Usage("no script");

  const std::optional<std::string> text = ReadScript(opt.script);
  if (!text) return 2;
  std::vector<headless::Command> commands;
  try {
    commands = headless::ParseScript(*text);
  } catch (const headless::ScriptError& e) {
    std::fprintf(stderr, "%s:%d: %s\n", opt.script.c_str(), e.line, e.message.c_str());
    return 2;
  }
  settings::SettingsFile settingsFile(
      opt.config, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  if (!opt.dir.empty() && os::ChangeFolder(opt.dir) != 0) return Usage(("cannot enter " + opt.dir).c_str());

  // SDL would turn SIGTERM and SIGINT into quit events, which no script ever reads: they keep their own
  // meaning and end the runner at once.
  os::SetEnv("SDL_NO_SIGNAL_HANDLERS", "1");
  std::optional<headless::HeadlessSession> session;
  try {
    session.emplace();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rotorix-sim: %s\n", e.what());
    return 1;
  }
  platform::VirtualClock clock(opt.startOfDayMs);
  platform::Trace trace(clock, stdout);
  headless::ScriptEventSource events(clock, std::move(commands));
  std::unique_ptr<program::MissionRecording> recording;
  // The script is over: stop where the program stands, without taking the
  // screens, the decoders and the sound device down one by one; a mission
  // being recorded is kept as far as it went.
  events.onEnd = [&trace, &recording] {
    if (recording) recording->Finish();
    trace.Emit(platform::TraceEvent("end"));
    std::_Exit(FinishTrace(0));
  };
  program::ProgramSetup setup{clock, events, trace, nullptr, opt.audioDevice};
  setup.settings = &settingsFile;
  int status = 0;
  try {
    status = program::RunProgram(setup, [&](program::Program& program) {
      if (!opt.record.empty()) recording = std::make_unique<program::MissionRecording>(program, opt.record, false);
      events.onShot = [&program](const std::string& file) { WriteShot(program.App(), file); };
      events.onClipboard = [&program](const std::string& text) { program.App().GetClipboard().SetText(text); };
      // Pixels that no shot will read are not drawn; the trace is the same.
      program.App().SetPixelsWatched([&events] { return events.ShotsAhead(); });
    });
  } catch (const ShotFailed&) {
    std::_Exit(FinishTrace(1));
  }
  trace.Emit(platform::TraceEvent("exit").Int("status", status));
  return FinishTrace(status);
}
