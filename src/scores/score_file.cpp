#include "scores/score_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <optional>

#include "scores/score_file_detail.h"
#include "scores/score_io.h"

namespace rotorix::scores {
namespace {

constexpr const char* kFileName = "score.dat";
constexpr int kPlaces = 5;
constexpr int kLines = 2 * kPlaces;

using Lines = std::array<std::string, kLines>;

detail::UniqueFd OpenForReading() {
  detail::UniqueFd fd(::open(kFileName, O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) detail::ThrowIoError(errno);
  return fd;
}

// Waits for the update lock on the open file. Locks are only taken by updates; readers never wait, and
// since an update replaces the file in one rename they always see a whole table.
void LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) detail::ThrowIoError(errno);
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens "score.dat" and holds its update lock. Another update may have renamed a new table over the name
// while this one waited; then the lock is on a file no longer in use, and the new one is opened instead.
detail::UniqueFd OpenLocked(struct stat& opened) {
  for (;;) {
    detail::UniqueFd fd = OpenForReading();
    LockExclusive(fd.Get());
    struct stat named {};
    if (::fstat(fd.Get(), &opened) != 0 || ::stat(kFileName, &named) != 0) detail::ThrowIoError(errno);
    if (SameFile(opened, named)) return fd;
  }
}

Lines ReadLines(int fd) {
  detail::LineReader reader(fd);
  Lines lines;
  for (std::string& line : lines) line = reader.ReadLine();
  return lines;
}

// The first place whose stored score is strictly lower than score; entries below it are not moved down.
std::optional<int> PlaceFor(std::int32_t score, const Lines& lines) {
  for (int place = 0; place < kPlaces; ++place) {
    if (score > ScoreValue(lines[2 * place])) return place;
  }
  return std::nullopt;
}

// A name is one line of the file: line breaks in it would shift every place below.
std::string NameLine(std::string_view nameUtf8) {
  std::string name = Utf8ToCp1252(nameUtf8);
  for (char& c : name) {
    if (c == '\r' || c == '\n') c = '?';
  }
  return name;
}

// Every line, the last one too, ends with CR LF.
std::string TableText(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return text;
}

}  // namespace

void ReadScoreTable(const std::function<void(int place, const ScoreEntry&)>& onPlace) {
  detail::UniqueFd fd = OpenForReading();
  detail::LineReader reader(fd.Get());
  for (int place = 1; place <= kPlaces; ++place) {
    ScoreEntry entry;
    entry.scoreText = reader.ReadLine();
    entry.score = ScoreValue(entry.scoreText);
    entry.name = reader.ReadLine();
    onPlace(place, entry);
  }
}

void UpdateScoreTable(std::int32_t score, std::string_view nameUtf8) {
  detail::UpdateScoreTableWith(score, nameUtf8, detail::WriteAll);
}

namespace detail {

// The lock is held from the read through the decision to the rename, so two games ending a mission at
// once both get their entries in.
void UpdateScoreTableWith(std::int32_t score, std::string_view nameUtf8, const WriteAllFn& writeAll) {
  struct stat opened {};
  const UniqueFd fd = OpenLocked(opened);
  Lines lines = ReadLines(fd.Get());
  const std::optional<int> place = PlaceFor(score, lines);
  if (!place) return;
  lines[2 * *place] = std::to_string(score);
  lines[2 * *place + 1] = NameLine(nameUtf8);
  ReplaceFile(kFileName, TableText(lines), FileOwner{opened.st_mode, opened.st_uid, opened.st_gid}, writeAll);
}

}  // namespace detail
}  // namespace rotorix::scores
