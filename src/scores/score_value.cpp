#include <algorithm>
#include <cstdint>
#include <limits>

#include "scores/score_file.h"

namespace rotorix::scores {
namespace {

// Larger than any 32-bit magnitude: the digits stop adding once past it, so no length of line overflows.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 32;

int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// "$" or "0x" selects hexadecimal, but only where no sign was given.
int ReadBase(std::string_view line, std::size_t& i) {
  if (i < line.size() && line[i] == '$') {
    i += 1;
    return 16;
  }
  if (line.substr(i, 2) == "0x" || line.substr(i, 2) == "0X") {
    i += 2;
    return 16;
  }
  return 10;
}

}  // namespace

// Blanks, an optional sign, then digits. A line that is a number through to its end gives that number; a
// line that stops fitting somewhere gives the digits read before that point without their sign, so "12abc"
// and "-12a" are both 12 and a line of letters is 0. Values beyond 32 bits give the nearest 32-bit value.
std::int32_t ScoreValue(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const bool hasSign = i < line.size() && (line[i] == '-' || line[i] == '+');
  const bool negative = hasSign && line[i] == '-';
  if (hasSign) ++i;
  const int base = hasSign ? 10 : ReadBase(line, i);
  std::uint64_t magnitude = 0;
  std::size_t digits = 0;
  for (int d; i < line.size() && (d = DigitValue(line[i], base)) >= 0; ++i, ++digits) {
    magnitude = std::min(magnitude * base + static_cast<std::uint64_t>(d), kSaturated);
  }
  const bool whole = digits > 0 && i == line.size();
  const std::int64_t value =
      whole && negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace rotorix::scores
