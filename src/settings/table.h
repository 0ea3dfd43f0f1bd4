#pragma once
// Every setting, once: where it lives in rotorix.ini and how its value reads and writes there, its line on
// the options screen and how Left and Right step it, what it must agree with, and whether it changes how
// a mission answers the player. The file, the options screen and the replays all work from this table,
// so that they can never disagree, and a new setting is one row here (and its field in Settings).
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace rotorix::settings {

struct Setting {
  const char* section;
  const char* name;
  const char* comment;  // the line above it in a file the game writes
  // "" when the file's value was put into the settings, else why it was not ("is not a whole number
  // from 0 to 100"); the value as the file writes it.
  std::string (*read)(std::string_view value, Settings& s);
  std::string (*write)(const Settings& s);
  // Its line on the options screen; none when the screen does not show it.
  const char* caption = nullptr;
  // Left and Right on that line: one step along the values (-1 or 1).
  void (*step)(Settings& s, int step) = nullptr;
  // Or a line of an action's keys, which Enter adds to and Delete cuts to the first.
  std::optional<Action> keysOf = std::nullopt;
  // What the value must agree with among the others: "" when it does, else why not ("is the back
  // button too"). The file refuses a value that does not as it refuses a bad one; the options screen
  // steps past it.
  std::string (*check)(const Settings& s) = nullptr;
  // Whether it changes how a mission answers the player: a replay must carry it.
  bool affectsPlay = false;

  // The controller's settings, which the options screen lists once a controller has been used.
  bool ForController() const { return std::string_view(section) == "controller"; }
  // The accessibility settings, which the options screen lists after DEFAULTS.
  bool ForAccess() const { return std::string_view(section) == "access"; }
  std::string Value(const Settings& s) const { return write(s); }
  // The row's setting put back to its default, the others as they are.
  void Reset(Settings& s) const { read(write(Settings{}), s); }
  bool Agrees(const Settings& s) const { return !check || check(s).empty(); }
  // One step of Left or Right, past the values that do not agree with the others.
  void Step(Settings& s, int direction) const;
};

// The rows in the file's order, which is the options screen's order too.
std::span<const Setting> Table();
// The row of section's key name; none when the game has no such key.
const Setting* FindSetting(std::string_view section, std::string_view name);

}  // namespace rotorix::settings
