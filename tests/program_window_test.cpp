// The game's window at start-up: it shows only once every screen is made,
// and a display that cannot be set up is reported in the game's own words.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/error.h"
#include "platform/toolkit/trace.h"
#include "sandbox.h"
#include "program/program.h"

namespace rotorix {
namespace {

namespace fs = std::filesystem;

// The loop must never run: the program ends before it.
class NoEvents : public platform::EventSource {
 public:
  std::optional<platform::InputEvent> Next(std::int64_t) override {
    throw std::logic_error("the event loop ran");
  }
};

class RecordingWindow : public platform::Presenter {
 public:
  explicit RecordingWindow(bool fails) : fails_(fails) {}
  void Show() override {
    ++shown;
    if (fails_) throw GameError("Display mode cannot be changed (800x600 16bit)");
  }
  void Present(SDL_Surface*) override {}
  int shown = 0;

 private:
  bool fails_;
};

// A copy of the game's folder to play in, made current for the test.

struct Box {
  std::string caption, text;
};

int StartGame(RecordingWindow& window, std::vector<Box>& boxes) {
  EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  platform::VirtualClock clock;
  NoEvents events;
  platform::Trace trace;
  program::ProgramSetup setup{clock, events, trace, &window, false};
  setup.systemBox = [&](const std::string& caption, const std::string& text) {
    boxes.push_back({caption, text});
  };
  return program::RunProgram(setup);
}

TEST(ProgramWindow, DisplayThatCannotBeSetUpShowsTheGamesBoxAndNoScreen) {
  testing::GameFolder folder;
  RecordingWindow window(true);
  std::vector<Box> boxes;
  EXPECT_EQ(StartGame(window, boxes), 1);
  EXPECT_EQ(window.shown, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Kordavan");
  // ")" sorts before the full stop, so the box adds none.
  EXPECT_EQ(boxes[0].text, "Display mode cannot be changed (800x600 16bit)");
}

TEST(ProgramWindow, AScreenThatCannotBeMadeShowsItsErrorWithoutTheWindow) {
  testing::GameFolder folder;
  fs::remove("music/game.mp3");
  RecordingWindow window(false);
  std::vector<Box> boxes;
  EXPECT_EQ(StartGame(window, boxes), 1);
  EXPECT_EQ(window.shown, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Application Error");
}

}  // namespace
}  // namespace rotorix
