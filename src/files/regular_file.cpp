#include "files/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "files/found_name.h"

namespace rotorix::files {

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

std::string Reason(int err) {
  if (err == kNotRegularFile) return "not a regular file";
  if (err == kFileTooLarge) return "too large";
  return std::strerror(err);
}

namespace {

std::string Line(std::string_view file, std::string_view operation, std::string_view reason) {
  std::string text(file);
  return text.append(": ").append(operation).append(": ").append(reason);
}

}  // namespace

std::string Describe(std::string_view file, const FileFailure& failure) {
  return Line(file, failure.operation ? failure.operation : "?", Reason(failure.err));
}

void Report(std::string_view file, const FileFailure& failure) {
  Report(file, failure.operation ? failure.operation : "?", Reason(failure.err));
}

void Report(std::string_view file, std::string_view operation, std::string_view reason) {
  const std::string line = Line(file, operation, reason) + "\n";
  // One write, so that the line is not torn by another thread's output.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

FileFailure OpenRegularFile(const std::string& name, OpenFile& out) {
  const std::string path = FoundName(name);
  // Looked at before it is opened: opening some devices has effects of its own.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return {"open", errno};
  if (!S_ISREG(named.st_mode)) return {"open", kNotRegularFile};
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0) return {"open", errno};
  // The name may have been pointed elsewhere in between: what counts is what was opened.
  if (::fstat(fd.Get(), &out.info) != 0) return {"fstat", errno};
  if (!S_ISREG(out.info.st_mode)) return {"open", kNotRegularFile};
  out.fd = std::move(fd);
  return {};
}

FileFailure ReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<unsigned char>& out) {
  OpenFile file;
  if (FileFailure failure = OpenRegularFile(path, file)) return failure;
  const std::uint64_t claimed = file.info.st_size > 0 ? static_cast<std::uint64_t>(file.info.st_size) : 0;
  if (claimed > maxBytes) return {"read", kFileTooLarge};
  out.clear();
  // A file may hold more than its size said when it was opened; one byte past the limit shows that.
  const std::size_t limit = maxBytes + 1;
  out.reserve(static_cast<std::size_t>(claimed));
  unsigned char chunk[65536];
  while (out.size() < limit) {
    const ssize_t n = ::read(file.fd.Get(), chunk, std::min(sizeof chunk, limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {"read", errno};
    if (n == 0) return {};
    out.insert(out.end(), chunk, chunk + n);
  }
  std::vector<unsigned char>().swap(out);
  return {"read", kFileTooLarge};
}

}  // namespace rotorix::files
