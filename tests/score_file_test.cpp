/*
 * Checks how a score table of five places, each a score line followed by a name line, is read,
 * updated and protected against failures, using real files on disk. Tests on the shared fixture
 * run in a temporary current folder: they write raw bytes to score.dat, call the read or update
 * function, then compare the bytes, the error message and the names left in the folder. Helpers
 * turn a raised ScoreFileError into a string, so that success is simply the empty string. Number
 * and character conversions are tested directly, without a folder. Because the current folder
 * belongs to the whole process, tests sharing a process have to run one after another.
 */
#include "scores/score_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scores/score_file_detail.h"

namespace rotorix::scores {
namespace {

namespace fs = std::filesystem;

// The two bounds at which score conversion is expected to stop, so a number too large for 32 bits
// gives the nearest bound and does not wrap round.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Ten (or any number of) lines, each ended by CR LF, as the game writes them.
std::string CrLf(std::initializer_list<std::string> lines) {
  std::string text;
  // The last line gets its CR LF too, so ten strings give exactly ten ended lines and an empty
  // string gives a bare CR LF.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Truncates a file that is already there and refills it, which keeps its permissions. Binary mode
// keeps CR and LF as given, and the temporary stream is flushed and closed by the end of the
// statement, so the bytes are on file before the next call reads them.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so comparing with a non-empty table also
// proves that the file is still there.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The message of the ScoreFileError fn raises, or "" when it returns normally.
std::string MessageOf(const std::function<void()>& fn) {
  // Only ScoreFileError is turned into text. Another kind of exception passes through and fails
  // the test instead of looking like an expected message.
  try {
    fn();
  } catch (const ScoreFileError& e) {
    return e.what();
  }
  return "";
}

// Like MessageOf, but for an ordinary user. Root passes every permission check, so as root fn runs in a
// child process that has given root up; the message comes back through a pipe.
std::string MessageAsOrdinaryUser(const std::function<void()>& fn) {
  if (::geteuid() != 0) return MessageOf(fn);
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. Supplementary groups are cleared first because one of them could still grant access
    // through a file's group bits. Exit code 2 marks a failure here, 3 a message that was not
    // fully written.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const std::string message = MessageOf(fn);
    ::_exit(::write(fds[1], message.data(), message.size()) == static_cast<ssize_t>(message.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  // The parent's copy of the write end has to be closed by now, otherwise the read below would
  // never see the end of the stream after the child exits.
  std::string message;
  char buffer[256];
  // Reading until end of stream comes before waitpid, because a child blocked on a full pipe would
  // never exit while the parent waited for it.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An empty message means that fn succeeded, but a child that died early sends nothing either;
  // the exit status tells the two apart.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return message;
}

// Collects what ReadScoreTable hands to its callback, checking on the way that places are numbered
// from 1 upwards without gaps. A ScoreFileError is not caught here, so this suits only tables that
// are expected to be readable.
std::vector<ScoreEntry> ReadTable() {
  std::vector<ScoreEntry> places;
  ReadScoreTable([&](int place, const ScoreEntry& entry) {
    EXPECT_EQ(place, static_cast<int>(places.size()) + 1);
    places.push_back(entry);
  });
  return places;
}

// Each test works in a fresh folder of its own as the current directory.
class ScoreFileTest : public ::testing::Test {
 protected:
  // The old folder is remembered before the change so that TearDown can return to it. mkdtemp
  // replaces the X characters in the pattern itself, which is why a writable string is passed and
  // then used as the folder's name.
  void SetUp() override {
    home_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "score-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The process leaves the folder before deleting it. Permissions are given back first because
    // some tests take write access away from the folder, and its entries could not be removed
    // without it.
    fs::current_path(home_);
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  // The names in the folder, to see that no temporary file is left behind.
  static std::set<std::string> FolderEntries() {
    std::set<std::string> names;
    // Directory iteration also yields names that begin with a dot, which is how the hidden
    // temporary files of an update would show up.
    for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path home_;
  fs::path dir_;
};

// The usual starting table: the scores fall in steps of ten from 50 to 10, so a test score such as
// 35 has one clear place to enter and 99 enters place 1.
const std::string kTable = CrLf({"50", "Ann", "40", "Bob", "30", "Cid", "20", "Dan", "10", "Eve"});

struct UpdateCase {
  const char* what;
  std::string before;
  std::int32_t score;
  std::optional<std::string> after;  // nullopt: the file is left untouched
};

// Runs one update for each case and compares the whole file. The new entry overwrites the first
// place whose score is strictly lower; the entries below it do not move down. With 35 against 50,
// 40, 30, 20, 10, the first lower score is 30, so Cid is replaced while Dan and Eve stay where
// they are.
TEST_F(ScoreFileTest, UpdateEntersTheFirstStrictlyLowerPlace) {
  const std::string lf = "50\nAnn\n40\nBob\n30\nCid\n20\nDan\n10\nEve\n";
  const std::string tied = CrLf({"50", "Ann", "30", "Bob", "30", "Cid", "20", "Dan", "10", "Eve"});
  // Absent lines count as empty and an empty score as 0, so 7 enters an empty file at place 1
  // while 0 does not. Scores are not sorted: with 5, 20, 3, 2, 1 a 10 takes place 1 although 20
  // stands below it. In the byte-for-byte case the lines are worth 50, 40, 7, 5 and 3, so 6 takes
  // place 4 and the other spellings remain. If a byte-order mark spoiled the first line, 60 would
  // read as 0 and the score 3 would wrongly enter.
  const std::vector<UpdateCase> cases = {
      {"35 replaces place 3", kTable, 35,
       CrLf({"50", "Ann", "40", "Bob", "35", "New", "20", "Dan", "10", "Eve"})},
      {"60 replaces place 1", kTable, 60,
       CrLf({"60", "New", "40", "Bob", "30", "Cid", "20", "Dan", "10", "Eve"})},
      {"10 ties place 5", kTable, 10, std::nullopt},
      {"30 passes the tied 30s", tied, 30,
       CrLf({"50", "Ann", "30", "Bob", "30", "Cid", "30", "New", "10", "Eve"})},
      {"31 replaces place 2", tied, 31,
       CrLf({"50", "Ann", "31", "New", "30", "Cid", "20", "Dan", "10", "Eve"})},
      {"7 into an empty file", "", 7, CrLf({"7", "New", "", "", "", "", "", "", "", ""})},
      {"0 into an empty file", "", 0, std::nullopt},
      {"-3 over a negative place 5", CrLf({"5", "A", "4", "B", "3", "C", "2", "D", "-10", "E"}), -3,
       CrLf({"5", "A", "4", "B", "3", "C", "2", "D", "-3", "New"})},
      {"LF-only lines come back with CR LF", lf, 35,
       CrLf({"50", "Ann", "40", "Bob", "35", "New", "20", "Dan", "10", "Eve"})},
      {"lines past the tenth are dropped", kTable + CrLf({"5", "Zed"}), 15,
       CrLf({"50", "Ann", "40", "Bob", "30", "Cid", "20", "Dan", "15", "New"})},
      {"unordered scores", CrLf({"5", "A", "20", "B", "3", "C", "2", "D", "1", "E"}), 10,
       CrLf({"10", "New", "20", "B", "3", "C", "2", "D", "1", "E"})},
      {"score lines are kept byte for byte", CrLf({"050", "A", "+40", "B", "007", "C", " 5", "D", "$3", "E"}),
       6, CrLf({"050", "A", "+40", "B", "007", "C", "6", "New", "$3", "E"})},
      {"Windows-1252 names are kept", CrLf({"9", "J\xF6rg", "8", "\x80\x81\xFF", "7", "", "6", "", "5", ""}),
       7, CrLf({"9", "J\xF6rg", "8", "\x80\x81\xFF", "7", "", "7", "New", "5", ""})},
      {"a short file grows to ten lines", "30\nA", 40, CrLf({"40", "New", "", "", "", "", "", "", "", ""})},
      {"CR-only lines keep every place", "50\rAnn\r40\rBob\r30\rCid\r20\rDan\r10\rEve\r", 35,
       CrLf({"50", "Ann", "40", "Bob", "35", "New", "20", "Dan", "10", "Eve"})},
      {"a byte-order mark keeps the top score and is not written back",
       "\xEF\xBB\xBF" + CrLf({"60", "Ace", "40", "Bob", "30", "Cid", "20", "Dan", "10", "Eve"}), 3,
       std::nullopt},
      {"a table with a byte-order mark is written back without it", "\xEF\xBB\xBF" + kTable, 35,
       CrLf({"50", "Ann", "40", "Bob", "35", "New", "20", "Dan", "10", "Eve"})},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes("score.dat", c.before);
    EXPECT_EQ(MessageOf([&] { UpdateScoreTable(c.score, "New"); }), "");
    // When no place is entered the file must equal its former bytes exactly, including a
    // byte-order mark or an empty content that a rewrite would have changed.
    EXPECT_EQ(ReadBytes("score.dat"), c.after.value_or(c.before));
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"score.dat"});
  }
}

TEST_F(ScoreFileTest, ReadHandsOverFivePlacesAsStored) {
  // Nine lines with mixed line ends, the last one unended. The empty fourth line is the name of
  // place 2, and the absent tenth line gives place 5 an empty name. The score text is handed over
  // as stored, while the number comes from its leading digits: 12abc gives 12 and a blank followed
  // by x gives 0.
  WriteBytes("score.dat", "50\r\nAnn\n007\r\n\r\n x\r\nJ\xF6rg\n12abc\nEve\n9");
  const std::vector<ScoreEntry> places = ReadTable();
  ASSERT_EQ(places.size(), 5u);
  const std::vector<std::tuple<std::string, std::int32_t, std::string>> expected = {
      {"50", 50, "Ann"}, {"007", 7, ""}, {" x", 0, "J\xF6rg"}, {"12abc", 12, "Eve"}, {"9", 9, ""}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(places[i].scoreText, std::get<0>(expected[i]));
    EXPECT_EQ(places[i].score, std::get<1>(expected[i]));
    EXPECT_EQ(places[i].name, std::get<2>(expected[i]));
  }
}

TEST_F(ScoreFileTest, ReadStopsAfterTenLines) {
  // Twelve lines are written; the eleventh and twelfth must neither make a sixth place nor replace
  // the fifth.
  WriteBytes("score.dat", kTable + CrLf({"99", "Late"}));
  const std::vector<ScoreEntry> places = ReadTable();
  ASSERT_EQ(places.size(), 5u);
  EXPECT_EQ(places[4].scoreText, "10");
  EXPECT_EQ(places[4].name, "Eve");
}

struct ScoreValueCase {
  const char* line;
  std::int32_t value;
};

// Leading blanks and tabs are skipped, then decimal digits, or hexadecimal ones after $ or 0x, are
// read up to the first character that does not fit. A minus counts only if the number fills the
// rest of the line: -12 followed by a letter or a blank gives 12. A sign before a hexadecimal
// prefix gives 0. Too large a value stops at the bound of its sign, so $FFFFFFFF gives the
// maximum, not -1.
TEST(ScoreValueTest, ConvertsByTheScoreLineRule) {
  const std::vector<ScoreValueCase> cases = {
      {"", 0},
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"  42", 42},
      {"\t42", 42},
      {"+5", 5},
      {"-5", -5},
      {"-0", 0},
      {"$1F", 31},
      {"$1f", 31},
      {"0x1f", 31},
      {"0X1F", 31},
      {"  $10", 16},
      {"12abc", 12},
      {"-12a", 12},
      {"+12a", 12},
      {"0x1g", 1},
      {"abc", 0},
      {"-", 0},
      {"$", 0},
      {"0x", 0},
      {"-$1F", 0},
      {"+0x1f", 0},
      {"--5", 0},
      {"12 ", 12},
      {"-12 ", 12},
      {" ", 0},
      {"1e3", 1},
      {"2147483647", kMax},
      {"2147483648", kMax},
      {"-2147483648", kMin},
      {"-2147483649", kMin},
      {"99999999999999999999999", kMax},
      {"-99999999999999999999999", kMin},
      {"-99999999999999999999999x", kMax},
      {"$7FFFFFFF", kMax},
      {"$FFFFFFFF", kMax},
      {"0xFFFFFFFFFFFFFFFFFFFF", kMax},
  };
  for (const ScoreValueCase& c : cases) EXPECT_EQ(ScoreValue(c.line), c.value) << '"' << c.line << '"';
}

// Several errno values share one text, and a value without a text of its own is shown by number.
// EIO is formatted from the constant so that the test does not depend on its value.
TEST(ScoreErrorTest, ErrnoValuesGiveTheErrorBoxTexts) {
  const std::vector<std::pair<int, std::string>> cases = {
      {ENOENT, "File not found"},      {ENAMETOOLONG, "Invalid filename"},
      {EMFILE, "Too many open files"}, {ENFILE, "Too many open files"},
      {EACCES, "File access denied"},  {EPERM, "File access denied"},
      {EISDIR, "File access denied"},  {ENOSPC, "Disk full"},
      {EDQUOT, "Disk full"},           {EIO, "I/O error " + std::to_string(EIO)},
  };
  for (const auto& [err, message] : cases) EXPECT_EQ(detail::ErrnoMessage(err), message) << "errno " << err;
}

// Both calls must fail before doing anything visible: no place is handed to the callback, and the
// update leaves no score.dat or temporary file in the folder.
TEST_F(ScoreFileTest, MissingFileIsReportedAndNeverCreated) {
  int calls = 0;
  EXPECT_EQ(MessageOf([&] { ReadScoreTable([&](int, const ScoreEntry&) { ++calls; }); }), "File not found");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(MessageOf([] { UpdateScoreTable(5, "New"); }), "File not found");
  EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(ScoreFileTest, FolderNamedScoreDatIsAccessDenied) {
  fs::create_directory("score.dat");
  EXPECT_EQ(MessageOf([] { ReadScoreTable([](int, const ScoreEntry&) {}); }), "File access denied");
  EXPECT_EQ(MessageOf([] { UpdateScoreTable(5, "New"); }), "File access denied");
  EXPECT_EQ(FolderEntries(), std::set<std::string>{"score.dat"});
}

TEST_F(ScoreFileTest, UnreadableFileIsAccessDenied) {
  WriteBytes("score.dat", kTable);
  // The folder stays passable for other users so that the refusal comes from the file. With the
  // folder's default owner-only mode, the child that gave up root could not even reach score.dat.
  fs::permissions(".", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions("score.dat", fs::perms::none);
  EXPECT_EQ(MessageAsOrdinaryUser([] { ReadScoreTable([](int, const ScoreEntry&) {}); }),
            "File access denied");
  EXPECT_EQ(MessageAsOrdinaryUser([] { UpdateScoreTable(99, "New"); }), "File access denied");
}

TEST_F(ScoreFileTest, UnwritableFolderLeavesTheTableAlone) {
  WriteBytes("score.dat", kTable);
  // The table itself may be written by anyone: the folder is what forbids the update.
  fs::permissions("score.dat", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_write |
                                   fs::perms::others_read | fs::perms::others_write);
  // Read and search rights without write: the table can be opened, but no file can be created or
  // renamed in the folder, which an update needs.
  fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(MessageAsOrdinaryUser([] { UpdateScoreTable(99, "New"); }), "File access denied");
  EXPECT_EQ(ReadBytes("score.dat"), kTable);
  EXPECT_EQ(FolderEntries(), std::set<std::string>{"score.dat"});
}

TEST_F(ScoreFileTest, WriteFailingPartWayKeepsTheOldTable) {
  const std::vector<std::pair<int, std::string>> failures = {
      {ENOSPC, "Disk full"}, {EDQUOT, "Disk full"}, {EIO, "I/O error " + std::to_string(EIO)}};
  for (const auto& [err, message] : failures) {
    SCOPED_TRACE(message);
    WriteBytes("score.dat", kTable);
    // Stands in for the real writer: it puts half of the new table into the temporary file and
    // then returns an errno value, where 0 would mean success. The old table must survive whole,
    // the half-written file must be gone, and the error must reach the caller as its message. The
    // capture copies err because a structured binding cannot portably be captured by name.
    const detail::WriteAllFn halfThenFail = [err = err](os::File& file, std::string_view bytes) {
      EXPECT_EQ(detail::WriteAll(file, bytes.substr(0, bytes.size() / 2)), 0);
      return err;
    };
    EXPECT_EQ(MessageOf([&] { detail::UpdateScoreTableWith(99, "New", halfThenFail); }), message);
    EXPECT_EQ(ReadBytes("score.dat"), kTable);
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"score.dat"});
  }
}

TEST_F(ScoreFileTest, UpdateKeepsPermissionsAndOwner) {
  WriteBytes("score.dat", kTable);
  // These bits make 0640, the value checked below. An update puts a new file in the table's place,
  // so the mode and owner must be carried over to it or they would be lost.
  fs::permissions("score.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const bool root = ::geteuid() == 0;
  // Only root may give a file to another user, so the owner is tested only then.
  if (root) {
    ASSERT_EQ(::chown("score.dat", 65534, 65534), 0);
  }
  UpdateScoreTable(99, "New");
  struct stat after {};
  ASSERT_EQ(::stat("score.dat", &after), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(after.st_uid, 65534u);
  }
}

TEST_F(ScoreFileTest, WindowsNameRoundTrip) {
  WriteBytes("score.dat", "");
  // The three letters and signs that Windows-1252 has become one byte each: F6, 80 and 8C. Omega
  // and the four-byte helicopter are not in it, and each becomes a single question mark, so what
  // reads back differs from what was typed only there.
  UpdateScoreTable(12, "J\xC3\xB6rg \xE2\x82\xAC \xC5\x92 \xCE\xA9 \xF0\x9F\x9A\x81");  // Jörg € Œ Ω 🚁
  const std::string stored = "J\xF6rg \x80 \x8C ? ?";
  EXPECT_EQ(ReadBytes("score.dat"), CrLf({"12", stored, "", "", "", "", "", "", "", ""}));
  const std::vector<ScoreEntry> places = ReadTable();
  ASSERT_EQ(places.size(), 5u);
  EXPECT_EQ(places[0].name, stored);
  EXPECT_EQ(Cp1252ToUtf8(places[0].name), "J\xC3\xB6rg \xE2\x82\xAC \xC5\x92 ? ?");
}

TEST_F(ScoreFileTest, NameLineBreaksCannotShiftPlaces) {
  WriteBytes("score.dat", "");
  // Stored as they are, the two breaks would turn one name line into three and push the following
  // scores and names onto wrong lines.
  UpdateScoreTable(3, "a\nb\rc");
  EXPECT_EQ(ReadBytes("score.dat"), CrLf({"3", "a?b?c", "", "", "", "", "", "", "", ""}));
}

TEST(Cp1252Test, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // All 256 values are tried, including those Windows-1252 assigns no character, such as 81. They
  // need a reversible mapping as well, or rewriting a table could alter the names of other
  // players.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252Test, MalformedOrMissingCharactersBecomeQuestionMarks) {
  // A well-formed character without a counterpart gives one question mark, while a malformed
  // sequence gives one for each byte: the three bytes of E6 97 A5 give one, the three of the
  // surrogate ED A0 80 give three. U+0081 maps to byte 81, but U+0080 does not map to 80, since
  // that byte is the euro sign.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xE9"},
      {"\xE2\x84\xA2", "\x99"},
      {"\xC2\x81", "\x81"},
      {"\xC2\x80", "?"},
      {"\xE6\x97\xA5", "?"},
      {"\xFF", "?"},
      {"a\xC3", "a?"},
      {"\xC0\xAF", "??"},
      {"\xED\xA0\x80", "???"},
      {"\xF4\x90\x80\x80", "????"},
      {"\x80x", "?x"},
  };
  for (const auto& [utf8, cp1252] : cases) EXPECT_EQ(Utf8ToCp1252(utf8), cp1252) << utf8;
}

// A letter the file lacks is kept as the nearest letter it has: its accents dropped as far as needed,
// compatibility forms spelled out, barred letters by a table; only what has no such letter is "?".
TEST(Cp1252Test, LettersTheFileLacksKeepTheirNearestLetter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Zo\xC3\xAB \xC5\x81ukasz", "Zo\xEB Lukasz"},        // Zoë Łukasz
      {"\xC5\x91 \xC5\x9F \xC4\x8D \xC4\x9B", "o s c e"},  // ő ş č ě
      {"\xC5\x82\xC4\x91\xC4\xA7\xC4\xB1", "ldhi"},        // ł đ ħ ı: no decomposition, the table
      {"\xC7\x98", "\xFC"},                                  // ǘ keeps the diaeresis the file has
      {"\xE1\xB8\x88", "\xC7"},                             // Ḉ keeps its cedilla
      {"\xEF\xAC\x81 \xEF\xBC\xA1 \xE2\x91\xA0", "fi A 1"},  // ligature, full-width, circled
      {"\xC7\x84", "D\x8E"},                                 // Ǆ: D and the file's Ž
      {"\xE2\x80\x90\xE2\x88\x92", "--"},                  // hyphen, minus sign
      {"\xCE\xA9 \xE6\x97\xA5 \xED\x95\x9C \xF0\x9F\x9A\x81", "? ? ? ?"},  // Ω 日 한 🚁
  };
  for (const auto& [utf8, cp1252] : cases) {
    EXPECT_EQ(Utf8ToCp1252(utf8), cp1252) << utf8;
    // AsStored must predict what a name will look like after being written and read back, so it
    // has to agree with the two conversions done in turn.
    EXPECT_EQ(AsStored(utf8), Cp1252ToUtf8(cp1252)) << utf8;
  }
}

TEST_F(ScoreFileTest, NameIsStoredAsNearAsTheFileAllows) {
  WriteBytes("score.dat", "");
  UpdateScoreTable(40, "Zo\xC3\xAB \xC5\x81ukasz");
  EXPECT_EQ(ReadBytes("score.dat"), CrLf({"40", "Zo\xEB Lukasz", "", "", "", "", "", "", "", ""}));
}

TEST_F(ScoreFileTest, OverlongLineIsCutWithoutShiftingTheLinesAfterIt) {
  // The name is 1000 bytes over the limit. Its excess must be skipped up to the line end; if it
  // were taken as a further line, place 2 would get x characters for a score instead of 30.
  const std::string longName(detail::kMaxLineBytes + 1000, 'x');
  WriteBytes("score.dat", CrLf({"50", longName, "30", "Cid"}));
  const std::vector<ScoreEntry> places = ReadTable();
  ASSERT_EQ(places.size(), 5u);
  EXPECT_EQ(places[0].name, longName.substr(0, detail::kMaxLineBytes));
  EXPECT_EQ(places[1].scoreText, "30");
  EXPECT_EQ(places[1].name, "Cid");
}

TEST_F(ScoreFileTest, LongLineWithinTheLimitIsWrittenBackWhole) {
  // One byte below the limit, so the line must pass through uncut. The score 45 first replaces the
  // very place that holds it; the file is then restored and 60 replaces place 1, so that the long
  // line has to be copied back in full.
  const std::string longName(detail::kMaxLineBytes - 1, 'y');
  const std::string before = CrLf({"50", "Ann", "40", longName, "30", "Cid", "20", "Dan", "10", "Eve"});
  WriteBytes("score.dat", before);
  UpdateScoreTable(45, "New");
  EXPECT_EQ(ReadBytes("score.dat"), CrLf({"50", "Ann", "45", "New", "30", "Cid", "20", "Dan", "10", "Eve"}));
  WriteBytes("score.dat", before);
  UpdateScoreTable(60, "Top");
  EXPECT_EQ(ReadBytes("score.dat"),
            CrLf({"60", "Top", "40", longName, "30", "Cid", "20", "Dan", "10", "Eve"}));
}

TEST_F(ScoreFileTest, HugeFileIsReadOnlyAsFarAsNeeded) {
  // 100 MB of NUL bytes, most of it a hole, so the test costs no disk.
  {
    const int fd = ::open("score.dat", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate extends the empty file to 104857600 bytes, which read as NUL, without writing
    // them.
    ASSERT_EQ(::ftruncate(fd, 100 << 20), 0);
    ::close(fd);
  }
  const std::vector<ScoreEntry> places = ReadTable();
  ASSERT_EQ(places.size(), 5u);
  // There is no line end in the file, so the first line is cut at the limit and the remaining ones
  // are empty. The length is given explicitly because a NUL would end a C string.
  EXPECT_EQ(places[0].scoreText, std::string(detail::kMaxLineBytes, '\0'));
  EXPECT_EQ(places[0].score, 0);
  for (std::size_t i = 1; i < places.size(); ++i)
    EXPECT_TRUE(places[i].scoreText.empty() && places[i].name.empty());
}

TEST_F(ScoreFileTest, ReadersAreNotBlockedByAnUpdateLock) {
  WriteBytes("score.dat", kTable);
  const int fd = ::open("score.dat", O_RDONLY);
  ASSERT_GE(fd, 0);
  // A flock belongs to the open file description, so this lock would also conflict with one that
  // ReadScoreTable requested through its own open in the same process. If reading took such a
  // lock, the test would hang here.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(ReadTable().size(), 5u);
  ::close(fd);
}

// Each score belongs to one place whatever the order they arrive in, so an update lost to a race shows.
TEST_F(ScoreFileTest, UpdatesAtOnceLoseNoEntry) {
  // Whatever the order, 90 can only replace 80, 70 only 60, 50 only 40 and 30 only 20: 70 finds
  // either 80 or 90 above it, both higher. An update that worked from an outdated copy of the
  // table would put an old entry back and break the comparison.
  const std::string before = CrLf({"100", "A", "80", "B", "60", "C", "40", "D", "20", "E"});
  const std::string after = CrLf({"100", "A", "90", "P90", "70", "P70", "50", "P50", "30", "P30"});
  for (int round = 0; round < 10; ++round) {
    WriteBytes("score.dat", before);
    std::vector<std::thread> players;
    for (int score : {90, 70, 50, 30}) {
      players.emplace_back([score] { UpdateScoreTable(score, "P" + std::to_string(score)); });
    }
    for (std::thread& t : players) t.join();
    ASSERT_EQ(ReadBytes("score.dat"), after) << "round " << round;
  }
}

// ---- Line ends ---------------------------------------------------------------

struct LineEndCase {
  const char* what;
  std::string file;
  std::vector<std::string> lines;  // the first lines as read; the rest are empty
};

// GoogleTest finds this function by the type's namespace and prints the case's short name instead
// of its raw bytes, which can run to thousands of characters.
void PrintTo(const LineEndCase& c, std::ostream* os) {
  *os << c.what;
}

class LineEnds : public ScoreFileTest, public testing::WithParamInterface<LineEndCase> {};

// LF, CR LF and a lone CR each end a line, so a table saved by any editor reads place by place.
TEST_P(LineEnds, EachKindOfLineEndEndsALine) {
  const LineEndCase& c = GetParam();
  WriteBytes("score.dat", c.file);
  std::vector<std::string> read;
  for (const ScoreEntry& entry : ReadTable()) {
    read.push_back(entry.scoreText);
    read.push_back(entry.name);
  }
  std::vector<std::string> expected = c.lines;
  // Five places give ten lines; the cases list only the first ones, and the padding states that
  // lines beyond the end of the file read as empty.
  expected.resize(10);
  EXPECT_EQ(read, expected);
}

const std::vector<std::string> kTableLines = {"50",  "Ann", "40",  "Bob", "30",
                                              "Cid", "20",  "Dan", "10",  "Eve"};

// In the two cases with 4095 letters, the CR is byte 4096. A reader taking blocks of that size
// sees the CR last in one block and must look at the next to learn whether an LF belongs to it;
// treating that LF as a line of its own would shift Ann down. Of two byte-order marks at the start
// only the first is dropped, and one on a later line is kept as text.
INSTANTIATE_TEST_SUITE_P(
    ScoreFile, LineEnds,
    testing::Values(LineEndCase{"CrLf", kTable, kTableLines},
                    LineEndCase{"LfOnly", "50\nAnn\n40\nBob\n30\nCid\n20\nDan\n10\nEve\n", kTableLines},
                    LineEndCase{"CrOnly", "50\rAnn\r40\rBob\r30\rCid\r20\rDan\r10\rEve\r", kTableLines},
                    LineEndCase{"Mixed", "50\r\nAnn\n40\rBob\r\n30\nCid\r20\r\nDan\r10\nEve", kTableLines},
                    LineEndCase{"CrBeforeCrLfIsAnEmptyLine", "a\r\r\nb\n", {"a", "", "b"}},
                    LineEndCase{"ByteOrderMarkIsNoPartOfTheFirstLine",
                                "\xEF\xBB\xBF"
                                "60\r\nAce\r\n",
                                {"60", "Ace"}},
                    LineEndCase{"ByteOrderMarkOnlyAtTheStart",
                                "\xEF\xBB\xBF\xEF\xBB\xBF"
                                "1\n\xEF\xBB\xBF"
                                "2\n",
                                {"\xEF\xBB\xBF"
                                 "1",
                                 "\xEF\xBB\xBF"
                                 "2"}},
                    LineEndCase{"LfAfterLfIsAnEmptyLine", "a\n\nb\r", {"a", "", "b"}},
                    LineEndCase{"CrLfSplitAcrossTwoReads",
                                std::string(4095, 'x') + "\r\nAnn\r\n",
                                {std::string(4095, 'x'), "Ann"}},
                    LineEndCase{"LoneCrAtTheEndOfARead",
                                std::string(4095, 'x') + "\rAnn\r",
                                {std::string(4095, 'x'), "Ann"}},
                    LineEndCase{"OverlongLineEndedByCr",
                                std::string(detail::kMaxLineBytes + 10, 'y') + "\rBob\r",
                                {std::string(detail::kMaxLineBytes, 'y'), "Bob"}}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- Names that are not regular files ------------------------------------------

struct NotAFileCase {
  const char* what;
  // Runs inside the test's folder after the subfolder elsewhere has been created, so links and
  // pipes may be placed there.
  std::function<void()> make;  // makes score.dat in the current folder
  const char* message;
};

void PrintTo(const NotAFileCase& c, std::ostream* os) {
  *os << c.what;
}

// What score.dat is, to see that it is left as it was: its type, and where a link leads.
std::string Kind(const char* path) {
  struct stat info {};
  // lstat describes the link itself; stat would follow it and hide whether the link had been
  // replaced by a file.
  if (::lstat(path, &info) != 0) return "missing";
  if (S_ISLNK(info.st_mode)) return "link to " + fs::read_symlink(path).string();
  return "type " + std::to_string(info.st_mode & S_IFMT);
}

class NotARegularFile : public ScoreFileTest, public testing::WithParamInterface<NotAFileCase> {};

// Nothing is read from such a name (a FIFO would block the game for ever, /dev/zero never ends), nothing is
// written in its place (a link to /dev/null would become a file), and the player is told.
TEST_P(NotARegularFile, IsRefusedAndLeftAlone) {
  const NotAFileCase& c = GetParam();
  fs::create_directory("elsewhere");
  c.make();
  // Recorded before any call, so that a replaced pipe, folder or link shows up as a different type
  // or target afterwards.
  const std::string before = Kind("score.dat");
  int calls = 0;
  EXPECT_EQ(MessageOf([&] { ReadScoreTable([&](int, const ScoreEntry&) { ++calls; }); }), c.message);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(MessageOf([] { UpdateScoreTable(99, "New"); }), c.message);
  EXPECT_EQ(Kind("score.dat"), before);
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{"elsewhere", "score.dat"}));
}

// Links are judged by what they lead to, so a link to a device, pipe or folder is refused like the
// thing itself. A link that leads nowhere is reported as not found, and the update must not create
// its target.
INSTANTIATE_TEST_SUITE_P(
    ScoreFile, NotARegularFile,
    testing::Values(
        NotAFileCase{"Fifo", [] { ASSERT_EQ(::mkfifo("score.dat", 0644), 0); }, "File access denied"},
        NotAFileCase{"LinkToDevNull", [] { fs::create_symlink("/dev/null", "score.dat"); },
                     "File access denied"},
        NotAFileCase{"LinkToDevZero", [] { fs::create_symlink("/dev/zero", "score.dat"); },
                     "File access denied"},
        NotAFileCase{"LinkToAFifo",
                     [] {
                       ASSERT_EQ(::mkfifo("elsewhere/pipe", 0644), 0);
                       fs::create_symlink("elsewhere/pipe", "score.dat");
                     },
                     "File access denied"},
        NotAFileCase{"Folder", [] { fs::create_directory("score.dat"); }, "File access denied"},
        NotAFileCase{"LinkToAFolder", [] { fs::create_directory_symlink("elsewhere", "score.dat"); },
                     "File access denied"},
        NotAFileCase{"DanglingLink", [] { fs::create_symlink("elsewhere/none", "score.dat"); },
                     "File not found"}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- Links, permissions and leftovers ---------------------------------------------

// A table shared through a link stays shared: the file it leads to takes the new table, the link stays a
// link, and the temporary file is made beside the target, where the rename can reach.
TEST_F(ScoreFileTest, LinkedTableIsUpdatedWhereItLies) {
  fs::create_directories("shared/games");
  WriteBytes("shared/games/table", kTable);
  // The mode is 0664. Group write is included because a common umask of 022 would strip it from a
  // newly created file, so the check below shows that the mode was set on purpose.
  fs::permissions("shared/games/table", fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_read);
  // A relative target is resolved from the folder of the link, not from the current one, so this
  // leads to shared/games/table. Resolving it from the test's folder would find nothing.
  fs::create_symlink("games/table", "shared/link");
  fs::create_symlink("shared/link", "score.dat");  // a chain of two links
  EXPECT_EQ(ReadTable()[4].name, "Eve");
  UpdateScoreTable(35, "New");
  EXPECT_EQ(Kind("score.dat"), "link to shared/link");
  EXPECT_EQ(Kind("shared/link"), "link to games/table");
  EXPECT_EQ(ReadBytes("shared/games/table"),
            CrLf({"50", "Ann", "40", "Bob", "35", "New", "20", "Dan", "10", "Eve"}));
  EXPECT_EQ(fs::status("shared/games/table").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                fs::perms::others_read);
  // The folder of the target is listed separately, since a leftover temporary file would lie there
  // and not beside score.dat.
  std::set<std::string> besideTarget;
  for (const auto& entry : fs::directory_iterator("shared/games"))
    besideTarget.insert(entry.path().filename());
  EXPECT_EQ(besideTarget, std::set<std::string>{"table"});
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{"score.dat", "shared"}));
}

// The read-only mark is kept even where the folder would let the file be replaced, and even for root.
TEST_F(ScoreFileTest, ReadOnlyTableIsNotReplaced) {
  WriteBytes("score.dat", kTable);
  fs::permissions("score.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // With the folder open to everyone, a refusal can only come from the mode of the table itself.
  // Root passes the usual permission checks, so the update has to look at the write bits on its
  // own.
  fs::permissions(".", fs::perms::all);
  EXPECT_EQ(MessageOf([] { UpdateScoreTable(99, "New"); }), "File access denied");
  EXPECT_EQ(MessageAsOrdinaryUser([] { UpdateScoreTable(99, "New"); }), "File access denied");
  // The score 1 is below the lowest score of 10, so nothing needs writing and the read-only mode
  // is no reason for an error.
  EXPECT_EQ(MessageOf([] { UpdateScoreTable(1, "Low"); }), "")
      << "a score that enters no place writes nothing";
  EXPECT_EQ(ReadBytes("score.dat"), kTable);
  EXPECT_EQ(fs::status("score.dat").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(FolderEntries(), std::set<std::string>{"score.dat"});
}

// An update killed between creating its temporary file and the rename leaves the old table whole and the
// temporary file behind; the next update, holding the lock, clears it away.
TEST_F(ScoreFileTest, TempFileOfAKilledUpdateIsRemovedByTheNextUpdate) {
  WriteBytes("score.dat", kTable);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child dies inside the writer with half of the table written. SIGKILL cannot be caught,
    // so no cleanup code runs and the temporary file stays in the folder.
    detail::UpdateScoreTableWith(99, "Dies", [](os::File& file, std::string_view bytes) {
      detail::WriteAll(file, bytes.substr(0, bytes.size() / 2));
      ::raise(SIGKILL);
      return 0;
    });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Confirms that the child died from the signal; a normal exit would mean that the update had
  // finished and the checks below tested nothing.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(ReadBytes("score.dat"), kTable);
  ASSERT_EQ(FolderEntries().size(), 2u) << "the killed update's temporary file";

  // Names that only look alike are someone else's and stay.
  const std::set<std::string> others = {"score.dat.backup", ".score.dat.new-short", "score.dat.Ab12Z9",
                                        ".score.dat.new-Ab12Z9x", ".other.dat.new-Ab12Z9"};
  // Each name misses the pattern in one way: no leading dot, a suffix of five or seven characters
  // instead of six, or the name of another table.
  for (const std::string& name : others) WriteBytes(name, "keep");
  // This name does fit the pattern, but it is a link and not a regular file, so the cleanup must
  // leave it.
  fs::create_symlink("score.dat", ".score.dat.new-Lnk123");
  UpdateScoreTable(1, "Low");  // enters no place, but clears all the same
  std::set<std::string> expected = others;
  expected.insert({"score.dat", ".score.dat.new-Lnk123"});
  EXPECT_EQ(FolderEntries(), expected);
  EXPECT_EQ(ReadBytes("score.dat"), kTable);
}

// The pattern keeps the folder of the target, since a rename works only within one file system,
// and puts a dot before the name. A temporary file is recognised by that prefix and exactly six
// letters or digits: five characters, or an exclamation mark among the six, are refused.
TEST(ScoreTempFileTest, NamesAreHiddenBesideTheTarget) {
  EXPECT_EQ(detail::TempFilePattern("score.dat"), ".score.dat.new-XXXXXX");
  EXPECT_EQ(detail::TempFilePattern("/srv/games/table"), "/srv/games/.table.new-XXXXXX");
  EXPECT_TRUE(detail::IsTempFileOf(".score.dat.new-a1B2c3", "score.dat"));
  EXPECT_FALSE(detail::IsTempFileOf(".score.dat.new-a1B2c", "score.dat"));
  EXPECT_FALSE(detail::IsTempFileOf(".score.dat.new-a1B2c!", "score.dat"));
  EXPECT_FALSE(detail::IsTempFileOf("score.dat.a1B2c3", "score.dat"));
}

// However long the typed name, the table keeps its first kMaxNameLetters letters and reads back exactly
// what it wrote.
TEST_F(ScoreFileTest, EveryNameTheGameWritesReadsBackWhole) {
  // The lengths lie just around the limit on letters and then beyond the limit on line bytes, so
  // the name must be shortened before writing, not merely cut on reading. The letter n takes one
  // byte, so letters and bytes count alike here.
  for (const std::size_t length : {kMaxNameLetters - 1, kMaxNameLetters, kMaxNameLetters + 1,
                                   detail::kMaxLineBytes + 1, 3 * detail::kMaxLineBytes}) {
    SCOPED_TRACE(length);
    WriteBytes("score.dat", kTable);
    const std::string name(length, 'n');
    UpdateScoreTable(60, name);
    // For the length one below the limit, substr returns the whole name, so the same expectation
    // covers names that need no cut.
    const std::string stored = name.substr(0, kMaxNameLetters);
    EXPECT_EQ(ReadBytes("score.dat"),
              CrLf({"60", stored, "40", "Bob", "30", "Cid", "20", "Dan", "10", "Eve"}));
    const std::vector<ScoreEntry> places = ReadTable();
    ASSERT_EQ(places.size(), 5u);
    EXPECT_EQ(places[0].name, stored);
    // The last place still being Eve shows that the long name in place 1 did not spill into the
    // lines after it.
    EXPECT_EQ(places[4].name, "Eve");
  }
}

}  // namespace
}  // namespace rotorix::scores
