/*
 * Puts new contents under a file's name through a temporary file beside it, and makes the folders
 * a path needs. ReplaceFileWith runs create, mode, write, sync, close and rename in that order;
 * the first step to fail gives the returned FileFailure, and the temporary file is then removed.
 * The sync comes before the rename so that the name cannot come to stand for bytes not yet on the
 * disk.
 */
#include "files/replace_file.h"

#include <cerrno>

#include "os/files.h"

namespace rotorix::files {

FileFailure ReplaceFileWith(const std::string& named, std::string_view bytes) {
  // A link (a player's dotfiles kept elsewhere) stays a link: the file it leads to is replaced.
  const std::string path = os::RealPath(named).value_or(named);
  const std::size_t slash = path.find_last_of(os::kFolderSeparators);
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // "maps/1.bmp" gives "maps/.1.bmp.new-XXXXXX": the same folder, since a rename cannot cross file
  // systems.
  std::string temp = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." +
                     path.substr(slash == std::string::npos ? 0 : slash + 1) + ".new-XXXXXX";
  os::File file;
  if (const os::Error err = os::CreateUnique(temp, file)) return {"create", err};
  os::FileInfo old;
  if (os::Info(path, old) != 0) old.mode = 0644;
  FileFailure failure;
  if (const os::Error err = file.SetMode(old.mode)) failure = {"chmod", err};
  if (!failure) {
    if (const os::Error err = file.WriteAll(bytes)) failure = {"write", err};
  }
  if (!failure) {
    if (const os::Error err = file.Sync()) failure = {"fsync", err};
  }
  // Closed even after a failure, whose reason is kept over the close's own.
  if (const os::Error err = file.Close(); !failure && err != 0) failure = {"close", err};
  if (!failure) {
    if (const os::Error err = os::ReplaceName(temp, path)) failure = {"rename", err};
  }
  if (failure) {
    os::Remove(temp);
    return failure;
  }
  // The rename itself made durable; the new file is in place whatever happens here.
  os::SyncFolder(folder);
  return {};
}

FileFailure MakeFolderOf(const std::string& path) {
  // Starting at 1 skips a leading separator; "a/b/c.dat" makes "a", then "a/b".
  for (std::size_t slash = path.find_first_of(os::kFolderSeparators, 1); slash != std::string::npos;
       slash = path.find_first_of(os::kFolderSeparators, slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (const os::Error err = os::MakeFolder(folder, 0700); err != 0 && err != EEXIST) return {"mkdir", err};
  }
  return {};
}

}  // namespace rotorix::files
