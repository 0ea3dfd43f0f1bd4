#include "files/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "files/found_name.h"
#include "os/process.h"

namespace rotorix::files {

std::string Reason(int err) {
  if (err == kNotRegularFile) return "not a regular file";
  if (err == kFileTooLarge) return "too large";
  return os::ErrorText(err);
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
  // One write, so that the line is not torn by another thread's output.
  os::WriteErrorLine(Line(file, operation, reason));
}

FileFailure OpenRegularFile(const std::string& name, OpenFile& out) {
  const std::string path = FoundName(name);
  // Looked at before it is opened: opening some devices has effects of its own.
  os::FileInfo named;
  if (const os::Error err = os::Info(path, named)) return {"open", err};
  if (!named.regular) return {"open", kNotRegularFile};
  os::File file;
  if (const os::Error err = os::OpenForReading(path, file)) return {"open", err};
  // The name may have been pointed elsewhere in between: what counts is what was opened.
  if (const os::Error err = file.Info(out.info)) return {"fstat", err};
  if (!out.info.regular) return {"open", kNotRegularFile};
  out.file = std::move(file);
  return {};
}

FileFailure ReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<unsigned char>& out) {
  OpenFile file;
  if (FileFailure failure = OpenRegularFile(path, file)) return failure;
  const std::uint64_t claimed = file.info.size;
  if (claimed > maxBytes) return {"read", kFileTooLarge};
  out.clear();
  // A file may hold more than its size said when it was opened; one byte past the limit shows that.
  const std::size_t limit = maxBytes + 1;
  out.reserve(static_cast<std::size_t>(claimed));
  unsigned char chunk[65536];
  while (out.size() < limit) {
    const long n = file.file.Read(chunk, std::min(sizeof chunk, limit - out.size()));
    if (n < 0) return {"read", static_cast<int>(-n)};
    if (n == 0) return {};
    out.insert(out.end(), chunk, chunk + n);
  }
  std::vector<unsigned char>().swap(out);
  return {"read", kFileTooLarge};
}

}  // namespace rotorix::files
