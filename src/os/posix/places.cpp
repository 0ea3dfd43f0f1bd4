// Where the player's files are on a POSIX system: the XDG folders, the installed files linked in.
#include "os/places.h"

#include <string>

#include "os/process.h"

namespace rotorix::os {
namespace fs = std::filesystem;

const char* const kPerUserFolderName = "rotorix";

bool PlaysBesideProgram(const fs::path&) {
  return false;
}

std::optional<fs::path> SettingsFolder(const fs::path&) {
  return std::nullopt;
}

// A link of ours is pointed at this install, so a moved or upgraded install is found again; a file or
// folder the player put there instead is theirs.
std::error_code LinkShipped(const fs::path& link, const fs::path& target) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(link, ec);
  ec.clear();
  if (status.type() == fs::file_type::not_found) {
    fs::create_symlink(target, link, ec);
    // Another copy of the game, started at the same moment, made it first: its link is as good as ours.
    if (ec == std::errc::file_exists) ec.clear();
  } else if (fs::is_symlink(status)) {
    if (fs::read_symlink(link, ec) == target) return {};
    // Renamed over the old link, so the folder is never without one; named for this process, so two copies
    // of the game doing this at once never take each other's.
    const fs::path fresh =
        link.parent_path() / ("." + link.filename().string() + ".new-" + std::to_string(ProcessId()));
    fs::remove(fresh, ec);
    fs::create_symlink(target, fresh, ec);
    if (!ec) fs::rename(fresh, link, ec);
    if (ec) fs::remove(fresh, ec);
  }
  return ec;
}

}  // namespace rotorix::os
