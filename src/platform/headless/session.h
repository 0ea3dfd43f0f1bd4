#pragma once
// The headless backend: SDL's dummy video and audio drivers, no window, and
// the screen written to a PNG file when a script asks for it.
#include <string>

namespace rotorix::platform {
class Application;
}

namespace rotorix::platform::headless {

class HeadlessSession {
 public:
  // Throws GameError when SDL cannot start even on its dummy drivers.
  HeadlessSession();
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;
};

// The screen as it is now, as an 800x600 PNG file. Returns an empty string,
// or why the file could not be written.
std::string WriteScreenshot(Application& app, const std::string& file);

}  // namespace rotorix::platform::headless
