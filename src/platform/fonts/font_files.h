#pragma once
// Where the font file of a face lies. On Linux fontconfig knows the system's fonts ("Arial" reaches
// Liberation Sans by its metric aliases); on Windows the game ships its own faces in the fonts folder beside
// rotorix.exe, so a machine without them plays with the same letters. One source file for each way, chosen
// by the build.
#include <memory>
#include <string>

namespace rotorix::platform::fonts {

class FontFiles {
 public:
  // Starts whatever the lookup needs (fontconfig's lists) while the program starts up.
  FontFiles();
  ~FontFiles();
  FontFiles(const FontFiles&) = delete;
  FontFiles& operator=(const FontFiles&) = delete;

  // The file of family ("Liberation Sans", "DejaVu Sans", "Arial"), regular or bold; empty when there is
  // none.
  std::string Find(const std::string& family, bool bold);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rotorix::platform::fonts
