// The manual page is written by hand beside the command line: it must name
// every option that --help prints.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "program/command_line.h"

namespace rotorix::program {
namespace {

TEST(ManPage, NamesEveryOptionOfTheHelp) {
  std::ifstream in(std::string(ROTORIX_SOURCE_DIR) + "/dist/rotorix.6.in");
  ASSERT_TRUE(in) << "no dist/rotorix.6.in";
  const std::string page{std::istreambuf_iterator<char>(in), {}};
  const std::string usage = Usage();
  const std::regex option("--([a-z-]+)");
  int options = 0;
  for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it, ++options) {
    // roff writes each hyphen of an option as \-.
    const std::string written = "\\-\\-" + std::regex_replace((*it)[1].str(), std::regex("-"), "\\-");
    EXPECT_NE(page.find(written), std::string::npos) << (*it)[0] << " is not in the manual page";
  }
  EXPECT_GE(options, 5);
}

}  // namespace
}  // namespace rotorix::program
