#pragma once
// Opening the files a player's folder holds. Whatever a name there stands for (a FIFO, a device, a folder, a
// link to /dev/zero), the game opens it without blocking, reads it only when it is a regular file, and never
// reads more than a file of its kind can sensibly hold. Every reader of a file beside the game goes through
// here; the score table, the maps, the pointer, the music, the intro and the runner's script alike.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "os/files.h"

namespace rotorix::files {

// Why a file step failed, beside the errno values: the name is not a regular file, or the file holds more
// than its kind of file can.
inline constexpr int kNotRegularFile = -1;
inline constexpr int kFileTooLarge = -2;

// A step on a file that failed: the step ("open", "read", "rename") and why (an errno value or one of the
// two codes above). A default one means no failure.
struct FileFailure {
  const char* operation = nullptr;
  int err = 0;
  explicit operator bool() const { return operation != nullptr; }
};

// The system's text for the failure: "not a regular file", "too large" or strerror's.
std::string Reason(int err);

// "score.dat: rename: Input/output error": the file, the step and the reason.
std::string Describe(std::string_view file, const FileFailure& failure);

// Writes Describe(file, failure) to stderr as one line, for whoever reads the console beside the error box.
void Report(std::string_view file, const FileFailure& failure);
// The same line for a step whose reason is not the system's ("maps/1.bmp: decode: pixel data cut short").
void Report(std::string_view file, std::string_view operation, std::string_view reason);

// An open regular file and what the system said of it once it was open.
struct OpenFile {
  os::File file;
  os::FileInfo info;
};

// Opens the file found under name (FoundName: without regard to case where the exact name is missing),
// following links, for reading with O_NONBLOCK, so that a FIFO or a device cannot stall the game in open,
// and keeps it only when it is a regular file. A folder, FIFO, device or socket fails with
// kNotRegularFile before anything is read from it.
FileFailure OpenRegularFile(const std::string& name, OpenFile& out);

// The whole file, when it is regular and no larger than maxBytes: kFileTooLarge as soon as it holds
// more, the read stopping there, whatever the file claims or holds.
FileFailure ReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<unsigned char>& out);

}  // namespace rotorix::files
