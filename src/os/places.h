#pragma once
// Where the game keeps the player's files, as each system has it. One file for each system (os/posix,
// os/windows), chosen by the build.
#include <filesystem>
#include <optional>
#include <system_error>

namespace rotorix::os {

// The name of the player's own folder for the game, under the system's folder for programs' data.
extern const char* const kPerUserFolderName;

// True when the game plays from its own folder, keeping the scores beside the program (a game unzipped
// anywhere on Windows: a folder without the installer's uninstaller); never for an installed game, nor on
// Linux, where the installed files stay read-only and the player's are kept apart.
bool PlaysBesideProgram(const std::filesystem::path& programFolder);

// Where the settings are kept when the command line names no file, on a system whose rule is not the XDG
// one: beside the program when the game plays there and may write there, else in the player's own folder
// (Windows's %APPDATA%\Rotorix). Empty on Linux, which takes the XDG rule.
std::optional<std::filesystem::path> SettingsFolder(const std::filesystem::path& programFolder);

// Makes link, in the player's folder, lead to target, a shipped file or folder of the installed game, so the
// game reads it there: a symbolic link on POSIX (pointed anew when it leads elsewhere; a file or folder of
// the player's own under that name is left alone); on Windows, where links need privileges, the folder made
// and each file given a second name (or copied, across disks). Two copies of the game doing this at once both
// succeed.
std::error_code LinkShipped(const std::filesystem::path& link, const std::filesystem::path& target);

}  // namespace rotorix::os
