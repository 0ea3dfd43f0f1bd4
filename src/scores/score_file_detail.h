#pragma once
// Inner pieces of the score file, open to the tests: the line limits, the error texts and a seam for the
// writer, so that a write failing part-way can be tried without filling a disk.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "os/files.h"

namespace rotorix::scores::detail {

// A line keeps at most this many bytes; the rest of a longer line is skipped up to its end. The game writes
// no longer line: a pilot name is stored cut to this length, so a table the game wrote always reads whole.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
// Reading the ten lines stops after this many bytes of the file: a huge or binary file costs a bounded read,
// and the lines not reached by then read as empty. Ten lines of the longest kind fit well inside it.
inline constexpr std::size_t kMaxReadBytes = 1024 * 1024;
static_assert(10 * (kMaxLineBytes + 2) <= kMaxReadBytes);

// Writes all of bytes to file; returns 0, or the errno of the failure.
using WriteAllFn = std::function<int(os::File& file, std::string_view bytes)>;
int WriteAll(os::File& file, std::string_view bytes);

// UpdateScoreTable with the writer of the new table's bytes supplied.
void UpdateScoreTableWith(std::int32_t score, std::string_view nameUtf8, const WriteAllFn& writeAll);

// The error box text for an errno value (or a files:: failure code), without the full stop the box adds.
std::string ErrnoMessage(int err);

// The names an interrupted update may have left beside the table at `target`; exposed for the tests.
std::string TempFilePattern(const std::string& target);
bool IsTempFileOf(std::string_view fileName, std::string_view tableName);

}  // namespace rotorix::scores::detail
