#pragma once
// File plumbing of the score table: a bounded line reader, failed steps turned into error box texts, and the
// replacement of a file through a temporary file and one rename.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "files/regular_file.h"
#include "scores/score_file_detail.h"

namespace rotorix::scores::detail {

// Names the failed step on stderr ("score.dat: rename: Input/output error") and throws the ScoreFileError
// whose text the error box shows ("I/O error 5").
[[noreturn]] void ThrowIoError(std::string_view file, const files::FileFailure& failure);

// Reads text lines from an open file through a small buffer. A line ends at LF, at CR LF or at a lone CR
// (as old Mac editors end lines); the line end is not part of the line, nor is a UTF-8 byte-order mark at
// the start of the file. A line keeps at most kMaxLineBytes bytes, and after kMaxReadBytes bytes of the file
// the reader acts as if the file ended there. Past the end every line is empty.
class LineReader {
 public:
  LineReader(os::File& file, std::string_view fileName) : file_(file), fileName_(fileName) {}
  std::string ReadLine();

 private:
  bool Fill();
  bool HaveByte() { return pos_ < end_ || Fill(); }
  void SkipByteOrderMark();

  os::File& file_;
  std::string_view fileName_;
  std::array<char, 4096> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t budget_ = kMaxReadBytes;
  bool afterCr_ = false;  // the last line ended with a CR: an LF right after it belongs to that end
  bool atStart_ = true;
};

// Replaces the file at target (score.dat, or the file a link named score.dat points to) with one holding
// bytes: they go to a temporary file in the target's folder, reach the disk, and take the target's name in
// one rename, so a crash or a failed write never leaves half a table. On failure the old file is untouched,
// the temporary file is removed and a ScoreFileError naming shownName is thrown.
void ReplaceFile(const std::string& target, std::string_view shownName, std::string_view bytes,
                 const os::FileInfo& owner, const WriteAllFn& writeAll);

// Removes the temporary files that updates killed part-way (kill -9, a power cut) left beside target. Only
// called with the update lock held, when no other update can have one under way.
void RemoveStaleTempFiles(const std::string& target);

}  // namespace rotorix::scores::detail
