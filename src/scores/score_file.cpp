#include "scores/score_file.h"

#include <array>
#include <cerrno>
#include <optional>

#include "files/found_name.h"
#include "files/regular_file.h"
#include "os/files.h"
#include "scores/score_file_detail.h"
#include "scores/score_io.h"

namespace rotorix::scores {
namespace {

constexpr int kPlaces = 5;
constexpr int kLines = 2 * kPlaces;

using Lines = std::array<std::string, kLines>;

// Only a regular file is read: a FIFO, device or folder named score.dat (or a link to one) is refused as
// access denied, before a byte is read from it.
files::OpenFile OpenForReading() {
  files::OpenFile file;
  if (files::FileFailure failure = files::OpenRegularFile(kScoreFileName, file)) {
    detail::ThrowIoError(kScoreFileName, failure);
  }
  return file;
}

// Waits for the update lock on the open file. Locks are only taken by updates; readers never wait, and
// since an update replaces the file in one rename they always see a whole table.
os::UpdateLock LockExclusive(const files::OpenFile& file) {
  os::UpdateLock lock;
  if (const os::Error err = lock.Take(file.file, files::FoundName(kScoreFileName)))
    detail::ThrowIoError(kScoreFileName, {"flock", err});
  return lock;
}

// The file an update replaces: score.dat under the name it was found by ("SCORE.DAT" in a folder copied
// from Windows), or, when that is a link, the file it leads to, so that a table shared through a link stays
// shared.
std::string TableTarget() {
  const std::string found = files::FoundName(kScoreFileName);
  os::FileInfo named;
  if (os::LinkInfo(found, named) != 0 || !named.link) return found;
  const std::optional<std::string> resolved = os::RealPath(found);
  if (!resolved) detail::ThrowIoError(kScoreFileName, {"realpath", errno});
  return *resolved;
}

struct LockedTable {
  files::OpenFile file;
  std::string target;
  os::UpdateLock lock;
};

// Opens the table and holds its update lock. Another update may have renamed a new table over the target
// while this one waited; then the lock is on a file no longer in use, and the new one is opened instead.
LockedTable OpenLocked() {
  for (;;) {
    LockedTable table{OpenForReading(), {}, {}};
    table.lock = LockExclusive(table.file);
    table.target = TableTarget();
    os::FileInfo named;
    if (const os::Error err = os::Info(table.target, named))
      detail::ThrowIoError(kScoreFileName, {"stat", err});
    if (os::SameFile(table.file.info, named)) return table;
  }
}

// A table the player may not write to keeps its read-only mark, even for a user whom the system would let
// write anyway.
void CheckWritable(const LockedTable& table) {
  const bool marked = (table.file.info.mode & 0222) != 0;
  if (!marked) detail::ThrowIoError(kScoreFileName, {"access", EACCES});
  if (const os::Error err = os::CheckWritable(table.target))
    detail::ThrowIoError(kScoreFileName, {"access", err});
}

Lines ReadLines(os::File& file) {
  detail::LineReader reader(file, kScoreFileName);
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

// A name is one line of the file: line breaks in it would shift every place below. It is kept to
// kMaxNameLetters, well within the length a line is read back with.
std::string NameLine(std::string_view nameUtf8) {
  std::string name = Utf8ToCp1252(nameUtf8);
  for (char& c : name) {
    if (c == '\r' || c == '\n') c = '?';
  }
  if (name.size() > kMaxNameLetters) name.resize(kMaxNameLetters);  // one byte a letter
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
  files::OpenFile file = OpenForReading();
  detail::LineReader reader(file.file, kScoreFileName);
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
// once both get their entries in, and no other update can be half done while stale files are cleared.
void UpdateScoreTableWith(std::int32_t score, std::string_view nameUtf8, const WriteAllFn& writeAll) {
  LockedTable table = OpenLocked();
  RemoveStaleTempFiles(table.target);
  Lines lines = ReadLines(table.file.file);
  // The lock outlives the file read: a file still open cannot be replaced on every system.
  table.file.file.Close();
  const std::optional<int> place = PlaceFor(score, lines);
  if (!place) return;
  lines[2 * *place] = std::to_string(score);
  lines[2 * *place + 1] = NameLine(nameUtf8);
  CheckWritable(table);
  ReplaceFile(table.target, kScoreFileName, TableText(lines), table.file.info, writeAll);
}

}  // namespace detail
}  // namespace rotorix::scores
