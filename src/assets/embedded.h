#pragma once
// Files compiled into the program: the sprites, the screens' pictures and the
// sound effects. Each is found by its file name in lower case ("monster.bmp").
#include <cstddef>
#include <span>
#include <string_view>

namespace rotorix::assets {

struct EmbeddedFile {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

std::span<const EmbeddedFile> EmbeddedFiles();

// The embedded file of that name (ignoring case), or an empty span.
std::span<const unsigned char> FindEmbedded(std::string_view name);

}  // namespace rotorix::assets
