// The system's files as the game uses them, on every system the game is built for (under Wine for the
// Windows build): bytes kept as they are, names outside ASCII, a file replaced while it is open and locked,
// and the score table written whole in Windows-1252 with CR LF.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "files/regular_file.h"
#include "files/replace_file.h"
#include "os/files.h"
#include "os/process.h"
#include "scores/score_file.h"

namespace rotorix::testing {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, entered for the test's life: the score table
// lives in the current folder.
class InFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("rotorix-os-" + std::to_string(os::ProcessId()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(os::ChangeFolder(dir_.string()), 0);
  }
  void TearDown() override {
    fs::current_path(before_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static std::string Read(const std::string& path) {
    std::vector<unsigned char> bytes;
    const files::FileFailure failure = files::ReadRegularFile(path, 1 << 20, bytes);
    EXPECT_FALSE(failure) << files::Describe(path, failure);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  fs::path before_;
  fs::path dir_;
};

// Line ends, the old end-of-file mark and zero bytes go in and come out unchanged: no text mode anywhere.
TEST_F(InFolder, BytesAreWrittenAndReadAsTheyAre) {
  const std::string bytes("250\r\nAce\r\n\x1A\r\n\0after\n\r", 22);
  ASSERT_FALSE(files::ReplaceFileWith("bytes.bin", bytes));
  EXPECT_EQ(Read("bytes.bin"), bytes);
  os::FileInfo info;
  ASSERT_EQ(os::Info("bytes.bin", info), 0);
  EXPECT_EQ(info.size, bytes.size());
  EXPECT_TRUE(info.regular);
}

// UTF-8 names reach the system whole: made, listed, resolved and read back by the same name.
TEST_F(InFolder, NamesOutsideAsciiAreKept) {
  const std::string name =
      "Pilot\xC3\xA9s/\xC5\x81\xC3\xB3\x64\xC5\xBA \xE6\x97\xA5.ini";  // Pilotés/Łódź 日.ini
  ASSERT_FALSE(files::MakeFolderOf(name));
  ASSERT_FALSE(files::ReplaceFileWith(name, "x = 1\n"));
  EXPECT_EQ(Read(name), "x = 1\n");
  const std::vector<std::string> listed = os::ListFolder("Pilot\xC3\xA9s");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], "\xC5\x81\xC3\xB3\x64\xC5\xBA \xE6\x97\xA5.ini");
  const std::optional<std::string> real = os::RealPath(name);
  ASSERT_TRUE(real);
  EXPECT_NE(real->find("\xC5\x81\xC3\xB3\x64\xC5\xBA"), std::string::npos) << *real;
}

// An update replaces the table while readers, and the updater itself under its lock, hold it open: the
// name then leads to the new bytes, and the old handle still reads the old ones to the end.
TEST_F(InFolder, AFileOpenAndLockedIsReplacedInOneStep) {
  ASSERT_FALSE(files::ReplaceFileWith("table", "old"));
  files::OpenFile reader;
  ASSERT_FALSE(files::OpenRegularFile("table", reader));
  files::OpenFile locked;
  ASSERT_FALSE(files::OpenRegularFile("table", locked));
  ASSERT_EQ(locked.file.LockExclusive(), 0);
  ASSERT_FALSE(files::ReplaceFileWith("table", "new"));
  EXPECT_EQ(Read("table"), "new");
  char buffer[8] = {};
  EXPECT_EQ(reader.file.Read(buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "old");
  EXPECT_EQ(os::ListFolder("."), std::vector<std::string>{"table"});  // no temporary file left
}

// A folder under a file's name is refused before anything is read from it.
TEST_F(InFolder, AFolderIsNotARegularFile) {
  ASSERT_EQ(os::MakeFolder("score.dat", 0700), 0);
  files::OpenFile file;
  const files::FileFailure failure = files::OpenRegularFile("score.dat", file);
  EXPECT_EQ(failure.err, files::kNotRegularFile);
  EXPECT_EQ(os::MakeFolder("score.dat", 0700), EEXIST);
}

// The table as the original game wrote it: ten CR LF lines, the name in Windows-1252, nothing beside it.
TEST_F(InFolder, TheScoreTableIsRewrittenWholeInWindows1252) {
  ASSERT_FALSE(files::ReplaceFileWith("score.dat", "40\r\nA\r\n30\r\nB\r\n20\r\nC\r\n10\r\nD\r\n5\r\nE\r\n"));
  scores::UpdateScoreTable(25, "Zo\xC3\xAB");  // Zoë
  EXPECT_EQ(Read("score.dat"), "40\r\nA\r\n30\r\nB\r\n25\r\nZo\xEB\r\n10\r\nD\r\n5\r\nE\r\n");
  EXPECT_EQ(os::ListFolder("."), std::vector<std::string>{"score.dat"});
  std::vector<std::string> names;
  scores::ReadScoreTable([&](int, const scores::ScoreEntry& entry) { names.push_back(entry.name); });
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "Zo\xEB", "D", "E"}));
}

}  // namespace
}  // namespace rotorix::testing
