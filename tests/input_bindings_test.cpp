// The polled input: the binding table, the joystick's part in a mission, the
// window in front, and the keypad and Enter keys as the SDL backend sees them.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game_fixture.h"
#include "platform/sdl/event_source.h"
#include "platform/toolkit/input.h"

namespace rotorix::testing {
namespace {

using platform::InputState;
using platform::InputStateSet;
using platform::TDXInput;
using K = InputEvent::Kind;

// Feeds made-up events to the polled input and checks which states come out. Events go to the app,
// a poll takes them in, and the keyboard, joystick or merged set is then compared with the
// expected one, usually as a whole so that a surplus state fails too. Sets are read after the poll
// that follows the events. The last test starts a step earlier, with SDL events that the event
// source turns into input events.
InputStateSet Only(InputState s) {
  InputStateSet set;
  set.Add(s);
  return set;
}

// Every bound key by its virtual-key code.
const std::map<InputState, std::vector<int>> kBound = {
    {InputState::Up, {75, 38, 104}},    {InputState::Down, {74, 40, 98}}, {InputState::Left, {72, 37, 100}},
    {InputState::Right, {76, 39, 102}}, {InputState::Button1, {90, 32}},  {InputState::Button2, {88, 13}},
    {InputState::Button9, {113}},
};

// Poll hands back the keyboard's states alone; tests of the stick and buttons call it for the
// update, then read the joystick or merged set.
struct InputRig : Platform {
  TDXInput input{*app};
  const InputStateSet& Poll() {
    input.Update();
    return input.KeyboardStates();
  }
};

TEST(Bindings, EachBoundKeyAloneGivesItsStateAndEveryOtherKeyNothing) {
  InputRig rig;
  std::set<int> bound;
  for (const auto& [state, keys] : kBound) {
    for (int key : keys) {
      bound.insert(key);
      rig.Key(key, true);
      EXPECT_EQ(rig.Poll(), Only(state)) << "key " << key;
      EXPECT_EQ(rig.input.MergedStates(), Only(state)) << "key " << key;
      // Let go before the next key, or this key's state would be added to every later poll.
      rig.Key(key, false);
    }
  }
  for (int key = 1; key < 256; ++key) {
    if (bound.count(key)) continue;
    rig.Key(key, true);
    EXPECT_TRUE(rig.Poll().Empty()) << "key " << key << " gave " << rig.input.KeyboardStates().Names();
    // The raw key must read as down: this shows that the event arrived, so the empty set comes
    // from the binding table and not from a lost key.
    EXPECT_TRUE(rig.input.KeyDown(key)) << key;
    rig.Key(key, false);
  }
}

TEST(Bindings, ThreeKeysOfOneStateCountOnce) {
  InputRig rig;
  for (int key : {75, 38, 104}) rig.Key(key, true);
  EXPECT_EQ(rig.Poll(), Only(InputState::Up));
  // Releasing two of them leaves the state held by the third.
  rig.Key(75, false);
  rig.Key(104, false);
  EXPECT_EQ(rig.Poll(), Only(InputState::Up));
  rig.Key(38, false);
  EXPECT_TRUE(rig.Poll().Empty());
}

TEST(Bindings, EmptySlotsNeverMatchEvenWithEveryKeyDown) {
  InputRig rig;
  for (int key = 1; key < 256; ++key) rig.Key(key, true);
  // A state is added once however many keys it has, so a match from an unused slot would make the
  // polled set larger than this one.
  InputStateSet want;
  for (const auto& [state, keys] : kBound) want.Add(state);
  EXPECT_EQ(rig.Poll(), want) << rig.input.KeyboardStates().Names();
  for (int code : {0, -1, 256, 1000}) EXPECT_FALSE(rig.input.KeyDown(code)) << code;
}

TEST(Bindings, WindowNotInFrontMeansNothingIsPressed) {
  InputRig rig;
  rig.Send(K::JoyAttach);
  rig.Send(K::JoyButton, 0, 0, true);
  rig.Send(K::JoyAxis, 0, -32768);
  rig.Key(vk::Left, true);
  rig.Key(vk::S, true);
  // Something must be pressed first, or the empty sets below would prove nothing.
  ASSERT_FALSE(rig.Poll().Empty());
  rig.Send(K::FocusOut);
  rig.Poll();
  EXPECT_TRUE(rig.input.KeyboardStates().Empty());
  EXPECT_TRUE(rig.input.JoystickStates().Empty());
  EXPECT_TRUE(rig.input.MergedStates().Empty());
  EXPECT_FALSE(rig.input.KeyDown(vk::S));
  // A key going down while another window is in front is not seen either.
  rig.Key(vk::Z, true);
  EXPECT_TRUE(rig.Poll().Empty());
  EXPECT_FALSE(rig.input.KeyDown(vk::Z));
  // Back in front, the joystick counts again.
  rig.Send(K::FocusIn);
  rig.Poll();
  // The button is not sent again after the focus returns, so its state must have been kept while
  // the window was away.
  EXPECT_TRUE(rig.input.MergedStates().Has(InputState::Button1));
  EXPECT_TRUE(rig.input.MergedStates().Has(InputState::Left));
}

TEST(Bindings, KeysHeldWhenTheFocusComesBackReadAsHeld) {
  InputRig rig;
  rig.Key(vk::Left, true);
  rig.Key(vk::Z, true);
  rig.Send(K::FocusOut);
  // Away, Z was let go and Up pressed; Left is still held.
  InputEvent back;
  // The held set that comes with the focus replaces what was known before: Left stays, Up appears
  // without a key event, and Z goes although no release was seen.
  back.kind = K::FocusIn;
  back.held.set(vk::Left);
  back.held.set(vk::Up);
  rig.app->Dispatch(back);
  InputStateSet want;
  want.Add(InputState::Up);
  want.Add(InputState::Left);
  EXPECT_EQ(rig.Poll(), want);
  EXPECT_FALSE(rig.input.KeyDown(vk::Z));
}

// ---- Joystick ----------------------------------------------------------------

TEST(Joystick, StickReadsZeroUpToAndIncludingHalfWay) {
  struct Case {
    int raw;
    int sign;
  };
  // The two sides turn at different numbers because the raw range is uneven: half of -32768 is
  // exactly -16384, which still reads zero, while half of 32767 is 16383.5, so 16383 reads zero
  // and 16384 already counts.
  const Case cases[] = {{0, 0},       {-16384, 0}, {-16385, -1}, {16383, 0},  {16384, 1},
                        {-32768, -1}, {32767, 1},  {8000, 0},    {-20000, -1}};
  for (const Case& c : cases) {
    const int v = TDXInput::ScaleAxis(c.raw);
    EXPECT_EQ((v > 0) - (v < 0), c.sign) << c.raw;
    EXPECT_LE(std::abs(v), 1000) << c.raw;
  }
  EXPECT_EQ(TDXInput::ScaleAxis(32767), 1000);
  EXPECT_EQ(TDXInput::ScaleAxis(-32768), -1000);

  // Through the poll: half-way on either axis adds no direction.
  InputRig rig;
  rig.Send(K::JoyAttach);
  for (int axis : {0, 1}) {
    rig.Send(K::JoyAxis, axis, -16384);
    rig.Poll();
    EXPECT_TRUE(rig.input.MergedStates().Empty()) << axis;
    rig.Send(K::JoyAxis, axis, -16385);
    rig.Poll();
    EXPECT_EQ(rig.input.MergedStates(), Only(axis == 0 ? InputState::Left : InputState::Up)) << axis;
    rig.Send(K::JoyAxis, axis, 32767);
    rig.Poll();
    EXPECT_EQ(rig.input.MergedStates(), Only(axis == 0 ? InputState::Right : InputState::Down)) << axis;
    EXPECT_TRUE(rig.input.KeyboardStates().Empty());
    // Centre this axis again, or it would add its direction while the other axis is tested.
    rig.Send(K::JoyAxis, axis, 0);
  }
}

TEST(Joystick, ButtonsGiveTheirStatesInOrder) {
  InputRig rig;
  rig.Send(K::JoyAttach);
  // Buttons count from 0 and states from 1, so index 8 gives Button9 and index 31 gives Button32.
  for (int b : {0, 1, 8, 31}) rig.Send(K::JoyButton, b, 0, true);
  rig.Poll();
  InputStateSet want;
  for (InputState s : {InputState::Button1, InputState::Button2, InputState::Button9, InputState::Button32})
    want.Add(s);
  EXPECT_EQ(rig.input.JoystickStates(), want);
  EXPECT_EQ(rig.input.MergedStates(), want);
  EXPECT_TRUE(rig.input.KeyboardStates().Empty());
}

TEST(Joystick, InAMissionOnlyButtonOneCounts) {
  GameRig rig(12 * 3'600'000, false);
  rig.form->StartMission(1);
  rig.Park(300, 300);
  rig.Send(K::JoyAttach);
  rig.Send(K::JoyAxis, 0, -32768);
  rig.Send(K::JoyAxis, 1, 32767);
  rig.Send(K::JoyButton, 1, 0, true);  // button 2
  // The display is not set up, so nothing is drawn or fired.
  rig.Frame(5);
  EXPECT_EQ(rig.M().HeliX, 300);
  EXPECT_EQ(rig.M().HeliY, 300);
  EXPECT_EQ(rig.M().VelX, 0.0);
  EXPECT_FALSE(rig.form->Timer1.Enabled());  // no boost

  // The counterpart with button 1: without it the checks above would also pass if a mission
  // ignored the joystick altogether.
  GameRig shooter;
  shooter.form->StartMission(1);
  shooter.Send(K::JoyAttach);
  shooter.Send(K::JoyButton, 0, 0, true);  // button 1
  shooter.Frame(3);
  EXPECT_EQ(shooter.M().Ammo, 997);
}

// ---- Keys as the SDL backend reports them ----------------------------------------

TEST(SdlKeys, KeypadDigitsSteerWhateverNumLockAndBothEntersBoost) {
  StartSdlHeadless();
  struct Case {
    SDL_Scancode scancode;
    bool numLock;
    InputState state;
  };
  const Case cases[] = {
      {SDL_SCANCODE_KP_8, true, InputState::Up},           {SDL_SCANCODE_KP_8, false, InputState::Up},
      {SDL_SCANCODE_KP_2, true, InputState::Down},         {SDL_SCANCODE_KP_2, false, InputState::Down},
      {SDL_SCANCODE_KP_4, true, InputState::Left},         {SDL_SCANCODE_KP_4, false, InputState::Left},
      {SDL_SCANCODE_KP_6, true, InputState::Right},        {SDL_SCANCODE_KP_6, false, InputState::Right},
      {SDL_SCANCODE_RETURN, false, InputState::Button2},   {SDL_SCANCODE_KP_ENTER, true, InputState::Button2},
      {SDL_SCANCODE_KP_ENTER, false, InputState::Button2},
  };
  for (const Case& c : cases) {
    InputRig rig;
    platform::SdlEventSource source(rig.clock);
    // Drop whatever is already queued, so that the first key the source reports is the one pushed
    // below.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_SetModState(c.numLock ? KMOD_NUM : KMOD_NONE);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    // Only the scancode is filled in and the key symbol stays zero, so the key has to be
    // recognised by its place on the keyboard.
    e.key.keysym.scancode = c.scancode;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    std::optional<InputEvent> got;
    // One call may yield nothing, so ask a few times, but not for ever if the key is never
    // reported.
    for (int tries = 0; tries < 10 && !got; ++tries) got = source.Next(rig.clock.NowMs());
    ASSERT_TRUE(got.has_value()) << c.scancode;
    rig.app->Dispatch(*got);
    EXPECT_EQ(rig.Poll(), Only(c.state)) << "scancode " << c.scancode << " num lock " << c.numLock;
  }
  // The modifier state belongs to SDL as a whole, not to the rig, and would carry over into later
  // tests.
  SDL_SetModState(KMOD_NONE);
}

}  // namespace
}  // namespace rotorix::testing
