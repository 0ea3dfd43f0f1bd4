// Where the game finds its files: the folder chosen at start from --data, the
// folder it was started from, the installed files and the player's own folder,
// and how the player's folder is prepared. Each case plays in a fresh folder
// tree of its own; none touches the real home folder.
#include "program/data_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sdl/folders.h"
#include "platform/toolkit/error.h"
#include "sandbox.h"

namespace rotorix::program {
namespace {

namespace fs = std::filesystem;

// Each entry is a line with a number and then a line with a name, ended by CR LF. Tests compare
// these bytes exactly, so a copy that changed the line ends would fail.
constexpr const char* kShippedTable =
    "60\r\nAce\r\n45\r\nFalcon\r\n30\r\nHawk\r\n20\r\nSparrow\r\n10\r\nRookie\r\n";
// Differs from the shipped table, so that reading a score file back tells whose table it is.
constexpr const char* kPlayersTable = "99\r\nMaverick\r\n";

using testing::ReadFile;
using testing::WriteFile;

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  WriteFile(file, bytes);
}

// Every file under a folder with its bytes, links with their targets.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  // Keys are paths relative to the folder, which lets two snapshots be compared with ==. Folders
  // themselves get no entry, so a new empty folder would not show up as a difference.
  std::map<std::string, std::string> contents;
  // With nothing installed the prefix folder is missing, and the iterator would throw on it. An
  // empty map also lets a later snapshot show files that appeared there.
  if (!fs::exists(folder)) return contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    // Links must be tested first, because is_regular_file follows a link and would record the
    // target's bytes instead. The iterator does not descend into linked folders by default.
    if (entry.is_symlink()) {
      contents[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      contents[name] = ReadFile(entry.path());
    }
  }
  return contents;
}

void PutGameFiles(const fs::path& folder) {
  for (const char* file : {"maps/1.bmp", "maps/2.bmp", "maps/3.bmp", "maps/4.bmp", "music/game.mp3",
                           "videos/intro.avi", "cursor.ani"}) {
    // Each file holds its own relative path as its content. Reading maps/3.bmp through a link must
    // then give "maps/3.bmp", which shows that the link reaches the right file.
    Write(folder / file, file);
  }
  Write(folder / "score.dat", kShippedTable);
}

enum class Option { None, Given };
// What lies in the folder the game is started from. OnlyScores has a score.dat but no map, and
// TheInstall makes that folder the installed one itself.
enum class Current { Empty, GameFiles, OneMap, OneMapInCapitals, OnlyScores, TheInstall };
enum class Installed { Present, Absent };
// The state of the player's folder before the start. CannotBeMade is the one that acts later: it
// makes the callback throw when the folder is asked for.
enum class PerUser { Absent, OwnScores, StaleLinks, OwnMaps, DanglingScores, CannotBeMade };
enum class Chosen { Option, Current, PerUser, Error };

// One row: the first four enums describe the tree that Lay builds, and chosen and note are what
// ChooseDataFolder must make of it.
struct FolderCase {
  const char* name;
  Option option;
  Current current;
  Installed installed;
  PerUser perUser;
  Chosen chosen;
  bool note;  // a line on stderr saying where the game looked
  friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
};

class DataFolderTable : public ::testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/rotorix-folders.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  // remove_all deletes links without following them, so clearing the player's folder does not
  // reach through them.
  void TearDown() override { fs::remove_all(root_); }

  // The tree a case starts from; returns what ChooseDataFolder is given.
  DataFolderPlaces Lay(const FolderCase& c) {
    // Set even when nothing is installed, since the path is still handed over in the places and
    // the note is expected to name it.
    installed_ = root_ / "prefix" / "share" / "rotorix";
    if (c.installed == Installed::Present) PutGameFiles(installed_);
    fs::path current = root_ / "started-here";
    fs::create_directories(current);
    if (c.current == Current::GameFiles) PutGameFiles(current);
    if (c.current == Current::OneMap) Write(current / "maps" / "2.bmp", "map");
    // On a case-sensitive file system this is a different name from maps/2.bmp, so the folder is
    // recognised only if case is ignored in the search.
    if (c.current == Current::OneMapInCapitals) Write(current / "MAPS" / "2.BMP", "map");  // copied from Windows
    if (c.current == Current::OnlyScores) Write(current / "score.dat", kPlayersTable);
    // Comes after the writes above, which go to the started-here folder, so the installed files
    // stay as PutGameFiles made them.
    if (c.current == Current::TheInstall) current = installed_;
    perUser_ = root_ / "home" / ".local" / "share" / "rotorix";
    if (c.perUser == PerUser::OwnScores) Write(perUser_ / "score.dat", kPlayersTable);
    if (c.perUser == PerUser::OwnMaps) Write(perUser_ / "maps" / "1.bmp", "my own map");
    if (c.perUser == PerUser::DanglingScores) {
      fs::create_directories(perUser_);
      // The target is never created. fs::exists follows links and says false here, although the
      // entry itself is present in the folder.
      fs::create_symlink(root_ / "gone" / "score.dat", perUser_ / "score.dat");
    }
    if (c.perUser == PerUser::StaleLinks) {
      fs::create_directories(perUser_);
      for (const char* entry : {"maps", "music", "videos", "cursor.ani"}) {
        // Nothing is ever laid under old-prefix, so these links dangle just as they would after
        // the install had moved.
        fs::create_symlink(root_ / "old-prefix" / "share" / "rotorix" / entry, perUser_ / entry);
      }
      Write(perUser_ / "score.dat", kPlayersTable);
    }
    // The case is captured by value because the callback runs after Lay has returned. Start passes
    // a temporary FolderCase that is gone by the time ChooseDataFolder calls this.
    DataFolderPlaces places{{}, current, installed_, [this, c] {
                              // Counted before the throw, so a failed attempt counts as asked too.
                              ++perUserAsked_;
                              if (c.perUser == PerUser::CannotBeMade) throw GameError("no home");
                              fs::create_directories(perUser_);
                              return perUser_;
                            }};
    // The chosen folder is named but not created, so the option must win without regard to what is
    // on the disk.
    if (c.option == Option::Given) places.option = root_ / "chosen";
    return places;
  }

  fs::path root_, installed_, perUser_;
  // Lets the test see whether the player's folder was asked for at all. Making it is a side effect
  // that must not happen when another folder is used.
  int perUserAsked_ = 0;
};

TEST_P(DataFolderTable, ChoosesAndPreparesTheFolder) {
  const FolderCase& c = GetParam();
  const DataFolderPlaces places = Lay(c);
  // Taken after Lay has built the tree and before the choice, so a difference later can come only
  // from ChooseDataFolder.
  const auto installedBefore = Contents(root_ / "prefix");

  // Stays empty in the error case, where there is no result to look at and the checks on the
  // choice are skipped.
  std::optional<DataFolderChoice> choice;
  if (c.chosen == Chosen::Error) {
    EXPECT_THROW(ChooseDataFolder(places), GameError);
  } else {
    choice = ChooseDataFolder(places);
  }

  EXPECT_EQ(Contents(root_ / "prefix"), installedBefore) << "the install was written to";
  // The conditional binds last: one call is expected when the outcome is PerUser or Error, and
  // none when the option or the current folder is taken.
  EXPECT_EQ(perUserAsked_, c.chosen == Chosen::PerUser || c.chosen == Chosen::Error ? 1 : 0);
  if (!choice) return;
  EXPECT_EQ(!choice->note.empty(), c.note) << choice->note;
  switch (c.chosen) {
    case Chosen::Option:
      EXPECT_EQ(choice->folder, root_ / "chosen");
      break;
    case Chosen::Current:
      EXPECT_EQ(choice->folder, places.current);
      break;
    case Chosen::PerUser:
      EXPECT_EQ(choice->folder, perUser_);
      break;
    case Chosen::Error:
      break;
  }
  // A note is of use only if it tells the player where the game looked, so it must name both the
  // folder it was started from and the installed one.
  if (c.note) {
    EXPECT_NE(choice->note.find(places.current.string()), std::string::npos) << choice->note;
    EXPECT_NE(choice->note.find(installed_.string()), std::string::npos) << choice->note;
  }
}

// One map is enough to make the current folder the game's, while a score file alone is not.
// Starting inside the install still leads to the player's folder, so scores are not written into
// the install. With nothing found anywhere the current folder is used, and that is the one row
// with a note.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolderTable,
    ::testing::Values(FolderCase{"OptionWinsOverEverything", Option::Given, Current::GameFiles,
                                 Installed::Present, PerUser::Absent, Chosen::Option, false},
                      FolderCase{"OptionWithNothingInstalled", Option::Given, Current::Empty,
                                 Installed::Absent, PerUser::Absent, Chosen::Option, false},
                      FolderCase{"StartedFromTheGameFiles", Option::None, Current::GameFiles,
                                 Installed::Present, PerUser::Absent, Chosen::Current, false},
                      FolderCase{"StartedFromGameFilesWithSomeMissing", Option::None, Current::OneMap,
                                 Installed::Present, PerUser::Absent, Chosen::Current, false},
                      FolderCase{"StartedFromAFolderCopiedFromWindows", Option::None, Current::OneMapInCapitals,
                                 Installed::Present, PerUser::Absent, Chosen::Current, false},
                      FolderCase{"SourceTreeWithNothingInstalled", Option::None, Current::GameFiles,
                                 Installed::Absent, PerUser::Absent, Chosen::Current, false},
                      FolderCase{"FirstStartOfTheInstalledGame", Option::None, Current::Empty,
                                 Installed::Present, PerUser::Absent, Chosen::PerUser, false},
                      FolderCase{"AScoreFileAloneIsNotTheGamesFolder", Option::None, Current::OnlyScores,
                                 Installed::Present, PerUser::Absent, Chosen::PerUser, false},
                      FolderCase{"StartedInsideTheInstall", Option::None, Current::TheInstall,
                                 Installed::Present, PerUser::Absent, Chosen::PerUser, false},
                      FolderCase{"PlayersScoresKept", Option::None, Current::Empty, Installed::Present,
                                 PerUser::OwnScores, Chosen::PerUser, false},
                      FolderCase{"MovedInstallFoundAgain", Option::None, Current::Empty, Installed::Present,
                                 PerUser::StaleLinks, Chosen::PerUser, false},
                      FolderCase{"PlayersOwnMapsKept", Option::None, Current::Empty, Installed::Present,
                                 PerUser::OwnMaps, Chosen::PerUser, false},
                      FolderCase{"BrokenScoreLinkKept", Option::None, Current::Empty, Installed::Present,
                                 PerUser::DanglingScores, Chosen::PerUser, false},
                      FolderCase{"NothingFoundAnywhere", Option::None, Current::Empty, Installed::Absent,
                                 PerUser::Absent, Chosen::Current, true},
                      FolderCase{"PlayersFolderCannotBeMade", Option::None, Current::Empty,
                                 Installed::Present, PerUser::CannotBeMade, Chosen::Error, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What the player's folder holds after a start, whatever it held before.
class PlayersFolder : public DataFolderTable {
 protected:
  // Lays the tree and runs a whole choice on it. Lay takes the case as an argument, so these
  // TEST_F tests work without GetParam, which has no value here. With PerUser::Absent, Lay does
  // not touch a player's folder that already exists.
  void Start(PerUser state) {
    const DataFolderPlaces places =
        Lay({"", Option::None, Current::Empty, Installed::Present, state, Chosen::PerUser, false});
    // ASSERT_EQ needs a function that returns void, and a failure leaves only this helper, not the
    // calling test.
    ASSERT_EQ(ChooseDataFolder(places).folder, perUser_);
  }
  void ExpectLinkedToTheInstall(const char* entry) {
    EXPECT_TRUE(fs::is_symlink(perUser_ / entry)) << entry;
    // Compares the link's own text, so it must hold the full path into the install. A link that
    // reached the same file by another route would not pass.
    EXPECT_EQ(fs::read_symlink(perUser_ / entry), installed_ / entry);
  }
};

TEST_F(PlayersFolder, FirstStartLinksTheShippedFilesAndCopiesTheTable) {
  Start(PerUser::Absent);
  for (const char* entry : {"maps", "music", "videos", "cursor.ani"}) ExpectLinkedToTheInstall(entry);
  EXPECT_EQ(ReadFile(perUser_ / "maps" / "3.bmp"), "maps/3.bmp");
  // The table has to be a real file: through a link, a new score would be written into the
  // install.
  EXPECT_FALSE(fs::is_symlink(perUser_ / "score.dat"));
  EXPECT_EQ(ReadFile(perUser_ / "score.dat"), kShippedTable);
}

TEST_F(PlayersFolder, CopiedTableIsWritableEvenFromAReadOnlyInstall) {
  Lay({"", Option::None, Current::Empty, Installed::Present, PerUser::Absent, Chosen::PerUser, false});
  // Copying a file commonly carries its permissions along. This makes the shipped table read-only,
  // so the owner's write bit must be put on the copy separately.
  fs::permissions(installed_ / "score.dat",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Lay only describes the player's folder for this state and its callback is not called here, so
  // the test makes the folder itself before preparing it.
  fs::create_directories(perUser_);
  PreparePerUserFolder(perUser_, installed_);
  // Looks at the permission bits instead of trying a write, which would succeed for root whatever
  // they say.
  EXPECT_NE(fs::status(perUser_ / "score.dat").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(PlayersFolder, ScoresSurviveAReinstallWithANewTable) {
  Start(PerUser::Absent);
  Write(perUser_ / "score.dat", kPlayersTable);  // a score-mode mission rewrote it
  Write(installed_ / "score.dat", "1\r\nNew shipped table\r\n");
  Start(PerUser::Absent);
  EXPECT_EQ(ReadFile(perUser_ / "score.dat"), kPlayersTable);
}

// The names in the player's folder that start with a dot: what a preparation left behind.
std::vector<std::string> HiddenEntries(const fs::path& folder) {
  std::vector<std::string> hidden;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // directory_iterator leaves out "." and "..", so a name found here is a real entry.
    if (entry.path().filename().string().front() == '.') hidden.push_back(entry.path().filename());
  }
  return hidden;
}

TEST_F(PlayersFolder, StaleLinksPointAtTheInstallAgain) {
  Start(PerUser::StaleLinks);
  for (const char* entry : {"maps", "music", "videos", "cursor.ani"}) ExpectLinkedToTheInstall(entry);
  EXPECT_EQ(ReadFile(perUser_ / "score.dat"), kPlayersTable);
  // Replacing the links must leave no dot-named entries behind in the player's folder.
  EXPECT_TRUE(HiddenEntries(perUser_).empty());
}

// Two copies of the game started at once on a first run (as a desktop's double click can) both find the
// folder ready: whichever makes a link or the table first, the other takes it as made, and neither ever
// sees half a table.
TEST_F(PlayersFolder, FirstStartsAtOnceAllSucceedWithTheWholeTable) {
  Lay({"", Option::None, Current::Empty, Installed::Present, PerUser::Absent, Chosen::PerUser, false});
  constexpr int kCopies = 4;
  for (int round = 0; round < 20; ++round) {
    // Each round starts from an empty folder, otherwise only the first one would race to create
    // the entries.
    fs::remove_all(perUser_);
    fs::create_directories(perUser_);
    std::vector<pid_t> copies;
    for (int i = 0; i < kCopies; ++i) {
      // Real processes are used because the copies of the game are separate processes that share
      // nothing but the folder.
      const pid_t pid = ::fork();
      if (pid == 0) {
        int status = 0;
        try {
          PreparePerUserFolder(perUser_, installed_);
          // Read at once, while other copies may still be at work. Exit status 2 means the table
          // was not whole at that moment, and 1 means the preparation threw.
          status = ReadFile(perUser_ / "score.dat") == kShippedTable ? 0 : 2;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "%s\n", e.what());
          status = 1;
        }
        // _Exit skips destructors and exit handlers. Without it the child would go on as a second
        // test run, and its TearDown would delete the tree under the others.
        std::_Exit(status);
      }
      copies.push_back(pid);
    }
    // All copies are collected before the folder is checked, so none is still writing then or when
    // the next round removes it.
    for (const pid_t pid : copies) {
      int status = -1;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      // The number printed is the raw wait status, not the exit code: on Linux an exit code of 1
      // shows as 256 and 2 as 512.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": " << status;
    }
    for (const char* entry : {"maps", "music", "videos", "cursor.ani"}) ExpectLinkedToTheInstall(entry);
    EXPECT_EQ(ReadFile(perUser_ / "score.dat"), kShippedTable);
    EXPECT_TRUE(HiddenEntries(perUser_).empty());
  }
}

// A real maps folder is kept whole and is not replaced by a link, while entries the player does
// not have, such as music, are still linked.
TEST_F(PlayersFolder, PlayersOwnFilesStay) {
  Start(PerUser::OwnMaps);
  EXPECT_FALSE(fs::is_symlink(perUser_ / "maps"));
  EXPECT_EQ(ReadFile(perUser_ / "maps" / "1.bmp"), "my own map");
  ExpectLinkedToTheInstall("music");
}

// A test with fs::exists alone would take the dangling link for a missing table. The link must
// stay, and no file may appear at its target.
TEST_F(PlayersFolder, ABrokenTableLinkIsNotReplaced) {
  Start(PerUser::DanglingScores);
  EXPECT_TRUE(fs::is_symlink(perUser_ / "score.dat"));
  EXPECT_FALSE(fs::exists(root_ / "gone" / "score.dat"));
}

// An install without a table is no error, and no empty score file is made in its place.
TEST_F(PlayersFolder, NoShippedTableMakesNone) {
  Lay({"", Option::None, Current::Empty, Installed::Present, PerUser::Absent, Chosen::PerUser, false});
  fs::remove(installed_ / "score.dat");
  fs::create_directories(perUser_);
  PreparePerUserFolder(perUser_, installed_);
  EXPECT_FALSE(fs::exists(perUser_ / "score.dat"));
}

// The last folder of the program's path is swapped for share/rotorix, whatever it is called:
// /usr/games/ gives /usr/share/rotorix. An empty program path gives an empty result, not a
// relative one.
TEST(InstalledDataFolder, IsFoundBesideTheProgramsFolder) {
  EXPECT_EQ(InstalledDataFolder("/opt/rotorix/bin/"), fs::path("/opt/rotorix/share/rotorix"));
  EXPECT_EQ(InstalledDataFolder("/usr/games/"), fs::path("/usr/share/rotorix"));
  EXPECT_EQ(InstalledDataFolder(""), fs::path());
}

TEST(EnterDataFolder, AMissingDataFolderIsAClearErrorAndNothingMoves) {
  const fs::path before = fs::current_path();
  // try and catch are used instead of EXPECT_THROW because the message has to be read: it must
  // name the missing folder.
  try {
    EnterDataFolder("/nonexistent/rotorix-data", "", [] { return fs::path("/unused"); });
    ADD_FAILURE() << "no error";
  } catch (const GameError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/rotorix-data"), std::string::npos) << e.what();
  }
  // The working folder belongs to the whole process, so a failed call that moved it would also
  // change what relative paths mean in later tests.
  EXPECT_EQ(fs::current_path(), before);
}

// The player's folder as the system names it, with HOME and XDG_DATA_HOME set
// for the test and put back after it.
class PerUserFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/rotorix-home.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    Keep("HOME");
    Keep("XDG_DATA_HOME");
  }
  void TearDown() override {
    // A variable that was unset is removed again, not set to an empty string, so later tests see
    // the environment as it was.
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    fs::remove_all(home_);
  }
  void Keep(const char* name) {
    const char* value = std::getenv(name);
    // The text is copied, since the pointer from getenv may stop being valid once setenv changes
    // the variable. nullopt keeps "unset" apart from "set but empty".
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }

  fs::path home_;
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(PerUserFolder, IsMadeUnderHome) {
  setenv("HOME", home_.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  // The final empty part gives the expected path a trailing slash. Path comparison counts it, so
  // the returned folder must end in one as well.
  EXPECT_EQ(platform::MakePerUserFolder(), home_ / ".local" / "share" / "rotorix" / "");
  EXPECT_TRUE(fs::is_directory(home_ / ".local" / "share" / "rotorix"));
}

TEST_F(PerUserFolder, AnEmptyOrRelativeDataHomeCountsAsUnset) {
  setenv("HOME", home_.c_str(), 1);
  // A relative value would make the folder depend on where the game was started. On the second
  // pass the folder already exists, so the call must accept one that is there.
  for (const char* dataHome : {"", "relative/share"}) {
    setenv("XDG_DATA_HOME", dataHome, 1);
    EXPECT_EQ(platform::MakePerUserFolder(), home_ / ".local" / "share" / "rotorix" / "") << dataHome;
  }
}

TEST_F(PerUserFolder, WithoutAHomeItSaysWhatToDo) {
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  try {
    platform::MakePerUserFolder();
    ADD_FAILURE() << "no error";
  } catch (const GameError& e) {
    // With neither variable set there is no place to choose, so the message has to point the
    // player to --data.
    EXPECT_NE(std::string(e.what()).find("--data"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace rotorix::program
