#include <SDL.h>

#include <string_view>

#include "platform/fonts/font_files.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform::fonts {
namespace {

// The faces the game ships, by the families its screens ask for ("Arial" is Liberation Sans's metric twin).
struct Shipped {
  std::string_view family;
  const char* regular;
  const char* bold;
};
constexpr Shipped kShipped[] = {
    {"Liberation Sans", "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"},
    {"Arial", "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"},
    {"DejaVu Sans", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
};

}  // namespace

struct FontFiles::Impl {
  std::string folder;  // the fonts folder beside the program, with its separator
};

FontFiles::FontFiles() : impl_(std::make_unique<Impl>()) {
  const SdlText base(SDL_GetBasePath());
  impl_->folder = std::string(base ? base.get() : "") + "fonts/";
}

FontFiles::~FontFiles() = default;

std::string FontFiles::Find(const std::string& family, bool bold) {
  for (const Shipped& face : kShipped) {
    if (face.family == family) return impl_->folder + (bold ? face.bold : face.regular);
  }
  return "";
}

}  // namespace rotorix::platform::fonts
