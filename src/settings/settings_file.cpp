#include "settings/settings_file.h"

#include <ini.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/regular_file.h"
#include "files/replace_file.h"
#include "files/update_lock.h"
#include "settings/table.h"

namespace rotorix::settings {

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Placement(std::string_view section, std::string_view name) {
  return std::string(section) + '\n' + std::string(name);
}

// Where the line that starts at pos ends, its line end included: LF, CR LF, or a lone CR.
std::size_t LineEnd(std::string_view text, std::size_t pos) {
  const std::size_t end = text.find_first_of("\r\n", pos);
  if (end == std::string_view::npos) return text.size();
  return text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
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
    const std::size_t end = LineEnd(r.text, r.pos);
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

  void Warn(int lineNumber, const Setting& row, std::string_view value, const std::string& why) {
    out->warnings.push_back(fileName + ":" + std::to_string(lineNumber) + ": " + row.name + ": \"" +
                            std::string(value) + "\" " + why + "; using " + row.write(Settings{}));
  }

  static int Value(void* self, const char* section, const char* name, const char* value) {
    Reading& r = *static_cast<Reading*>(self);
    r.out->sectionEnds[section] = r.LineIndex();
    const Setting* row = FindSetting(section, name);
    if (!row) return 1;  // someone else's: kept as it stands
    r.out->keys[Placement(section, name)] = {r.LineIndex(), value};
    if (std::string why = row->read(Trimmed(value), r.out->values); !why.empty()) {
      // The default, not an earlier line's value, stands in for a bad one.
      row->Reset(r.out->values);
      r.Warn(r.line, *row, value, why);
    }
    return 1;
  }

  // A value that does not agree with the others (the controller's confirm
  // and back on one button) is refused as a bad one is, once the whole file
  // is read. Of the lines that clash, the later gives way, unless its default
  // would clash all the same; then the other does.
  void RefuseClashes() {
    Settings& values = out->values;
    std::vector<const Setting*> refused;
    while (true) {
      const Setting* chosen = nullptr;
      std::pair<bool, int> best{false, -1};  // whether its default agrees, its line
      for (const Setting& row : Table()) {
        const auto placed = out->keys.find(Placement(row.section, row.name));
        if (row.Agrees(values) || placed == out->keys.end() || std::ranges::count(refused, &row) > 0)
          continue;
        Settings trial = values;
        row.Reset(trial);
        const std::pair<bool, int> rank{row.Agrees(trial), placed->second.line};
        if (!chosen || rank > best) {
          chosen = &row;
          best = rank;
        }
      }
      if (!chosen) return;
      refused.push_back(chosen);
      const ParsedFile::Placed& placed = out->keys.at(Placement(chosen->section, chosen->name));
      Warn(placed.line + 1, *chosen, placed.value, chosen->check(values));
      chosen->Reset(values);
    }
  }
};

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// One line of a text: what it holds and how it ends ("" for a last line without an end).
struct Line {
  std::string body;
  std::string end;
};

std::vector<Line> Lines(std::string_view text) {
  std::vector<Line> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = LineEnd(text, pos);
    const std::size_t body = text.find_first_of("\r\n", pos);
    const std::size_t bodyEnd = body == std::string_view::npos ? text.size() : body;
    lines.push_back(
        {std::string(text.substr(pos, bodyEnd - pos)), std::string(text.substr(bodyEnd, end - bodyEnd))});
    pos = end;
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
  reading.RefuseClashes();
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
  for (const Setting& row : Table()) visit(row.section, row.name, row.write(values));
}

std::string FileText(const Settings& values) {
  std::string text = "; Rotorix settings. The options screen (O on the main menu) changes them too.\n";
  const char* section = "";
  for (const Setting& row : Table()) {
    if (std::strcmp(section, row.section) != 0) {
      section = row.section;
      text += std::string("\n[") + section + "]\n";
    }
    text += std::string("; ") + row.comment + "\n" + row.name + " = " + row.write(values) + "\n";
  }
  return text;
}

std::string UpdatedText(const ParsedFile& file, const Settings& values) {
  std::vector<Line> lines = Lines(file.text);
  const std::string eol = lines.empty() || lines[0].end.empty() ? "\n" : lines[0].end;
  if (!lines.empty() && lines.back().end.empty()) lines.back().end = eol;
  // What goes after each line, and what goes at the end in new sections.
  std::map<int, std::string> after;
  std::map<std::string, std::string> newSections;
  std::vector<std::string> sectionOrder;
  for (const Setting& row : Table()) {
    const std::string now = row.write(values);
    if (now == row.write(file.values)) continue;
    const auto placed = file.keys.find(Placement(row.section, row.name));
    if (placed != file.keys.end()) {
      std::string& line = lines[static_cast<std::size_t>(placed->second.line)].body;
      const std::size_t equals = line.find_first_of("=:");
      const std::size_t old = line.find(placed->second.value, equals);
      if (old != std::string::npos && !placed->second.value.empty()) {
        line.replace(old, placed->second.value.size(), now);
      } else {
        line = line.substr(0, equals + 1) + " " + now;
      }
      continue;
    }
    const std::string entry = std::string(row.name) + " = " + now + eol;
    if (const auto section = file.sectionEnds.find(row.section); section != file.sectionEnds.end()) {
      after[section->second] += entry;
    } else {
      if (!newSections.count(row.section)) sectionOrder.push_back(row.section);
      newSections[row.section] += entry;
    }
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i].body + lines[i].end;
    if (const auto a = after.find(static_cast<int>(i)); a != after.end()) text += a->second;
  }
  for (const std::string& section : sectionOrder)
    text += eol + "[" + section + "]" + eol + newSections[section];
  return text;
}

SettingsFile::SettingsFile(std::string path, Report report, Use use)
    : path_(std::move(path)), report_(std::move(report)) {
  if (path_.empty()) return;
  std::vector<unsigned char> bytes;
  files::FileFailure failure = files::ReadRegularFile(path_, kMaxFileBytes, bytes);
  if (failure.err == ENOENT && use == Use::ReadWrite) {
    if (const files::FileFailure made = files::MakeFolderOf(path_)) {
      report_(files::Describe(path_, made) + "; the settings are not saved");
      return;
    }
    // Another copy of the game starting at the same moment may have made it meanwhile.
    const files::UpdateLock lock(path_);
    failure = files::ReadRegularFile(path_, kMaxFileBytes, bytes);
    if (failure.err == ENOENT) {
      writable_ = true;
      Write(FileText(values_));
      return;
    }
  }
  if (failure.err == ENOENT) return;
  if (failure) {
    report_(files::Describe(path_, failure) + "; using the default settings");
    return;
  }
  writable_ = use == Use::ReadWrite;
  ParsedFile parsed =
      ParseSettings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path_);
  values_ = parsed.values;
  for (const std::string& warning : parsed.warnings) report_(warning);
}

bool SettingsFile::Save(const Settings& values) {
  if (values == values_) return true;
  const Settings before = std::exchange(values_, values);
  if (!writable_) return false;
  const files::UpdateLock lock(path_);
  ParsedFile disk;
  if (!ReadForUpdate(disk)) return false;
  // The player's changes go onto the file as it is now; what another program or another copy of the game
  // wrote there meanwhile stays.
  Settings merged = disk.values;
  for (const Setting& row : Table()) {
    if (row.write(values) != row.write(before)) row.read(row.write(values), merged);
  }
  std::string text = UpdatedText(disk, merged);
  // A line the file held that was refused for clashing with another may agree with what changed: then it
  // is written as the game has it too. Two passes settle it; a clash that stays is the reader's to refuse.
  for (int pass = 0; pass < 2; ++pass) {
    const ParsedFile written = ParseSettings(text, path_);
    if (written.values == merged) break;
    text = UpdatedText(written, merged);
  }
  if (text.size() > kMaxFileBytes) {
    report_(path_ + ": the settings are not saved: the file would grow past " +
            std::to_string(kMaxFileBytes) + " bytes, the most the game reads");
    return false;
  }
  return Write(text);
}

// The file as it is on disk now; one that is gone is taken as a new file of defaults.
bool SettingsFile::ReadForUpdate(ParsedFile& out) {
  std::vector<unsigned char> bytes;
  const files::FileFailure failure = files::ReadRegularFile(path_, kMaxFileBytes, bytes);
  if (failure.err == ENOENT) {
    out = ParseSettings(FileText(Settings{}), path_);
    return true;
  }
  if (failure) {
    report_(files::Describe(path_, failure) + "; the settings are not saved");
    writable_ = false;
    return false;
  }
  out = ParseSettings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path_);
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
