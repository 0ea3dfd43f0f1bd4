#pragma once
// File plumbing of the score table: owned descriptors, a bounded line reader, errno to error box text, and
// the replacement of a file through a temporary file and one rename.
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "scores/score_file_detail.h"

namespace rotorix::scores::detail {

// Throws the ScoreFileError for a failed file step with this errno.
[[noreturn]] void ThrowIoError(int err);

// Owns one file descriptor and closes it when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int Get() const { return fd_; }
  int Release();
  // Closes now; returns 0 or the errno of the failure.
  int Close();

 private:
  int fd_ = -1;
};

// Reads text lines from a descriptor through a small buffer. A line ends at LF, and a CR just before the
// LF is dropped. A line keeps at most kMaxLineBytes bytes, and after kMaxReadBytes bytes of the file the
// reader acts as if the file ended there. Past the end every line is empty.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  std::string ReadLine();

 private:
  bool Fill();

  int fd_;
  std::array<char, 4096> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t budget_ = kMaxReadBytes;
};

// The identity and permissions of the file a replacement stands in for.
struct FileOwner {
  mode_t mode;
  uid_t uid;
  gid_t gid;
};

// Replaces the file at path (in the current directory) with one holding bytes: they go to a temporary file
// beside it, reach the disk, and take the name in one rename, so a crash or a failed write never leaves half
// a table. On failure the old file is untouched, the temporary file is removed and a ScoreFileError is
// thrown.
void ReplaceFile(const char* path, std::string_view bytes, const FileOwner& owner,
                 const WriteAllFn& writeAll);

}  // namespace rotorix::scores::detail
