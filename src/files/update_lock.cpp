#include "files/update_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace rotorix::files {

namespace {

// The folder whose lock stands for the file's: where a link leads, else where the name points.
std::string FolderOf(const std::string& named) {
  std::string path = named;
  if (char* real = ::realpath(named.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

constexpr int kTries = 100;
constexpr long kPauseNs = 10'000'000;  // 10 ms between tries: a second in all

}  // namespace

UpdateLock::UpdateLock(const std::string& path)
    : fd_(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (fd_.Get() < 0) return;
  for (int tries = 0; tries < kTries; ++tries) {
    if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) break;
    const timespec pause{0, kPauseNs};
    ::nanosleep(&pause, nullptr);
  }
  fd_ = UniqueFd();
}

}  // namespace rotorix::files
