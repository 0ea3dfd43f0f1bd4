#pragma once
// The high-score table "score.dat": five places, two text lines each (score, then name).
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rotorix::scores {

// The table's file, in the current directory: the one file beside the game that it writes.
inline constexpr const char* kScoreFileName = "score.dat";

// The most letters a name in the table keeps (and the name box takes).
inline constexpr std::size_t kMaxNameLetters = 32;

// A failed file step, with the message the error box shows ("File access denied").
class ScoreFileError : public std::runtime_error {
 public:
  explicit ScoreFileError(const std::string& message) : std::runtime_error(message) {}
};

struct ScoreEntry {
  std::string scoreText;   // the score line exactly as stored
  std::int32_t score = 0;  // scoreText converted by ScoreValue
  std::string name;        // the name line, raw Windows-1252 bytes as stored
};

// Reads "score.dat" from the current directory; throws ScoreFileError; calls onPlace(place 1..5, entry) as
// each place's two lines are read.
void ReadScoreTable(const std::function<void(int place, const ScoreEntry&)>& onPlace);

// Enters (score, name) by the first-strictly-lower rule (throws ScoreFileError); name is UTF-8 as typed,
// stored as Windows-1252: a letter it lacks as its nearest letter it has ("\xC5\x81" as "L"), "?" for
// characters with none.
void UpdateScoreTable(std::int32_t score, std::string_view nameUtf8);

// The conversion rule for a score line (clamped to the nearest 32-bit value on overflow).
std::int32_t ScoreValue(std::string_view line);

std::string Utf8ToCp1252(std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view cp1252);
// A typed text as the table will keep it, back in UTF-8: what the name box shows.
inline std::string AsStored(std::string_view utf8) {
  return Cp1252ToUtf8(Utf8ToCp1252(utf8));
}

}  // namespace rotorix::scores
