// Rotorix: a helicopter over a chosen map hunts a monster that jumps around.
// The program entry: SDL, the real clock and the window (full screen, or a
// window with --window), then the program itself.
#include <cstdio>
#include <exception>

#include "assets/catalogue.h"
#include "platform/sdl/event_source.h"
#include "platform/sdl/folders.h"
#include "platform/sdl/session.h"
#include "platform/sdl/window.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/trace.h"
#include "screens/command_line.h"
#include "screens/data_folder.h"
#include "screens/program.h"

int main(int argc, char** argv) {
  using namespace rotorix;
  // --help, --version and a bad command line are answered without a display.
  const screens::CommandLine commandLine = screens::ParseCommandLine({argv + 1, argv + argc});
  if (auto status = screens::AnswerWithoutPlaying(commandLine)) return *status;
  try {
    screens::EnterDataFolder(commandLine.data, platform::ProgramFolder(), platform::MakePerUserFolder);
    platform::SdlSession sdl;
    platform::RealClock clock;
    const auto mode =
        commandLine.window ? platform::SdlWindow::Mode::Windowed : platform::SdlWindow::Mode::FullScreen;
    platform::SdlWindow window("Kordavan", assets::ScreenPicture("icon"), mode,
                               commandLine.monitor.value_or(1));
    platform::SdlEventSource events(clock, &window);
    platform::Trace trace;  // off
    screens::ProgramSetup setup{clock, events, trace, &window};
    setup.systemBox = platform::ShowSystemErrorBox;
    return screens::RunProgram(setup);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Application Error: %s\n", e.what());
    platform::ShowSystemErrorBox("Application Error", e.what());
    return 1;
  }
}
