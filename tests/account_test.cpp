// The game's account of what it shows, which a test watching the real game waits on: a "picture" line once
// what the lines before it announced is on the screen, and a mission's frames only now and then.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "game/game_screen.h"
#include "game_fixture.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/trace.h"

namespace rotorix {
namespace {

using platform::Trace;
using platform::TraceEvent;

// A file the trace writes to and the test reads back: the "e" of each line, space separated, leaving out
// the timers armed and stopped.
class Written {
 public:
  Written() : file_(std::tmpfile()) {}
  ~Written() { std::fclose(file_); }
  Written(const Written&) = delete;
  Written& operator=(const Written&) = delete;
  std::FILE* File() { return file_; }

  std::string Names() {
    std::fflush(file_);
    std::rewind(file_);
    std::string names;
    char line[512];
    while (std::fgets(line, sizeof line, file_)) {
      const std::string text(line);
      const auto at = text.find("\"e\":\"") + 5;
      const std::string name = text.substr(at, text.find('"', at) - at);
      if (name != "timer") names += (names.empty() ? "" : " ") + name;
    }
    std::fseek(file_, 0, SEEK_END);
    return names;
  }

 private:
  std::FILE* file_;
};

// Runs steps (event names, "drawn" for a finished frame, "present" for a picture sent to the window,
// "frames" for 60 frames) on a trace and returns what it wrote.
std::string Lines(bool account, const std::string& steps) {
  platform::VirtualClock clock;
  Written out;
  Trace trace = account ? Trace::Account(clock, out.File()) : Trace(clock, out.File());
  std::istringstream words(steps);
  for (std::string step; words >> step;) {
    if (step == "drawn") {
      trace.Drawn();
    } else if (step == "present") {
      trace.Presented("Form2");
    } else if (step == "frames") {
      for (int i = 0; i < 60; ++i) trace.Emit(TraceEvent("frame"));
    } else {
      trace.Emit(TraceEvent(step));
    }
  }
  return out.Names();
}

struct AccountCase {
  const char* what;
  bool account;
  const char* steps;
  const char* written;
};

class AccountLines : public ::testing::TestWithParam<AccountCase> {};

TEST_P(AccountLines, AreWritten) {
  const AccountCase& c = GetParam();
  EXPECT_EQ(Lines(c.account, c.steps), c.written) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Trace, AccountLines,
    ::testing::Values(AccountCase{"a screen shown is up at the next present, once", true,
                                  "show present present", "show picture"},
                      AccountCase{"a screen closed too", true, "close drawn present", "close picture"},
                      AccountCase{"nothing new: no picture line", true, "present drawn present", ""},
                      AccountCase{"a mission is up once its first frame is drawn", true,
                                  "mission present drawn present present", "mission picture"},
                      AccountCase{"the end message once the frame after it is drawn", true,
                                  "over present drawn present", "over picture"},
                      AccountCase{"a screen over the mission needs no frame", true, "mission show present",
                                  "mission show picture"},
                      AccountCase{"a mission started as its menus close still waits for its frame", true,
                                  "mission close close present drawn present", "mission close close picture"},
                      AccountCase{"a mission's frames: its first and one in 40", true, "mission frames",
                                  "mission frame frame"},
                      AccountCase{"each mission counts its frames anew", true,
                                  "mission drawn frames over mission frames",
                                  "mission frame frame over mission frame frame"},
                      AccountCase{"the runner's trace: no picture lines", false,
                                  "show present mission drawn present", "show mission"}));

TEST(AccountLines, RunnerTraceKeepsEveryFrame) {
  const std::string written = Lines(false, "mission frames");
  EXPECT_EQ(std::count(written.begin(), written.end(), ' '), 60);
}

// What the game screen and the application tell the account: the frame its display flipped, the picture
// the loop sent to the window.
class NoWindow final : public platform::Presenter {
 public:
  void Present(SDL_Surface*) override { ++presents; }
  int presents = 0;
};

TEST(AccountLines, GameSaysWhenTheMissionIsOnTheScreen) {
  testing::StartSdlHeadless();
  platform::VirtualClock clock;
  testing::QueuedEvents events(clock);
  Written out;
  Trace trace = Trace::Account(clock, out.File());
  NoWindow window;
  auto app = std::make_unique<platform::Application>(clock, events, trace, &window);
  platform::AudioDevice audio(false);
  {
    game::TForm1 form(*app, audio, "");
    app->SetMainForm(form);
    form.FormCreate();
    form.DXDraw1.Initialize();
    form.StartMission(9);
    app->PresentIfDirty();
    EXPECT_EQ(out.Names(), "pointer mission");
    form.DXTimer1Timer();
    app->PresentIfDirty();
    EXPECT_EQ(out.Names(), "pointer mission frame picture");
    EXPECT_GE(window.presents, 1);
  }
  app.reset();
}

}  // namespace
}  // namespace rotorix
