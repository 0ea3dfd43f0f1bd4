#pragma once
// Names of pictures, sounds and embedded files match without regard to case.
#include <strings.h>

#include <string_view>

namespace rotorix::platform {

inline bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace rotorix::platform
