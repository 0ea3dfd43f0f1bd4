// Files found whatever the case of their names, as Windows finds them: where two folders differ only in
// case, the one that holds the file is taken; where none does, the message names the folders looked in.
#include "files/found_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sandbox.h"

namespace rotorix::files {
namespace {

namespace fs = std::filesystem;

struct FoundCase {
  const char* name;
  std::vector<std::string> files;      // made in an empty folder; a name ending in '/' is a folder
  std::string asked;                   // what the game asks for
  std::string found;                   // what it opens
  std::vector<std::string> stderrHas;  // parts of the one line said, none: nothing said
};

TEST(FoundName, TakesTheSpellingThatHoldsTheFileAndSaysWhatItFound) {
  const std::vector<FoundCase> cases = {
      {"exact name", {"maps/1.bmp"}, "maps/1.bmp", "maps/1.bmp", {}},
      {"upper case", {"MAPS/1.BMP"}, "maps/1.bmp", "MAPS/1.BMP", {}},
      {"an empty twin before the folder that holds it",
       {"MAPS/", "Maps/1.bmp"},
       "maps/1.bmp",
       "Maps/1.bmp",
       {}},
      {"both twins hold it",
       {"MAPS/1.bmp", "Maps/1.bmp"},
       "maps/1.bmp",
       "MAPS/1.bmp",
       {"several names differ only in case", "MAPS/1.bmp", "Maps/1.bmp", "MAPS/1.bmp is used"}},
      {"neither twin holds it",
       {"MAPS/", "Maps/2.bmp"},
       "maps/5.bmp",
       "maps/5.bmp",
       {"not found", "MAPS", "Maps"}},
      {"nothing by any spelling", {"other/"}, "maps/1.bmp", "maps/1.bmp", {}},
  };
  for (const FoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Sandbox box;
    const fs::path root = box.Scratch("case");
    for (const std::string& f : c.files) {
      const fs::path path = root / f;
      fs::create_directories(f.back() == '/' ? path : path.parent_path());
      if (f.back() != '/') testing::WriteFile(path, "x");
    }
    const fs::path old = fs::current_path();
    fs::current_path(root);
    ::testing::internal::CaptureStderr();
    const std::string found = FoundName(c.asked);
    const std::string said = ::testing::internal::GetCapturedStderr();
    fs::current_path(old);
    EXPECT_EQ(found, c.found);
    if (c.stderrHas.empty()) {
      EXPECT_EQ(said, "");
    }
    for (const std::string& part : c.stderrHas) EXPECT_NE(said.find(part), std::string::npos) << said;
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

}  // namespace
}  // namespace rotorix::files
