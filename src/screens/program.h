#pragma once
// The program: the application object, the six screens made once in order,
// the start-up chain (intro, music, sound, pilot name and map, main menu) and
// the end from the menu.
#include <functional>
#include <memory>

#include "platform/application.h"
#include "platform/sound.h"
#include "screens/screens.h"

namespace rotorix::screens {

struct ProgramSetup {
  platform::Clock& clock;
  platform::EventSource& events;
  platform::Trace& trace;
  platform::Presenter* presenter = nullptr;  // none: nothing is uploaded to a window
  bool audioDevice = true;                   // false: opening the sound device fails
};

class Program {
 public:
  // Makes the application and the six screens; throws when a screen cannot
  // be made (a media file that does not open, for one).
  explicit Program(const ProgramSetup& setup);
  ~Program();
  // Shows the game screen, whose display runs the start-up chain, then runs
  // the event loop until the game screen closes. Returns the exit status.
  int Run();

  platform::Application& App() { return *app_; }
  Screens& Forms() { return screens_; }
  void StartupChain();

 private:
  std::unique_ptr<platform::AudioDevice> audio_;
  std::unique_ptr<platform::Application> app_;
  Screens screens_;
  struct Owned;
  std::unique_ptr<Owned> owned_;
};

// The program entry: makes the program and runs it. An error while the
// screens are made is fatal: "Application Error" on stderr (and in a system
// box when showBox), exit status 1.
int RunProgram(const ProgramSetup& setup, bool showBox, const std::function<void(Program&)>& onCreated = {});

}  // namespace rotorix::screens
