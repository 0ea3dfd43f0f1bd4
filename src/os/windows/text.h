#pragma once
// UTF-8 inside the game, UTF-16 at every Windows call; Windows's error codes as the errno values the rest of
// the game knows. Internal to src/os/windows.
#include <windows.h>

#include <string>
#include <string_view>

namespace rotorix::os {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The errno value that says what a Windows error code says (EIO for the ones without one).
int ErrnoOf(DWORD code);
inline int LastErrno() {
  return ErrnoOf(GetLastError());
}

}  // namespace rotorix::os
