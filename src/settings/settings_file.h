#pragma once
// The settings file, rotorix.ini: read at start, written with every setting
// at its default when it is missing, and rewritten when the options screen
// changes something. A rewrite changes only the values that changed and keeps
// every other line (sections, keys and comments the game does not know) as it
// was. Adding a setting is one row in the table of keys (settings_file.cpp).
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace rotorix::settings {

// The player's own file: $XDG_CONFIG_HOME/rotorix/rotorix.ini, or
// $HOME/.config/rotorix/rotorix.ini when that is unset or not an absolute
// path; "" when neither is known.
std::string PlayerSettingsPath(const char* xdgConfigHome, const char* home);

// A file's text read as settings. Each bad line is one warning for stderr:
// "rotorix.ini:7: music: \"loud\" is not a whole number from 0 to 100; using 100".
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

// One setting's value as the file writes it ("music" gives "100", "controller.fire"
// "a"); "" for a key there is not.
std::string SettingValue(const Settings& values, std::string_view key);

// A whole file with every setting at its value and a one-line comment each.
std::string FileText(const Settings& values);
// The parsed file's text with the values that differ from what it held
// changed in place (or added to their section), every other byte kept.
std::string UpdatedText(const ParsedFile& file, const Settings& values);

// The settings the game runs with, and the file they come from.
class SettingsFile {
 public:
  using Report = std::function<void(const std::string& line)>;
  // Reads the file at path, or writes it with the defaults when there is
  // none; "" means no file at all: the defaults, never written. Every
  // problem is one line to report, and the defaults stand in.
  SettingsFile(std::string path, Report report);

  const std::string& Path() const { return path_; }
  const Settings& Values() const { return file_.values; }
  // Writes the values when they differ from the file's, through a temporary
  // file renamed over it. False, after one reported line, when it cannot.
  bool Save(const Settings& values);

 private:
  bool Write(const std::string& text);
  std::string path_;
  Report report_;
  ParsedFile file_;
  bool writable_ = false;  // read, or missing: a file that could not be read is never replaced
};

}  // namespace rotorix::settings
