#include "settings/settings_file.h"

#include <ini.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/regular_file.h"
#include "files/replace_file.h"
#include "settings/key_names.h"

namespace rotorix::settings {

namespace {

// A settings file is a few dozen short lines; anything far larger is not one.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// "" when the value was read into the settings, else why it was not.
using ReadFn = std::string (*)(std::string_view value, Settings& s);
using WriteFn = std::string (*)(const Settings& s);

// One setting: where it lives in the file, the comment written above it, and
// how its value is read and written.
struct Key {
  const char* section;
  const char* name;
  const char* comment;
  ReadFn read;
  WriteFn write;
};

std::string ReadVolume(std::string_view v, int& out) {
  const bool digits = !v.empty() && v.size() <= 3 &&
                      std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  const int n = digits ? std::stoi(std::string(v)) : -1;
  if (n < 0 || n > 100) return "is not a whole number from 0 to 100";
  out = n;
  return "";
}

// "auto", or WIDTHxHEIGHT within what a window can be.
std::string ReadWindowSize(std::string_view v, int& w, int& h) {
  if (v == "auto") {
    w = h = 0;
    return "";
  }
  const std::size_t x = v.find('x');
  const auto number = [](std::string_view part) {
    const bool digits = !part.empty() && part.size() <= 4 &&
                        std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? std::stoi(std::string(part)) : -1;
  };
  const int width = x == std::string_view::npos ? -1 : number(v.substr(0, x));
  const int height = x == std::string_view::npos ? -1 : number(v.substr(x + 1));
  if (width < 320 || height < 240 || width > 8192 || height > 8192)
    return "is not auto or a size such as 1600x1200 (320x240 to 8192x8192)";
  w = width;
  h = height;
  return "";
}

// A value that is one of a few words; the words in the order of the enum.
template <typename E, std::size_t N>
std::string ReadWord(std::string_view v, const std::array<const char*, N>& words, E& out) {
  for (std::size_t i = 0; i < N; ++i) {
    if (v == words[i]) {
      out = static_cast<E>(i);
      return "";
    }
  }
  std::string why = "is not ";
  for (std::size_t i = 0; i < N; ++i) why += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + words[i];
  return why;
}

constexpr std::array<const char*, 2> kModes = {"fullscreen", "window"};
constexpr std::array<const char*, 3> kScalings = {"fit", "integer", "stretch"};
constexpr std::array<const char*, 3> kFilters = {"nearest", "sharp", "linear"};
constexpr std::array<const char*, 2> kOnOff = {"off", "on"};

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

template <Action A>
std::string ReadKeys(std::string_view v, Settings& s) {
  KeyCodes codes{};
  std::size_t n = 0;
  while (true) {
    const std::size_t comma = v.find(',');
    const std::string_view name = Trimmed(v.substr(0, comma));
    if (name.empty()) return "needs one to three key names, separated by commas";
    if (n == codes.size()) return "has more than three keys";
    const int code = KeyCodeFromName(name);
    if (code == 0) return "has no key named \"" + std::string(name) + "\"";
    codes[n++] = code;
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  s.Keys(A) = codes;
  return "";
}

template <Action A>
std::string WriteKeys(const Settings& s) {
  std::string out;
  for (int code : s.Keys(A)) {
    if (code == 0) continue;
    if (!out.empty()) out += ", ";
    out += KeyName(code);
  }
  return out;
}

std::string ReadPadButton(std::string_view v, PadButton& out) {
  const std::optional<PadButton> button = PadButtonFromName(v);
  if (!button)
    return "is not a controller button (a, b, x, y, leftshoulder, rightshoulder, back, start, ...)";
  out = *button;
  return "";
}

constexpr std::array<const char*, 2> kSteerings = {"on", "classic"};

constexpr Key kKeys[] = {
    {"audio", "music", "Music volume, 0 (silent) to 100 (full).",
     [](std::string_view v, Settings& s) { return ReadVolume(v, s.music); },
     [](const Settings& s) { return std::to_string(s.music); }},
    {"audio", "effects", "Sound effects volume, 0 (silent) to 100 (full).",
     [](std::string_view v, Settings& s) { return ReadVolume(v, s.effects); },
     [](const Settings& s) { return std::to_string(s.effects); }},
    {"display", "mode", "fullscreen or window; --window and --fullscreen on the command line win.",
     [](std::string_view v, Settings& s) { return ReadWord(v, kModes, s.mode); },
     [](const Settings& s) { return std::string(kModes[static_cast<std::size_t>(s.mode)]); }},
    {"display", "scaling",
     "fit (largest with its shape kept), integer (largest whole multiple) or stretch (all the screen).",
     [](std::string_view v, Settings& s) { return ReadWord(v, kScalings, s.scaling); },
     [](const Settings& s) { return std::string(kScalings[static_cast<std::size_t>(s.scaling)]); }},
    {"display", "filter", "nearest (blocky), sharp (crisp, even pixels) or linear (smooth).",
     [](std::string_view v, Settings& s) { return ReadWord(v, kFilters, s.filter); },
     [](const Settings& s) { return std::string(kFilters[static_cast<std::size_t>(s.filter)]); }},
    {"display", "screen", "The monitor the game opens on: 1 is the first; --display N wins.",
     [](std::string_view v, Settings& s) {
       // Counted from 1, as --display and a desktop's own settings count them.
       const bool digits = !v.empty() && v.size() <= 2 &&
                           std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
       if (!digits || std::stoi(std::string(v)) < 1 || std::stoi(std::string(v)) > 64)
         return std::string("is not a monitor number from 1 to 64");
       s.screen = std::stoi(std::string(v));
       return std::string();
     },
     [](const Settings& s) { return std::to_string(s.screen); }},
    {"display", "window", "The window's size as last left: auto, or such as 1600x1200; the game keeps it.",
     [](std::string_view v, Settings& s) { return ReadWindowSize(v, s.windowW, s.windowH); },
     [](const Settings& s) {
       return s.windowW > 0 ? std::to_string(s.windowW) + "x" + std::to_string(s.windowH) : std::string("auto");
     }},
    {"game", "intro", "on or off: off starts at the pilot screen, without the intro.",
     [](std::string_view v, Settings& s) {
       int on = 1;
       std::string why = ReadWord(v, kOnOff, on);
       if (why.empty()) s.intro = on == 1;
       return why;
     },
     [](const Settings& s) { return std::string(s.intro ? "on" : "off"); }},
    {"keys", "up", "Steers up. Each action takes up to three keys by their SDL names, separated by commas.",
     ReadKeys<Action::Up>, WriteKeys<Action::Up>},
    {"keys", "down", "Steers down.", ReadKeys<Action::Down>, WriteKeys<Action::Down>},
    {"keys", "left", "Steers left.", ReadKeys<Action::Left>, WriteKeys<Action::Left>},
    {"keys", "right", "Steers right.", ReadKeys<Action::Right>, WriteKeys<Action::Right>},
    {"keys", "fire", "Fires the laser.", ReadKeys<Action::Fire>, WriteKeys<Action::Fire>},
    {"keys", "boost", "Boosts the thrust for a moment.", ReadKeys<Action::Boost>, WriteKeys<Action::Boost>},
    {"keys", "crosshair_on", "Shows the crosshair.", ReadKeys<Action::CrosshairOn>,
     WriteKeys<Action::CrosshairOn>},
    {"keys", "crosshair_off", "Hides the crosshair.", ReadKeys<Action::CrosshairOff>,
     WriteKeys<Action::CrosshairOff>},
    {"controller", "steer",
     "on (the left stick and the D-pad steer, a button boosts) or classic (only the first button fires).",
     [](std::string_view v, Settings& s) { return ReadWord(v, kSteerings, s.pad.steer); },
     [](const Settings& s) { return std::string(kSteerings[static_cast<std::size_t>(s.pad.steer)]); }},
    {"controller", "fire", "Fires the laser. Buttons by SDL's names: a, b, x, y, leftshoulder, start, ...",
     [](std::string_view v, Settings& s) { return ReadPadButton(v, s.pad.fire); },
     [](const Settings& s) { return std::string(PadButtonName(s.pad.fire)); }},
    {"controller", "boost", "Boosts the thrust for a moment.",
     [](std::string_view v, Settings& s) { return ReadPadButton(v, s.pad.boost); },
     [](const Settings& s) { return std::string(PadButtonName(s.pad.boost)); }},
    {"controller", "confirm", "Acts as Enter on the menus.",
     [](std::string_view v, Settings& s) { return ReadPadButton(v, s.pad.confirm); },
     [](const Settings& s) { return std::string(PadButtonName(s.pad.confirm)); }},
    {"controller", "back", "Acts as Esc on the menus.",
     [](std::string_view v, Settings& s) { return ReadPadButton(v, s.pad.back); },
     [](const Settings& s) { return std::string(PadButtonName(s.pad.back)); }},
};

std::string Placement(std::string_view section, std::string_view name) {
  return std::string(section) + '\n' + std::string(name);
}

const Key* FindKey(std::string_view section, std::string_view name) {
  for (const Key& k : kKeys) {
    if (section == k.section && name == k.name) return &k;
  }
  return nullptr;
}

// The text as inih reads it: one line at a time, counted, so each value is
// known with its line. A line longer than inih takes is cut there, noted once.
struct Reading {
  std::string_view text;
  std::size_t pos = 0;
  int line = 0;  // lines handed out so far
  int longLine = 0;
  ParsedFile* out;
  std::string fileName;

  static char* Next(char* buffer, int size, void* self) {
    Reading& r = *static_cast<Reading*>(self);
    if (r.pos >= r.text.size()) return nullptr;
    std::size_t end = r.text.find('\n', r.pos);
    end = end == std::string_view::npos ? r.text.size() : end + 1;
    std::string_view line = r.text.substr(r.pos, end - r.pos);
    r.pos = end;
    ++r.line;
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    if (line.size() > room) {
      if (r.longLine == 0) r.longLine = r.line;
      line = line.substr(0, room);
    }
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = '\0';
    r.NoteSection(line);
    return buffer;
  }

  // A section stands from its heading on, even before its first key.
  void NoteSection(std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || line.front() != '[') return;
    const std::size_t close = line.find(']');
    if (close != std::string_view::npos)
      out->sectionEnds[std::string(line.substr(1, close - 1))] = LineIndex();
  }
  int LineIndex() const { return line - 1; }

  static int Value(void* self, const char* section, const char* name, const char* value) {
    Reading& r = *static_cast<Reading*>(self);
    r.out->sectionEnds[section] = r.LineIndex();
    const Key* key = FindKey(section, name);
    if (!key) return 1;  // someone else's: kept as it stands
    r.out->keys[Placement(section, name)] = {r.LineIndex(), value};
    if (std::string why = key->read(Trimmed(value), r.out->values); !why.empty()) {
      // The default, not an earlier line's value, stands in for a bad one.
      key->read(key->write(Settings{}), r.out->values);
      r.out->warnings.push_back(r.fileName + ":" + std::to_string(r.line) + ": " + key->name + ": \"" +
                                value + "\" " + why + "; using " + key->write(Settings{}));
    }
    return 1;
  }
};

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The text's lines, each with its own line end.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return lines;
}

}  // namespace

std::string PlayerSettingsPath(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + "/rotorix/rotorix.ini";
  if (home && home[0] != '\0') return std::string(home) + "/.config/rotorix/rotorix.ini";
  return "";
}

ParsedFile ParseSettings(std::string_view text, std::string_view fileName) {
  ParsedFile parsed;
  parsed.text = text;
  Reading reading{parsed.text, 0, 0, 0, &parsed, BaseName(fileName)};
  const int firstBad = ini_parse_stream(&Reading::Next, &reading, &Reading::Value, &reading);
  if (firstBad > 0)
    parsed.warnings.push_back(reading.fileName + ":" + std::to_string(firstBad) +
                              ": neither [section] nor key = value; the line is skipped");
  if (reading.longLine > 0)
    parsed.warnings.push_back(reading.fileName + ":" + std::to_string(reading.longLine) +
                              ": the line is too long; only its beginning is read");
  return parsed;
}

void ForEachSetting(
    const Settings& values,
    const std::function<void(const char* section, const char* key, const std::string& value)>& visit) {
  for (const Key& k : kKeys) visit(k.section, k.name, k.write(values));
}

std::string SettingValue(const Settings& values, std::string_view key) {
  // "controller.fire" names the key of one section; a bare name, the first key of that name.
  const std::size_t dot = key.find('.');
  const std::string_view section = dot == std::string_view::npos ? std::string_view() : key.substr(0, dot);
  const std::string_view name = dot == std::string_view::npos ? key : key.substr(dot + 1);
  for (const Key& k : kKeys) {
    if (name == k.name && (section.empty() || section == k.section)) return k.write(values);
  }
  return "";
}

std::string FileText(const Settings& values) {
  std::string text = "; Rotorix settings. The options screen (O on the main menu) changes them too.\n";
  const char* section = "";
  for (const Key& k : kKeys) {
    if (std::strcmp(section, k.section) != 0) {
      section = k.section;
      text += std::string("\n[") + section + "]\n";
    }
    text += std::string("; ") + k.comment + "\n" + k.name + " = " + k.write(values) + "\n";
  }
  return text;
}

std::string UpdatedText(const ParsedFile& file, const Settings& values) {
  std::vector<std::string> lines = Lines(file.text);
  const std::string eol = !lines.empty() && lines[0].ends_with("\r\n") ? "\r\n" : "\n";
  if (!lines.empty() && !lines.back().ends_with('\n')) lines.back() += eol;
  // What goes after each line, and what goes at the end in new sections.
  std::map<int, std::string> after;
  std::map<std::string, std::string> newSections;
  std::vector<std::string> sectionOrder;
  for (const Key& k : kKeys) {
    const std::string now = k.write(values);
    if (now == k.write(file.values)) continue;
    const auto placed = file.keys.find(Placement(k.section, k.name));
    if (placed != file.keys.end()) {
      std::string& line = lines[static_cast<std::size_t>(placed->second.line)];
      const std::size_t equals = line.find_first_of("=:");
      const std::size_t old = line.find(placed->second.value, equals);
      if (old != std::string::npos && !placed->second.value.empty()) {
        line.replace(old, placed->second.value.size(), now);
      } else {
        line = line.substr(0, equals + 1) + " " + now + eol;
      }
      continue;
    }
    const std::string entry = std::string(k.name) + " = " + now + eol;
    if (const auto section = file.sectionEnds.find(k.section); section != file.sectionEnds.end()) {
      after[section->second] += entry;
    } else {
      if (!newSections.count(k.section)) sectionOrder.push_back(k.section);
      newSections[k.section] += entry;
    }
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (const auto a = after.find(static_cast<int>(i)); a != after.end()) text += a->second;
  }
  for (const std::string& section : sectionOrder)
    text += eol + "[" + section + "]" + eol + newSections[section];
  return text;
}

SettingsFile::SettingsFile(std::string path, Report report)
    : path_(std::move(path)), report_(std::move(report)) {
  if (path_.empty()) return;
  std::vector<unsigned char> bytes;
  const files::FileFailure failure = files::ReadRegularFile(path_, kMaxFileBytes, bytes);
  if (failure.err == ENOENT) {
    writable_ = true;
    file_ = ParseSettings(FileText(Settings{}), path_);
    if (const files::FileFailure made = files::MakeFolderOf(path_)) {
      report_(files::Describe(path_, made) + "; the settings are not saved");
      writable_ = false;
      return;
    }
    Write(file_.text);
    return;
  }
  if (failure) {
    report_(files::Describe(path_, failure) + "; using the default settings");
    return;
  }
  writable_ = true;
  file_ = ParseSettings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path_);
  for (const std::string& warning : file_.warnings) report_(warning);
}

bool SettingsFile::Save(const Settings& values) {
  if (values == file_.values) return true;
  if (!writable_) {
    file_.values = values;
    return false;
  }
  const std::string text = UpdatedText(file_, values);
  if (!Write(text)) {
    file_.values = values;  // in force all the same, for the rest of this run
    return false;
  }
  file_ = ParseSettings(text, path_);
  return true;
}

bool SettingsFile::Write(const std::string& text) {
  if (const files::FileFailure failure = files::ReplaceFileWith(path_, text)) {
    report_(files::Describe(path_, failure) + "; the settings are not saved");
    writable_ = false;
    return false;
  }
  return true;
}

}  // namespace rotorix::settings
