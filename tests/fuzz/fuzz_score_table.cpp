// The score table as a player's folder may hold it: any bytes as score.dat, read for the menu, each score
// line converted, then updated with any score and name, in a folder of the fuzzer's own. What the update
// writes must read back line for line, and nothing may be left beside it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scores/score_file.h"

namespace {

using namespace rotorix::scores;
namespace fs = std::filesystem;

// A finding: stop here, so the fuzzer keeps the input.
void Require(bool holds) {
  if (!holds) std::abort();
}

// Every test case plays in the same fresh folder, made the current directory once.
void EnterFolderOnce() {
  static const bool entered = [] {
    static std::string folder = (fs::temp_directory_path() / "rotorix-fuzz-XXXXXX").string();
    Require(::mkdtemp(folder.data()) != nullptr);
    fs::current_path(folder);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    });
    return true;
  }();
  (void)entered;
}

std::string ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ReadPlaces() {
  std::vector<std::string> lines;
  ReadScoreTable([&](int place, const ScoreEntry& entry) {
    Require(place == static_cast<int>(lines.size()) / 2 + 1);
    Require(entry.score == ScoreValue(entry.scoreText));
    lines.push_back(entry.scoreText);
    lines.push_back(entry.name);
  });
  Require(lines.size() == 10);
  return lines;
}

}  // namespace

// Input: 4 bytes of score, 1 byte of name length n, n bytes of name, then score.dat itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnterFolderOnce();
  if (size < 5) return 0;
  const std::int32_t score = static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                       static_cast<std::uint32_t>(data[3]) << 24);
  const std::size_t nameLength = std::min<std::size_t>(data[4], size - 5);
  const std::string name(reinterpret_cast<const char*>(data + 5), nameLength);
  const std::string file(reinterpret_cast<const char*>(data + 5 + nameLength), size - 5 - nameLength);
  std::ofstream("score.dat", std::ios::binary | std::ios::trunc) << file;

  for (const std::string& line : ReadPlaces()) Require(Utf8ToCp1252(Cp1252ToUtf8(line)) == line);
  try {
    UpdateScoreTable(score, name);
  } catch (const ScoreFileError&) {
    Require(false);  // a writable folder of our own: no step may fail
  }
  const std::string after = ReadBytes("score.dat");
  if (after != file) {
    // Rewritten: ten lines ended by CR LF, which read back exactly as written.
    std::vector<std::string> written;
    for (std::size_t at = 0; at < after.size();) {
      const std::size_t end = after.find("\r\n", at);
      Require(end != std::string::npos);
      written.push_back(after.substr(at, end - at));
      at = end + 2;
    }
    Require(written.size() == 10);
    Require(ReadPlaces() == written);
  }
  Require(std::distance(fs::directory_iterator("."), fs::directory_iterator()) == 1);
  return 0;
}
