// Where the player's files are on Windows: beside the program when the game was unzipped, else in
// %APPDATA%\Rotorix.
#include "os/places.h"

// windows.h first: the headers of its parts build on it.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <cerrno>
#include <string>

#include "os/files.h"
#include "os/windows/text.h"

namespace rotorix::os {
namespace fs = std::filesystem;

const char* const kPerUserFolderName = "Rotorix";

namespace {

// The installer leaves its uninstaller beside the game; a folder unzipped from the game's zip has none.
constexpr const char* kUninstaller = "Uninstall.exe";

std::string Utf8(const fs::path& path) {
  return Narrow(path.wstring());
}

bool CanWriteIn(const fs::path& folder) {
  std::string probe = Utf8(folder / ".rotorix-probe-XXXXXX");
  File file;
  if (CreateUnique(probe, file) != 0) return false;
  file.Close();
  Remove(probe);
  return true;
}

std::error_code Code(Error err) {
  return {err, std::generic_category()};
}

}  // namespace

bool PlaysBesideProgram(const fs::path& programFolder) {
  return !programFolder.empty() && !Exists(Utf8(programFolder / kUninstaller));
}

std::optional<fs::path> SettingsFolder(const fs::path& programFolder) {
  if (PlaysBesideProgram(programFolder) && CanWriteIn(programFolder)) return programFolder;
  wchar_t appData[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData) != S_OK)
    return fs::path();
  return fs::path(appData) / kPerUserFolderName;
}

// Windows links need privileges a player does not have, so the player's folder gets the shipped files by a
// second name on the same disk (a hard link, which the installer's next version rewrites in place), or a copy
// across disks. Folders are made and filled file by file. What is already there is kept: it is the game's
// own from an earlier start, or the player's.
std::error_code LinkShipped(const fs::path& link, const fs::path& target) {
  FileInfo shipped;
  if (const Error err = Info(Utf8(target), shipped)) return Code(err);
  if (shipped.folder) {
    if (const Error err = MakeFolder(Utf8(link), 0755); err != 0 && err != EEXIST) return Code(err);
    for (const std::string& name : ListFolder(Utf8(target))) {
      if (std::error_code ec = LinkShipped(link / fs::path(Wide(name)), target / fs::path(Wide(name))))
        return ec;
    }
    return {};
  }
  if (Exists(Utf8(link))) return {};
  const Error linked = HardLink(Utf8(target), Utf8(link));
  if (linked == 0 || linked == EEXIST) return {};
  if (CopyFileW(target.wstring().c_str(), link.wstring().c_str(), TRUE)) return {};
  const Error copied = LastErrno();
  return copied == EEXIST ? std::error_code() : Code(copied);
}

}  // namespace rotorix::os
