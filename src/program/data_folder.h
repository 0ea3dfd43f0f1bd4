#pragma once
// Where the game finds its files. It reads them relative to its current
// folder, so at start it decides that folder once and enters it:
//   1. --data DIR, when given;
//   2. else the folder it was started from, when that holds the game's files
//      (`cd data && ../build/rotorix` plays from the source tree);
//   3. else, for a game unzipped on Windows, the program's own folder;
//   4. else the player's own folder, prepared from the installed game: the
//      shipped read-only files linked into it, and a copy of the shipped
//      high-score table made once and never replaced, so scores survive
//      reinstalls and upgrades. The installed folder is never written to.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace rotorix::program {

struct DataFolderPlaces {
  std::optional<std::filesystem::path> option;  // --data DIR
  std::filesystem::path current;                // the folder the game was started from
  std::filesystem::path installed;              // the installed game's shipped files
  // Makes the player's own folder when asked; throws GameError when it cannot.
  std::function<std::filesystem::path()> perUser;
  // The game plays from the installed folder itself and keeps its scores there (a game unzipped anywhere
  // on Windows: os::PlaysBesideProgram).
  bool besideProgram = false;
};

struct DataFolderChoice {
  std::filesystem::path folder;
  // When the game's files were found nowhere: one line saying where the game
  // looked. It then stays where it was started, and the messages for the
  // missing files follow as usual.
  std::string note;
};

// Decides the folder and, when it is the player's own, prepares it. Throws
// GameError when the player's folder cannot be made or prepared.
DataFolderChoice ChooseDataFolder(const DataFolderPlaces& places);

// Links the shipped files into the player's folder (a link of ours that points
// elsewhere is pointed at this install; a file or folder of the player's own
// is left alone) and copies the shipped "score.dat" when the folder has none.
void PreparePerUserFolder(const std::filesystem::path& folder, const std::filesystem::path& installed);

// The installed game's shipped files, found from the program's own folder so
// that a moved install still finds them; empty when that folder is unknown.
std::filesystem::path InstalledDataFolder(const std::filesystem::path& programFolder);

// The one call at start, before any display is touched: decides, prints the
// note on stderr, and enters the folder. Throws GameError when it cannot.
void EnterDataFolder(const std::optional<std::string>& option, const std::filesystem::path& programFolder,
                     const std::function<std::filesystem::path()>& perUser);

}  // namespace rotorix::program
