#pragma once
// Names: pictures, sounds and embedded files match without regard to case;
// the files beside the game are named with backslashes.
#include <strings.h>

#include <string>
#include <string_view>

namespace rotorix::platform {

inline bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The first of a list's items (owning pointers with a Name()) of that name,
// or null: the image list and the sound list look their items up alike.
template <typename Items>
auto FindByName(const Items& items, std::string_view name) -> decltype(items.front().get()) {
  for (const auto& item : items) {
    if (SameName(item->Name(), name)) return item.get();
  }
  return nullptr;
}

// "maps\\1.bmp" -> "maps/1.bmp": backslashes become the platform's separator;
// the path stays relative to the current directory.
inline std::string LocalPath(std::string_view windowsPath) {
  std::string path(windowsPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace rotorix::platform
