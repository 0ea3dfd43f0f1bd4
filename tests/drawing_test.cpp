// Pictures and text drawn by the game's own copying and blending look
// exactly as SDL's blitters draw them, at every place including the clipped
// edges; a fill that a picture hides whole is dropped, any other is made.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/canvas.h"
#include "platform/toolkit/display.h"
#include "platform/toolkit/image_list.h"
#include "platform/toolkit/sdl_handles.h"

namespace rotorix::testing {
namespace {

using platform::SurfacePtr;

constexpr std::uint16_t kLime565 = platform::To565(platform::kLime);

SurfacePtr Surface565(int w, int h) {
  return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565));
}

std::uint16_t& At(SDL_Surface* s, int x, int y) {
  return reinterpret_cast<std::uint16_t*>(static_cast<char*>(s->pixels) + y * s->pitch)[x];
}

// Every pixel its own colour.
void Noise(SDL_Surface* s, unsigned seed) {
  std::mt19937 random(seed);
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) At(s, x, y) = static_cast<std::uint16_t>(random());
  }
}

::testing::AssertionResult SamePixels(SDL_Surface* got, SDL_Surface* want) {
  int differing = 0;
  std::string first;
  for (int y = 0; y < want->h; ++y) {
    for (int x = 0; x < want->w; ++x) {
      if (At(got, x, y) == At(want, x, y)) continue;
      if (differing++ == 0) {
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(At(got, x, y)) +
                ", SDL gives " + std::to_string(At(want, x, y));
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ, first " << first;
}

struct Place {
  const char* name;
  int x, y;
};
void PrintTo(const Place& p, std::ostream* os) {
  *os << p.name;
}

// Inside, and cut at each edge and corner of a 200x150 target.
const Place kPlaces[] = {{"Inside", 30, 20},           {"CutLeft", -25, 40},     {"CutTop", 50, -30},
                         {"CutRight", 170, 60},        {"CutBottom", 20, 130},   {"CutTopLeft", -40, -35},
                         {"CutBottomRight", 150, 110}, {"OffTheTarget", 300, 10}};

class DrawingTest : public ::testing::TestWithParam<Place> {
 protected:
  Platform platform_;
  platform::Application& app_ = *platform_.app;
};

// A sprite with key-coloured pixels scattered through it and whole rows,
// columns and runs of them; a picture with none.
SurfacePtr Sprite(bool withKey) {
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 61, 47, 24, SDL_PIXELFORMAT_RGB24));
  std::mt19937 random(11);
  for (int y = 0; y < s->h; ++y) {
    auto* row = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      const bool key = withKey && (y == 3 || x == 0 || x == 60 || (x > 20 && x < 29) || random() % 5 == 0);
      row[3 * x] = key ? 0 : static_cast<std::uint8_t>(random());
      row[3 * x + 1] = key ? 255 : static_cast<std::uint8_t>(random() % 250);
      row[3 * x + 2] = key ? 0 : static_cast<std::uint8_t>(random());
    }
  }
  return s;
}

TEST_P(DrawingTest, PicturesLookAsSdlColourKeyBlitsThem) {
  const Place& at = GetParam();
  platform::TDXDraw display(app_);
  platform::TDXImageList images(display);
  auto& keyed = images.Add("keyed", Sprite(true), true, platform::kLime);
  auto& plain = images.Add("plain", Sprite(false), true, platform::kLime);
  auto& opaque = images.Add("opaque", Sprite(true), false, platform::kLime);
  images.Restore();
  EXPECT_FALSE(keyed.Opaque());
  EXPECT_TRUE(plain.Opaque()) << "transparent, but no pixel has the key colour";
  EXPECT_TRUE(opaque.Opaque());
  for (auto* item : {&keyed, &plain, &opaque}) {
    SurfacePtr got = Surface565(200, 150), want = Surface565(200, 150);
    Noise(got.get(), 3);
    Noise(want.get(), 3);
    item->DrawOn(got.get(), at.x, at.y);
    // SDL's reference: the same 16-bit picture, keyed when transparent.
    SurfacePtr reference(SDL_ConvertSurfaceFormat(item->Surface(), SDL_PIXELFORMAT_RGB565, 0));
    if (item->Transparent()) SDL_SetColorKey(reference.get(), SDL_TRUE, kLime565);
    SDL_Rect dst{at.x, at.y, 0, 0};
    SDL_BlitSurface(reference.get(), nullptr, want.get(), &dst);
    EXPECT_TRUE(SamePixels(got.get(), want.get())) << item->Name();
  }
}

TEST_P(DrawingTest, TextLooksAsSdlBlendsIt) {
  const Place& at = GetParam();
  // Every alpha from 0 to 255 in every channel mix, then real text.
  SurfacePtr ramp(SDL_CreateRGBSurfaceWithFormat(0, 64, 48, 32, SDL_PIXELFORMAT_ARGB8888));
  SDL_SetSurfaceBlendMode(ramp.get(), SDL_BLENDMODE_BLEND);
  std::mt19937 random(5);
  for (int y = 0; y < ramp->h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(ramp->pixels) + y * ramp->pitch);
    for (int x = 0; x < ramp->w; ++x)
      row[x] = static_cast<std::uint32_t>((y * 64 + x) % 256) << 24 | (random() & 0xffffff);
  }
  const platform::Font fonts[] = {
      platform::Font::Points("System", 10, platform::kYellow),
      platform::Font::Points("Arial", 36, platform::kLime),
      platform::Font::CharHeight("MS Sans Serif", 16, platform::Rgb(40, 90, 200))};
  for (int i = -1; i < 3; ++i) {
    SDL_Surface* text = i < 0 ? ramp.get() : app_.Text().Render("Amno: -17 Wj", fonts[i]);
    ASSERT_NE(text, nullptr);
    SurfacePtr got = Surface565(200, 150), want = Surface565(200, 150);
    Noise(got.get(), 9);
    Noise(want.get(), 9);
    platform::Canvas canvas(got.get(), app_.Text());
    if (i < 0) {
      canvas.DrawText(text, at.x, at.y);
    } else {
      canvas.TextOut(at.x, at.y, "Amno: -17 Wj", fonts[i]);
    }
    SDL_Rect dst{at.x, at.y, 0, 0};
    SDL_BlitSurface(text, nullptr, want.get(), &dst);
    EXPECT_TRUE(SamePixels(got.get(), want.get())) << (i < 0 ? "every alpha" : fonts[i].name);
  }
}

INSTANTIATE_TEST_SUITE_P(Drawing, DrawingTest, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// The columns where text covers the noise it was drawn on.
std::vector<bool> InkedColumns(SDL_Surface* drawn, SDL_Surface* noise) {
  std::vector<bool> inked(static_cast<std::size_t>(drawn->w), false);
  for (int y = 0; y < drawn->h; ++y) {
    for (int x = 0; x < drawn->w; ++x) inked[x] = inked[x] || At(drawn, x, y) != At(noise, x, y);
  }
  return inked;
}

// A text far wider than the screen (a name of thousands of letters, scrolled) is rendered only where it
// shows, and shows there as the whole text would: the same letters in the same columns, give or take the
// one-pixel edge the font engine smooths differently in a text cut short; exactly the same pixels when the
// cut is only at its far end.
TEST(LongText, IsRenderedOnlyAsFarAsItShowsAndLooksTheSame) {
  Platform platform;
  platform::Application& app = *platform.app;
  std::string text;
  while (text.size() < 3000) text += "Maverick Ace \xC3\xA9l\xC3\xA8ve 0123 Wj ";
  const platform::Font font = platform::Font::CharHeight("Arial", 15, platform::kBlack);
  SDL_Surface* rendered = app.Text().Render(text, font);
  ASSERT_NE(rendered, nullptr);
  for (const int x : {10, -1000, -7777, 790 - rendered->w}) {
    SurfacePtr got = Surface565(800, 40), want = Surface565(800, 40), noise = Surface565(800, 40);
    for (SDL_Surface* s : {got.get(), want.get(), noise.get()}) Noise(s, 3);
    platform::Canvas(got.get(), app.Text()).TextOut(x, 5, text, font);
    SDL_Rect dst{x, 5, 0, 0};
    SDL_BlitSurface(rendered, nullptr, want.get(), &dst);
    if (x > 0) {
      EXPECT_TRUE(SamePixels(got.get(), want.get()));
    }
    const std::vector<bool> drawn = InkedColumns(got.get(), noise.get()),
                            whole = InkedColumns(want.get(), noise.get());
    for (std::size_t c = 0; c < drawn.size(); ++c) {
      const bool near = drawn[c] == whole[c] || (c > 0 && drawn[c] == whole[c - 1]) ||
                        (c + 1 < whole.size() && drawn[c] == whole[c + 1]);
      ASSERT_TRUE(near) << "drawn at " << x << ": column " << c << " inked " << drawn[c];
    }
    const platform::TextRenderer::Span part = app.Text().Visible(text, font, -x, 800 - x);
    EXPECT_LT(part.end - part.begin, text.size() / 4) << x;
  }
}

// An edit box clips its text: a long name scrolled in it leaves no ink outside the box.
TEST(LongText, StaysInsideTheClipRectangle) {
  Platform platform;
  const std::string text(5000, 'W');
  SurfacePtr got = Surface565(800, 40), noise = Surface565(800, 40);
  for (SDL_Surface* s : {got.get(), noise.get()}) Noise(s, 4);
  const SDL_Rect box{100, 0, 200, 40};
  SDL_SetClipRect(got.get(), &box);
  platform::Canvas(got.get(), platform.app->Text())
      .TextOut(-20000, 5, text, platform::Font::CharHeight("Arial", 15, platform::kBlack));
  const std::vector<bool> inked = InkedColumns(got.get(), noise.get());
  for (int c = 0; c < 800; ++c) EXPECT_EQ(inked[c], c >= 100 && c < 300) << c;
}

// A map picked while the game screen shows another: the one on screen stays
// whole until the next restore, and the new one shows after it.
TEST(PictureReplaced, ShowsFromTheNextRestoreOn) {
  Platform platform;
  platform::TDXDraw display(*platform.app);
  platform::TDXImageList images(display);
  auto Filled = [](std::uint8_t g) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 24, SDL_PIXELFORMAT_RGB24));
    SDL_FillRect(s.get(), nullptr, SDL_MapRGB(s->format, 10, g, 30));
    return s;
  };
  auto& map = images.Add("back0", Filled(100), false, platform::kBlack);
  images.Restore();
  map.SetPicture(Filled(200));
  SurfacePtr target = Surface565(40, 30);
  map.DrawOn(target.get(), 0, 0);
  EXPECT_EQ(At(target.get(), 39, 29), platform::To565(platform::Rgb(10, 100, 30)));
  images.Restore();
  map.DrawOn(target.get(), 0, 0);
  EXPECT_EQ(At(target.get(), 39, 29), platform::To565(platform::Rgb(10, 200, 30)));
}

// ---- The fill under the map ------------------------------------------------------

struct Cover {
  const char* name;
  int w, h;  // the map's size
  int x, y;  // where it is drawn
};
void PrintTo(const Cover& c, std::ostream* os) {
  *os << c.name;
}

class FillUnderMap : public ::testing::TestWithParam<Cover> {};

TEST_P(FillUnderMap, IsDroppedOnlyWhereTheMapHidesEveryPixel) {
  const Cover& c = GetParam();
  Platform platform;
  platform::TDXDraw display(*platform.app);
  platform::TDXImageList images(display);
  SurfacePtr map(SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 24, SDL_PIXELFORMAT_RGB24));
  SDL_FillRect(map.get(), nullptr, SDL_MapRGB(map->format, 10, 200, 30));
  auto& back = images.Add("back0", std::move(map), false, platform::kBlack);
  display.OnRestore = [&] { images.Restore(); };
  display.Initialize();
  // Yesterday's frame in both buffers, then today's: fill, map, flip.
  for (int i = 0; i < 2; ++i) {
    display.Fill(platform::kRed);
    display.Flip();
  }
  display.Fill(platform::kBlack);
  images.DrawImage(back, c.x, c.y);
  display.Flip();
  const std::uint16_t mapColor = platform::To565(platform::Rgb(10, 200, 30));
  // Black where the map leaves the screen bare, the map elsewhere; nothing
  // of yesterday's red.
  for (const auto& [px, py] : {std::pair{0, 0}, std::pair{799, 599}, std::pair{400, 300}}) {
    const bool onMap = px >= c.x && px < c.x + c.w && py >= c.y && py < c.y + c.h;
    EXPECT_EQ(display.FrontPixel(px, py), onMap ? mapColor : 0) << "at " << px << "," << py;
  }
}

INSTANTIATE_TEST_SUITE_P(Drawing, FillUnderMap,
                         ::testing::Values(Cover{"ExactFit", 800, 600, 0, 0},
                                           Cover{"LargerMapCut", 900, 700, -50, -50},
                                           Cover{"SmallerMap", 799, 599, 0, 0},
                                           Cover{"Shifted", 800, 600, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FillUnderMap, AFrameThatCannotDrawStillReadsAsFilled) {
  Platform platform;
  platform::TDXDraw display(*platform.app);
  display.Initialize();
  display.GetCanvas().Fill(platform::kRed);
  display.Fill(platform::kYellow);
  EXPECT_EQ(display.BackPixel(5, 5), platform::To565(platform::kYellow));
}

}  // namespace
}  // namespace rotorix::testing
