// The embedded pictures and sounds as the game finds, draws and plays them.
#include "assets/catalogue.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "os/process.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/display.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/image_list.h"
#include "platform/toolkit/sdl_handles.h"
#include "platform/toolkit/sound.h"

namespace rotorix {
namespace {

using platform::InputEvent;

// An event source with no input. Each request moves the virtual clock straight to the deadline and
// reports nothing, so waits in the tested code pass without real time going by. It keeps a
// reference, so the clock must outlive it.
class NoEvents : public platform::EventSource {
 public:
  explicit NoEvents(platform::VirtualClock& clock) : clock_(clock) {}
  std::optional<InputEvent> Next(std::int64_t deadline) override {
    // Without a deadline there is no time to move to, so the clock stays as it is.
    if (deadline != kNoDeadline) clock_.AdvanceTo(deadline);
    return std::nullopt;
  }

 private:
  platform::VirtualClock& clock_;
};

class CatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // SDL reads these variables when it starts a driver, so they are set before SDL_Init. The
    // dummy drivers let the tests run without a screen or sound card.
    os::SetEnv("SDL_VIDEODRIVER", "dummy");
    os::SetEnv("SDL_AUDIODRIVER", "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  CatalogueTest()
      : events_(clock_), app_(clock_, events_, trace_, nullptr), display_(app_), images_(display_) {
    // The list is filled and the restore hook set before Initialize, so both are in place when the
    // display starts. A picture added later, as in the near-lime test, needs its own Restore call.
    assets::FillImageList(images_);
    display_.OnRestore = [this] { images_.Restore(); };
    display_.Initialize();
    display_.Fill(platform::kBlack);
  }

  // The order of these members matters: each is built from ones declared above it, and they are
  // destroyed in reverse.
  platform::VirtualClock clock_;
  NoEvents events_;
  platform::Trace trace_;
  platform::Application app_;
  platform::TDXDraw display_;
  platform::TDXImageList images_;
};

TEST_F(CatalogueTest, NamesMatchWithoutRegardToCaseAndTheBackgroundIsSecondAndEmpty) {
  // Compares addresses, so both spellings must lead to the same object and not merely to equal
  // pictures.
  EXPECT_EQ(&images_.ImageByName("MONSTER"), &images_.ImageByName("monster"));
  EXPECT_EQ(&images_.ImageByName("Rotorix_0"), &images_.ImageByIndex(0));
  EXPECT_EQ(images_.ImageByIndex(1).Name(), "back0");
  EXPECT_FALSE(images_.ImageByIndex(1).HasPicture());
  EXPECT_EQ(images_.ImageByName("monster").Width(), 67);
  EXPECT_EQ(images_.ImageByName("monster").Height(), 72);
  EXPECT_EQ(images_.ImageByName("rotorix_0").Width(), 140);
  try {
    images_.ImageByName("back1");
    FAIL() << "a missing name must fail";
  } catch (const GameError& e) {
    EXPECT_STREQ(e.what(), "Image 'back1' not found");
  }
}

TEST_F(CatalogueTest, EmptyBackgroundDrawsNothing) {
  images_.DrawImage(images_.ImageByName("back0"), 0, 0);
  // The fixture filled the screen with black, so a zero in the middle means nothing was drawn
  // there.
  EXPECT_EQ(display_.BackPixel(400, 300), 0);
}

TEST_F(CatalogueTest, AGreenThatConvertsLikeLimeIsTransparentToo) {
  // A picture of near-lime (differing from lime only in bits the 16-bit
  // display drops) beside one pixel of real colour.
  platform::SurfacePtr pic(SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 24, SDL_PIXELFORMAT_RGB24));
  auto* px = static_cast<std::uint8_t*>(pic->pixels);
  // In 5-6-5 form, 5 and 6 lose their low three bits and become 0, and 253 becomes 63, which is
  // exactly what lime (0, 255, 0) gives.
  const std::uint8_t nearLime[3] = {5, 253, 6}, red[3] = {255, 0, 0};
  std::copy(nearLime, nearLime + 3, px);
  std::copy(red, red + 3, px + 3);
  auto& item = images_.Add("probe", std::move(pic), true, platform::kLime);
  item.Restore();
  // Yellow differs from black, lime and red, so seeing it at the first pixel proves that the
  // background shows through.
  display_.Fill(platform::kYellow);
  images_.DrawImage(item, 10, 10);
  EXPECT_EQ(display_.BackPixel(10, 10), platform::To565(platform::kYellow));
  EXPECT_EQ(display_.BackPixel(11, 10), platform::To565(platform::kRed));
}

TEST_F(CatalogueTest, HelicopterAtItsLimitsIsClippedNotSkipped) {
  struct Case {
    int x, y;
    int probeX, probeY;  // a body pixel that must still show
  };
  // At x 725 the body's columns 37..74 show and 29 are cut at the right
  // edge; at y 510 the tail's last 19 rows are cut at the bottom.
  const Case cases[] = {
      {725, 300, 799, 300 + 80}, {-60, 300, 0, 300 + 80}, {300, 510, 300 + 70, 599}, {300, -35, 300 + 60, 2}};
  auto& heli = images_.ImageByName("rotorix_0");
  for (const Case& c : cases) {
    // Clears what the previous case drew, so a lit probe can come only from this drawing.
    display_.Fill(platform::kBlack);
    // A probe minus the drawing position gives the picture's own pixel: 799 - 725 is column 74 in
    // the first case, and 2 + 35 is row 37, the body's top row, in the last.
    images_.DrawImage(heli, c.x, c.y);
    EXPECT_NE(display_.BackPixel(c.probeX, c.probeY), 0) << "drawn at " << c.x << "," << c.y;
  }
  // Nothing of a helicopter at the right edge wraps round to the left.
  display_.Fill(platform::kBlack);
  images_.DrawImage(heli, 725, 300);
  for (int y = 300; y < 440; ++y) EXPECT_EQ(display_.BackPixel(0, y), 0);
}

TEST_F(CatalogueTest, AScreenPictureIsFoundAtOnceAndDecodedWhenShown) {
  try {
    // The misspelled name must fail in this call itself, before any loader is returned or run.
    assets::ScreenPictureWhenShown("titel");
    FAIL() << "a missing picture must fail while the screens are made";
  } catch (const GameError& e) {
    EXPECT_STREQ(e.what(), "Resource titel.bmp not found");
  }
  // Finds the picture whatever the case of the name and returns a function; the surface is made
  // only when that is called.
  auto load = assets::ScreenPictureWhenShown("TITLE");
  platform::SurfacePtr title = load();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->w, 800);
  EXPECT_EQ(title->h, 600);
}

class SoundTest : public ::testing::Test {
 protected:
  // Set before any test creates its AudioDevice, so that the dummy driver is the one opened.
  static void SetUpTestSuite() { os::SetEnv("SDL_AUDIODRIVER", "dummy"); }
};

TEST_F(SoundTest, CopiesOverlapAndFinishedCopiesAreReused) {
  platform::VirtualClock clock;
  NoEvents events(clock);
  platform::Trace trace;
  platform::AudioDevice device(true);
  ASSERT_TRUE(device.IsOpen()) << device.Error();
  platform::Application app(clock, events, trace, nullptr);
  platform::TDXSound sound(device);
  platform::TDXWaveList waves(app, sound);
  assets::FillWaveList(waves);
  auto& boom = waves.WaveByName("EXPLOZE");

  waves.PlayWave(boom);  // before the device is initialised: silence
  EXPECT_EQ(Mix_Playing(-1), 0);

  sound.Initialize();
  for (int i = 0; i < 50; ++i) waves.PlayWave(boom);
  // With -1, Mix_Playing counts all busy channels, so fifty means no copy cut off another.
  EXPECT_EQ(Mix_Playing(-1), 50);
  const int channels = device.MixingChannels();
  EXPECT_GE(channels, 50);

  Mix_HaltChannel(-1);  // the first fifty have finished
  for (int i = 0; i < 50; ++i) waves.PlayWave(boom);
  EXPECT_EQ(Mix_Playing(-1), 50);
  // An unchanged channel count shows that the second fifty took over finished channels instead of
  // adding more.
  EXPECT_EQ(device.MixingChannels(), channels);
  // Stops playback before the sound objects above go out of scope.
  Mix_HaltChannel(-1);
}

TEST_F(SoundTest, EveryFrameOfTheEffectsIsLoaded) {
  platform::AudioDevice device(true);
  ASSERT_TRUE(device.IsOpen());
  platform::VirtualClock clock;
  NoEvents events(clock);
  platform::Trace trace;
  platform::Application app(clock, events, trace, nullptr);
  platform::TDXSound sound(device);
  platform::TDXWaveList waves(app, sound);
  assets::FillWaveList(waves);
  // Lengths at the device's rate and format (16-bit stereo), so a lost
  // last frame or an odd final chunk shows.
  struct Case {
    const char* name;
    int frames;
    int rate;
  };
  for (const Case& c : {Case{"done", 3423, 22050}, Case{"move", 31, 19944}, Case{"exploze", 41531, 22000}}) {
    const double seconds = static_cast<double>(c.frames) / c.rate;
    // A 16-bit stereo frame is four bytes, so bytes over four times the rate give seconds. For
    // exploze about 41531 / 22000 = 1.888 is expected.
    const double loaded = static_cast<double>(waves.WaveByName(c.name).SampleBytes()) / (4.0 * device.Rate());
    // Conversion to the device's rate may round the length, so two frames at each rate are
    // allowed.
    EXPECT_NEAR(loaded, seconds, 2.0 / c.rate + 2.0 / device.Rate()) << c.name;
  }
  try {
    waves.WaveByName("boom");
    FAIL();
  } catch (const GameError& e) {
    EXPECT_STREQ(e.what(), "Wave 'boom' not found");
  }
}

}  // namespace
}  // namespace rotorix
