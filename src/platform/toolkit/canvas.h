#pragma once
// Drawing onto a 16-bit RGB565 surface: fills, one-pixel lines, text and
// pictures. The display's back buffer and every screen paint through this.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct SDL_Surface;
struct _TTF_Font;

namespace rotorix::platform {

// Colours are 0x00BBGGRR, as the screens' design data gives them.
constexpr std::uint32_t Rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b) << 16;
}
constexpr std::uint32_t kBlack = Rgb(0, 0, 0);
constexpr std::uint32_t kLime = Rgb(0, 255, 0);
constexpr std::uint32_t kGreen = Rgb(0, 128, 0);
constexpr std::uint32_t kYellow = Rgb(255, 255, 0);
constexpr std::uint32_t kRed = Rgb(255, 0, 0);
constexpr std::uint32_t kWhite = Rgb(255, 255, 255);
constexpr int RedOf(std::uint32_t c) {
  return c & 0xff;
}
constexpr int GreenOf(std::uint32_t c) {
  return (c >> 8) & 0xff;
}
constexpr int BlueOf(std::uint32_t c) {
  return (c >> 16) & 0xff;
}
// The 16-bit value a colour takes on the display.
constexpr std::uint16_t To565(std::uint32_t c) {
  return static_cast<std::uint16_t>((RedOf(c) >> 3) << 11 | (GreenOf(c) >> 2) << 5 | BlueOf(c) >> 3);
}

struct Font {
  std::string name;  // a Windows face name: "Arial", "System", "MS Sans Serif"
  int pixelSize = 12;
  std::uint32_t color = kBlack;
  bool bold = false;

  // Windows sizes, converted to the font engine's pixel em size here and
  // nowhere else: a point is 96/72 pixels of character height, and a
  // character height is about 1.15 em.
  static Font Points(std::string name, int points, std::uint32_t color);
  static Font CharHeight(std::string name, int heightPx, std::uint32_t color);
};

// Resolves face names through fontconfig and keeps rendered texts, so a text
// of the same string and style is rendered once.
class TextRenderer {
 public:
  TextRenderer();
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // The rendered text (32-bit with alpha), or null for an empty text.
  SDL_Surface* Render(std::string_view text, const Font& font);
  // The part of a text that lies between fromPx and toPx from its left edge: its bytes [begin, end) and
  // where that part starts, in pixels from the text's left edge.
  struct Span {
    std::size_t begin, end;
    int leftPx;
  };
  Span Visible(std::string_view text, const Font& font, int fromPx, int toPx);
  // Width and height the text takes.
  void Measure(std::string_view text, const Font& font, int* w, int* h);
  int LineHeight(const Font& font);

  std::string ResolveFace(const std::string& name, bool bold);

 private:
  _TTF_Font* OpenFont(const Font& font);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A canvas on no target draws nothing but still renders its texts, so a
// missing font fails the same way.
class Canvas {
 public:
  Canvas(SDL_Surface* target, TextRenderer& text) : target_(target), text_(&text) {}
  SDL_Surface* Target() const { return target_; }
  int Width() const;
  int Height() const;

  void Fill(std::uint32_t color);
  void FillRect(int x, int y, int w, int h, std::uint32_t color);
  void FrameRect(int x, int y, int w, int h, int thickness, std::uint32_t color);
  // A one-pixel solid line from (x0, y0) up to but not including (x1, y1).
  void Line(int x0, int y0, int x1, int y1, std::uint32_t color);
  // Text with its top-left corner at (x, y) and no background box.
  void TextOut(int x, int y, std::string_view text, const Font& font);
  // Lays text the TextRenderer rendered with its top-left corner at (x, y).
  void DrawText(SDL_Surface* rendered, int x, int y);
  // Copies a picture with its top-left corner at (x, y), clipped to the
  // target (and to clipW x clipH from that corner when given).
  void Draw(SDL_Surface* picture, int x, int y, int clipW = -1, int clipH = -1);
  std::uint16_t PixelAt(int x, int y) const;
  TextRenderer& Text() { return *text_; }

 private:
  void PutPixel(int x, int y, std::uint16_t value);
  SDL_Surface* target_;
  TextRenderer* text_;
};

}  // namespace rotorix::platform
