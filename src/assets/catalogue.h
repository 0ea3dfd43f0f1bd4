#pragma once
// What the game carries inside itself and what it expects beside it: the
// named sprites and sounds, the screens' pictures, and the external files.
#include <array>
#include <functional>
#include <string_view>

#include "platform/toolkit/surface_ptr.h"

namespace rotorix::platform {
class TDXImageList;
class TDXWaveList;
}  // namespace rotorix::platform

namespace rotorix::assets {

// Files beside the program, named as the game names them: relative to the
// current directory, with backslashes.
inline constexpr const char* kMusicFile = "music\\game.mp3";
inline constexpr const char* kIntroVideoFile = "videos\\intro.avi";
inline constexpr const char* kCursorFile = "cursor.ani";
inline constexpr std::array<const char*, 4> kMapFiles = {"maps\\1.bmp", "maps\\2.bmp", "maps\\3.bmp",
                                                         "maps\\4.bmp"};

// The game screen's pictures, in order: "rotorix_0", "back0" (empty until a
// map is loaded into it), "monster".
void FillImageList(platform::TDXImageList& list);
// The sounds "done", "move" and "exploze".
void FillWaveList(platform::TDXWaveList& list);
// A screen's picture by its name ("title", "menu_new", "difficulty", …).
platform::SurfacePtr ScreenPicture(std::string_view name);
// The same, decoded when the screen first shows it: a missing picture fails
// here and now, the decoding waits, off the start-up's way to the intro.
std::function<platform::SurfacePtr()> ScreenPictureWhenShown(std::string_view name);

}  // namespace rotorix::assets
