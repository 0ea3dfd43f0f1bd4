#include "files/update_lock.h"

#include <cerrno>

#include "os/process.h"

namespace rotorix::files {

namespace {

// The folder whose lock stands for the file's: where a link leads, else where the name points.
std::string FolderOf(const std::string& named) {
  const std::string path = os::RealPath(named).value_or(named);
  const std::size_t slash = path.find_last_of(os::kFolderSeparators);
  return slash == std::string::npos ? "." : slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

constexpr int kTries = 100;
constexpr int kPauseMs = 10;  // between tries: a second in all

}  // namespace

UpdateLock::UpdateLock(const std::string& path) {
  const std::string folder = FolderOf(path);
  for (int tries = 0; tries < kTries; ++tries) {
    const os::Error err = os::TryLockFolder(folder, held_);
    if (err != EWOULDBLOCK) return;  // held, or a folder that cannot be locked: go on without
    os::Pause(kPauseMs);
  }
}

}  // namespace rotorix::files
