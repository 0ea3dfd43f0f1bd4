#include "platform/toolkit/canvas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

#include "platform/fonts/font_files.h"
#include "platform/toolkit/application.h"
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

// What a rendered text depends on. The cache is searched with a view, so
// finding a text already rendered copies no string.
struct TextKeyView {
  std::string_view text;
  std::string_view face;
  int size;
  bool bold;
  std::uint32_t color;
};

struct TextKey {
  std::string text;
  std::string face;
  int size;
  bool bold;
  std::uint32_t color;
  explicit TextKey(const TextKeyView& v)
      : text(v.text), face(v.face), size(v.size), bold(v.bold), color(v.color) {}
  operator TextKeyView() const { return {text, face, size, bold, color}; }
};

struct TextKeyLess {
  using is_transparent = void;
  bool operator()(const TextKeyView& a, const TextKeyView& b) const {
    return std::tie(a.text, a.face, a.size, a.bold, a.color) <
           std::tie(b.text, b.face, b.size, b.bold, b.color);
  }
};

// Enough for every text of the screens shown at once; a mission's changing
// counters would otherwise fill it with lines never drawn again. Bounded in
// bytes too, since one long text can weigh as much as thousands of short ones.
constexpr std::size_t kTextCacheLimit = 64;
constexpr std::size_t kTextCacheBytes = 8u << 20;

// A text of at most this many bytes is rendered whole; a longer one only as
// far as it shows on the screen (a name of 65,536 letters is 500,000 pixels wide).
constexpr std::size_t kWholeTextBytes = 256;

std::size_t WeightOf(const TextKey& key, const SDL_Surface* s) {
  return key.text.size() + static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h);
}

// How many bytes the first `chars` characters of UTF-8 text take, as the font engine counts characters.
std::size_t BytesOfChars(std::string_view text, int chars) {
  std::size_t at = 0;
  for (int c = 0; c < chars && at < text.size(); ++c) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

}  // namespace

struct TextRenderer::Impl {
  fonts::FontFiles fontFiles;
  std::map<std::tuple<std::string, bool>, std::string> faces;
  std::map<std::tuple<std::string, int, bool>, std::unique_ptr<TTF_Font, FontDeleter>> fonts;
  // Rendered texts, least recently used first.
  std::list<std::pair<TextKey, SurfacePtr>> lru;
  std::map<TextKey, std::list<std::pair<TextKey, SurfacePtr>>::iterator, TextKeyLess> index;
  std::size_t bytes = 0;  // what the cached texts weigh

  void Evict() {
    bytes -= WeightOf(lru.front().first, lru.front().second.get());
    index.erase(lru.front().first);
    lru.pop_front();
  }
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
  const std::string file = impl_->fontFiles.Find(family, bold);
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
  const TextKeyView key{text, font.name, font.pixelSize, font.bold, font.color};
  if (auto hit = impl_->index.find(key); hit != impl_->index.end()) {
    impl_->lru.splice(impl_->lru.end(), impl_->lru, hit->second);
    return hit->second->second.get();
  }
  SDL_Color c{static_cast<Uint8>(RedOf(font.color)), static_cast<Uint8>(GreenOf(font.color)),
              static_cast<Uint8>(BlueOf(font.color)), 255};
  TextKey owned(key);
  SurfacePtr rendered(TTF_RenderUTF8_Blended(OpenFont(font), owned.text.c_str(), c));
  if (!rendered) return nullptr;
  const std::size_t weight = WeightOf(owned, rendered.get());
  while (!impl_->lru.empty() &&
         (impl_->lru.size() >= kTextCacheLimit || impl_->bytes + weight > kTextCacheBytes)) {
    impl_->Evict();
  }
  impl_->bytes += weight;
  impl_->lru.emplace_back(std::move(owned), std::move(rendered));
  impl_->index.emplace(impl_->lru.back().first, std::prev(impl_->lru.end()));
  return impl_->lru.back().second.get();
}

TextRenderer::Span TextRenderer::Visible(std::string_view text, const Font& font, int fromPx, int toPx) {
  TTF_Font* f = OpenFont(font);
  const std::string whole(text);
  int extent = 0, before = 0, upTo = 0;
  if (fromPx > 0) TTF_MeasureUTF8(f, whole.c_str(), fromPx, &extent, &before);
  // Cut after a space, a character or two before the edge: a space leaves no ink of its own to measure
  // wrongly, and the part starting after it lands where the whole text puts it.
  std::size_t begin = BytesOfChars(text, std::max(0, before - 2));
  const std::size_t space = begin > 0 ? text.rfind(' ', begin - 1) : std::string_view::npos;
  begin = space == std::string_view::npos ? 0 : space + 1;
  int leftPx = 0, h = 0;
  if (begin > 0) TTF_SizeUTF8(f, whole.substr(0, begin).c_str(), &leftPx, &h);
  TTF_MeasureUTF8(f, whole.c_str() + begin, std::max(0, toPx - leftPx), &extent, &upTo);
  const std::size_t end = begin + BytesOfChars(text.substr(begin), upTo + 2);
  return {begin, end, leftPx};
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
  return target_ ? target_->w : 0;
}
int Canvas::Height() const {
  return target_ ? target_->h : 0;
}

void Canvas::Fill(std::uint32_t color) {
  if (!target_) return;
  SDL_FillRect(target_, nullptr, To565(color));
}

void Canvas::FillRect(int x, int y, int w, int h, std::uint32_t color) {
  if (!target_) return;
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
  if (!target_ || x < 0 || y < 0 || x >= target_->w || y >= target_->h) return;
  static_cast<std::uint16_t*>(target_->pixels)[y * (target_->pitch / 2) + x] = value;
}

std::uint16_t Canvas::PixelAt(int x, int y) const {
  if (!target_) return 0;
  return static_cast<const std::uint16_t*>(target_->pixels)[y * (target_->pitch / 2) + x];
}

void Canvas::Line(int x0, int y0, int x1, int y1, std::uint32_t color) {
  const std::uint16_t value = To565(color);
  if (!target_ || (x0 == x1 && y0 == y1)) return;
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

namespace {

// A pixel of rendered text (32 bits, alpha on top) laid over a 16-bit one,
// with the arithmetic of SDL's own blitter for this pair of formats, so text
// looks exactly as SDL draws it: alpha cut to 5 bits, the three channels
// blended at once in one word with green moved to its upper half.
inline std::uint16_t OverText(std::uint32_t text, std::uint16_t under) {
  const std::uint32_t alpha = text >> 27;
  if (alpha == 0) return under;
  const std::uint32_t red = text >> 8 & 0xf800;
  const std::uint32_t blue = text >> 3 & 0x1f;
  if (alpha == 0x1f) return static_cast<std::uint16_t>(red | (text >> 5 & 0x07e0) | blue);
  const std::uint32_t over = (text & 0xfc00) << 11 | red | blue;
  std::uint32_t mixed = (under | static_cast<std::uint32_t>(under) << 16) & 0x07e0f81f;
  mixed = (mixed + ((over - mixed) * alpha >> 5)) & 0x07e0f81f;
  return static_cast<std::uint16_t>(mixed | mixed >> 16);
}

}  // namespace

void Canvas::TextOut(int x, int y, std::string_view text, const Font& font) {
  if (text.size() <= kWholeTextBytes) {
    DrawText(text_->Render(text, font), x, y);
    return;
  }
  // Only the part that lands on the target is rendered (and kept).
  const int width = target_ ? target_->w : kScreenWidth;
  const TextRenderer::Span part = text_->Visible(text, font, -x, width - x);
  DrawText(text_->Render(text.substr(part.begin, part.end - part.begin), font), x + part.leftPx, y);
}

void Canvas::DrawText(SDL_Surface* s, int x, int y) {
  if (!s || !target_) return;
  // SDL would map the text anew for every other target, allocating each
  // time the display's buffers swap; the blend is done here instead.
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceBlendMode(s, &mode);
  if (s->format->format != SDL_PIXELFORMAT_ARGB8888 || mode != SDL_BLENDMODE_BLEND || SDL_MUSTLOCK(s) ||
      SDL_MUSTLOCK(target_) || target_->format->format != SDL_PIXELFORMAT_RGB565) {
    Draw(s, x, y);
    return;
  }
  // Within the target's clipping rectangle (the whole target unless a box clips its text), as SDL's blit.
  const SDL_Rect& clip = target_->clip_rect;
  const int left = std::max(0, clip.x - x), right = std::min(s->w, clip.x + clip.w - x);
  const int top = std::max(0, clip.y - y), bottom = std::min(s->h, clip.y + clip.h - y);
  for (int sy = top; sy < bottom; ++sy) {
    const auto* from =
        reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(s->pixels) + sy * s->pitch);
    auto* to =
        reinterpret_cast<std::uint16_t*>(static_cast<char*>(target_->pixels) + (y + sy) * target_->pitch);
    for (int sx = left; sx < right; ++sx) to[x + sx] = OverText(from[sx], to[x + sx]);
  }
}

void Canvas::Draw(SDL_Surface* picture, int x, int y, int clipW, int clipH) {
  if (!picture || !target_) return;
  SDL_Rect src{0, 0, clipW < 0 ? picture->w : std::min(clipW, picture->w),
               clipH < 0 ? picture->h : std::min(clipH, picture->h)};
  SDL_Rect dst{x, y, 0, 0};
  SDL_BlitSurface(picture, &src, target_, &dst);
}

}  // namespace rotorix::platform
