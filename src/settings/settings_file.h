#pragma once
// The settings file, rotorix.ini: read at start, written with every setting
// at its default when it is missing, and updated when the player changes
// something. An update changes only the values the player changed and keeps
// every other line (sections, keys and comments the game does not know, and
// whatever another program wrote meanwhile) as it is on disk. The keys are
// the rows of the settings table (table.h).
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace rotorix::settings {

// A settings file is a few dozen short lines; anything far larger is not one.
// The game reads no larger file, so it never writes one.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The player's own file: $XDG_CONFIG_HOME/rotorix/rotorix.ini, or
// $HOME/.config/rotorix/rotorix.ini when that is unset or not an absolute
// path; "" when neither is known.
std::string PlayerSettingsPath(const char* xdgConfigHome, const char* home);

// A file's text read as settings. Each bad line is one warning for stderr:
// "rotorix.ini:7: music: \"loud\" is not a whole number from 0 to 100; using 100".
// A line ends with LF, CR LF or a lone CR (old Mac editors).
struct ParsedFile {
  Settings values;
  std::vector<std::string> warnings;

  // Where the text holds each key ("section\nname": its line and value as
  // read) and each section (its last line), so a rewrite can keep the rest.
  struct Placed {
    int line = 0;  // 0-based
    std::string value;
  };
  std::string text;
  std::map<std::string, Placed> keys;
  std::map<std::string, int> sectionEnds;
};
ParsedFile ParseSettings(std::string_view text, std::string_view fileName);

// Each setting's section, key and value as the file writes it, in the file's order.
void ForEachSetting(
    const Settings& values,
    const std::function<void(const char* section, const char* key, const std::string& value)>& visit);

// A whole file with every setting at its value and a one-line comment each.
std::string FileText(const Settings& values);
// The parsed file's text with the values that differ from what it held
// changed in place (or added to their section), every other byte kept; new
// lines end as the file's first line does.
std::string UpdatedText(const ParsedFile& file, const Settings& values);

// The settings the game runs with, and the file they come from.
class SettingsFile {
 public:
  using Report = std::function<void(const std::string& line)>;
  // ReadOnly: for the commands that only read (watching a replay), which
  // never make or change the file.
  enum class Use { ReadWrite, ReadOnly };
  // Reads the file at path, or writes it with the defaults when there is
  // none; "" means no file at all: the defaults, never written. Every
  // problem is one line to report, and the defaults stand in.
  SettingsFile(std::string path, Report report, Use use = Use::ReadWrite);

  const std::string& Path() const { return path_; }
  // The settings in force: as read, then as last saved (or tried to be).
  const Settings& Values() const { return values_; }
  // Puts values in force and updates the file with what differs from the
  // values in force before: the file is read again as it is now, those keys
  // alone are changed, and nobody else's update can come between the read
  // and the rename. False, after one reported line, when it cannot be
  // saved; the values are in force all the same, for the rest of the run.
  bool Save(const Settings& values);

 private:
  bool ReadForUpdate(ParsedFile& out);
  bool Write(const std::string& text);
  std::string path_;
  Report report_;
  Settings values_;
  bool writable_ = false;  // read, or made: a file that could not be read is never replaced
};

}  // namespace rotorix::settings
