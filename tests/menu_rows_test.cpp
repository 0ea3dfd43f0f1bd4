// The main menu's table of pilots: each row stays inside the board it is drawn on, however long the name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game_fixture.h"
#include "screens/main_menu.h"

namespace rotorix::testing {
namespace {

// Every character 10 pixels wide, the ellipsis too.
int TenEach(const std::string& text) {
  int characters = 0;
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  return 10 * characters;
}

struct RowCase {
  const char* name;
  std::string pilot, score;
  int maxWidth;
  std::string expected;
};

class FittedRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(FittedRow, CutsOnlyTheNameAndOnlyWhenTheRowIsTooWide) {
  const RowCase& c = GetParam();
  const std::string row = screens::FitScoreRow(c.pilot, c.score, c.maxWidth, TenEach);
  EXPECT_EQ(row, c.expected);
  // Within the width, unless even the score alone is wider.
  EXPECT_LE(TenEach(row), std::max(c.maxWidth, TenEach("\xE2\x80\xA6 - " + c.score)));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FittedRow,
    ::testing::Values(RowCase{"fits_as_it_is", "Ace", "120", 100, "Ace - 120"},
                      RowCase{"exactly_the_width", "Acer", "120", 100, "Acer - 120"},
                      RowCase{"one_too_wide", "Acers", "120", 100, "Ace\xE2\x80\xA6 - 120"},
                      RowCase{"space_before_the_cut_goes", "Top Gun", "9", 90, "Top\xE2\x80\xA6 - 9"},
                      RowCase{"whole_letters_of_utf8", "Zo\xC3\xAB\xC3\xAB\xC3\xAB", "1", 80,
                              "Zo\xC3\xAB\xE2\x80\xA6 - 1"},
                      RowCase{"no_room_for_any_of_it", "Maverick", "12345", 60, "\xE2\x80\xA6 - 12345"},
                      RowCase{"a_name_of_65536_letters_is_cut_to_150_first", std::string(65536, 'i'), "1",
                              10000, std::string(149, 'i') + "\xE2\x80\xA6 - 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FittedRow, ASeventyLetterNameStaysInsideTheBoardInTheMenusOwnFont) {
  Platform rig;
  const auto widthOf = [&rig](const std::string& text) {
    int w = 0, h = 0;
    rig.app->Text().Measure(text, platform::Font::CharHeight("Arial", 19, platform::kRed), &w, &h);
    return w;
  };
  const int board = 430 - 8 - 128;  // the board's inner edge, less the rows' margin, from where rows start
  const std::string row = screens::FitScoreRow(std::string(70, 'W'), "3417", board, widthOf);
  EXPECT_LE(widthOf(row), board);
  EXPECT_NE(row.find("\xE2\x80\xA6 - 3417"), std::string::npos) << row;
  EXPECT_GT(row.size(), 10u) << "the name is cut no further than it must be";
  EXPECT_EQ(screens::FitScoreRow("Maverick", "250", board, widthOf), "Maverick - 250");
}

}  // namespace
}  // namespace rotorix::testing
