// The settings file: any text reads as settings with a warning for each bad line, and a rewrite of any text
// with changed values gives a text that reads again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const rotorix::settings::ParsedFile parsed = rotorix::settings::ParseSettings(text, "rotorix.ini");
  for (const std::string& warning : parsed.warnings) {
    if (warning.rfind("rotorix.ini:", 0) != 0) std::abort();
  }
  if (parsed.values.music < 0 || parsed.values.music > 100) std::abort();
  rotorix::settings::Settings changed = parsed.values;
  changed.music = 100 - changed.music;
  changed.intro = !changed.intro;
  changed.keys[4] = {'F', 0, 0};
  const std::string rewritten = rotorix::settings::UpdatedText(parsed, changed);
  rotorix::settings::ParseSettings(rewritten, "rotorix.ini");
  if (rotorix::settings::UpdatedText(parsed, parsed.values) != text && !text.empty() && text.back() == '\n')
    std::abort();  // nothing changed: every byte kept
  return 0;
}
