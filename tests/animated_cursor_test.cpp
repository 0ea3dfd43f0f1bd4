/*
 * Builds animated cursor files in memory, byte by byte, and checks what LoadAnimatedCursor makes
 * of them. The small builders nest: cursor images go into chunks, chunks into lists, and the whole
 * into a RIFF container of form ACON, so a test can leave out, swap or damage one piece. The first
 * tests check the frames, step order and delays read from good files, then a plain cursor or icon
 * given in place of an animated one. The last two feed in damaged files, which must be refused or
 * at least survived.
 */
#include "platform/formats/animated_cursor.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace rotorix::platform {
namespace {

using Bytes = std::vector<unsigned char>;

// Low byte first, as RIFF and cursor files store their numbers; bits above the low 16 are dropped.
void Append16(Bytes& b, std::uint32_t v) {
  b.insert(b.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
}
void Append32(Bytes& b, std::uint32_t v) {
  Append16(b, v & 0xffff);
  Append16(b, v >> 16);
}
// Overwrites four bytes in place, so the file keeps its length and the offsets after it still
// hold. The caller must keep at + 3 inside b, since the index is not checked.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A 32x32 32-bit cursor (type 2) or icon (type 1) filled with one colour.
Bytes MakeCur(std::array<unsigned char, 4> rgba, int hotX, int hotY, int type = 2) {
  constexpr int kSide = 32;
  // A 40-byte bitmap header, 32 * 32 * 4 = 4096 bytes of colour, and a mask of one bit a pixel, 4
  // bytes for each of 32 rows: 4264 in all.
  const std::uint32_t imageBytes = 40 + kSide * kSide * 4 + kSide * 4;
  Bytes b;
  Append16(b, 0);
  Append16(b, static_cast<std::uint32_t>(type));
  Append16(b, 1);
  b.insert(b.end(), {kSide, kSide, 0, 0});
  Append16(b, static_cast<std::uint32_t>(hotX));
  Append16(b, static_cast<std::uint32_t>(hotY));
  Append32(b, imageBytes);
  // The image starts right after the 6-byte file header and its one 16-byte directory entry.
  Append32(b, 22);
  // The bitmap header gives twice the real height, 64 here, because it counts the colour rows and
  // the mask rows together.
  for (std::uint32_t v : {40u, std::uint32_t{kSide}, 2u * kSide}) Append32(b, v);
  Append16(b, 1);
  Append16(b, 32);
  for (int i = 0; i < 6; ++i) Append32(b, 0);
  // Bitmaps store blue first, so red and blue change places here; the loaded image must have them
  // back in RGBA order.
  for (int i = 0; i < kSide * kSide; ++i) b.insert(b.end(), {rgba[2], rgba[1], rgba[0], rgba[3]});
  b.insert(b.end(), kSide * 4, 0);  // AND mask
  return b;
}

// The size written is that of the data alone. Data of odd length gets a padding byte that the size
// leaves out, so a reader must skip it to find the next chunk.
Bytes Chunk(const std::string& id, const Bytes& data) {
  Bytes b(id.begin(), id.end());
  Append32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() % 2) b.push_back(0);
  return b;
}
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
// The four letters of the type are part of the list's data, so its size counts them too.
Bytes List(const std::string& type, const Bytes& chunks) {
  return Chunk("LIST", Concat({Bytes(type.begin(), type.end()), chunks}));
}
Bytes Riff(const Bytes& chunks) {
  return Chunk("RIFF", Concat({Bytes{'A', 'C', 'O', 'N'}, chunks}));
}
Bytes Table(std::initializer_list<std::uint32_t> values) {
  Bytes b;
  for (auto v : values) Append32(b, v);
  return b;
}
// Nine 32-bit values, the first being their own length, 36 bytes. The last is the flag saying that
// the frames are whole icon or cursor images.
Bytes Anih(std::uint32_t frames, std::uint32_t steps, std::uint32_t jiffies) {
  return Chunk("anih", Table({36, frames, steps, 0, 0, 0, 0, jiffies, 1}));
}

// Blue is half transparent so that a lost or forced alpha shows up in the pixel check.
const std::array<unsigned char, 4> kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 128};

Bytes Frames() {
  return List("fram", Concat({Chunk("icon", MakeCur(kRed, 3, 4)), Chunk("icon", MakeCur(kBlue, 31, 0))}));
}

// Reads the bytes in memory order, which is red, green, blue, alpha for SDL_PIXELFORMAT_RGBA32 on
// any machine; other formats would need other code.
std::array<int, 4> PixelAt(const SDL_Surface* s, int x, int y) {
  const auto* p = static_cast<const unsigned char*>(s->pixels) + y * s->pitch + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(AnimatedCursor, ReadsFramesSequenceAndRates) {
  // The three-byte INAM text forces a padding byte before the header chunk, so this also checks
  // that unknown chunks and padding are stepped over.
  const Bytes file =
      Riff(Concat({List("INFO", Chunk("INAM", Bytes{'x', 0, 'y'})), Anih(2, 4, 10),
                   Chunk("rate", Table({6, 12, 30, 60})), Chunk("seq ", Table({0, 1, 1, 0})), Frames()}));
  const auto cursor = LoadAnimatedCursor(file);
  ASSERT_TRUE(cursor);
  ASSERT_EQ(cursor->frames.size(), 2u);
  const std::array<int, 4> wantRed{255, 0, 0, 255}, wantBlue{0, 0, 255, 128};
  const struct {
    std::array<int, 4> pixel;
    int hotX, hotY;
  } want[] = {{wantRed, 3, 4}, {wantBlue, 31, 0}};
  for (std::size_t i = 0; i < 2; ++i) {
    const CursorFrame& f = cursor->frames[i];
    EXPECT_EQ(f.image->format->format, SDL_PIXELFORMAT_RGBA32);
    EXPECT_EQ(f.image->w, 32);
    EXPECT_EQ(f.image->h, 32);
    EXPECT_EQ(PixelAt(f.image.get(), 5, 20), want[i].pixel) << i;
    EXPECT_EQ(f.hotX, want[i].hotX);
    EXPECT_EQ(f.hotY, want[i].hotY);
  }
  EXPECT_EQ(cursor->steps, (std::vector<int>{0, 1, 1, 0}));
  // One delay for each step, not each frame: 6 jiffies of 1/60 s are 100 ms, and 60 are 1000 ms.
  EXPECT_EQ(cursor->delaysMs, (std::vector<int>{100, 200, 500, 1000}));
}

TEST(AnimatedCursor, WithoutSequenceOrRatesStepsThroughFramesAtHeaderRate) {
  const auto cursor = LoadAnimatedCursor(Riff(Concat({Anih(2, 2, 10), Frames()})));
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->steps, (std::vector<int>{0, 1}));
  // 10 jiffies are 166.67 ms, cut down to 166.
  EXPECT_EQ(cursor->delaysMs, (std::vector<int>{166, 166}));
}

// Rates are counted in jiffies of 1/60 s; the largest a file can hold are days long and must stay the
// longest delays, not wrap round to short ones.
TEST(AnimatedCursor, HugeRatesStayTheLongestDelays) {
  const std::uint32_t kMaxRate = 0xFFFFFFFF;
  // The third rate is 2147483 * 60 = 128848980 jiffies, or 2147483000 ms, which still fits an int
  // and must come through exactly. The other two go past the int range and must stop at its
  // maximum.
  const auto cursor = LoadAnimatedCursor(Riff(
      Concat({Anih(2, 3, kMaxRate), Chunk("rate", Table({kMaxRate, 0x80000000, 2147483647u / 1000 * 60})),
              Chunk("seq ", Table({0, 1, 0})), Frames()})));
  ASSERT_TRUE(cursor);
  const int kLongest = std::numeric_limits<int>::max();
  EXPECT_EQ(cursor->delaysMs, (std::vector<int>{kLongest, kLongest, 2147483000}));
  const auto atHeaderRate = LoadAnimatedCursor(Riff(Concat({Anih(2, 2, kMaxRate), Frames()})));
  ASSERT_TRUE(atHeaderRate);
  EXPECT_EQ(atHeaderRate->delaysMs, (std::vector<int>{kLongest, kLongest}));
}

TEST(AnimatedCursor, StaticCursorOrIconIsOneStep) {
  // Both files carry 7 and 9 in the hot spot fields, but those fields mean something else in an
  // icon, so its hot spot must be 0, 0.
  const struct { int type, hotX, hotY; } cases[] = {{2, 7, 9}, {1, 0, 0}};
  for (const auto& c : cases) {
    const auto cursor = LoadAnimatedCursor(MakeCur(kRed, 7, 9, c.type));
    ASSERT_TRUE(cursor) << c.type;
    ASSERT_EQ(cursor->frames.size(), 1u);
    EXPECT_EQ(cursor->frames[0].hotX, c.hotX);
    EXPECT_EQ(cursor->frames[0].hotY, c.hotY);
    EXPECT_EQ(cursor->steps, std::vector<int>{0});
    EXPECT_EQ(cursor->delaysMs, std::vector<int>{0});
  }
}

TEST(AnimatedCursor, MalformedFilesGiveNothing) {
  const Bytes valid = Riff(Concat({Anih(2, 2, 10), Frames()}));
  Bytes truncated(valid.begin(), valid.begin() + valid.size() / 2);
  Bytes sizePastEnd = valid;
  // 12 bytes of RIFF header, then the 8 + 36 bytes of the anih chunk, then the 4 letters of LIST.
  Put32(sizePastEnd, 12 + 8 + 36 + 4, static_cast<std::uint32_t>(valid.size()));  // the LIST chunk's size
  Bytes hugeIcon = MakeCur(kRed, 0, 0);
  Put32(hugeIcon, 22 + 4, 100000);
  // Twice the width, as the height field counts the mask too.
  Put32(hugeIcon, 22 + 8, 200000);
  Bytes longSequence;
  // Each entry names frame 0, which exists, so the length is the one thing wrong with this
  // sequence.
  for (int i = 0; i < 5000; ++i) Append32(longSequence, 0);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"truncated chunk", truncated},
      {"chunk size past the end", sizePastEnd},
      {"zero frames", Riff(Concat({Anih(0, 0, 10), List("fram", {})}))},
      {"no header", Riff(Frames())},
      {"seq index out of range", Riff(Concat({Anih(2, 2, 10), Chunk("seq ", Table({0, 2})), Frames()}))},
      {"fewer rates than steps", Riff(Concat({Anih(2, 2, 10), Chunk("rate", Table({5})), Frames()}))},
      {"seq too long", Riff(Concat({Anih(2, 5000, 10), Chunk("seq ", longSequence), Frames()}))},
      {"icon claiming 100000 pixels a side",
       Riff(Concat({Anih(1, 1, 10), List("fram", Chunk("icon", hugeIcon))}))},
      {"icon that is not a cursor",
       Riff(Concat({Anih(1, 1, 10), List("fram", Chunk("icon", Bytes(64, 7)))}))},
      {"RIFF size shorter than its form type", Bytes{'R', 'I', 'F', 'F', 2, 0, 0, 0, 'A', 'C', 'O', 'N'}},
      {"empty", {}},
  };
  for (const auto& c : cases) EXPECT_FALSE(LoadAnimatedCursor(c.bytes)) << c.name;
}

// Every prefix and many random corruptions of a good file either load or give nothing; none may crash
// (the sanitizer builds check the reads).
TEST(AnimatedCursor, SurvivesCorruption) {
  const Bytes valid =
      Riff(Concat({Anih(2, 2, 10), Chunk("rate", Table({6, 12})), Chunk("seq ", Table({1, 0})), Frames()}));
  // Prefix lengths go 0, 13, 26 and so on; the results are dropped, as either outcome will do.
  for (std::size_t n = 0; n < valid.size(); n += 13) LoadAnimatedCursor(std::span(valid.data(), n));
  // The fixed seed gives the same corruptions on each run, so a failure can be repeated.
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    Bytes bad = valid;
    for (int k = 0; k < 4; ++k)
      bad[rng() % 180] = static_cast<unsigned char>(rng());  // headers and chunk sizes
    LoadAnimatedCursor(bad);
  }
}

}  // namespace
}  // namespace rotorix::platform
