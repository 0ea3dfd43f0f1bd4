// The generated pictures, sounds and data files have the exact sizes, depths and
// layouts the game relies on. Headers are parsed by hand, independent of SDL;
// the music and the intro are played through the game's own decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/formats/video_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Opening at the end makes tellg give the file's size, so the buffer is allocated once before the
// seek back to the start. A file that can't be opened gives an empty vector instead of an error;
// the size checks at the top of the format tests turn that into a failure. The path is built from
// ROTORIX_SOURCE_DIR, so the working directory doesn't matter.
Bytes ReadFile(const std::string& relative) {
  std::ifstream in(std::string(ROTORIX_SOURCE_DIR) + "/" + relative, std::ios::binary | std::ios::ate);
  if (!in) return {};
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Little-endian read, lowest byte first: the bytes 36 00 hex give 54. There is no bounds check, so
// at + 1 must lie inside the file.
std::uint32_t U16(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}
// U16 returns an unsigned 32-bit value, so shifting the upper half left by 16 can't overflow a
// signed int.
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return U16(b, at) | (U16(b, at + 2) << 16);
}
// BMP widths and heights are signed. A top-down picture shows up here as a negative height, not as
// a huge positive one.
std::int32_t I32(const Bytes& b, std::size_t at) {
  return static_cast<std::int32_t>(U32(b, at));
}
// Chunk names are always four characters, so short ones carry a trailing space, as in "fmt " and
// "AVI ".
std::string Tag(const Bytes& b, std::size_t at) {
  return std::string(b.begin() + at, b.begin() + at + 4);
}

// ---------------------------------------------------------------- BMP

struct BmpCase {
  const char* path;
  int width, height, bits;
};

class BmpFile : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpFile, HasExactFormat) {
  const BmpCase& c = GetParam();
  const Bytes b = ReadFile(c.path);
  // ASSERT rather than EXPECT: the checks below index into the 14-byte file header and the 40-byte
  // info header, so a shorter file has to stop the test here.
  ASSERT_GE(b.size(), 54u) << c.path;
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(U32(b, 2), b.size());
  EXPECT_EQ(U32(b, 14), 40u);  // BITMAPINFOHEADER
  EXPECT_EQ(I32(b, 18), c.width);
  EXPECT_EQ(I32(b, 22), c.height);  // positive: rows stored bottom-up
  EXPECT_EQ(U16(b, 26), 1u);
  EXPECT_EQ(U16(b, 28), static_cast<unsigned>(c.bits));
  EXPECT_EQ(U32(b, 30), 0u);  // BI_RGB, uncompressed
  // Each stored row is padded to a multiple of four bytes. The monster, 67 pixels wide at 24 bits,
  // needs 201 bytes and takes 204; the 8-bit icon needs 32 and takes 32.
  const std::size_t row = (static_cast<std::size_t>(c.width) * c.bits / 8 + 3) & ~std::size_t{3};
  // An 8-bit picture has 256 palette entries of four bytes between headers and pixels, so its
  // pixels start at 54 + 1024 = 1078 instead of 54.
  const std::size_t palette = c.bits == 8 ? 256 * 4 : 0;
  if (c.bits == 8) {
    // Zero in the colours-used field means the full 256 for 8 bits. A smaller count would mean a
    // shorter palette and move the pixel data.
    const std::uint32_t used = U32(b, 46);
    EXPECT_TRUE(used == 0 || used == 256) << used;
  }
  EXPECT_EQ(U32(b, 10), 54 + palette);
  // Equality rules out both missing rows and extra bytes at the end. For the monster that is 54 +
  // 204 * 72 = 14742 bytes.
  EXPECT_EQ(b.size(), 54 + palette + row * c.height);
}

INSTANTIATE_TEST_SUITE_P(Generated, BmpFile,
                         ::testing::Values(BmpCase{"src/assets/art/rotorix_0.bmp", 140, 140, 24},
                                           BmpCase{"src/assets/art/monster.bmp", 67, 72, 24},
                                           BmpCase{"src/assets/art/title.bmp", 800, 600, 24},
                                           BmpCase{"src/assets/art/menu_new.bmp", 180, 65, 24},
                                           BmpCase{"src/assets/art/menu_credits.bmp", 180, 46, 24},
                                           BmpCase{"src/assets/art/menu_quit.bmp", 180, 64, 24},
                                           BmpCase{"src/assets/art/difficulty.bmp", 800, 600, 8},
                                           BmpCase{"src/assets/art/credits.bmp", 800, 600, 24},
                                           BmpCase{"src/assets/art/preview1.bmp", 160, 120, 24},
                                           BmpCase{"src/assets/art/preview2.bmp", 160, 120, 24},
                                           BmpCase{"src/assets/art/preview3.bmp", 160, 120, 24},
                                           BmpCase{"src/assets/art/preview4.bmp", 160, 120, 24},
                                           BmpCase{"src/assets/art/icon.bmp", 32, 32, 8},
                                           BmpCase{"data/maps/1.bmp", 800, 600, 24},
                                           BmpCase{"data/maps/2.bmp", 800, 600, 24},
                                           BmpCase{"data/maps/3.bmp", 800, 600, 24},
                                           BmpCase{"data/maps/4.bmp", 800, 600, 24}));

// A 24-bit picture as rows top-down of (r, g, b).
struct Picture {
  int width = 0, height = 0;
  Bytes rgb;
  const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  // The key is pure lime and has to match exactly; a pixel one step away counts as visible here.
  bool IsKey(int x, int y) const {
    const std::uint8_t* p = At(x, y);
    return p[0] == 0 && p[1] == 255 && p[2] == 0;
  }
};

// Turns the file's bottom-up, padded BGR rows into packed top-down RGB. It reads the header
// without checking it, so it suits only 24-bit files with a positive height, which BmpFile
// verifies for the pictures loaded here.
Picture Load24(const std::string& path) {
  const Bytes b = ReadFile(path);
  Picture p;
  p.width = I32(b, 18);
  p.height = I32(b, 22);
  const std::size_t row = (static_cast<std::size_t>(p.width) * 3 + 3) & ~std::size_t{3};
  p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  for (int y = 0; y < p.height; ++y) {
    // Picture row 0 is the last row in the file: with a height of 72, y = 0 reads stored row 71
    // and y = 71 reads stored row 0.
    const std::size_t src = U32(b, 10) + row * (p.height - 1 - y);
    for (int x = 0; x < p.width; ++x) {
      std::uint8_t* d = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
      d[0] = b[src + x * 3 + 2];
      d[1] = b[src + x * 3 + 1];
      d[2] = b[src + x * 3];
    }
  }
  return p;
}

TEST(Sprites, HelicopterBodyBoxAndNotch) {
  const Picture p = Load24("src/assets/art/rotorix_0.bmp");
  // The limits start outside the picture on the opposite sides, so the first visible pixel sets
  // all four. A picture with nothing visible would keep 140 and -1 and fail below.
  int left = p.width, right = -1, top = p.height, bottom = -1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (!p.IsKey(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  // The limits are inclusive: columns 37 to 103 are 67 wide and rows 37 to 108 are 72 high, the
  // same size as monster.bmp.
  EXPECT_EQ(left, 37);
  EXPECT_EQ(right, 103);
  EXPECT_EQ(top, 37);
  EXPECT_EQ(bottom, 108);
  // Scans each of these ten columns down from the top to its first visible pixel. A column that is
  // all key colour stops at the picture height, 140, and so fails the check instead of running off
  // the picture.
  for (int x = 66; x <= 75; ++x) {
    int first = 0;
    while (first < p.height && p.IsKey(x, first)) ++first;
    EXPECT_TRUE(first == 51 || first == 52) << "column " << x << " starts at row " << first;
  }
  for (int x = 70; x <= 72; ++x) EXPECT_FALSE(p.IsKey(x, 52)) << "laser port column " << x;
}

TEST(Sprites, NoVisibleGreenThatMatchesTheKeyIn16Bit) {
  for (const char* path : {"src/assets/art/rotorix_0.bmp", "src/assets/art/monster.bmp"}) {
    const Picture p = Load24(path);
    int visible = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        // Exact lime is meant to vanish, so only the other pixels are tested for turning into it.
        if (p.IsKey(x, y)) continue;
        ++visible;
        const std::uint8_t* c = p.At(x, y);
        // A 5-6-5 display keeps the top five bits of red and blue and the top six of green. Red or
        // blue below 8 becomes 0 and green from 252 up becomes 63, so a pixel such as (5, 253, 6)
        // would equal the key and leave a hole.
        EXPECT_FALSE(c[0] < 8 && c[1] >= 252 && c[2] < 8) << path << " at " << x << "," << y;
      }
    // Guards against an empty pass: a picture made up only of key colour would satisfy the loop
    // above without testing a pixel.
    EXPECT_GT(visible, 2000) << path;
  }
}

TEST(Sprites, MonsterFillsItsPictureEdgeToEdge) {
  const Picture p = Load24("src/assets/art/monster.bmp");
  bool top = false, bottom = false, left = false, right = false;
  // One visible pixel on each border is enough. It shows that the picture has no empty margin, so
  // its size is also the monster's bounding box.
  for (int x = 0; x < p.width; ++x) top |= !p.IsKey(x, 0), bottom |= !p.IsKey(x, p.height - 1);
  for (int y = 0; y < p.height; ++y) left |= !p.IsKey(0, y), right |= !p.IsKey(p.width - 1, y);
  EXPECT_TRUE(top && bottom && left && right);
}

TEST(Screens, HighlightsAreStripsOfTheTitleExceptForTheGlow) {
  const Picture title = Load24("src/assets/art/title.bmp");
  struct Strip {
    const char* path;
    int x, y;
  };
  // Each x, y is where the strip's top-left corner lies in the title. The strips stack without
  // gaps, as 234 + 65 = 299 and 299 + 46 = 345, and the last ends at row 409 and column 776,
  // inside 800 x 600.
  for (const Strip s :
       {Strip{"src/assets/art/menu_new.bmp", 596, 234}, Strip{"src/assets/art/menu_credits.bmp", 596, 299},
        Strip{"src/assets/art/menu_quit.bmp", 596, 345}}) {
    const Picture p = Load24(s.path);
    int same = 0, greener = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const std::uint8_t* a = p.At(x, y);
        const std::uint8_t* b = title.At(s.x + x, s.y + y);
        // A pixel that differs without having more green is counted in neither total.
        if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
          ++same;
        else if (a[1] > b[1])
          ++greener;
      }
    EXPECT_GT(same, 0) << s.path;
    EXPECT_GT(greener, 200) << s.path;
    // The two counts add up to the whole area only if no pixel changed in another way, such as
    // becoming darker or shifting by a column.
    EXPECT_EQ(same + greener, p.width * p.height) << s.path;
  }
}

// ---------------------------------------------------------------- WAV

struct WavCase {
  const char* path;
  // A frame is one sample for every channel, so the byte length is frames times channels times
  // bytes per sample. fmt_size is 16, or 18 when the format chunk ends with an extra size field.
  unsigned channels, rate, bits, frames, fmt_size;
  bool odd_without_pad;
};

class WavFile : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavFile, HasExactFormat) {
  const WavCase& c = GetParam();
  const Bytes b = ReadFile(c.path);
  ASSERT_GE(b.size(), 44u) << c.path;
  EXPECT_EQ(Tag(b, 0), "RIFF");
  // The RIFF size field leaves out the tag and the field itself, hence the 8.
  EXPECT_EQ(U32(b, 4) + 8, b.size());
  EXPECT_EQ(Tag(b, 8), "WAVE");
  EXPECT_EQ(Tag(b, 12), "fmt ");
  // Stops on a mismatch because the data chunk's position is worked out from this size; the reads
  // after it would land on the wrong bytes.
  ASSERT_EQ(U32(b, 16), c.fmt_size);
  EXPECT_EQ(U16(b, 20), 1u);  // PCM
  EXPECT_EQ(U16(b, 22), c.channels);
  EXPECT_EQ(U32(b, 24), c.rate);
  // Bytes per frame. For done.wav that is 2 * 16 / 8 = 4, so its 3423 frames make 13692 bytes of
  // samples.
  const unsigned block = c.channels * c.bits / 8;
  EXPECT_EQ(U32(b, 28), c.rate * block);
  EXPECT_EQ(U16(b, 32), block);
  EXPECT_EQ(U16(b, 34), c.bits);
  if (c.fmt_size == 18) {
    EXPECT_EQ(U16(b, 36), 0u);  // cbSize
  }
  // The format chunk's content starts at byte 20, so the data tag is at 36 for a size of 16 and at
  // 38 for 18.
  const std::size_t data = 20 + c.fmt_size;
  EXPECT_EQ(Tag(b, data), "data");
  const std::uint32_t length = U32(b, data + 4);
  EXPECT_EQ(length, c.frames * block);
  // exploze.wav has 41531 one-byte frames, an odd length, and must end without the pad byte RIFF
  // normally adds. The other branch counts that byte whenever the length is odd.
  if (c.odd_without_pad) {
    EXPECT_EQ(length % 2, 1u);
    EXPECT_EQ(b.size(), data + 8 + length);  // ends right after the samples
  } else {
    EXPECT_EQ(b.size(), data + 8 + length + length % 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, WavFile,
                         ::testing::Values(WavCase{"src/assets/art/done.wav", 2, 22050, 16, 3423, 18, false},
                                           WavCase{"src/assets/art/move.wav", 1, 19944, 16, 31, 16, false},
                                           WavCase{"src/assets/art/exploze.wav", 1, 22000, 8, 41531, 16,
                                                   true}));

TEST(Sounds, ClickReachesFullScale) {
  const Bytes b = ReadFile("src/assets/art/move.wav");
  int peak = 0;
  // Samples start at 44 because this file has the 16-byte format chunk: 20 + 16 + 8. Each one is
  // widened to int before abs, so -32768 becomes 32768 instead of overflowing.
  for (std::size_t at = 44; at + 1 < b.size(); at += 2)
    peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(U16(b, at)))));
  EXPECT_GE(peak, 32767);
}

// ---------------------------------------------------------------- data files

TEST(DataFiles, PointerIsAnAnimatedCursor) {
  const Bytes b = ReadFile("data/cursor.ani");
  ASSERT_GE(b.size(), 12u);
  EXPECT_EQ(Tag(b, 0), "RIFF");
  EXPECT_EQ(U32(b, 4) + 8, b.size());
  EXPECT_EQ(Tag(b, 8), "ACON");
  // Zero stays in place if the header chunk is missing, and the frame count check after the loop
  // then fails.
  std::uint32_t frames = 0, icons = 0, flags = 0;
  // Walks the top-level chunks after the 12-byte RIFF header. Each step skips the 8-byte chunk
  // header, the content and a pad byte if the size is odd; without the pad, every later tag would
  // be read one byte off.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string tag = Tag(b, at);
    const std::uint32_t size = U32(b, at + 4);
    if (tag == "anih") {
      EXPECT_EQ(size, 36u);
      frames = U32(b, at + 8 + 4);
      flags = U32(b, at + 8 + 32);
    } else if (tag == "LIST" && Tag(b, at + 8) == "fram") {
      // The icons follow the four-byte list type, so the first is 12 bytes past the LIST tag, and
      // the list ends size bytes after its own 8-byte header.
      for (std::size_t i = at + 12; i + 8 <= at + 8 + size;) {
        EXPECT_EQ(Tag(b, i), "icon");
        const std::uint32_t n = U32(b, i + 4);
        EXPECT_EQ(U16(b, i + 8 + 2), 2u);  // a cursor file
        EXPECT_EQ(b[i + 8 + 6], 32);       // 32 x 32
        ++icons;
        i += 8 + n + n % 2;
      }
    }
    at += 8 + size + size % 2;
  }
  EXPECT_GE(frames, 4u);
  EXPECT_LE(frames, 8u);
  // The count in the header must agree with the icons really stored, which were counted one by
  // one.
  EXPECT_EQ(icons, frames);
  EXPECT_TRUE(flags & 1u);  // AF_ICON
}

TEST(DataFiles, ScoreTableHasTenCrLfLinesBestFirst) {
  const Bytes b = ReadFile("data/score.dat");
  const std::string text(b.begin(), b.end());
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only text closed by CR LF becomes a line. After the loop start is just past the last line end,
  // so it equals the text size only if nothing follows that line end.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size());
  ASSERT_EQ(lines.size(), 10u);
  for (std::size_t i = 2; i < 10; i += 2) EXPECT_GE(std::stoi(lines[i - 2]), std::stoi(lines[i]));
}

TEST(DataFiles, MediaFilesArePresent) {
  const Bytes mp3 = ReadFile("data/music/game.mp3");
  ASSERT_GT(mp3.size(), 1000000u);
  const bool id3 = Tag(mp3, 0).substr(0, 3) == "ID3";
  // Without an ID3 tag the file must open with an MP3 frame, which begins with eleven set bits:
  // all of the first byte and the top three of the second.
  EXPECT_TRUE(id3 || (mp3[0] == 0xFF && (mp3[1] & 0xE0) == 0xE0));
  const Bytes avi = ReadFile("data/videos/intro.avi");
  ASSERT_GT(avi.size(), 100000u);
  EXPECT_EQ(Tag(avi, 0), "RIFF");
  EXPECT_EQ(Tag(avi, 8), "AVI ");
}

// ---------------------------------------------------------------- music and intro

std::string Source(const char* relative) {
  return std::string(ROTORIX_SOURCE_DIR) + "/" + relative;
}

// A whole sound track, 44.1 kHz stereo.
std::vector<std::int16_t> SoundTrack(const char* relative) {
  rotorix::platform::AudioTrackDecoder track(Source(relative), 44100, 2);
  std::vector<std::int16_t> samples;
  // The body is empty because DecodeMore does the work on the same vector each time, until it
  // returns false.
  while (track.DecodeMore(samples)) {
  }
  return samples;
}

// Stereo samples are interleaved, so 88200 of them make one second. The rate and channel count
// must match those SoundTrack asks for.
double Seconds(const std::vector<std::int16_t>& stereo) {
  return static_cast<double>(stereo.size()) / 2 / 44100;
}

// The loudest sample from second `from` to second `to`, as a share of full scale.
double Peak(const std::vector<std::int16_t>& stereo, double from, double to) {
  // Rounds down to a whole frame before doubling, so a range starts on a left sample: 0.5 s gives
  // 22050 * 2 = 44100. The cap at the track's size keeps a late end inside the vector, and a range
  // wholly past it gives a peak of 0.
  const auto at = [&](double s) { return std::min(stereo.size(), static_cast<std::size_t>(s * 44100) * 2); };
  int peak = 0;
  for (std::size_t i = at(from); i < at(to); ++i) peak = std::max(peak, std::abs(static_cast<int>(stereo[i])));
  return peak / 32768.0;
}

// The game plays the music again every 220 s, and its play command rewinds only a track that has ended: the
// track ends just before that, with music all through it.
TEST(DataFiles, MusicPlaysAllThroughAndEndsJustBeforeItsRepeat) {
  const std::vector<std::int16_t> music = SoundTrack("data/music/game.mp3");
  EXPECT_GT(Seconds(music), 218.0);
  EXPECT_LT(Seconds(music), 219.5);
  // Half-second windows find a silent gap that one peak over the whole track would hide. A
  // remainder shorter than half a second at the end is not checked.
  for (double s = 0; s + 0.5 <= Seconds(music); s += 0.5) EXPECT_GT(Peak(music, s, s + 0.5), 0.02) << s;
}

// The intro screen stays 36 s: the video fills that time and ends on its title card, which holds while the
// sound fades out.
TEST(DataFiles, IntroFillsItsTimeAndEndsOnAHeldTitleCard) {
  rotorix::platform::VideoDecoder video(Source("data/videos/intro.avi"));
  const int w = video.Width(), h = video.Height();
  std::vector<std::uint16_t> frame(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  std::vector<std::vector<std::uint16_t>> last;  // the last three seconds' frames
  double end = 0;
  // The last argument is the row length in bytes, two for each 16-bit pixel. An empty result ends
  // the loop.
  while (const std::optional<double> t = video.NextFrame(frame.data(), w, h, w * 2)) {
    // A frame's time is when it appears, so one frame length is added; after the loop, end is when
    // the last frame stops showing.
    end = *t + 1 / video.FrameRate();
    last.push_back(frame);
    // Drops the oldest frame to keep a sliding window; at 25 frames a second it would hold 75.
    if (last.size() > static_cast<std::size_t>(3 * video.FrameRate())) last.erase(last.begin());
  }
  EXPECT_GE(end, 35.0);
  EXPECT_LE(end, 36.0);
  ASSERT_FALSE(last.empty());
  // Compares just the two ends of the window, about three seconds apart, pixel for pixel.
  EXPECT_EQ(last.front(), last.back()) << "the title card holds still";
  // Adds red, half of green and blue, each 0 to 31, so white gives 93. A nearly black pixel with
  // red 1, green 3 and blue 1 gives 3 and isn't counted as lit.
  const long lit = std::count_if(last.back().begin(), last.back().end(),
                                 [](std::uint16_t p) { return (p >> 11) + ((p >> 5) & 63) / 2 + (p & 31) > 6; });
  EXPECT_GT(lit, w * h / 2) << "the last frame is a picture, not black";
  const std::vector<std::int16_t> sound = SoundTrack("data/videos/intro.avi");
  // The sound may outlast the picture by a tenth of a second at most.
  EXPECT_LE(Seconds(sound), end + 0.1);
  EXPECT_GT(Peak(sound, 10, 20), 0.3);
  EXPECT_LT(Peak(sound, Seconds(sound) - 0.3, Seconds(sound)), 0.05) << "the sound fades out at the end";
}

}  // namespace
