#include "scores/score_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "os/files.h"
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
    case EISDIR:
    case EROFS:
    case files::kNotRegularFile:  // a folder, FIFO or device named score.dat
      return 5;
    case ENOSPC:
    case EFBIG:
      return 101;
    default:
      return err == os::kQuotaExceeded ? 101 : -1;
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

void ThrowIoError(std::string_view file, const files::FileFailure& failure) {
  files::Report(file, failure);
  throw ScoreFileError(ErrnoMessage(failure.err));
}

int WriteAll(os::File& file, std::string_view bytes) {
  return file.WriteAll(bytes);
}

bool LineReader::Fill() {
  if (budget_ == 0) return false;
  for (;;) {
    const long n = file_.Read(buffer_.data(), std::min(buffer_.size(), budget_));
    if (n < 0) ThrowIoError(fileName_, {"read", static_cast<int>(-n)});
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    budget_ -= end_;
    return n > 0;
  }
}

// A byte-order mark that some editors put at the start of a text file is no part of the first line: read as
// a number it would turn the top score into 0.
void LineReader::SkipByteOrderMark() {
  atStart_ = false;
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (HaveByte() && std::string_view(buffer_.data() + pos_, end_ - pos_).substr(0, 3) == kMark) pos_ += 3;
}

std::string LineReader::ReadLine() {
  if (atStart_) SkipByteOrderMark();
  if (afterCr_) {
    afterCr_ = false;
    if (HaveByte() && buffer_[pos_] == '\n') ++pos_;
  }
  std::string line;
  bool ended = false;
  while (!ended && HaveByte()) {
    const char* start = buffer_.data() + pos_;
    const char* stop = std::find_if(start, static_cast<const char*>(buffer_.data() + end_),
                                    [](char c) { return c == '\n' || c == '\r'; });
    const auto taken = static_cast<std::size_t>(stop - start);
    line.append(start, std::min(taken, kMaxLineBytes - line.size()));
    pos_ += taken;
    if (pos_ < end_) {
      ended = true;
      afterCr_ = *stop == '\r';
      ++pos_;
    }
  }
  return line;
}

namespace {

// Where the name in a path starts: after its last slash.
std::size_t NameStart(const std::string& path) {
  const std::size_t slash = path.find_last_of(os::kFolderSeparators);
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string TempFilePattern(const std::string& target) {
  const std::size_t nameAt = NameStart(target);
  return target.substr(0, nameAt) + "." + target.substr(nameAt) + ".new-XXXXXX";
}

bool IsTempFileOf(std::string_view fileName, std::string_view tableName) {
  const std::string prefix = "." + std::string(tableName) + ".new-";
  if (fileName.size() != prefix.size() + 6 || fileName.substr(0, prefix.size()) != prefix) return false;
  return std::all_of(fileName.begin() + static_cast<std::ptrdiff_t>(prefix.size()), fileName.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

namespace {

std::string FolderOf(const std::string& target) {
  const std::size_t nameAt = NameStart(target);
  if (nameAt == 0) return ".";
  return nameAt == 1 ? "/" : target.substr(0, nameAt - 1);
}

// A temporary file in the target's folder; removed when it goes unless it took the target's place.
class TempFile {
 public:
  TempFile(const std::string& target, std::string_view shownName)
      : name_(TempFilePattern(target)), shownName_(shownName) {
    if (const os::Error err = os::CreateUnique(name_, file_)) ThrowIoError(shownName_, {"create", err});
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    file_.Close();
    if (!renamed_) os::Remove(name_);
  }

  os::File& File() { return file_; }
  void Check(const char* operation, int err) const {
    if (err != 0) ThrowIoError(shownName_, {operation, err});
  }
  void Sync() { Check("fsync", file_.Sync()); }
  void Close() { Check("close", file_.Close()); }
  void RenameTo(const std::string& target) {
    Check("rename", os::ReplaceName(name_, target));
    renamed_ = true;
  }

 private:
  std::string name_;
  std::string_view shownName_;
  os::File file_;
  bool renamed_ = false;
};

}  // namespace

void ReplaceFile(const std::string& target, std::string_view shownName, std::string_view bytes,
                 const os::FileInfo& owner, const WriteAllFn& writeAll) {
  TempFile temp(target, shownName);
  // Keeps the replaced file's permissions and, where allowed, its owner.
  temp.Check("chmod", temp.File().TakeOver(owner));
  temp.Check("write", writeAll(temp.File(), bytes));
  temp.Sync();
  temp.Close();
  temp.RenameTo(target);
  // Makes the rename itself durable. The new table is already in place by then, so a failure here has
  // nothing left to undo and is not reported.
  os::SyncFolder(FolderOf(target));
}

void RemoveStaleTempFiles(const std::string& target) {
  const std::string tableName = target.substr(NameStart(target));
  const std::string folder = FolderOf(target);
  for (const std::string& name : os::ListFolder(folder)) {
    if (!IsTempFileOf(name, tableName)) continue;
    const std::string path = folder + "/" + name;
    os::FileInfo info;
    // Only the regular files an update makes; a link or folder of that name is someone else's.
    if (os::LinkInfo(path, info) == 0 && info.regular) os::Remove(path);
  }
}

}  // namespace rotorix::scores::detail
