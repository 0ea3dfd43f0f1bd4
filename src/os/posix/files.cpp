// The files of a POSIX system: descriptors, stat, rename, flock.
#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace rotorix::os {

const char kFolderSeparators[] = "/";
const int kQuotaExceeded = EDQUOT;

namespace {

// Handles are wider than descriptors; kNone stays -1, which the system calls refuse with EBADF.
int Fd(File::Handle handle) {
  return static_cast<int>(handle);
}

// Must be read straight after the failing call, before another call can change errno.
Error LastError() {
  return errno;
}

void Fill(const struct stat& st, FileInfo& out) {
  out.regular = S_ISREG(st.st_mode);
  out.folder = S_ISDIR(st.st_mode);
  out.link = S_ISLNK(st.st_mode);
  // A negative size would turn into a huge unsigned one, so it counts as 0.
  out.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  out.mode = st.st_mode & 07777;
  out.owner = st.st_uid;
  out.group = st.st_gid;
  out.device = st.st_dev;
  out.node = st.st_ino;
}

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test, moving a file onto itself would close it and leave the object empty.
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

// An error from this close is lost; a caller that needs it calls Close first.
File::~File() {
  Close();
}

long File::Read(void* to, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(Fd(handle_), to, size);
    // A signal that arrives before any byte is transferred is no failure, so the call is made
    // again.
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -errno : static_cast<long>(n);
  }
}

long File::Write(const void* from, std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(Fd(handle_), from, size);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -errno : static_cast<long>(n);
  }
}

// Write may take fewer bytes than offered: if 6 of 10 go out, the next round offers the other 4.
// After a failure, the bytes already written stay in the file.
Error File::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const long n = Write(bytes.data(), bytes.size());
    if (n < 0) return static_cast<Error>(-n);
    // Going on after a write of nothing could loop forever.
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::int64_t File::Seek(std::int64_t offset, int whence) {
  const off_t at = ::lseek(Fd(handle_), static_cast<off_t>(offset), whence);
  return at < 0 ? -errno : at;
}

Error File::Info(FileInfo& out) const {
  struct stat st {};
  if (::fstat(Fd(handle_), &st) != 0) return LastError();
  Fill(st, out);
  return 0;
}

Error File::Sync() {
  return ::fsync(Fd(handle_)) == 0 ? 0 : LastError();
}


// An ordinary user may not give a file away: it then simply owns the new file as it would any it writes.
Error File::TakeOver(const FileInfo& replaced) {
  // The mode is set first, since changing it needs the ownership that a successful fchown may give
  // away.
  if (::fchmod(Fd(handle_), replaced.mode & 07777) != 0) return LastError();
  if (replaced.owner != ::geteuid() || replaced.group != ::getegid()) {
    [[maybe_unused]] const int ignored = ::fchown(Fd(handle_), replaced.owner, replaced.group);
  }
  return 0;
}

Error File::SetMode(std::uint32_t mode) {
  return ::fchmod(Fd(handle_), mode & 07777) == 0 ? 0 : LastError();
}

Error File::Close() {
  // Makes a second Close harmless, such as the destructor's after an explicit one.
  if (handle_ == kNone) return 0;
  // The descriptor is gone even when close reports an error, so it is never closed twice.
  const int result = ::close(Fd(std::exchange(handle_, kNone)));
  return result == 0 ? 0 : LastError();
}

UpdateLock::UpdateLock(UpdateLock&& other) noexcept : handle_(std::exchange(other.handle_, File::kNone)) {}

UpdateLock& UpdateLock::operator=(UpdateLock&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, File::kNone);
  }
  return *this;
}

UpdateLock::~UpdateLock() {
  Release();
}

void UpdateLock::Release() {
  // Closing is enough to unlock: flock's lock belongs to the open file and goes with its last
  // descriptor, so it lasts while the File it was taken through is still open.
  if (handle_ != File::kNone) ::close(Fd(std::exchange(handle_, File::kNone)));
}

// A second descriptor of the same open file holds the lock when the first is closed.
Error UpdateLock::Take(const File& file, const std::string&) {
  Release();
  // Close-on-exec keeps a program started meanwhile from inheriting the descriptor, and the lock
  // with it.
  const int fd = ::fcntl(Fd(file.Get()), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return LastError();
  handle_ = fd;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      // Saved before Release, whose close may overwrite errno.
      const Error err = LastError();
      Release();
      return err;
    }
  }
  return 0;
}

Error OpenForReading(const std::string& path, File& out) {
  // O_NONBLOCK stays on the descriptor, so a later Read of an empty FIFO with a writer returns
  // -EAGAIN instead of waiting.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return LastError();
  out = File(fd);
  return 0;
}

Error CreateUnique(std::string& pattern, File& out) {
  // mkostemp rewrites the X's in the string's own buffer and creates the file in the same step, so
  // no other process can take the name in between.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return LastError();
  out = File(fd);
  return 0;
}

Error Info(const std::string& path, FileInfo& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return LastError();
  Fill(st, out);
  return 0;
}

// For a link whose target is gone, this succeeds where Info gives ENOENT.
Error LinkInfo(const std::string& path, FileInfo& out) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return LastError();
  Fill(st, out);
  return 0;
}

// A dangling link counts as existing, as its name is taken; a failed lookup of any kind reads as
// false.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

Error CheckWritable(const std::string& path) {
  // AT_EACCESS asks for the effective user; the default would check the real one.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : LastError();
}

Error ReplaceName(const std::string& from, const std::string& to) {
  // Both names must be on one file system, else rename fails with EXDEV.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : LastError();
}

// Syncing a file does not cover its entry in the folder, hence this separate step. Failures are
// not reported.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Error Remove(const std::string& path) {
  // Removes a link itself, not its target.
  return ::unlink(path.c_str()) == 0 ? 0 : LastError();
}

Error HardLink(const std::string& existing, const std::string& name) {
  return ::link(existing.c_str(), name.c_str()) == 0 ? 0 : LastError();
}

Error MakeFolder(const std::string& path, std::uint32_t mode) {
  // The user's file-creation mask still applies: 0777 under a mask of 022 makes 0755.
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : LastError();
}

Error MakeUniqueFolder(std::string& pattern) {
  return ::mkdtemp(pattern.data()) ? 0 : LastError();
}

// The folder itself is locked: it stays the same object while the files in it are replaced by rename.
Error TryLockFolder(const std::string& folder, File& held) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  // Owns the descriptor from here, so the error return closes it; its errno value is read before
  // that close.
  File opened(fd);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno == EWOULDBLOCK ? EWOULDBLOCK : LastError();
  }
  // held changes only once the lock is taken, and a file it had open is closed then.
  held = std::move(opened);
  return 0;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  std::vector<std::string> names;
  // An empty name means the current folder, which opendir would refuse as "".
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    // The view points into readdir's own storage, which the next call may overwrite; emplace_back
    // makes the copy that is kept.
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

std::optional<std::string> RealPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so free must release it.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

Error ChangeFolder(const std::string& path) {
  // The current folder belongs to the whole process, so relative paths in every thread change with
  // it.
  return ::chdir(path.c_str()) == 0 ? 0 : LastError();
}

std::uint32_t NewFileMode() {
  // umask can only be read by setting it, so the old mask is put back at once. A mask of 077 turns
  // 0644 into 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0644 & ~mask;
}

Error SetMode(const std::string& path, std::uint32_t mode) {
  return ::chmod(path.c_str(), mode) == 0 ? 0 : LastError();
}

std::string ErrorText(Error err) {
  // The text is copied into the string, as strerror's buffer may be reused by a later call.
  return std::strerror(err);
}

}  // namespace rotorix::os
