#pragma once
// The two folders only the system can name: the one the program itself lies
// in, from which an installed game finds its shipped files, and the player's
// own folder under the XDG data folder, where the high scores are kept.
#include <filesystem>

namespace rotorix::platform {

// The folder of the running program; empty when the system cannot tell.
std::filesystem::path ProgramFolder();

// The player's folder for the game ($XDG_DATA_HOME/rotorix, usually
// ~/.local/share/rotorix), made with its parents when missing. Throws
// GameError saying why when it cannot be made (no HOME, a read-only home).
std::filesystem::path MakePerUserFolder();

}  // namespace rotorix::platform
