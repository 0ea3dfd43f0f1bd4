/*
 * Turns a script's text into a list of commands and plays that list to the event loop as input.
 * Parsing settles words, names and ranges first, so playing works on stored values. The loop asks
 * for input with a deadline; a wait moves the virtual clock, and the other commands take effect at
 * its present reading. The place in the list, the end of a wait under way and a release still owed
 * are kept between calls, so one wait can span several of them.
 */
#include "platform/headless/script.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/toolkit/keymap.h"
#include "settings/key_names.h"

namespace rotorix::platform::headless {

using K = InputEvent::Kind;

namespace {

// strtol stops at the first character it cannot use, so the end pointer must stand at the word's
// end: "12a" is refused. A number too big for a long comes back as the largest or smallest long,
// which fails the range check with the limits used here.
long Number(const std::string& word, int line, long lo, long hi) {
  char* end = nullptr;
  const long v = std::strtol(word.c_str(), &end, 10);
  if (word.empty() || *end != '\0' || v < lo || v > hi) {
    throw ScriptError{line, "expected a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                                ": '" + word + "'"};
  }
  return v;
}

// eventVk is provisional: Next works it out again from tableVk, as the Num Lock state is known
// only when the script plays.
InputEvent KeyEvent(K kind, const std::string& name, int line) {
  const int vk = VkFromName(name.c_str());
  if (vk == 0) throw ScriptError{line, "unknown key '" + name + "'"};
  InputEvent e;
  e.kind = kind;
  e.tableVk = vk;
  e.eventVk = vk;
  return e;
}

// A plain joystick or a game controller, told apart only by how they name
// what they have: "joy attach|detach", "joy button N down|up" (1 to 32),
// "joy axis x|y VALUE"; "pad attach|detach", "pad button NAME down|up" (SDL's
// names: a, b, x, y, start, dpup ...), "pad axis leftx|lefty VALUE".
InputEvent DeviceEvent(const std::string& verb, const std::string& a, const std::string& b,
                       const std::string& c, int line) {
  const bool pad = verb == "pad";
  InputEvent e;
  if (a == "attach" || a == "detach") {
    // Detaching gives the same event for both kinds of device; attaching keeps them apart.
    e.kind = a == "detach" ? K::JoyDetach : pad ? K::PadAttach : K::JoyAttach;
    return e;
  }
  if (a != "button" && a != "axis") throw ScriptError{line, "unknown " + verb + " command '" + a + "'"};
  if (b.empty() || c.empty()) throw ScriptError{line, "'" + verb + " " + a + "' takes 2 argument(s)"};
  if (a == "button") {
    if (c != "down" && c != "up") throw ScriptError{line, verb + " button takes down or up"};
    e.kind = K::JoyButton;
    if (pad) {
      const std::optional<settings::PadButton> button = settings::PadButtonFromName(b);
      if (!button) throw ScriptError{line, "no controller button named '" + b + "'"};
      e.index = static_cast<int>(*button);
    } else {
      // Scripts count joystick buttons from 1, events from 0: button 32 becomes index 31.
      e.index = static_cast<int>(Number(b, line, 1, 32)) - 1;
    }
    e.down = c == "down";
    return e;
  }
  const std::string x = pad ? "leftx" : "x", y = pad ? "lefty" : "y";
  if (b != x && b != y) throw ScriptError{line, verb + " axis takes " + x + " or " + y};
  e.kind = K::JoyAxis;
  e.index = b == x ? 0 : 1;
  e.value = static_cast<int>(Number(c, line, -32768, 32767));
  return e;
}

// "\n" in a script's text stands for a line break, "\\" for a backslash.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The second character is consumed with the first, so an escaped backslash followed by n stays
    // a backslash and an n. A backslash before another character, or at the very end, is kept as
    // it is.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[++i] == 'n' ? '\n' : '\\';
    } else {
      out += text[i];
    }
  }
  return out;
}

Command ParseLine(const std::string& raw, int line) {
  std::istringstream in(raw);
  std::string verb, a, b, c;
  in >> verb >> a >> b >> c;
  Command cmd;
  cmd.line = line;
  cmd.kind = Command::Kind::Event;
  auto needs = [&](int n) {
    const int have = !a.empty() + !b.empty() + !c.empty();
    if (have != n) throw ScriptError{line, "'" + verb + "' takes " + std::to_string(n) + " argument(s)"};
  };
  if (verb == "wait") {
    needs(1);
    cmd.kind = Command::Kind::Wait;
    cmd.waitMs = Number(a, line, 0, 1'000'000'000);
  } else if (verb == "down" || verb == "up" || verb == "press") {
    needs(1);
    cmd.event = KeyEvent(verb == "up" ? K::KeyUp : K::KeyDown, a, line);
    cmd.pressUp = verb == "press";
  } else if (verb == "numlock") {
    needs(1);
    if (a != "on" && a != "off") throw ScriptError{line, "numlock takes on or off"};
    cmd.kind = Command::Kind::NumLock;
    cmd.numLock = a == "on";
  } else if (verb == "text") {
    // The line arrives trimmed, so the verb stands at 0 and this is 4. One separator is dropped
    // and the rest kept: with two spaces after the verb the text begins with a space.
    const std::size_t at = raw.find("text") + 4;
    cmd.event.kind = K::Text;
    cmd.event.text = at < raw.size() ? raw.substr(at + 1) : "";
  } else if (verb == "click" || verb == "move" || verb == "mousedown" || verb == "mouseup") {
    needs(2);
    cmd.event.kind = verb == "move" ? K::MouseMove : verb == "mouseup" ? K::MouseUp : K::MouseDown;
    cmd.event.x = static_cast<int>(Number(a, line, 0, 799));
    cmd.event.y = static_cast<int>(Number(b, line, 0, 599));
    cmd.pressUp = verb == "click";
  } else if (verb == "focus") {
    needs(1);
    if (a != "in" && a != "out") throw ScriptError{line, "focus takes in or out"};
    cmd.event.kind = a == "in" ? K::FocusIn : K::FocusOut;
  } else if (verb == "close" || verb == "terminate") {
    // The window's close command (Alt+F4, the title bar's button), or a termination signal.
    needs(0);
    cmd.event.kind = verb == "close" ? K::Quit : K::Terminate;
  } else if (verb == "joy" || verb == "pad") {
    cmd.event = DeviceEvent(verb, a, b, c, line);
  } else if (verb == "clipboard") {
    cmd.kind = Command::Kind::Clipboard;
    // Nine letters and one separator make 10. A bare command is 9 long, and min keeps substr from
    // throwing there: the text is then empty.
    cmd.file = Unescaped(raw.substr(std::min(raw.size(), raw.find("clipboard") + 10)));
  } else if (verb == "shot") {
    const std::size_t at = raw.find("shot") + 4;
    cmd.kind = Command::Kind::Shot;
    cmd.file = at < raw.size() ? raw.substr(at + 1) : "";
    if (cmd.file.empty()) throw ScriptError{line, "shot needs a file name"};
  } else {
    throw ScriptError{line, "unknown command '" + verb + "'"};
  }
  return cmd;
}

std::string Trimmed(const std::string& s) {
  // The carriage return counts as blank because getline splits at the line feed and leaves it on
  // lines with Windows endings.
  const auto from = s.find_first_not_of(" \t\r");
  if (from == std::string::npos) return "";
  const auto to = s.find_last_not_of(" \t\r");
  return s.substr(from, to - from + 1);
}

}  // namespace

std::vector<Command> ParseScript(const std::string& text) {
  std::vector<Command> out;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    // Counted before blank and # lines are skipped, so an error names the line's place in the
    // script's own text.
    ++line;
    const std::string s = Trimmed(raw);
    if (s.empty() || s[0] == '#') continue;
    out.push_back(ParseLine(s, line));
  }
  return out;
}

ScriptEventSource::ScriptEventSource(VirtualClock& clock, std::vector<Command> commands)
    : clock_(clock), commands_(std::move(commands)) {
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    // With the last shot at index 2 this ends as 3, and ShotsAhead holds while next_ is 0 to 2.
    if (commands_[i].kind == Command::Kind::Shot) shotsEnd_ = i + 1;
  }
}

std::optional<InputEvent> ScriptEventSource::Next(std::int64_t deadlineMs) {
  if (pendingUp_) {
    auto up = std::move(pendingUp_);
    // A moved-from optional still holds a value, so without the reset the release would be given
    // again on the next call.
    pendingUp_.reset();
    return up;
  }
  while (next_ < commands_.size()) {
    const Command& cmd = commands_[next_];
    switch (cmd.kind) {
      case Command::Kind::Wait: {
        // The end is fixed once per wait. At 1000 ms, "wait 500" ends at 1500; a deadline of 1200
        // moves the clock to 1200 and returns nothing, and the next call goes on toward 1500.
        if (waitEnd_ < 0) waitEnd_ = clock_.NowMs() + cmd.waitMs;
        if (deadlineMs < waitEnd_) {  // something is due first: let it run
          clock_.AdvanceTo(deadlineMs);
          return std::nullopt;
        }
        clock_.AdvanceTo(waitEnd_);
        waitEnd_ = -1;
        ++next_;
        break;
      }
      case Command::Kind::NumLock:
        numLock_ = cmd.numLock;
        ++next_;
        break;
      case Command::Kind::Shot:
        // next_ moves on after the callback, so ShotsAhead is still true while the last shot is
        // taken.
        if (onShot) onShot(cmd.file);
        ++next_;
        break;
      case Command::Kind::Clipboard:
        if (onClipboard) onClipboard(cmd.file);
        ++next_;
        break;
      case Command::Kind::Event: {
        InputEvent e = cmd.event;
        ++next_;
        if (e.kind == K::KeyDown || e.kind == K::KeyUp) {
          e.eventVk = ScreenVk(e.tableVk, numLock_);
          // A press does not count as held, since its release follows at once.
          held_.set(static_cast<std::size_t>(e.tableVk), e.kind == K::KeyDown && !cmd.pressUp);
        }
        if (e.kind == K::FocusIn) e.held = held_;
        if (cmd.pressUp) {
          // Copied after eventVk is set, so the release carries the same key code, or mouse
          // position, as its down.
          pendingUp_ = e;
          pendingUp_->kind = e.kind == K::MouseDown ? K::MouseUp : K::KeyUp;
        }
        return e;
      }
    }
  }
  if (onEnd) onEnd();
  throw ScriptEnded{};
}

}  // namespace rotorix::platform::headless
