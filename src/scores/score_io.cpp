#include "scores/score_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "scores/score_file.h"

namespace rotorix::scores::detail {
namespace {

// The error box's codes: DOS-style numbers the messages are known by.
int ErrorCode(int err) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:  // reading a folder named score.dat
    case EROFS:
      return 5;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    default:
      return -1;
  }
}

std::string CodeMessage(int code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
}

}  // namespace

std::string ErrnoMessage(int err) {
  const int code = ErrorCode(err);
  // Errors without a code of their own show the errno itself, which names the cause on this system.
  return code < 0 ? "I/O error " + std::to_string(err) : CodeMessage(code);
}

void ThrowIoError(int err) {
  throw ScoreFileError(ErrnoMessage(err));
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  Close();
}

int UniqueFd::Release() {
  return std::exchange(fd_, -1);
}

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  // The descriptor is gone even when close reports an error, so it is never closed twice.
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

bool LineReader::Fill() {
  if (budget_ == 0) return false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), std::min(buffer_.size(), budget_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowIoError(errno);
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    budget_ -= end_;
    return n > 0;
  }
}

std::string LineReader::ReadLine() {
  std::string line;
  std::size_t length = 0;  // the whole line's length, kept or not
  bool endedByLf = false;
  while (!endedByLf && (pos_ < end_ || Fill())) {
    const char* start = buffer_.data() + pos_;
    const std::size_t available = end_ - pos_;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t taken = lf ? static_cast<std::size_t>(lf - start) : available;
    line.append(start, std::min(taken, kMaxLineBytes - line.size()));
    length += taken;
    pos_ += lf ? taken + 1 : taken;
    endedByLf = lf != nullptr;
  }
  const bool whole = length == line.size();
  if (endedByLf && whole && !line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

namespace {

// A temporary file beside the one it will replace; removed when it goes unless it took its place.
class TempFile {
 public:
  explicit TempFile(const char* path) : name_(std::string(path) + ".XXXXXX") {
    const int fd = ::mkostemp(name_.data(), O_CLOEXEC);
    if (fd < 0) ThrowIoError(errno);
    fd_ = UniqueFd(fd);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    fd_.Close();
    if (!renamed_) ::unlink(name_.c_str());
  }

  int Fd() const { return fd_.Get(); }
  void Check(int err) const {
    if (err != 0) ThrowIoError(err);
  }
  void Sync() const { Check(::fsync(fd_.Get()) == 0 ? 0 : errno); }
  void Close() { Check(fd_.Close()); }
  void RenameTo(const char* path) {
    Check(::rename(name_.c_str(), path) == 0 ? 0 : errno);
    renamed_ = true;
  }

 private:
  std::string name_;
  UniqueFd fd_;
  bool renamed_ = false;
};

// Keeps the replaced file's permissions and, where allowed, its owner. A change of owner is refused to an
// ordinary user, which then simply owns the new file as it would any file it writes.
void TakeOver(const TempFile& temp, const FileOwner& owner) {
  temp.Check(::fchmod(temp.Fd(), owner.mode & 07777) == 0 ? 0 : errno);
  if (owner.uid != ::geteuid() || owner.gid != ::getegid()) {
    [[maybe_unused]] const int ignored = ::fchown(temp.Fd(), owner.uid, owner.gid);
  }
}

// Makes the rename itself durable. The new table is already in place by then, so a failure here has
// nothing left to undo and is not reported.
void SyncCurrentDirectory() {
  UniqueFd dir(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) ::fsync(dir.Get());
}

}  // namespace

void ReplaceFile(const char* path, std::string_view bytes, const FileOwner& owner,
                 const WriteAllFn& writeAll) {
  TempFile temp(path);
  TakeOver(temp, owner);
  temp.Check(writeAll(temp.Fd(), bytes));
  temp.Sync();
  temp.Close();
  temp.RenameTo(path);
  SyncCurrentDirectory();
}

}  // namespace rotorix::scores::detail
