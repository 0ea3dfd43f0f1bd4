// Rotorix: a helicopter over a chosen map hunts a monster that jumps around.
// The program entry: SDL, the real clock and the window (full screen, or a
// window with --window), then the program itself; or a replay watched in the
// window (--play) or verified without a display (--verify). A test watching the game may ask, by
// ROTORIX_ACCOUNT, for its account of what it shows.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "assets/catalogue.h"
#include "os/files.h"
#include "os/places.h"
#include "os/process.h"
#include "platform/headless/session.h"
#include "platform/replay/labelled_view.h"
#include "platform/replay/viewer.h"
#include "platform/sdl/clipboard.h"
#include "platform/sdl/event_source.h"
#include "platform/sdl/folders.h"
#include "platform/sdl/session.h"
#include "platform/sdl/window.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/trace.h"
#include "program/command_line.h"
#include "program/data_folder.h"
#include "program/program.h"
#include "program/replays.h"
#include "settings/settings_file.h"

namespace {

using namespace rotorix;

// The game's window, full screen or not and on the monitor as the command line says, else the settings.
platform::SdlWindow OpenWindow(const program::CommandLine& line, const settings::Settings& chosen) {
  const bool windowed = line.window.value_or(chosen.mode == settings::DisplayMode::Window);
  return platform::SdlWindow("Kordavan", assets::ScreenPicture("icon"),
                             windowed ? platform::SdlWindow::Mode::Windowed : platform::SdlWindow::Mode::FullScreen,
                             line.monitor.value_or(chosen.screen));
}

// The window comes back next time at the size the player last gave it, and full screen or not as the
// player last left it when that changed during the run (Alt+Enter; the options screen saved its own).
// Only those keys are written, onto the file as it is now, as any save does.
void KeepWindowSize(const platform::SdlWindow& window, bool startedFullScreen,
                    settings::SettingsFile& settingsFile) {
  const auto [w, h] = window.RememberedSize();
  settings::Settings values = settingsFile.Values();
  const settings::Settings before = values;
  values.windowW = w;
  values.windowH = h;
  if (window.FullScreen() != startedFullScreen)
    values.mode = window.FullScreen() ? settings::DisplayMode::FullScreen : settings::DisplayMode::Window;
  if (values != before) settingsFile.Save(values);
}

// The player's settings file: where the system keeps a program's settings, or beside a game unzipped on
// Windows when it may write there.
std::string DefaultSettingsPath() {
  if (const auto folder = os::SettingsFolder(platform::ProgramFolder()))
    return folder->empty() ? "" : (*folder / "rotorix.ini").string();
  return settings::PlayerSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

// The file a test watching the game names in ROTORIX_ACCOUNT, appended to; none when it names none.
// Throws when it cannot be opened: a test that asked for the account must not wait on a file never written.
FilePtr OpenAccount() {
  const auto path = os::GetEnv("ROTORIX_ACCOUNT");
  if (!path || path->empty()) return nullptr;
  FilePtr file(std::fopen(path->c_str(), "ab"));
  if (!file) {
    throw std::runtime_error("ROTORIX_ACCOUNT: cannot write to " + *path + ": " + os::ErrorText(errno));
  }
  return file;
}

int Play(const program::CommandLine& commandLine, settings::SettingsFile& settingsFile, std::FILE* account) {
  const settings::Settings& chosen = settingsFile.Values();
  platform::SdlSession sdl;
  platform::RealClock clock;
  platform::SdlWindow window = OpenWindow(commandLine, chosen);
  window.UseRememberedSize(chosen.windowW, chosen.windowH);
  const bool startedFullScreen = window.FullScreen();
  platform::SdlEventSource events(clock, &window);
  platform::Trace trace = account ? platform::Trace::Account(clock, account) : platform::Trace();
  platform::SdlClipboard clipboard;
  program::ProgramSetup setup{clock, events, trace, &window};
  setup.clipboard = &clipboard;
  setup.systemBox = platform::ShowSystemErrorBox;
  setup.settings = &settingsFile;
  std::unique_ptr<program::MissionRecording> recording;
  const int status = program::RunProgram(
      setup,
      [&](program::Program& program) {
        recording = std::make_unique<program::MissionRecording>(program, commandLine.record);
      },
      [&](program::Program&) { recording->Finish(); });
  KeepWindowSize(window, startedFullScreen, settingsFile);
  return status;
}

int Watch(const program::CommandLine& commandLine, const settings::Settings& chosen) {
  const std::string& file = commandLine.replays.front();
  platform::replay::ReplayFile replay;
  try {
    replay = platform::replay::ReadReplayFile(file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rotorix: %s\n", program::Escaped(e.what()).c_str());
    return 2;
  }
  platform::SdlSession sdl;
  platform::RealClock clock;
  platform::SdlWindow window = OpenWindow(commandLine, chosen);
  window.SetScaling(chosen.scaling, chosen.filter);
  platform::SdlEventSource controls(clock, &window);
  platform::replay::Viewer viewer(
      clock, controls, [&window] { window.Repaint(); }, chosen.pad);
  platform::replay::LabelledView view(window, clock, viewer, replay.header.startMs);
  viewer.SetView(&view);
  // A mission that ended shows its end message for the last 3 s before the menu.
  if (replay.outcome.kind != platform::replay::Outcome::Kind::Abandoned && !replay.actions.empty())
    viewer.SetEndMessageFrom(replay.actions.back().atMs - 3000);
  try {
    program::PlayBack(replay, &view, [&viewer](std::int64_t from, std::int64_t to) { return viewer.Pace(from, to); });
  } catch (const platform::replay::ReplayError& e) {
    std::fprintf(stderr, "rotorix: %s: %s\n", program::Escaped(file).c_str(),
                 program::Escaped(e.what()).c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A console closed under the game (stderr on a pipe nobody reads) is no reason to end it: a failed write
  // of an error line is only a line lost, and the error box still shows.
  os::IgnoreBrokenPipes();
  os::UseParentConsole();
  os::BinaryStandardOutput();
  // --help, --version and a bad command line are answered without a display.
  program::CommandLine commandLine = program::ParseCommandLine(os::Arguments(argc, argv));
  if (auto status = program::AnswerWithoutPlaying(commandLine)) return *status;
  FilePtr account;
  try {
    account = OpenAccount();  // named as the shell names it, before the data folder becomes the current one
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rotorix: %s\n", e.what());
    return 2;
  }
  try {
    // Read before the data folder becomes the current one, so that --config names a file as the shell does.
    // Verifying needs no settings; watching only reads them: neither makes nor changes the file.
    using Action = program::CommandLine::Action;
    std::string settingsPath = commandLine.config.value_or(DefaultSettingsPath());
    if (!settingsPath.empty()) settingsPath = std::filesystem::absolute(settingsPath).string();
    if (commandLine.action == Action::Verify) settingsPath.clear();
    settings::SettingsFile settingsFile(
        settingsPath, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
        commandLine.action == Action::Watch ? settings::SettingsFile::Use::ReadOnly
                                            : settings::SettingsFile::Use::ReadWrite);
    const settings::Settings& chosen = settingsFile.Values();
    // Replays and --record are named as the shell names them, before the game's folder becomes the current one.
    for (std::string& replay : commandLine.replays) replay = std::filesystem::absolute(replay).string();
    if (commandLine.record) {
      commandLine.record = std::filesystem::absolute(*commandLine.record).string();
      if (auto why = platform::replay::CannotWriteTo(*commandLine.record)) {
        std::fprintf(stderr, "rotorix: %s\n", program::Escaped(*why).c_str());
        return 2;
      }
    }
    program::EnterDataFolder(commandLine.data, platform::ProgramFolder(), platform::MakePerUserFolder);
    switch (commandLine.action) {
      case Action::Verify: {
        platform::headless::HeadlessSession session;
        return program::VerifyReplays(commandLine.replays);
      }
      case Action::Watch:
        return Watch(commandLine, chosen);
      default:
        return Play(commandLine, settingsFile, account.get());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Application Error: %s\n", e.what());
    platform::ShowSystemErrorBox("Application Error", e.what());
    return 1;
  }
}
