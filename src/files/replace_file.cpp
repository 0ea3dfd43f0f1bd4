#include "files/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace rotorix::files {

namespace {

FileFailure WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {"write", n < 0 ? errno : EIO};
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

FileFailure ReplaceFileWith(const std::string& named, std::string_view bytes) {
  // A link (a player's dotfiles kept elsewhere) stays a link: the file it leads to is replaced.
  std::string path = named;
  if (char* real = ::realpath(named.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string temp = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." +
                     path.substr(slash == std::string::npos ? 0 : slash + 1) + ".new-XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.Get() < 0) return {"create", errno};
  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  FileFailure failure;
  if (::fchmod(fd.Get(), mode) != 0) failure = {"chmod", errno};
  if (!failure) failure = WriteAll(fd.Get(), bytes);
  if (!failure && ::fsync(fd.Get()) != 0) failure = {"fsync", errno};
  if (const int err = fd.Close(); !failure && err != 0) failure = {"close", err};
  if (!failure && ::rename(temp.c_str(), path.c_str()) != 0) failure = {"rename", errno};
  if (failure) {
    ::unlink(temp.c_str());
    return failure;
  }
  // The rename itself made durable; the new file is in place whatever happens here.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) ::fsync(dir.Get());
  return {};
}

FileFailure MakeFolderOf(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {"mkdir", errno};
  }
  return {};
}

}  // namespace rotorix::files
