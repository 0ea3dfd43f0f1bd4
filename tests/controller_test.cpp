// A game controller: its stick, D-pad and buttons in a mission by the steer
// setting, and its part on the screens as the arrow keys, Enter and Esc.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/input.h"
#include "platform/toolkit/joystick.h"

namespace rotorix::testing {
namespace {

using platform::PadKey;
using settings::PadButton;
using settings::Steering;
using K = InputEvent::Kind;

void Button(Platform& rig, PadButton b, bool down) {
  rig.Send(K::JoyButton, static_cast<int>(b), 0, down);
}

// ---- In a mission -----------------------------------------------------------

struct SteerCase {
  const char* name;
  K attach;  // a game controller, or a plain joystick
  Steering steer;
  std::function<void(Platform&)> hold;
  bool moves;   // the craft leaves where it was parked
  bool boosts;  // the boost timer runs
  bool fires;   // shots are spent
  friend void PrintTo(const SteerCase& c, std::ostream* os) { *os << c.name; }
};

class Steer : public ::testing::TestWithParam<SteerCase> {};

TEST_P(Steer, ByTheSettingAndTheKindOfDevice) {
  const SteerCase& c = GetParam();
  GameRig rig;
  settings::PadBindings pad;
  pad.steer = c.steer;
  rig.app->SetPadBindings(pad);
  rig.form->StartMission(1);
  rig.Park(300, 300);
  rig.Send(c.attach);
  c.hold(rig);
  rig.Frame(4);
  EXPECT_EQ(rig.M().HeliX != 300 || rig.M().HeliY != 300, c.moves);
  EXPECT_EQ(rig.form->Timer1.Enabled(), c.boosts);
  EXPECT_EQ(rig.M().Ammo < 1000, c.fires);
}

const auto kStickLeft = [](Platform& rig) { rig.Send(K::JoyAxis, 0, -32768); };
const auto kStickQuarterWay = [](Platform& rig) { rig.Send(K::JoyAxis, 1, 8191); };
const auto kStickHalfWay = [](Platform& rig) { rig.Send(K::JoyAxis, 1, 16383); };
const auto kDpadDown = [](Platform& rig) { Button(rig, PadButton::DpadDown, true); };
const auto kA = [](Platform& rig) { Button(rig, PadButton::A, true); };
const auto kX = [](Platform& rig) { Button(rig, PadButton::X, true); };
const auto kB = [](Platform& rig) { Button(rig, PadButton::B, true); };
const auto kButton2 = [](Platform& rig) { rig.Send(K::JoyButton, 1, 0, true); };

INSTANTIATE_TEST_SUITE_P(
    Controller, Steer,
    ::testing::Values(
        SteerCase{"stick_steers", K::PadAttach, Steering::On, kStickLeft, true, false, false},
        SteerCase{"a_quarter_way_is_nothing", K::PadAttach, Steering::On, kStickQuarterWay, false, false,
                  false},
        SteerCase{"half_way_steers", K::PadAttach, Steering::On, kStickHalfWay, true, false, false},
        SteerCase{"dpad_steers", K::PadAttach, Steering::On, kDpadDown, true, false, false},
        SteerCase{"x_boosts", K::PadAttach, Steering::On, kX, false, true, false},
        SteerCase{"a_fires", K::PadAttach, Steering::On, kA, false, false, true},
        SteerCase{"b_does_nothing", K::PadAttach, Steering::On, kB, false, false, false},
        SteerCase{"classic_stick_does_not_steer", K::PadAttach, Steering::Classic, kStickLeft, false, false,
                  false},
        SteerCase{"classic_dpad_does_not_steer", K::PadAttach, Steering::Classic, kDpadDown, false, false,
                  false},
        SteerCase{"classic_x_does_not_boost", K::PadAttach, Steering::Classic, kX, false, false, false},
        SteerCase{"classic_a_fires", K::PadAttach, Steering::Classic, kA, false, false, true},
        SteerCase{"plain_joystick_keeps_its_rules", K::JoyAttach, Steering::On, kStickLeft, false, false,
                  false},
        SteerCase{"plain_joystick_button_2_no_boost", K::JoyAttach, Steering::On, kButton2, false, false,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Steer, FireAndBoostGoWhereThePlayerPutThem) {
  GameRig rig;
  settings::PadBindings pad;
  pad.fire = PadButton::RightShoulder;
  pad.boost = PadButton::A;
  rig.app->SetPadBindings(pad);
  rig.form->StartMission(1);
  rig.Send(K::PadAttach);
  Button(rig, PadButton::A, true);
  rig.Frame(3);
  EXPECT_EQ(rig.M().Ammo, 1000);
  EXPECT_TRUE(rig.form->Timer1.Enabled());
  Button(rig, PadButton::RightShoulder, true);
  rig.Frame(3);
  EXPECT_EQ(rig.M().Ammo, 997);
}

TEST(PadDirection, TheDpadWinsOverTheStickOnItsAxisOnly) {
  platform::JoystickState pad;
  pad.attached = pad.pad = true;
  pad.axes = {32767, -32768};
  EXPECT_EQ(platform::PadDirection(pad, 0, settings::kDefaultDeadZone), 1);
  EXPECT_EQ(platform::PadDirection(pad, 1, settings::kDefaultDeadZone), -1);
  pad.buttons[static_cast<std::size_t>(PadButton::DpadLeft)] = true;
  EXPECT_EQ(platform::PadDirection(pad, 0, settings::kDefaultDeadZone), -1);
  EXPECT_EQ(platform::PadDirection(pad, 1, settings::kDefaultDeadZone), -1);
  // Both ways of the D-pad at once cancel out, and the stick counts again.
  pad.buttons[static_cast<std::size_t>(PadButton::DpadRight)] = true;
  EXPECT_EQ(platform::PadDirection(pad, 0, settings::kDefaultDeadZone), 1);
}

// ---- On the screens ----------------------------------------------------------

// A screen that writes down the keys it is told of.
class KeyLog : public platform::TForm {
 public:
  explicit KeyLog(platform::Application& app) : TForm(app, "KeyLog", 800, 600) {}
  void FormKeyDown(int vk) override { log.push_back("down " + std::to_string(vk)); }
  void FormKeyUp(int vk) override { log.push_back("up " + std::to_string(vk)); }
  void FormInputChanged() override { hints.push_back(App().PadLastUsed() ? "pad" : "keys"); }
  bool RepeatsPadDirections() const override { return repeats; }
  std::vector<std::string> log;
  std::vector<std::string> hints;  // what the hints were told to name, in turn
  bool repeats = true;
};

struct ScreenRig : Platform {
  ScreenRig() : screen(*app) { app->SetMainForm(screen); }
  std::vector<std::string> Take() { return std::exchange(screen.log, {}); }
  KeyLog screen;
};

TEST(PadOnScreens, ItsButtonsAndDirectionsArriveAsTheScreensKeysAtPressAndRelease) {
  ScreenRig rig;
  rig.Send(K::PadAttach);
  Button(rig, PadButton::A, true);
  Button(rig, PadButton::A, false);
  Button(rig, PadButton::B, true);
  Button(rig, PadButton::B, false);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"down 13", "up 13", "down 27", "up 27"}));
  EXPECT_FALSE(rig.app->KeyIsDown(13));  // the key table is the keyboard's alone

  // The stick counts past a quarter of its travel, once, and comes up when it goes back.
  rig.Send(K::JoyAxis, 1, 8191);  // a quarter: not yet
  rig.Send(K::JoyAxis, 1, 9000);
  rig.Send(K::JoyAxis, 1, 30000);
  rig.Send(K::JoyAxis, 1, 0);
  Button(rig, PadButton::DpadUp, true);
  Button(rig, PadButton::DpadUp, false);
  Button(rig, PadButton::DpadLeft, true);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"down 40", "up 40", "down 38", "up 38", "down 37"}));

  // Start, X and the rest have no key of their own on a screen.
  Button(rig, PadButton::Start, true);
  Button(rig, PadButton::X, true);
  Button(rig, PadButton::Y, true);
  EXPECT_TRUE(rig.Take().empty());

  // Pulled out while held: nothing comes up, so no half press acts.
  rig.Send(K::JoyDetach);
  EXPECT_TRUE(rig.Take().empty());
}

// The times (from the press) at which a held direction reached the screen in the first `ms`.
std::vector<std::int64_t> PressesWhileHeld(ScreenRig& rig, int ms) {
  const std::int64_t start = rig.clock.NowMs();
  std::vector<std::int64_t> at;
  for (std::int64_t until = start + 1; until <= start + ms; ++until) {
    rig.RunUntil(until);
    for (const std::string& line : rig.Take()) {
      if (line.rfind("down", 0) == 0) at.push_back(rig.clock.NowMs() - start);
    }
  }
  return at;
}

struct RepeatCase {
  const char* name;
  std::function<void(ScreenRig&, bool)> hold;  // holds (true) or lets go (false) one direction
};

class HeldDirection : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(HeldDirection, RepeatsAtTheKeyboardsDelayAndRateUntilLetGo) {
  ScreenRig rig;
  rig.Send(K::PadAttach);
  rig.Take();
  GetParam().hold(rig, true);
  ASSERT_EQ(rig.Take(), (std::vector<std::string>{"down 40"}));
  std::vector<std::int64_t> at = {0};
  for (std::int64_t t : PressesWhileHeld(rig, 600)) at.push_back(t);
  const int delay = platform::Application::kRepeatDelayMs, every = platform::Application::kRepeatEveryMs;
  EXPECT_EQ(at, (std::vector<std::int64_t>{0, delay, delay + every, delay + 2 * every, delay + 3 * every}));
  GetParam().hold(rig, false);
  rig.Take();
  EXPECT_TRUE(PressesWhileHeld(rig, 1000).empty());
}

INSTANTIATE_TEST_SUITE_P(DpadAndStick, HeldDirection,
                         ::testing::Values(RepeatCase{"dpad",
                                                      [](ScreenRig& rig, bool down) {
                                                        Button(rig, PadButton::DpadDown, down);
                                                      }},
                                           RepeatCase{"stick_a_third_of_the_way",
                                                      [](ScreenRig& rig, bool down) {
                                                        rig.Send(K::JoyAxis, 1, down ? 11000 : 0);
                                                      }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeldDirection, TheLastPressedRepeatsAndNothingRepeatsWhereTheScreenReadsThePadItself) {
  ScreenRig rig;
  rig.Send(K::PadAttach);
  Button(rig, PadButton::DpadDown, true);
  rig.RunFor(100);
  Button(rig, PadButton::DpadLeft, true);  // the newer one takes over, counted from its own press
  rig.Take();
  rig.RunFor(platform::Application::kRepeatDelayMs);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"down 37"}));
  Button(rig, PadButton::DpadLeft, false);
  rig.RunFor(1000);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"up 37"}));  // the older one held on does not come back

  Button(rig, PadButton::DpadDown, false);
  rig.screen.repeats = false;
  Button(rig, PadButton::DpadUp, true);
  rig.RunFor(1000);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"up 40", "down 38"}));
  // Buttons other than the directions never repeat.
  rig.screen.repeats = true;
  Button(rig, PadButton::DpadUp, false);
  Button(rig, PadButton::A, true);
  rig.RunFor(1000);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"up 38", "down 13"}));
}

TEST(PadOnScreens, TheStickCountsPastThePlayersDeadZone) {
  struct Case {
    int deadzone, value;
    bool counts;
  };
  for (const Case& c : {Case{25, 8191, false}, Case{25, 8300, true}, Case{25, -8300, true},
                        Case{50, 16383, false}, Case{50, 16500, true}, Case{10, 3400, true}}) {
    ScreenRig rig;
    settings::PadBindings pad;
    pad.deadzone = c.deadzone;
    rig.app->SetPadBindings(pad);
    rig.Send(K::PadAttach);
    rig.Send(K::JoyAxis, 0, c.value);
    EXPECT_EQ(rig.Take().size(), c.counts ? 1u : 0u) << c.deadzone << "% at " << c.value;
  }
}

TEST(PadOnScreens, TheHintsFollowWhicheverWasPressedLast) {
  ScreenRig rig;
  rig.Key(vk::Z, true);  // the keyboard from the start: nothing to change
  rig.Send(K::PadAttach);
  rig.Send(K::JoyAxis, 0, 2000);  // inside the dead zone: not a press
  EXPECT_FALSE(rig.app->PadLastUsed());
  Button(rig, PadButton::A, true);
  EXPECT_TRUE(rig.app->PadLastUsed());
  Button(rig, PadButton::A, false);
  Button(rig, PadButton::B, true);
  EXPECT_EQ(rig.screen.hints, (std::vector<std::string>{"pad"}));
  rig.Key(vk::Z, false);  // a key let go is no press
  EXPECT_EQ(rig.screen.hints, (std::vector<std::string>{"pad"}));
  rig.Key(vk::Z, true);
  rig.Send(K::JoyDetach);
  EXPECT_EQ(rig.screen.hints, (std::vector<std::string>{"pad", "keys"}));
  Button(rig, PadButton::A, true);  // a button of a controller pulled out is no press
  rig.Send(K::PadAttach);
  Button(rig, PadButton::A, true);
  rig.Send(K::JoyDetach);
  EXPECT_EQ(rig.screen.hints, (std::vector<std::string>{"pad", "keys", "pad", "keys"}));
}

TEST(PadOnScreens, ConfirmAndBackAreThePlayersButtons) {
  ScreenRig rig;
  settings::PadBindings pad;
  pad.confirm = PadButton::Start;
  pad.back = PadButton::Y;
  rig.app->SetPadBindings(pad);
  rig.Send(K::PadAttach);
  for (PadButton b : {PadButton::A, PadButton::B, PadButton::Start, PadButton::Y}) Button(rig, b, true);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"down 13", "down 27"}));
}

TEST(PadOnScreens, APlainJoystickIsNoControllerOnTheScreens) {
  ScreenRig rig;
  rig.Send(K::JoyAttach);
  rig.Send(K::JoyButton, 0, 0, true);
  rig.Send(K::JoyAxis, 1, 32767);
  EXPECT_TRUE(rig.Take().empty());
}

}  // namespace
}  // namespace rotorix::testing
