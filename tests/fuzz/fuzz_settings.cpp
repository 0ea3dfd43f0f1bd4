// The settings file: any text, whatever its line ends, reads as settings that agree with each other, with a
// warning for each bad line, and a rewrite of any text with changed values gives a text that reads again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/settings_file.h"
#include "settings/table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const rotorix::settings::ParsedFile parsed = rotorix::settings::ParseSettings(text, "rotorix.ini");
  for (const std::string& warning : parsed.warnings) {
    if (warning.rfind("rotorix.ini:", 0) != 0) std::abort();
  }
  if (parsed.values.music < 0 || parsed.values.music > 100) std::abort();
  for (const rotorix::settings::Setting& row : rotorix::settings::Table()) {
    if (!row.Agrees(parsed.values)) std::abort();  // a clash is refused as a bad value is
  }
  rotorix::settings::Settings changed = parsed.values;
  changed.music = 100 - changed.music;
  changed.intro = !changed.intro;
  changed.keys[4] = {'F', 0, 0};
  const std::string rewritten = rotorix::settings::UpdatedText(parsed, changed);
  rotorix::settings::ParseSettings(rewritten, "rotorix.ini");
  const bool ended = !text.empty() && (text.back() == '\n' || text.back() == '\r');
  if (rotorix::settings::UpdatedText(parsed, parsed.values) != text && ended)
    std::abort();  // nothing changed: every byte kept
  return 0;
}
