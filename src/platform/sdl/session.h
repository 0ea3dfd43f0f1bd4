#pragma once
// SDL started for the program's life, and the system's own message box for
// the errors that come before the game's window can show one.
#include <string>

namespace rotorix::platform {

class SdlSession {
 public:
  // Throws GameError when SDL's video cannot start.
  SdlSession();
  ~SdlSession();
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

// A box with an error icon and an OK button, outside the game's window;
// returns when it is closed. Does nothing when no display can show it. A
// SIGTERM or SIGINT while it is up closes it and ends the program by that
// signal, leaving no process of the box behind.
void ShowSystemErrorBox(const std::string& caption, const std::string& text);

}  // namespace rotorix::platform
