// Rotorix: a helicopter over a chosen map hunts a monster that jumps around.
// The program entry: SDL, the real clock and the window (full screen, or a
// window with --window), then the program itself.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "assets/catalogue.h"
#include "platform/sdl/clipboard.h"
#include "platform/sdl/event_source.h"
#include "platform/sdl/folders.h"
#include "platform/sdl/session.h"
#include "platform/sdl/window.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/trace.h"
#include "screens/command_line.h"
#include "screens/data_folder.h"
#include "screens/program.h"
#include "settings/settings_file.h"

int main(int argc, char** argv) {
  using namespace rotorix;
  // A console closed under the game (stderr on a pipe nobody reads) is no reason to end it: a failed write
  // of an error line is only a line lost, and the error box still shows.
  std::signal(SIGPIPE, SIG_IGN);
  // --help, --version and a bad command line are answered without a display.
  const screens::CommandLine commandLine = screens::ParseCommandLine({argv + 1, argv + argc});
  if (auto status = screens::AnswerWithoutPlaying(commandLine)) return *status;
  try {
    // Read before the data folder becomes the current one, so that --config names a file as the shell does.
    std::string settingsPath = commandLine.config.value_or(
        settings::PlayerSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
    if (!settingsPath.empty()) settingsPath = std::filesystem::absolute(settingsPath).string();
    settings::SettingsFile settingsFile(
        settingsPath, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    const settings::Settings& chosen = settingsFile.Values();
    screens::EnterDataFolder(commandLine.data, platform::ProgramFolder(), platform::MakePerUserFolder);
    platform::SdlSession sdl;
    platform::RealClock clock;
    const bool windowed = commandLine.window.value_or(chosen.mode == settings::DisplayMode::Window);
    platform::SdlWindow window(
        "Kordavan", assets::ScreenPicture("icon"),
        windowed ? platform::SdlWindow::Mode::Windowed : platform::SdlWindow::Mode::FullScreen,
        commandLine.monitor.value_or(chosen.screen));
    platform::SdlEventSource events(clock, &window);
    platform::Trace trace;  // off
    platform::SdlClipboard clipboard;
    screens::ProgramSetup setup{clock, events, trace, &window};
    setup.clipboard = &clipboard;
    setup.systemBox = platform::ShowSystemErrorBox;
    setup.settings = &settingsFile;
    return screens::RunProgram(setup);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Application Error: %s\n", e.what());
    platform::ShowSystemErrorBox("Application Error", e.what());
    return 1;
  }
}
