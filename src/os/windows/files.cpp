// The files of Windows: wide paths at every call (UTF-8 inside the game), handles in binary mode, byte-range
// locks, and replacement in one step.
#include "os/files.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <random>
#include <utility>

#include "os/windows/text.h"

namespace rotorix::os {

const char kFolderSeparators[] = "\\/";
const int kQuotaExceeded = ENOSPC;

namespace {

HANDLE H(File::Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

File::Handle Own(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? File::kNone : reinterpret_cast<File::Handle>(handle);
}

// Every open file lets others read, write, rename and delete it: the table is replaced by a rename while
// readers hold it open, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

void Fill(const BY_HANDLE_FILE_INFORMATION& info, DWORD type, FileInfo& out) {
  out.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.regular = !out.folder && type == FILE_TYPE_DISK;
  out.link = false;
  out.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
  out.device = info.dwVolumeSerialNumber;
  out.node = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

Error InfoOf(HANDLE handle, FileInfo& out) {
  const DWORD type = GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (type != FILE_TYPE_DISK) {
    out = FileInfo{};
    return 0;  // a console, a pipe, a device: nothing a regular file
  }
  if (!GetFileInformationByHandle(handle, &info)) return LastErrno();
  Fill(info, type, out);
  return 0;
}

// What a name leads to, opened for nothing but questions (folders too).
Error InfoByName(const std::string& path, DWORD flags, FileInfo& out) {
  const HANDLE handle = CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastErrno();
  const Error err = InfoOf(handle, out);
  if (err == 0 && (flags & FILE_FLAG_OPEN_REPARSE_POINT)) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && tag.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
      out.link = true;
      out.regular = false;
    }
  }
  CloseHandle(handle);
  return err;
}

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

File::~File() {
  Close();
}

long File::Read(void* to, std::size_t size) {
  DWORD read = 0;
  const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(H(handle_), to, asked, &read, nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return 0;
    return -ErrnoOf(code);
  }
  return static_cast<long>(read);
}

long File::Write(const void* from, std::size_t size) {
  DWORD written = 0;
  const DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!WriteFile(H(handle_), from, asked, &written, nullptr)) return -LastErrno();
  return static_cast<long>(written);
}

Error File::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const long n = Write(bytes.data(), bytes.size());
    if (n < 0) return static_cast<Error>(-n);
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::int64_t File::Seek(std::int64_t offset, int whence) {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER at{};
  const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(H(handle_), distance, &at, method)) return -LastErrno();
  return at.QuadPart;
}

Error File::Info(FileInfo& out) const {
  return InfoOf(H(handle_), out);
}

Error File::Sync() {
  return FlushFileBuffers(H(handle_)) ? 0 : LastErrno();
}

// Windows files have no owner the game could keep, and the table replaced was writable.
Error File::TakeOver(const FileInfo&) {
  return 0;
}

Error File::SetMode(std::uint32_t mode) {
  if (mode & 0222) return 0;
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(H(handle_), FileBasicInfo, &basic, sizeof basic)) return LastErrno();
  basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  return SetFileInformationByHandle(H(handle_), FileBasicInfo, &basic, sizeof basic) ? 0 : LastErrno();
}

Error File::Close() {
  if (handle_ == kNone) return 0;
  const HANDLE handle = H(std::exchange(handle_, kNone));
  // A folder's lock is held as a mutex (TryLockFolder): let go of it before the handle goes, so another
  // copy of the game waiting for it has it at once.
  if (GetFileType(handle) == FILE_TYPE_UNKNOWN) ReleaseMutex(handle);
  return CloseHandle(handle) ? 0 : LastErrno();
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
  if (handle_ == File::kNone) return;
  const HANDLE mutex = H(std::exchange(handle_, File::kNone));
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

namespace {

// A mutex named for a file's or folder's full path, as the system resolves it (case folded: one file, one
// name), which every copy of the game on the machine opens alike.
Error OpenNamedMutex(const char* kind, const std::string& path, HANDLE& out) {
  const std::optional<std::string> real = RealPath(path);
  if (!real) return errno;
  std::wstring full = Wide(*real);
  CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a of the UTF-16 name
  for (const wchar_t c : full) hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
  wchar_t name[80];
  swprintf(name, 80, L"Local\\Rotorix-%hs-%016llx", kind, static_cast<unsigned long long>(hash));
  out = CreateMutexW(nullptr, FALSE, name);
  return out ? 0 : LastErrno();
}

}  // namespace

Error UpdateLock::Take(const File&, const std::string& path) {
  Release();
  HANDLE mutex = nullptr;
  if (const Error err = OpenNamedMutex("update", path, mutex)) return err;
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    const Error err = LastErrno();
    CloseHandle(mutex);
    return err;
  }
  handle_ = Own(mutex);
  return 0;
}

Error OpenForReading(const std::string& path, File& out) {
  const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastErrno();
  out = File(Own(handle));
  return 0;
}

Error CreateUnique(std::string& pattern, File& out) {
  if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0) return EINVAL;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = pattern.size() - 6; i < pattern.size(); ++i) pattern[i] = kLetters[random() % 62];
    // Not inherited by other processes (the default), as O_CLOEXEC.
    const HANDLE handle = CreateFileW(Wide(pattern).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      out = File(Own(handle));
      return 0;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return LastErrno();
  }
  return EEXIST;
}

Error Info(const std::string& path, FileInfo& out) {
  return InfoByName(path, 0, out);
}

Error LinkInfo(const std::string& path, FileInfo& out) {
  return InfoByName(path, FILE_FLAG_OPEN_REPARSE_POINT, out);
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Error CheckWritable(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  if (attributes & FILE_ATTRIBUTE_READONLY) return EACCES;
  // Opening for writing changes nothing and asks the file's own permissions.
  const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastErrno();
  CloseHandle(handle);
  return 0;
}

// The rename is made with POSIX semantics where Windows has them (Windows 10 and later): the table's name
// then passes to the new file even while readers and the updater hold the old one open. Elsewhere (older
// systems, Wine) MoveFileEx replaces it, written through to the disk.
Error ReplaceName(const std::string& from, const std::string& to) {
  const std::wstring target = Wide(to);
  const HANDLE handle = CreateFileW(Wide(from).c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    struct RenameInfo {  // FILE_RENAME_INFO with its Flags (Windows 10)
      DWORD flags;
      HANDLE root;
      DWORD nameBytes;
      WCHAR name[1];
    };
    constexpr DWORD kReplaceIfExists = 0x1, kPosixSemantics = 0x2;
    constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    std::wstring full(MAX_PATH * 4, L'\0');
    const DWORD length =
        GetFullPathNameW(target.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length > 0 && length < full.size()) {
      full.resize(length);
      std::string buffer(sizeof(RenameInfo) + full.size() * sizeof(WCHAR), '\0');
      auto* info = reinterpret_cast<RenameInfo*>(buffer.data());
      info->flags = kReplaceIfExists | kPosixSemantics;
      info->root = nullptr;
      info->nameBytes = static_cast<DWORD>(full.size() * sizeof(WCHAR));
      std::memcpy(info->name, full.data(), info->nameBytes);
      const bool renamed =
          SetFileInformationByHandle(handle, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size()));
      CloseHandle(handle);
      if (renamed) return 0;
    } else {
      CloseHandle(handle);
    }
  }
  return MoveFileExW(Wide(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : LastErrno();
}

// NTFS journals the rename itself; Windows has no flush of a folder.
void SyncFolder(const std::string&) {}

Error Remove(const std::string& path) {
  return DeleteFileW(Wide(path).c_str()) ? 0 : LastErrno();
}

Error HardLink(const std::string& existing, const std::string& name) {
  return CreateHardLinkW(Wide(name).c_str(), Wide(existing).c_str(), nullptr) ? 0 : LastErrno();
}

Error MakeFolder(const std::string& path, std::uint32_t) {
  if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return 0;
  const Error err = LastErrno();
  // A drive ("C:") or a folder already there is one that exists.
  const DWORD attributes = GetFileAttributesW(Wide(path + "\\").c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return EEXIST;
  return err;
}

Error MakeUniqueFolder(std::string& pattern) {
  if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0) return EINVAL;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = pattern.size() - 6; i < pattern.size(); ++i) pattern[i] = kLetters[random() % 62];
    if (CreateDirectoryW(Wide(pattern).c_str(), nullptr)) return 0;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return LastErrno();
  }
  return EEXIST;
}

// Windows cannot lock a folder: a mutex named for it stands in, held as the File (Close lets go).
Error TryLockFolder(const std::string& folder, File& held) {
  HANDLE mutex = nullptr;
  if (const Error err = OpenNamedMutex("folder", folder, mutex)) return err;
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    held = File(Own(mutex));
    return 0;
  }
  CloseHandle(mutex);
  return waited == WAIT_TIMEOUT ? EWOULDBLOCK : EIO;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry{};
  const HANDLE find =
      FindFirstFileW(Wide((folder.empty() ? std::string(".") : folder) + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Narrow(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

std::optional<std::string> RealPath(const std::string& path) {
  const HANDLE handle = CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = LastErrno();
    return std::nullopt;
  }
  std::wstring full(MAX_PATH, L'\0');
  DWORD length =
      GetFinalPathNameByHandleW(handle, full.data(), static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED);
  if (length >= full.size()) {
    full.resize(length + 1);
    length =
        GetFinalPathNameByHandleW(handle, full.data(), static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED);
  }
  const Error err = length == 0 ? LastErrno() : 0;
  CloseHandle(handle);
  if (err != 0 || length >= full.size()) {
    errno = err != 0 ? err : ENAMETOOLONG;
    return std::nullopt;
  }
  full.resize(length);
  // "\\?\C:\..." and "\\?\UNC\server\share\..." back to the names a player knows.
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    full = L"\\\\" + full.substr(8);
  } else if (full.rfind(L"\\\\?\\", 0) == 0) {
    full = full.substr(4);
  }
  return Narrow(full);
}

Error ChangeFolder(const std::string& path) {
  return SetCurrentDirectoryW(Wide(path).c_str()) ? 0 : LastErrno();
}

std::uint32_t NewFileMode() {
  return 0644;
}

Error SetMode(const std::string& path, std::uint32_t mode) {
  const std::wstring name = Wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  const DWORD wanted =
      (mode & 0222) ? (attributes & ~FILE_ATTRIBUTE_READONLY) : (attributes | FILE_ATTRIBUTE_READONLY);
  if (wanted == attributes) return 0;
  return SetFileAttributesW(name.c_str(), wanted) ? 0 : LastErrno();
}

std::string ErrorText(Error err) {
  return std::strerror(err);
}

}  // namespace rotorix::os
