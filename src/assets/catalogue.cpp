/*
 * Serves the game's pictures and sounds from the table of embedded files. The fill functions and
 * screen loaders go through Required, which turns a failed FindEmbedded lookup into a GameError.
 * Pictures are decoded here, while sounds are handed on as file bytes.
 */
#include "assets/catalogue.h"

#include <string>

#include "assets/embedded.h"
#include "platform/formats/bitmap_file.h"
#include "platform/toolkit/canvas.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/image_list.h"
#include "platform/toolkit/names.h"
#include "platform/toolkit/sound.h"

namespace rotorix::assets {

std::span<const unsigned char> FindEmbedded(std::string_view name) {
  for (const EmbeddedFile& f : EmbeddedFiles()) {
    // An entry with null data is passed over, so a later one of the same name can still match.
    if (f.data && platform::SameName(f.name, name)) {
      return {f.data, f.size};
    }
  }
  return {};
}

namespace {

std::span<const unsigned char> Required(const std::string& file) {
  auto bytes = FindEmbedded(file);
  // An embedded file of zero length also counts as not found.
  if (bytes.empty()) throw GameError("Resource " + file + " not found");
  return bytes;
}

platform::SurfacePtr Picture(std::string_view name) {
  return platform::LoadBitmapBytes(Required(std::string(name) + ".bmp"));
}

}  // namespace

void FillImageList(platform::TDXImageList& list) {
  list.Add("rotorix_0", Picture("rotorix_0"), true, platform::kLime);
  list.Add("back0", nullptr, false, platform::kBlack);
  list.Add("monster", Picture("monster"), true, platform::kLime);
}

void FillWaveList(platform::TDXWaveList& list) {
  for (const char* name : {"done", "move", "exploze"}) list.Add(name, Required(std::string(name) + ".wav"));
}

platform::SurfacePtr ScreenPicture(std::string_view name) {
  return Picture(name);
}

std::function<platform::SurfacePtr()> ScreenPictureWhenShown(std::string_view name) {
  const std::span<const unsigned char> bytes = Required(std::string(name) + ".bmp");
  // Captures only the view, not the name, so the embedded bytes must outlive the function; each
  // call decodes afresh.
  return [bytes] { return platform::LoadBitmapBytes(bytes); };
}

}  // namespace rotorix::assets
