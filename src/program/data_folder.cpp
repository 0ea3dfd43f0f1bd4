#include "program/data_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "assets/catalogue.h"
#include "files/found_name.h"
#include "files/regular_file.h"
#include "os/files.h"
#include "os/places.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/names.h"
#include "scores/score_file.h"

namespace rotorix::program {
namespace fs = std::filesystem;
namespace {

// The read-only files that come with the game: maps, music, intro video, pointer.
std::vector<fs::path> ShippedFiles() {
  std::vector<fs::path> files;
  for (const char* name : assets::kMapFiles) files.emplace_back(platform::LocalPath(name));
  for (const char* name : {assets::kMusicFile, assets::kIntroVideoFile, assets::kCursorFile}) {
    files.emplace_back(platform::LocalPath(name));
  }
  return files;
}

// What is linked into the player's folder: the top of each shipped file's path
// ("maps", "music", "videos", "cursor.ani").
std::vector<fs::path> ShippedEntries() {
  std::vector<fs::path> entries;
  for (const fs::path& file : ShippedFiles()) {
    const fs::path top = *file.begin();
    if (std::find(entries.begin(), entries.end(), top) == entries.end()) entries.push_back(top);
  }
  return entries;
}

// Any one shipped file makes a folder the game's: a folder with one file
// missing is still the game's, and that file's own message tells the player.
bool HoldsGameFiles(const fs::path& folder) {
  if (folder.empty()) return false;
  const std::vector<fs::path> files = ShippedFiles();
  return std::any_of(files.begin(), files.end(), [&](const fs::path& file) {
    std::error_code ec;
    return fs::exists(files::FoundName((folder / file).string()), ec);
  });
}

bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && fs::equivalent(a, b, ec);
}

[[noreturn]] void Fail(const std::string& what, const std::error_code& ec) {
  throw GameError(what + ": " + ec.message() + ".");
}

// The installed game's file or folder, made readable in the player's folder (os::LinkShipped).
void LinkShippedEntry(const fs::path& link, const fs::path& target) {
  std::error_code ec;
  if (!fs::exists(target, ec)) return;  // the game names the missing file when it opens it
  ec = os::LinkShipped(link, target);
  if (ec) Fail("Cannot link " + link.string() + " to " + target.string(), ec);
}

std::error_code ErrorCode(os::Error err) {
  return {err, std::generic_category()};
}

// The shipped table is ten short lines; the bound only keeps a wrong file from
// filling the memory.
constexpr std::size_t kMostShippedTableBytes = 16u << 20;

std::vector<unsigned char> ReadShippedTable(const fs::path& path) {
  std::vector<unsigned char> bytes;
  if (const files::FileFailure failure =
          files::ReadRegularFile(path.string(), kMostShippedTableBytes, bytes)) {
    throw GameError("Cannot read " + path.string() + ": " + files::Reason(failure.err) + ".");
  }
  return bytes;
}

// Writes the bytes to a new hidden file beside `beside` and returns its name.
fs::path WriteHiddenCopy(const fs::path& beside, const std::vector<unsigned char>& bytes) {
  std::string name = (beside.parent_path() / ("." + beside.filename().string() + ".new-XXXXXX")).string();
  os::File out;
  if (const os::Error err = os::CreateUnique(name, out))
    Fail("Cannot make " + beside.string(), ErrorCode(err));
  os::Error err = out.WriteAll(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (const os::Error closed = out.Close(); err == 0) err = closed;
  if (err != 0) {
    os::Remove(name);
    Fail("Cannot write " + beside.string(), ErrorCode(err));
  }
  // The copy is the player's to write, whatever mode the shipped table had; a copy left at the mode it was
  // made with (its owner's alone) is still a good table, so a failure here is no error.
  os::SetMode(name, os::NewFileMode());
  return name;
}

// The player's copy of the shipped table. A table that exists, even a damaged
// one or a link, is the player's and is never replaced. The copy is written
// whole under a hidden name and then linked into place, which fails when the
// name exists: a second copy of the game starting at the same moment never
// reads half a table, and finding the table there is taken as done.
void CopyShippedScores(const fs::path& shipped, const fs::path& copy) {
  std::error_code ec;
  if (fs::symlink_status(copy, ec).type() != fs::file_type::not_found) return;
  if (!fs::exists(shipped, ec)) return;  // the game reports the missing table when it reads it
  const fs::path written = WriteHiddenCopy(copy, ReadShippedTable(shipped));
  const os::Error linked = os::HardLink(written.string(), copy.string());
  os::Remove(written.string());
  if (linked != 0 && linked != EEXIST) Fail("Cannot make " + copy.string(), ErrorCode(linked));
}

}  // namespace

DataFolderChoice ChooseDataFolder(const DataFolderPlaces& places) {
  if (places.option) return {*places.option, {}};
  // Started inside the install: its files are there, but the scores must not be.
  if (HoldsGameFiles(places.current) && !SameFolder(places.current, places.installed)) {
    return {places.current, {}};
  }
  if (!HoldsGameFiles(places.installed)) {
    return {places.current, "rotorix: the game's files are neither in the current folder " +
                                places.current.string() + " nor installed in " +
                                (places.installed.empty() ? "the program's folder (it is unknown)"
                                                          : places.installed.string())};
  }
  if (places.besideProgram) return {places.installed, {}};
  const fs::path folder = places.perUser();
  PreparePerUserFolder(folder, places.installed);
  return {folder, {}};
}

void PreparePerUserFolder(const fs::path& folder, const fs::path& installed) {
  for (const fs::path& entry : ShippedEntries()) LinkShippedEntry(folder / entry, installed / entry);
  CopyShippedScores(installed / scores::kScoreFileName, folder / scores::kScoreFileName);
}

fs::path InstalledDataFolder(const fs::path& programFolder) {
  if (programFolder.empty()) return {};
  return (programFolder / ROTORIX_DATA_FROM_PROGRAM).lexically_normal();
}

void EnterDataFolder(const std::optional<std::string>& option, const fs::path& programFolder,
                     const std::function<fs::path()>& perUser) {
  std::error_code ec;
  DataFolderPlaces places{{},
                          fs::current_path(ec),
                          InstalledDataFolder(programFolder),
                          perUser,
                          os::PlaysBesideProgram(programFolder)};
  if (option) places.option = *option;
  const DataFolderChoice choice = ChooseDataFolder(places);
  if (!choice.note.empty()) std::fprintf(stderr, "%s\n", choice.note.c_str());
  fs::current_path(choice.folder, ec);
  if (ec) Fail("Cannot use " + choice.folder.string() + " as the game's folder", ec);
}

}  // namespace rotorix::program
