#include "platform/sdl/folders.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "os/places.h"
#include "os/process.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform {
namespace {

// The XDG rule says a relative or empty XDG_DATA_HOME is to be ignored; SDL
// takes it as it stands and would make "/rotorix/" from an empty one.
void IgnoreUnusableDataHome() {
  const std::optional<std::string> dataHome = os::GetEnv("XDG_DATA_HOME");
  if (dataHome && (*dataHome)[0] != '/') os::UnsetEnv("XDG_DATA_HOME");
}

}  // namespace

std::filesystem::path ProgramFolder() {
  const SdlText folder(SDL_GetBasePath());
  return folder ? std::filesystem::path(folder.get()) : std::filesystem::path();
}

std::filesystem::path MakePerUserFolder() {
  IgnoreUnusableDataHome();
  const SdlText folder(SDL_GetPrefPath("", os::kPerUserFolderName));
  if (!folder) {
    const char* why = SDL_GetError();
    throw GameError(std::string("Cannot make the folder for your high scores: ") +
                    (why && *why ? why : "neither XDG_DATA_HOME nor HOME is set") +
                    ". Start the game with --data DIR to keep them in another folder.");
  }
  return std::filesystem::path(folder.get());
}

}  // namespace rotorix::platform
