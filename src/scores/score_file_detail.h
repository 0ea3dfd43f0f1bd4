#pragma once
// Inner pieces of the score file, open to the tests: the line limits, the error texts and a seam for the
// writer, so that a write failing part-way can be tried without filling a disk.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace rotorix::scores::detail {

// A line keeps at most this many bytes; the rest of a longer line is skipped up to its LF. Names typed
// by a player and scores the game writes are far shorter, so a table the game wrote always reads whole.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
// Reading the ten lines stops after this many bytes of the file: a huge, binary or endless file (a
// symlink to /dev/zero, say) costs a bounded read, and the lines not reached by then read as empty.
inline constexpr std::size_t kMaxReadBytes = 1024 * 1024;

// Writes all of bytes to fd; returns 0, or the errno of the failure.
using WriteAllFn = std::function<int(int fd, std::string_view bytes)>;
int WriteAll(int fd, std::string_view bytes);

// UpdateScoreTable with the writer of the new table's bytes supplied.
void UpdateScoreTableWith(std::int32_t score, std::string_view nameUtf8, const WriteAllFn& writeAll);

// The error box text for an errno value, without the full stop the box adds.
std::string ErrnoMessage(int err);

}  // namespace rotorix::scores::detail
