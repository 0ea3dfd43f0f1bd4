#pragma once
// Writing a whole small file so that nobody ever sees half of it: the bytes go
// to a temporary file in the same folder, reach the disk, and take the file's
// name in one rename. The old file keeps its permissions in the new one.
#include <string>
#include <string_view>

#include "files/regular_file.h"

namespace rotorix::files {

// Replaces (or makes) the file at path with bytes; when path is a link, the
// file it leads to. On failure the old file is untouched and the temporary
// file is gone.
FileFailure ReplaceFileWith(const std::string& path, std::string_view bytes);

// Makes the folders a file's path names, as far as they are missing, each
// readable by its owner only (as a user's own folders are).
FileFailure MakeFolderOf(const std::string& path);

}  // namespace rotorix::files
