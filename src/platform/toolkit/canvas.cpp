#include "platform/toolkit/canvas.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

#include "platform/toolkit/error.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::platform {

Font Font::Points(std::string name, int points, std::uint32_t color) {
  return CharHeight(std::move(name), static_cast<int>(std::lround(points * 96.0 / 72.0)), color);
}

Font Font::CharHeight(std::string name, int heightPx, std::uint32_t color) {
  Font f;
  f.name = std::move(name);
  f.pixelSize = std::max(1, static_cast<int>(std::lround(heightPx / 1.15)));
  f.color = color;
  f.bold = f.name == "System";
  return f;
}

namespace {

struct FontDeleter {
  void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};

struct TextKey {
  std::string text;
  std::string face;
  int size;
  bool bold;
  std::uint32_t color;
  bool operator<(const TextKey& o) const {
    return std::tie(text, face, size, bold, color) < std::tie(o.text, o.face, o.size, o.bold, o.color);
  }
};

constexpr std::size_t kTextCacheLimit = 512;

}  // namespace

struct TextRenderer::Impl {
  std::map<std::tuple<std::string, bool>, std::string> faces;
  std::map<std::tuple<std::string, int, bool>, std::unique_ptr<TTF_Font, FontDeleter>> fonts;
  // Rendered texts, least recently used first.
  std::list<std::pair<TextKey, SurfacePtr>> lru;
  std::map<TextKey, std::list<std::pair<TextKey, SurfacePtr>>::iterator> index;
};

TextRenderer::TextRenderer() : impl_(std::make_unique<Impl>()) {
  if (!TTF_WasInit() && TTF_Init() != 0)
    throw GameError(std::string("Cannot start the font engine: ") + TTF_GetError());
}

TextRenderer::~TextRenderer() {
  impl_.reset();
}

std::string TextRenderer::ResolveFace(const std::string& name, bool bold) {
  // "Arial" reaches Liberation Sans through fontconfig's metric aliases. The
  // old bitmap faces have no alias, so they get chosen faces of their own.
  std::string family = name;
  if (name == "System") family = "DejaVu Sans";
  if (name == "MS Sans Serif") family = "Liberation Sans";
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  FcChar8* path = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
    file = reinterpret_cast<char*>(path);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  if (file.empty()) throw GameError("Font '" + name + "' not found");
  return file;
}

TTF_Font* TextRenderer::OpenFont(const Font& font) {
  auto key = std::make_tuple(font.name, font.pixelSize, font.bold);
  auto it = impl_->fonts.find(key);
  if (it != impl_->fonts.end()) return it->second.get();
  auto faceKey = std::make_tuple(font.name, font.bold);
  auto face = impl_->faces.find(faceKey);
  if (face == impl_->faces.end())
    face = impl_->faces.emplace(faceKey, ResolveFace(font.name, font.bold)).first;
  TTF_Font* f = TTF_OpenFont(face->second.c_str(), font.pixelSize);
  if (!f) throw GameError("Font '" + font.name + "' cannot be opened: " + TTF_GetError());
  impl_->fonts.emplace(key, std::unique_ptr<TTF_Font, FontDeleter>(f));
  return f;
}

SDL_Surface* TextRenderer::Render(std::string_view text, const Font& font) {
  if (text.empty()) return nullptr;
  TextKey key{std::string(text), font.name, font.pixelSize, font.bold, font.color};
  if (auto hit = impl_->index.find(key); hit != impl_->index.end()) {
    impl_->lru.splice(impl_->lru.end(), impl_->lru, hit->second);
    return hit->second->second.get();
  }
  SDL_Color c{static_cast<Uint8>(RedOf(font.color)), static_cast<Uint8>(GreenOf(font.color)),
              static_cast<Uint8>(BlueOf(font.color)), 255};
  SurfacePtr rendered(TTF_RenderUTF8_Blended(OpenFont(font), key.text.c_str(), c));
  if (!rendered) return nullptr;
  if (impl_->lru.size() >= kTextCacheLimit) {
    impl_->index.erase(impl_->lru.front().first);
    impl_->lru.pop_front();
  }
  impl_->lru.emplace_back(key, std::move(rendered));
  impl_->index[key] = std::prev(impl_->lru.end());
  return impl_->lru.back().second.get();
}

void TextRenderer::Measure(std::string_view text, const Font& font, int* w, int* h) {
  *w = 0;
  *h = TTF_FontHeight(OpenFont(font));
  if (!text.empty()) TTF_SizeUTF8(OpenFont(font), std::string(text).c_str(), w, h);
}

int TextRenderer::LineHeight(const Font& font) {
  return TTF_FontHeight(OpenFont(font));
}

int Canvas::Width() const {
  return target_->w;
}
int Canvas::Height() const {
  return target_->h;
}

void Canvas::Fill(std::uint32_t color) {
  SDL_FillRect(target_, nullptr, To565(color));
}

void Canvas::FillRect(int x, int y, int w, int h, std::uint32_t color) {
  SDL_Rect r{x, y, w, h};
  SDL_FillRect(target_, &r, To565(color));
}

void Canvas::FrameRect(int x, int y, int w, int h, int t, std::uint32_t color) {
  FillRect(x, y, w, t, color);
  FillRect(x, y + h - t, w, t, color);
  FillRect(x, y, t, h, color);
  FillRect(x + w - t, y, t, h, color);
}

void Canvas::PutPixel(int x, int y, std::uint16_t value) {
  if (x < 0 || y < 0 || x >= target_->w || y >= target_->h) return;
  static_cast<std::uint16_t*>(target_->pixels)[y * (target_->pitch / 2) + x] = value;
}

std::uint16_t Canvas::PixelAt(int x, int y) const {
  return static_cast<const std::uint16_t*>(target_->pixels)[y * (target_->pitch / 2) + x];
}

void Canvas::Line(int x0, int y0, int x1, int y1, std::uint32_t color) {
  const std::uint16_t value = To565(color);
  if (x0 == x1 && y0 == y1) return;
  if (x0 == x1 || y0 == y1) {  // the game's lines: one fill each
    // Covering the start up to but not including the end, either way round.
    const int left = x1 < x0 ? x1 + 1 : x0;
    const int top = y1 < y0 ? y1 + 1 : y0;
    SDL_Rect r{left, top, x0 == x1 ? 1 : std::abs(x1 - x0), y0 == y1 ? 1 : std::abs(y1 - y0)};
    SDL_FillRect(target_, &r, value);
    return;
  }
  // Bresenham for anything slanted.
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    PutPixel(x0, y0, value);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Canvas::TextOut(int x, int y, std::string_view text, const Font& font) {
  if (SDL_Surface* s = text_->Render(text, font)) Draw(s, x, y);
}

void Canvas::Draw(SDL_Surface* picture, int x, int y, int clipW, int clipH) {
  if (!picture) return;
  SDL_Rect src{0, 0, clipW < 0 ? picture->w : std::min(clipW, picture->w),
               clipH < 0 ? picture->h : std::min(clipH, picture->h)};
  SDL_Rect dst{x, y, 0, 0};
  SDL_BlitSurface(picture, &src, target_, &dst);
}

}  // namespace rotorix::platform
