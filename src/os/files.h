#pragma once
// The operating system's files, behind one interface: an open file, what the system says of a name, and the
// few steps the game takes on names (replace one by another, remove, link). Every system reports failures
// as errno values (ENOENT, EACCES, ENOSPC ...), so the messages built on them read the same everywhere.
// Paths are UTF-8; a system whose calls take another encoding converts at the call. One file for each
// system (os/posix, os/windows), chosen by the build.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rotorix::os {

// 0 for success, else an errno value.
using Error = int;

// The error of a write past the user's disk quota (EDQUOT; Windows reports a full disk).
extern const int kQuotaExceeded;

// The characters that end a folder's name in a path: "/", and on Windows "\\" too.
extern const char kFolderSeparators[];

// What the system says of a file or of a name.
struct FileInfo {
  bool regular = false;
  bool folder = false;
  bool link = false;  // only LinkInfo says so: the name itself is a symbolic link
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // permission bits (07777); a read-only file on Windows has no write bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  // Equal for two names of one file.
  std::uint64_t device = 0;
  std::uint64_t node = 0;
};

inline bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.node == b.node;
}

// One open file, closed when it goes. Always binary: the bytes are read and written as they are.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsOpen() const { return handle_ != kNone; }
  // Bytes read (0 at the end), or -errno.
  long Read(void* to, std::size_t size);
  // Bytes written, or -errno.
  long Write(const void* from, std::size_t size);
  // Writes all of bytes; 0 or the errno of the failure (ENOSPC when the system wrote nothing).
  Error WriteAll(std::string_view bytes);
  // The new position, or -errno; whence is SEEK_SET, SEEK_CUR or SEEK_END.
  std::int64_t Seek(std::int64_t offset, int whence);
  Error Info(FileInfo& out) const;
  // The written bytes on the disk.
  Error Sync();
  // The permissions and, where the system lets this user, the owner of the file this one replaces.
  Error TakeOver(const FileInfo& replaced);
  // The permission bits alone (on Windows only the write bits count: none makes the file read-only).
  Error SetMode(std::uint32_t mode);
  // Closes now; 0 or the errno of the failure. The file is gone whatever it says.
  Error Close();

  // The system's handle (a descriptor, or a Windows HANDLE as an integer).
  using Handle = std::intptr_t;
  static constexpr Handle kNone = -1;
  explicit File(Handle handle) : handle_(handle) {}
  Handle Get() const { return handle_; }

 private:
  Handle handle_ = kNone;
};

// The exclusive lock every update of a file holds from reading it to replacing it; readers never take it,
// and the lock outlives the file it was taken through, which may be closed before it is replaced (Windows
// cannot replace a file still open: Wine, and Windows before 10, refuse). On POSIX it is flock's lock on the
// open file; on Windows a mutex named for the file's full path, which every copy of the game on the
// machine sees.
class UpdateLock {
 public:
  UpdateLock() = default;
  UpdateLock(UpdateLock&& other) noexcept;
  UpdateLock& operator=(UpdateLock&& other) noexcept;
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;
  ~UpdateLock();

  // Waits for the lock of file, opened by the name path.
  Error Take(const File& file, const std::string& path);

 private:
  void Release();
  File::Handle handle_ = File::kNone;
};

// Opens the file a name leads to for reading, without waiting on it (a FIFO or a device must not stall the
// game) and without making it the controlling terminal.
Error OpenForReading(const std::string& path, File& out);

// Makes a new file for writing whose name is pattern with its last six characters ("XXXXXX") replaced to
// make it unique; pattern holds the name made. The new file is its owner's alone until TakeOver.
Error CreateUnique(std::string& pattern, File& out);

// What a name leads to (links followed); LinkInfo: the name itself.
Error Info(const std::string& path, FileInfo& out);
Error LinkInfo(const std::string& path, FileInfo& out);
bool Exists(const std::string& path);

// May this user write to the file (the system's own answer, for the effective user)?
Error CheckWritable(const std::string& path);

// Gives from's file the name to, replacing a file there in one step, and makes the change durable.
Error ReplaceName(const std::string& from, const std::string& to);
// Makes a rename or a new name in folder durable (nothing to do where the system has no such step).
void SyncFolder(const std::string& folder);
Error Remove(const std::string& path);
// A second name for an existing file; EEXIST when the name is taken.
Error HardLink(const std::string& existing, const std::string& name);

// A folder with the permission bits mode, where the system has them; EEXIST when there is one.
Error MakeFolder(const std::string& path, std::uint32_t mode);
// A new folder whose name is pattern with its last six characters ("XXXXXX") made unique; pattern holds
// the name made.
Error MakeUniqueFolder(std::string& pattern);
// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);
// Tries, without waiting, the exclusive lock every update of a file in folder takes: 0 with held holding it
// (let go when held closes), EWOULDBLOCK while another holds it, else why it cannot be had.
Error TryLockFolder(const std::string& folder, File& held);
// The absolute path with every link resolved, when the name exists.
std::optional<std::string> RealPath(const std::string& path);
// Enters a folder: the game reads its files relative to it.
Error ChangeFolder(const std::string& path);

// The mode a new file of the game's gets: 0644 as the user's file-creation mask leaves it.
std::uint32_t NewFileMode();
Error SetMode(const std::string& path, std::uint32_t mode);

// The system's text for an errno value.
std::string ErrorText(Error err);

}  // namespace rotorix::os
