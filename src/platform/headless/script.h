#pragma once
// The headless runner's script: one command a line, read as input events on
// the virtual clock.
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/clock.h"
#include "platform/toolkit/events.h"

namespace rotorix::platform::headless {

struct Command {
  enum class Kind { Wait, Event, NumLock, Shot, Clipboard };
  Kind kind = Kind::Wait;
  int line = 0;
  std::int64_t waitMs = 0;
  InputEvent event;
  bool pressUp = false;  // `press`: an up follows the down at the same instant
  bool numLock = true;
  std::string file;  // `shot`: the picture's file; `clipboard`: the text put there
};

struct ScriptError {
  int line;
  std::string message;
};

// Parses the whole script first, so a bad line stops the run before it starts.
std::vector<Command> ParseScript(const std::string& text);  // throws ScriptError

// Raised when the script has run out and onEnd did not end the process.
struct ScriptEnded {};

class ScriptEventSource final : public EventSource {
 public:
  ScriptEventSource(VirtualClock& clock, std::vector<Command> commands);
  std::optional<InputEvent> Next(std::int64_t deadlineMs) override;
  // Writes the screen as it is now to a PNG file.
  std::function<void(const std::string& file)> onShot;
  // Puts text on the clipboard, as another program would.
  std::function<void(const std::string& text)> onClipboard;
  // Called where the script runs out, before ScriptEnded is raised: the
  // runner may end the process right there.
  std::function<void()> onEnd;
  // Whether a `shot` is still to come: until then somebody may look at the
  // screen's pixels, after it nobody will.
  bool ShotsAhead() const { return next_ < shotsEnd_; }
  // Whether every command has been given, the last press's release too.
  bool Ended() const { return next_ >= commands_.size() && !pendingUp_; }

 private:
  VirtualClock& clock_;
  std::vector<Command> commands_;
  std::size_t next_ = 0;
  std::size_t shotsEnd_ = 0;   // one past the last `shot`; 0 when there is none
  std::int64_t waitEnd_ = -1;  // the end of the wait under way
  bool numLock_ = true;
  std::bitset<256> held_;  // the keys the script holds down, for a focus that comes back
  std::optional<InputEvent> pendingUp_;
};

}  // namespace rotorix::platform::headless
