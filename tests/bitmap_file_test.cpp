/*
 * Checks the BMP loader with pictures built byte by byte, so no sample files are needed. MakeBmp
 * writes a picture of four coloured quarters in a chosen depth and row order, the loader decodes
 * it, and ExpectQuartered compares every pixel using the same QuarterAt rule that placed it. Other
 * helpers change the header so that it claims more than the bytes hold, and those files must end
 * in a GameError with an exact message. The disk tests work in a temporary directory created
 * before and removed after each test.
 */
#include "platform/formats/bitmap_file.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

#include "platform/toolkit/error.h"
#include "platform/toolkit/names.h"

namespace rotorix::platform {
namespace {

using Bytes = std::vector<unsigned char>;

struct Rgb8 {
  int r, g, b;
};
// Quarters of the test picture: top-left, top-right, bottom-left, bottom-right.
constexpr std::array<Rgb8, 4> kQuarters{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};

// Adds 2 for the lower half and 1 for the right half, which gives the index into kQuarters. In a 6
// x 4 picture, (3, 0) is quarter 1 and (0, 2) is quarter 2.
int QuarterAt(int x, int y, int w, int h) {
  return (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1);
}

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 0xff;
  b[at + 1] = (v >> 8) & 0xff;
}
// Stores the lowest byte first, as BMP headers need. Negative numbers arrive already cast to
// unsigned and keep their two's complement bits.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xff;
}

// Writes the quartered picture as a BMP with a 40-byte info header. bpp 4 and 8 use a palette of the four
// colours; rle8 run-length encodes the 8-bit rows; a negative height stores the rows top-down.
Bytes MakeBmp(int w, int h, int bpp, bool rle8 = false) {
  const int rows = h < 0 ? -h : h;
  const int colors = bpp <= 8 ? 1 << bpp : 0;
  Bytes pixels;
  for (int fileRow = 0; fileRow < rows; ++fileRow) {
    // Maps a stored row to a picture row: bottom-up files begin with the last row, so with 4 rows
    // stored row 0 is picture row 3.
    const int y = h < 0 ? fileRow : rows - 1 - fileRow;
    Bytes row;
    if (rle8) {
      // Writes one run for the left half and one for the right, each a count and a palette index.
      // The width must be even and at least 2: an odd one would add a third run, and a width of 1
      // would never advance.
      for (int x = 0; x < w; x += w / 2)
        row.insert(row.end(),
                   {static_cast<unsigned char>(w / 2), static_cast<unsigned char>(QuarterAt(x, y, w, rows))});
      // A zero pair ends a run-length line. These rows take no padding, which is why the loop
      // continues before the resize below.
      row.insert(row.end(), {0, 0});
      pixels.insert(pixels.end(), row.begin(), row.end());
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const int q = QuarterAt(x, y, w, rows);
      const Rgb8 c = kQuarters[q];
      if (bpp == 24 || bpp == 32) {
        row.insert(row.end(), {static_cast<unsigned char>(c.b), static_cast<unsigned char>(c.g),
                               static_cast<unsigned char>(c.r)});
        if (bpp == 32) row.push_back(0);
      } else if (bpp == 8) {
        row.push_back(static_cast<unsigned char>(q));
      } else if (x % 2 == 0) {
        // With 4 bits, two pixels share a byte: the even one opens it in the high half and the
        // next is merged into the low half.
        row.push_back(static_cast<unsigned char>(q << 4));
      } else {
        row.back() |= static_cast<unsigned char>(q);
      }
    }
    // Pads with zeros to a multiple of four bytes: six pixels at 24 bits take 18 bytes and become
    // 20.
    row.resize((row.size() + 3) / 4 * 4, 0);
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  // The pair 0, 1 marks the end of a run-length bitmap.
  if (rle8) pixels.insert(pixels.end(), {0, 1});

  // Two headers plus the full palette, so pixels start at 54 for true colour, 118 for 4 bits and
  // 1078 for 8 bits.
  const std::size_t offset = 14 + 40 + 4 * colors;
  Bytes b(offset, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(offset + pixels.size()));
  Put32(b, 10, static_cast<std::uint32_t>(offset));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(w));
  Put32(b, 22, static_cast<std::uint32_t>(h));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<std::uint32_t>(bpp));
  Put32(b, 30, rle8 ? 1 : 0);
  Put32(b, 34, static_cast<std::uint32_t>(pixels.size()));
  // Only the four quarter colours are filled in; the remaining entries stay zero, which is black.
  for (int i = 0; i < colors && i < 4; ++i) {
    b[54 + 4 * i] = static_cast<unsigned char>(kQuarters[i].b);
    b[55 + 4 * i] = static_cast<unsigned char>(kQuarters[i].g);
    b[56 + 4 * i] = static_cast<unsigned char>(kQuarters[i].r);
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

void ExpectQuartered(const SDL_Surface* s, int w, int h) {
  // Checked first because the loop reads three bytes per pixel in red, green, blue order and needs
  // the size to be right.
  ASSERT_EQ(s->format->format, SDL_PIXELFORMAT_RGB24);
  ASSERT_EQ(s->w, w);
  ASSERT_EQ(s->h, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Steps by the surface's pitch, since SDL may pad rows beyond width times three.
      const auto* p = static_cast<const unsigned char*>(s->pixels) + y * s->pitch + x * 3;
      const Rgb8 want = kQuarters[QuarterAt(x, y, w, h)];
      ASSERT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{want.r, want.g, want.b}))
          << "at " << x << "," << y;
    }
  }
}

struct ValidCase {
  const char* name;
  int bpp;
  bool topDown;
  bool rle8;
};

class ValidBitmap : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidBitmap, DecodesToRgb24) {
  const ValidCase& c = GetParam();
  const int w = 6, h = 4;
  const Bytes file = MakeBmp(w, c.topDown ? -h : h, c.bpp, c.rle8);
  // The temporary surface handle lives until the end of the whole statement, so the raw pointer
  // stays valid during the comparison.
  ExpectQuartered(LoadBitmapBytes(file).get(), w, h);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, ValidBitmap,
    testing::Values(ValidCase{"Rgb24", 24, false, false}, ValidCase{"Rgb32", 32, false, false},
                    ValidCase{"Palette8", 8, false, false}, ValidCase{"Palette4", 4, false, false},
                    ValidCase{"Rle8", 8, false, true}, ValidCase{"TopDown24", 24, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds an honest 2 x 2 file, then overwrites only its width and height and fills or cuts it to
// fileSize, so the header promises far more pixels than the bytes can supply.
Bytes Claiming(int w, int h, int bpp, std::size_t fileSize) {
  Bytes b = MakeBmp(2, 2, bpp);
  Put32(b, 18, static_cast<std::uint32_t>(w));
  Put32(b, 22, static_cast<std::uint32_t>(h));
  b.resize(fileSize, 0);
  return b;
}

// A run-length picture of `side` x `side` pixels in a few bytes: a handful of runs, then the end of the
// bitmap. bpp 8 is RLE8, bpp 4 is RLE4.
Bytes RunLengthClaiming(int side, int bpp) {
  Bytes b = MakeBmp(6, 4, bpp);
  // The palette size follows the depth, 16 or 256 entries. Cutting the file here drops MakeBmp's
  // plain pixels and makes room for the runs.
  const std::size_t offset = 14 + 40 + 4 * (std::size_t{1} << bpp);
  b.resize(offset);
  // Twenty runs of 255 pixels cover 5100 pixels in all. In the 4-bit form the value 0x12
  // alternates between colours 1 and 2.
  for (int i = 0; i < 20; ++i) b.insert(b.end(), {255, static_cast<unsigned char>(bpp == 8 ? 1 : 0x12)});
  b.insert(b.end(), {0, 1});
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 18, static_cast<std::uint32_t>(side));
  Put32(b, 22, static_cast<std::uint32_t>(side));
  Put32(b, 30, bpp == 8 ? 1 : 2);
  // Twenty two-byte runs and the end mark: 20 * 2 + 2 = 42 bytes.
  Put32(b, 34, 42);
  return b;
}

Bytes RandomBytes(std::size_t n) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  Bytes b(n);
  for (auto& x : b) x = static_cast<unsigned char>(rng());
  return b;
}

TEST(InvalidBitmap, RejectedBeforeDecoding) {
  Bytes truncated = MakeBmp(6, 4, 24);
  // Six pixels by four rows at 24 bits take 80 bytes, so 70 remain.
  truncated.resize(truncated.size() - 10);
  Bytes rleTooWide = MakeBmp(6, 4, 8, true);
  Put32(rleTooWide, 18, 16385);
  Bytes cutPalette = MakeBmp(6, 4, 8);
  // Keeps 100 of the palette's 1024 bytes and no pixels at all.
  cutPalette.resize(14 + 40 + 100);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"truncated pixels", truncated},
      {"1 KB claiming 20000x20000", Claiming(20000, 20000, 24, 1024)},
      {"1 KB claiming 16384x16384 at 32 bits", Claiming(16384, 16384, 32, 1024)},
      {"1 KB claiming 16384x-16384 (top-down)", Claiming(16384, -16384, 24, 1024)},
      {"RLE wider than 16384", rleTooWide},
      {"RLE8 of 1 KB claiming 16384x16384", RunLengthClaiming(16384, 8)},
      {"RLE4 of 120 bytes claiming 16384x16384", RunLengthClaiming(16384, 4)},
      {"RLE8 one pixel wider than the largest side", RunLengthClaiming(kMaxBitmapSide + 1, 8)},
      {"palette cut short", cutPalette},
      {"random bytes", RandomBytes(4096)},
      {"tiny", Bytes{'B', 'M', 0, 0}},
      {"empty", Bytes{}},
  };
  for (const auto& c : cases) {
    // Each case has its own try block, so one that is wrongly accepted is reported by name and the
    // rest still run.
    try {
      LoadBitmapBytes(c.bytes);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const GameError& e) {
      EXPECT_STREQ(e.what(), "Bitmap image is not valid") << c.name;
    }
  }
}

class BitmapFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("rotorix_bmp_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(BitmapFileTest, ReadsFileFromDisk) {
  const Bytes file = MakeBmp(6, 4, 24);
  const auto path = dir_ / "1.bmp";
  // The stream is a temporary: it is closed, and its data written out, at the end of this
  // statement, before the file is loaded.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  ExpectQuartered(LoadBitmapFile(path.string(), "maps\\1.bmp").get(), 6, 4);
}

TEST_F(BitmapFileTest, MissingOrUnreadableFileNamesTheShownPath) {
  // The second path is the directory itself, which exists but can't be read as a file; it has to
  // give the same message as a missing one. The message names the second argument, not the real
  // path.
  for (const auto& path : {dir_ / "absent.bmp", dir_}) {
    try {
      LoadBitmapFile(path.string(), "maps\\9.bmp");
      ADD_FAILURE() << path << ": no error";
    } catch (const GameError& e) {
      EXPECT_STREQ(e.what(), "Cannot open file maps\\9.bmp") << path;
    }
  }
}

// The largest picture a map file may hold still loads: the side limit is far above any map, not a cut.
TEST(LargestBitmap, RunLengthAtTheSideLimitLoads) {
  for (const int bpp : {8, 4}) {
    // Pairs with the case one pixel wider in InvalidBitmap, so together they fix the limit at
    // exactly kMaxBitmapSide.
    const SurfacePtr picture = LoadBitmapBytes(RunLengthClaiming(kMaxBitmapSide, bpp));
    EXPECT_EQ(picture->w, kMaxBitmapSide) << bpp;
    EXPECT_EQ(picture->h, kMaxBitmapSide) << bpp;
  }
}

struct MapFileCase {
  const char* what;
  std::function<void(const std::filesystem::path&)> make;  // makes the file at that path
  const char* message;
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const MapFileCase& c, std::ostream* os) {
  *os << c.what;
}

// BitmapFileTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MapFile : public BitmapFileTest, public testing::WithParamInterface<MapFileCase> {};

// Only a regular file of a size a map can have is read: a FIFO would block in open, a device never ends.
TEST_P(MapFile, IsRefusedWithoutReadingIt) {
  const MapFileCase& c = GetParam();
  const auto path = dir_ / "1.bmp";
  c.make(path);
  try {
    LoadBitmapFile(path.string(), "maps\\1.bmp");
    ADD_FAILURE() << "no error";
  } catch (const GameError& e) {
    EXPECT_STREQ(e.what(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bitmap, MapFile,
    testing::Values(MapFileCase{"Fifo", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
                                "Cannot open file maps\\1.bmp"},
                    MapFileCase{"LinkToDevZero",
                                [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
                                "Cannot open file maps\\1.bmp"},
                    MapFileCase{"LinkToDevUrandom",
                                [](const auto& p) { std::filesystem::create_symlink("/dev/urandom", p); },
                                "Cannot open file maps\\1.bmp"},
                    MapFileCase{"LargerThanAnyMap",
                                [](const auto& p) {
                                  // The stream closes before the resize. The file starts like a
                                  // bitmap but is one byte over the limit, so the refusal is for
                                  // its size, and the message differs from the one for files that
                                  // aren't regular.
                                  std::ofstream(p, std::ios::binary) << "BM";
                                  std::filesystem::resize_file(
                                      p, kMaxBitmapFileBytes + 1);  // a hole: no disk used
                                },
                                "Bitmap image is not valid"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(LocalPath, TurnsBackslashesIntoSeparators) {
  EXPECT_EQ(LocalPath("maps\\1.bmp"), "maps/1.bmp");
  EXPECT_EQ(LocalPath("music\\game.mp3"), "music/game.mp3");
  EXPECT_EQ(LocalPath("cursor.ani"), "cursor.ani");
}

}  // namespace
}  // namespace rotorix::platform
