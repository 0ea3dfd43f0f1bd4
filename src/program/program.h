#pragma once
// The program: the application object, the six screens made once in order,
// the start-up chain (intro, music, sound, pilot name and map, main menu) and
// the end from the menu.
#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit/application.h"
#include "platform/toolkit/sound.h"
#include "screens/screens.h"
#include "settings/settings_file.h"

namespace rotorix::program {

struct ProgramSetup {
  platform::Clock& clock;
  platform::EventSource& events;
  platform::Trace& trace;
  platform::Presenter* presenter = nullptr;  // none: nothing is uploaded to a window
  bool audioDevice = true;                   // false: opening the sound device fails
  platform::Clipboard* clipboard = nullptr;  // none: the program keeps its own
  // The system's own error box, for a failure before the game's window can
  // show one; none in headless runs.
  std::function<void(const std::string& caption, const std::string& text)> systemBox = {};
  // The player's settings and the file they are saved to; none: the defaults, never saved.
  settings::SettingsFile* settings = nullptr;
};

class Program {
 public:
  // Makes the application and the six screens; throws when a screen cannot
  // be made (a media file that does not open, for one).
  explicit Program(const ProgramSetup& setup);
  ~Program();
  // Shows the game screen, whose display runs the start-up chain, then runs
  // the event loop until the game screen closes. Returns the exit status:
  // 1 when the display cannot be set up.
  int Run();

  platform::Application& App() { return *app_; }
  screens::Screens& Forms() { return screens_; }
  void StartupChain();
  // Puts settings in force at once: the volumes, the picture's scaling, the keys.
  void ApplySettings(const settings::Settings& values);
  settings::SettingsFile& Settings() { return *settings_; }

 private:
  bool ShowGameWindow();
  void TraceSettings();
  std::function<void(const std::string&, const std::string&)> systemBox_;
  platform::Presenter* presenter_;
  settings::DisplayMode shownMode_ = settings::DisplayMode::FullScreen;  // the last the settings asked for
  std::unique_ptr<settings::SettingsFile> defaults_;  // when the setup names no settings
  settings::SettingsFile* settings_;
  std::unique_ptr<platform::AudioDevice> audio_;
  std::unique_ptr<platform::Application> app_;
  screens::Screens screens_;
  struct Owned;
  std::unique_ptr<Owned> owned_;
};

// The program entry: makes the program and runs it. An error while the
// screens are made is fatal: "Application Error" on stderr (and in the
// system's box when the setup has one), exit status 1.
// onEnded runs once the loop has ended, with the program still whole.
int RunProgram(const ProgramSetup& setup, const std::function<void(Program&)>& onCreated = {},
               const std::function<void(Program&)>& onEnded = {});

}  // namespace rotorix::program
