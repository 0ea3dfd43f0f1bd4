/*
 * Asks fontconfig for the font file closest to a family and weight, once the load begun at
 * construction has finished.
 */
#include <fontconfig/fontconfig.h>

#include <future>

#include "platform/fonts/font_files.h"

namespace rotorix::platform::fonts {

struct FontFiles::Impl {
  // fontconfig reads its configuration and font lists while the program
  // starts up; the first face looked up waits for it.
  std::future<void> loaded = std::async(std::launch::async, [] { FcInit(); });
};

FontFiles::FontFiles() : impl_(std::make_unique<Impl>()) {}

// Impl is complete here, as unique_ptr needs; destroying the std::async future also waits for an
// unfinished FcInit.
FontFiles::~FontFiles() = default;

std::string FontFiles::Find(const std::string& family, bool bold) {
  // get() leaves the future invalid, so later lookups skip it.
  if (impl_->loaded.valid()) impl_->loaded.get();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions done first; this one adds the configured aliases.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  FcChar8* path = nullptr;
  // path points into match, so it is copied before match is destroyed.
  if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
    file = reinterpret_cast<char*>(path);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace rotorix::platform::fonts
