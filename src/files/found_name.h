#pragma once
// Finding a file beside the game as Windows finds it: without regard to case. A folder copied from a
// Windows machine may hold "MAPS/1.BMP" or "Music/Game.mp3" where the game asks for "maps\1.bmp" and
// "music\game.mp3"; Windows opens them all the same, and so does the game.
#include <string>

namespace rotorix::files {

// The name under which path is found: path itself when it names an entry; else, one part of the path
// after the other, the one entry of that folder whose name differs only in case. Where several do (no
// exact one among them), the first in sorted order, said once on stderr. A part that matches nothing
// leaves path as it was, so that opening it fails with the usual reason.
std::string FoundName(const std::string& path);

}  // namespace rotorix::files
