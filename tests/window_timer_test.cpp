// Window timers and the frame timer on the virtual clock: when they tick,
// what arming does, late ticks, the 10 ms floor and the active-only rule.
#include <gtest/gtest.h>

#include <vector>

#include "game_fixture.h"

namespace rotorix::testing {
namespace {

using platform::TTimer;

// A timer that notes the virtual time of each tick.
struct Ticks {
  Ticks(Platform& p, int intervalMs, bool frame = false)
      : timer(
            *p.app, "", intervalMs, [this, &p] { at.push_back(p.clock.NowMs()); }, frame) {}
  std::vector<std::int64_t> at;
  TTimer timer;
};

std::vector<std::int64_t> Every(std::int64_t first, std::int64_t step, std::int64_t last) {
  std::vector<std::int64_t> v;
  for (std::int64_t t = first; t <= last; t += step) v.push_back(t);
  return v;
}

TEST(WindowTimer, ArmingAnArmedTimerKeepsItsCount) {
  Platform p;
  Ticks t(p, 100);
  t.timer.SetEnabled(true);
  p.RunFor(60);
  t.timer.SetEnabled(true);
  p.RunFor(240);
  EXPECT_EQ(t.at, (std::vector<std::int64_t>{100, 200, 300}));
}

TEST(WindowTimer, DisarmingAndArmingAgainRestartsTheCount) {
  Platform p;
  Ticks t(p, 100);
  t.timer.SetEnabled(true);
  p.RunFor(60);
  t.timer.SetEnabled(false);
  p.RunFor(100);  // nothing while disarmed
  t.timer.SetEnabled(true);
  p.RunFor(200);
  EXPECT_EQ(t.at, (std::vector<std::int64_t>{260, 360}));
}

TEST(WindowTimer, LateTickIsDeliveredOnceThenTheCountStartsAfresh) {
  for (bool frame : {false, true}) {
    SCOPED_TRACE(frame ? "frame timer" : "window timer");
    Platform p;
    Ticks t(p, frame ? 25 : 100, frame);
    t.timer.SetEnabled(true);
    // The loop is held up (a long handler elsewhere) for 10 intervals.
    p.clock.Advance(frame ? 260 : 1040);
    p.RunFor(0);
    ASSERT_EQ(t.at.size(), 1u);
    const std::int64_t late = t.at[0];
    p.RunFor(frame ? 60 : 240);
    EXPECT_EQ(t.at, (frame ? std::vector<std::int64_t>{late, late + 25, late + 50}
                           : std::vector<std::int64_t>{late, late + 100, late + 200}));
  }
}

TEST(WindowTimer, IntervalsBelowTenMillisecondsTickEveryTen) {
  struct Case {
    int interval;
    int period;
  };
  for (const Case c : {Case{1, 10}, Case{5, 10}, Case{9, 10}, Case{10, 10}, Case{15, 15}}) {
    Platform p;
    Ticks t(p, c.interval);
    t.timer.SetEnabled(true);
    p.RunFor(150);
    EXPECT_EQ(t.at, Every(c.period, c.period, 150)) << c.interval;
  }
}

TEST(WindowTimer, FrameTimerRunsOnlyWhileActiveWindowTimersRegardless) {
  Platform p;
  Ticks frame(p, 25, true);
  Ticks window(p, 100);
  frame.timer.SetEnabled(true);
  window.timer.SetEnabled(true);
  p.RunFor(100);
  EXPECT_EQ(frame.at, Every(25, 25, 100));
  p.Send(InputEvent::Kind::FocusOut);
  p.RunFor(300);
  EXPECT_EQ(frame.at.size(), 4u);
  EXPECT_EQ(window.at, Every(100, 100, 400));
  p.Send(InputEvent::Kind::FocusIn);
  p.RunFor(50);
  // One step at once for the whole time away, then every 25 ms again.
  EXPECT_EQ(frame.at, (std::vector<std::int64_t>{25, 50, 75, 100, 400, 425, 450}));
}

TEST(WindowTimer, FrameStepRunsAWholeIntervalAfterItsLastCall) {
  Platform p;
  Ticks frame(p, 25, true);
  // A long window-timer handler at 20 ms holds the loop up for 10 ms, so
  // the frame due at 25 runs late, at 30; the next one runs 25 ms after
  // that, not at 50.
  TTimer slow(*p.app, "", 20, [&] { p.clock.Advance(10); });
  frame.timer.SetEnabled(true);
  slow.SetEnabled(true);
  p.RunFor(25);
  slow.SetEnabled(false);
  p.RunFor(60);
  EXPECT_EQ(frame.at, (std::vector<std::int64_t>{30, 55, 80}));
}

TEST(WindowTimer, FrameTimerWaitsWhileAWindowTimerIsDue) {
  Platform p;
  std::vector<char> order;
  TTimer frame(
      *p.app, "", 25, [&] { order.push_back('F'); }, true);
  TTimer window(*p.app, "", 50, [&] { order.push_back('W'); });
  frame.SetEnabled(true);
  window.SetEnabled(true);
  p.RunFor(100);
  EXPECT_EQ(std::string(order.begin(), order.end()), "FWFFWF");
}

TEST(WindowTimer, TheLoopSleepsUntilTheNextDeadline) {
  Platform p;
  Ticks t(p, 1000);
  t.timer.SetEnabled(true);
  p.RunFor(10'000);
  EXPECT_EQ(t.at.size(), 10u);
  // One sleep per tick (and one at the end), no polling in between.
  EXPECT_LE(p.events.Waits(), 12);
  EXPECT_LE(p.events.Calls(), 40);
}

// Timers that count in a time of their own: at a lower pace every interval is stretched alike, in the
// same order as at full pace; while that time stands still nothing ticks, and it goes on with the count
// it had.
TEST(ScaledTimer, IntervalsStretchAlikeAndKeepTheirOrder) {
  struct Case {
    int percent;
    std::vector<std::int64_t> window, frames;  // the first ticks on the clock
  };
  const std::vector<Case> cases = {
      {100, {100, 200, 300}, {25, 50, 75, 100}},
      {50, {200, 400, 600}, {50, 100, 150, 200}},
      {75, {134, 267, 400}, {34, 67, 100, 134}},
      {90, {112, 223, 334}, {28, 56, 84, 112}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    Platform p;
    platform::TimeScale time;
    time.Start(0, c.percent);
    Ticks window(p, 100), frame(p, 25, true);
    std::string order;
    TTimer note(*p.app, "", 100, [&] { order += 'W'; });
    TTimer noteFrame(
        *p.app, "", 25, [&] { order += 'F'; }, true);
    for (TTimer* t : {&window.timer, &frame.timer, &note, &noteFrame}) {
      t->CountIn(&time);
      t->SetEnabled(true);
    }
    p.RunFor(c.window.back());
    EXPECT_EQ(std::vector<std::int64_t>(window.at.begin(), window.at.begin() + 3), c.window);
    EXPECT_EQ(std::vector<std::int64_t>(frame.at.begin(), frame.at.begin() + 4), c.frames);
    // Frames and the window timer take turns as at full pace, whatever the pace.
    EXPECT_EQ(order.substr(0, 15), "FFFWFFFFWFFFFWF");
  }
}

TEST(ScaledTimer, NothingTicksWhileTheTimeStandsStillAndTheCountGoesOn) {
  Platform p;
  platform::TimeScale time;
  time.Start(0, 100);
  Ticks t(p, 1000);
  t.timer.CountIn(&time);
  t.timer.SetEnabled(true);
  p.RunFor(1600);
  time.Pause(p.clock.NowMs());
  p.RunFor(5000);  // the loop sleeps: nothing is due
  EXPECT_EQ(t.at, (std::vector<std::int64_t>{1000}));
  EXPECT_EQ(p.app->GetClock().NowMs(), 6600);
  time.Resume(p.clock.NowMs());
  p.RunFor(1500);
  // 600 ms of the second count had passed before the pause; 400 were left after it.
  EXPECT_EQ(t.at, (std::vector<std::int64_t>{1000, 7000, 8000}));
}

}  // namespace
}  // namespace rotorix::testing
