// Rotorix: a helicopter over a chosen map hunts a monster that jumps around.
// The program entry: SDL, the real clock and the window (full screen, or a
// window with --window), then the program itself; or a replay watched in the
// window (--play) or verified without a display (--verify).
#include <cstdio>
#include <exception>

#include "assets/catalogue.h"
#include "platform/headless/session.h"
#include "platform/replay/viewer.h"
#include "platform/sdl/event_source.h"
#include "platform/sdl/folders.h"
#include "platform/sdl/session.h"
#include "platform/sdl/window.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/trace.h"
#include "screens/command_line.h"
#include "screens/data_folder.h"
#include "screens/program.h"
#include "screens/replays.h"

namespace {

using namespace rotorix;

platform::SdlWindow::Mode ModeOf(const screens::CommandLine& line) {
  return line.window ? platform::SdlWindow::Mode::Windowed : platform::SdlWindow::Mode::FullScreen;
}

int Play(const screens::CommandLine& commandLine) {
  platform::SdlSession sdl;
  platform::RealClock clock;
  platform::SdlWindow window("Kordavan", assets::ScreenPicture("icon"), ModeOf(commandLine));
  platform::SdlEventSource events(clock, &window);
  platform::Trace trace;  // off
  screens::ProgramSetup setup{clock, events, trace, &window};
  setup.systemBox = platform::ShowSystemErrorBox;
  std::unique_ptr<screens::MissionRecording> recording;
  return screens::RunProgram(
      setup,
      [&](screens::Program& program) {
        recording = std::make_unique<screens::MissionRecording>(program, commandLine.record);
      },
      [&](screens::Program&) { recording->Finish(); });
}

int Watch(const screens::CommandLine& commandLine) {
  const std::string& file = commandLine.replays.front();
  platform::replay::ReplayFile replay;
  try {
    replay = platform::replay::ReadReplayFile(file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rotorix: %s\n", e.what());
    return 2;
  }
  platform::SdlSession sdl;
  platform::RealClock clock;
  platform::SdlWindow window("Kordavan", assets::ScreenPicture("icon"), ModeOf(commandLine));
  platform::SdlEventSource controls(clock, &window);
  platform::replay::Viewer viewer(clock, controls, [&window] { window.Repaint(); });
  try {
    screens::PlayBack(replay, &window, [&viewer](std::int64_t from, std::int64_t to) { return viewer.Pace(from, to); });
  } catch (const platform::replay::ReplayError& e) {
    std::fprintf(stderr, "rotorix: %s: %s\n", file.c_str(), e.what());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --help, --version and a bad command line are answered without a display.
  const screens::CommandLine commandLine = screens::ParseCommandLine({argv + 1, argv + argc});
  if (auto status = screens::AnswerWithoutPlaying(commandLine)) return *status;
  try {
    screens::EnterDataFolder(commandLine.data, platform::ProgramFolder(), platform::MakePerUserFolder);
    switch (commandLine.action) {
      case screens::CommandLine::Action::Verify: {
        platform::headless::HeadlessSession session;
        return screens::VerifyReplays(commandLine.replays);
      }
      case screens::CommandLine::Action::Watch:
        return Watch(commandLine);
      default:
        return Play(commandLine);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Application Error: %s\n", e.what());
    platform::ShowSystemErrorBox("Application Error", e.what());
    return 1;
  }
}
