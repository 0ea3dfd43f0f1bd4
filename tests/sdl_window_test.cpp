// The desktop backend on SDL's dummy video driver: the window's modes and
// Alt+Enter, the mouse mapped through the scaled picture, keys by layout, and
// game controllers plugged in and out at any time.
#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "platform/sdl/event_source.h"
#include "platform/sdl/key_codes.h"
#include "platform/sdl/window.h"
#include "platform/toolkit/clock.h"
#include "settings/settings.h"

namespace rotorix::platform {
namespace {

using K = InputEvent::Kind;

class SdlBackend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void SetUp() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

  // Everything the source makes of the events waiting now.
  std::vector<InputEvent> Drain(SdlEventSource& source) {
    std::vector<InputEvent> out;
    while (auto e = source.Next(clock_.NowMs())) out.push_back(*e);
    return out;
  }
  // The key events among them (a switch of mode also brings window events).
  static std::vector<InputEvent> Keys(const std::vector<InputEvent>& events) {
    std::vector<InputEvent> keys;
    for (const InputEvent& e : events) {
      if (e.kind == K::KeyDown || e.kind == K::KeyUp) keys.push_back(e);
    }
    return keys;
  }
  static void PushKey(Uint32 type, SDL_Scancode sc, Uint16 mod, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static void PushClick(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }

  // The one window alive (each test's window is gone with its test).
  static SDL_Window* OnlyWindow() {
    for (Uint32 id = 1; id < 10000; ++id) {
      if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    }
    return nullptr;
  }

  RealClock clock_;
};

TEST_F(SdlBackend, AltEnterSwitchesToFullScreenAndBackWithoutTheGameSeeingEnter) {
  SdlWindow window("Kordavan", nullptr, SdlWindow::Mode::Windowed);
  window.Show();
  SdlEventSource source(clock_, &window);
  ASSERT_FALSE(window.FullScreen());
  Drain(source);

  PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT, true);  // auto-repeat: no second switch
  PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_NONE);          // Alt let go first: still the same Enter
  PushKey(SDL_KEYUP, SDL_SCANCODE_LALT, KMOD_NONE);
  std::vector<InputEvent> seen = Keys(Drain(source));
  EXPECT_TRUE(window.FullScreen());
  ASSERT_EQ(seen.size(), 2u);  // only the Alt key, down and up
  for (const InputEvent& e : seen) EXPECT_EQ(e.tableVk, 164);

  PushKey(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, KMOD_RALT);  // the other Alt and the other Enter
  PushKey(SDL_KEYUP, SDL_SCANCODE_KP_ENTER, KMOD_RALT);
  EXPECT_TRUE(Keys(Drain(source)).empty());
  EXPECT_FALSE(window.FullScreen());

  // Enter alone is the game's.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_NONE);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_NONE);
  seen = Keys(Drain(source));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, K::KeyDown);
  EXPECT_EQ(seen[1].kind, K::KeyUp);
  EXPECT_EQ(seen[1].eventVk, 13);
  EXPECT_FALSE(window.FullScreen());
}

TEST_F(SdlBackend, WindowComesBackAtTheSizeThePlayerGaveIt) {
  SdlWindow window("Kordavan", nullptr, SdlWindow::Mode::Windowed);
  window.Show();
  window.SetClientSize(1000, 700);  // as a drag on the window's border leaves it
  for (int round = 0; round < 2; ++round) {
    window.ToggleFullScreen();
    ASSERT_TRUE(window.FullScreen());
    window.ToggleFullScreen();
    ASSERT_FALSE(window.FullScreen());
    int w = 0, h = 0;
    SDL_GetWindowSize(OnlyWindow(), &w, &h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 700);
  }
}

// A size given in an earlier run is the window's at once and after Alt+Enter; the size the game chooses by
// itself is not the player's, so it is not kept for the next run.
TEST_F(SdlBackend, WindowSizeGivenInAnEarlierRunIsKept) {
  SdlWindow window("Kordavan", nullptr, SdlWindow::Mode::Windowed);
  EXPECT_EQ(window.RememberedSize(), (std::pair{0, 0}));
  window.UseRememberedSize(1000, 700);
  window.Show();
  int w = 0, h = 0;
  SDL_GetWindowSize(OnlyWindow(), &w, &h);
  EXPECT_EQ(std::pair(w, h), (std::pair{1000, 700}));
  window.ToggleFullScreen();
  EXPECT_EQ(window.RememberedSize(), (std::pair{1000, 700}));
  window.ToggleFullScreen();
  SDL_GetWindowSize(OnlyWindow(), &w, &h);
  EXPECT_EQ(std::pair(w, h), (std::pair{1000, 700}));
}

// A key the game's table has no code for still reaches the screens, down and up (the menus sound "move"
// on any key's release), with the code Windows gives it or one that nothing binds.
TEST_F(SdlBackend, KeysWithoutACodeOfOurTableReachTheScreens) {
  SdlEventSource source(clock_, nullptr);
  for (const SDL_Scancode sc : {SDL_SCANCODE_KP_EQUALS, SDL_SCANCODE_AC_HOME, SDL_SCANCODE_KP_MEMSTORE}) {
    PushKey(SDL_KEYDOWN, sc, KMOD_NONE);
    PushKey(SDL_KEYUP, sc, KMOD_NONE);
  }
  const std::vector<InputEvent> seen = Keys(Drain(source));
  ASSERT_EQ(seen.size(), 6u);
  const int codes[] = {146, 172, 255};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].kind, i % 2 == 0 ? K::KeyDown : K::KeyUp);
    EXPECT_EQ(seen[i].eventVk, codes[i / 2]);
  }
}

struct ClickCase {
  const char* name;
  int clientW, clientH;
  int x, y;
  GamePoint game;
  friend void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }
};

class SdlMouse : public SdlBackend, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(SdlMouse, PressesArriveInGamePixels) {
  const ClickCase& c = GetParam();
  SdlWindow window("Kordavan", nullptr, SdlWindow::Mode::Windowed);
  window.Show();
  window.SetClientSize(c.clientW, c.clientH);
  SdlEventSource source(clock_, &window);
  Drain(source);
  PushClick(c.x, c.y);
  const std::vector<InputEvent> seen = Drain(source);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, K::MouseDown);
  EXPECT_EQ(seen[0].x, c.game.x);
  EXPECT_EQ(seen[0].y, c.game.y);
}

INSTANTIATE_TEST_SUITE_P(Windows, SdlMouse,
                         ::testing::Values(ClickCase{"MapTwoAt1920x1080", 1920, 1080, 1250, 257, {561, 142}},
                                           ClickCase{"LeftBarAt1920x1080", 1920, 1080, 100, 540, {-78, 300}},
                                           ClickCase{"OneToOne", 800, 600, 561, 143, {561, 143}},
                                           ClickCase{"TopBarAt1280x1024", 1280, 1024, 640, 10, {400, -14}},
                                           ClickCase{"DoubleSize", 1600, 1200, 1599, 1199, {799, 599}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Keys ------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  SDL_Scancode scancode;
  SDL_Keycode keycode;
  int vk;
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class SdlKeyCodes : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SdlKeyCodes, EveryKeyHasItsVirtualKeyCode) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(KeyTableCode(c.scancode, c.keycode), c.vk);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SdlKeyCodes,
    ::testing::Values(KeyCase{"QwertyZ", SDL_SCANCODE_Z, SDLK_z, 90},
                      KeyCase{"QwertzZMarkedKey", SDL_SCANCODE_Y, SDLK_z, 90},
                      KeyCase{"QwertzY", SDL_SCANCODE_Z, SDLK_y, 89},
                      KeyCase{"AzertyA", SDL_SCANCODE_Q, SDLK_a, 65},
                      KeyCase{"AzertyM", SDL_SCANCODE_SEMICOLON, SDLK_m, 77},
                      KeyCase{"AzertyDigitRowKeepsDigits", SDL_SCANCODE_2, 0xE9, '2'},
                      KeyCase{"AzertyDigitRowMinus", SDL_SCANCODE_6, SDLK_MINUS, '6'},
                      KeyCase{"CyrillicLetterByPlace", SDL_SCANCODE_F, 0x0430, 'F'},
                      KeyCase{"Semicolon", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 186},
                      KeyCase{"Comma", SDL_SCANCODE_COMMA, SDLK_COMMA, 188},
                      KeyCase{"Slash", SDL_SCANCODE_SLASH, SDLK_SLASH, 191},
                      KeyCase{"Grave", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 192},
                      KeyCase{"KeypadEquals", SDL_SCANCODE_KP_EQUALS, SDLK_KP_EQUALS, 146},
                      KeyCase{"BrowserBack", SDL_SCANCODE_AC_BACK, SDLK_AC_BACK, 166},
                      KeyCase{"MediaPlay", SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY, 179},
                      KeyCase{"ImeConvert", SDL_SCANCODE_INTERNATIONAL4, 0, 28},
                      KeyCase{"Apostrophe", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 222},
                      KeyCase{"GermanPlus", SDL_SCANCODE_RIGHTBRACKET, SDLK_PLUS, 187},
                      KeyCase{"GermanSharpSByPlace", SDL_SCANCODE_MINUS, 0xDF, 189},
                      KeyCase{"IsoLessThan", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 226},
                      KeyCase{"PrintScreen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 44},
                      KeyCase{"ScrollLock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, 145},
                      KeyCase{"Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, 19},
                      KeyCase{"MenuKey", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, 93},
                      KeyCase{"LeftWindows", SDL_SCANCODE_LGUI, SDLK_LGUI, 91},
                      KeyCase{"RightWindows", SDL_SCANCODE_RGUI, SDLK_RGUI, 92},
                      KeyCase{"F13", SDL_SCANCODE_F13, SDLK_F13, 124},
                      KeyCase{"KeypadMinusStaysKeypad", SDL_SCANCODE_KP_MINUS, SDLK_MINUS, 109},
                      KeyCase{"KeypadEightWithNumLockOff", SDL_SCANCODE_KP_8, SDLK_KP_8, 104},
                      KeyCase{"BothEnters", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 13},
                      KeyCase{"UnknownKey", SDL_SCANCODE_KP_HEXADECIMAL, SDLK_KP_HEXADECIMAL, 255},
                      KeyCase{"NoKeyAtAll", SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Game controllers --------------------------------------------------------------

// A controller plugged in by the test; pulled out when it goes.
class VirtualController {
 public:
  VirtualController() {
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
  }
  ~VirtualController() { Unplug(); }
  bool Ok() const { return joystick_ != nullptr; }
  void Button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    SDL_JoystickUpdate();
  }
  void Axis(SDL_GameControllerAxis a, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick_, a, value);
    SDL_JoystickUpdate();
  }
  void Unplug() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
  }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

std::vector<InputEvent> Only(const std::vector<InputEvent>& events, K kind) {
  std::vector<InputEvent> out;
  for (const InputEvent& e : events) {
    if (e.kind == kind) out.push_back(e);
  }
  return out;
}

TEST_F(SdlBackend, ControllerPluggedInLateWorksAtOnceAndUnpluggingReleasesIt) {
  SdlEventSource source(clock_);
  Drain(source);
  auto pad = std::make_unique<VirtualController>();
  ASSERT_TRUE(pad->Ok()) << SDL_GetError();
  std::vector<InputEvent> seen = Drain(source);
  ASSERT_EQ(Only(seen, K::PadAttach).size(), 1u);  // a controller: its buttons have names
  EXPECT_TRUE(Only(seen, K::JoyAttach).empty());

  // Its buttons by the game's numbers: A first, the D-pad as buttons of its own.
  pad->Button(SDL_CONTROLLER_BUTTON_A, true);
  pad->Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  pad->Button(SDL_CONTROLLER_BUTTON_START, true);
  std::vector<InputEvent> buttons = Only(Drain(source), K::JoyButton);
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].index, static_cast<int>(settings::PadButton::A));
  EXPECT_TRUE(buttons[0].down);
  EXPECT_EQ(buttons[1].index, static_cast<int>(settings::PadButton::DpadLeft));
  EXPECT_EQ(buttons[2].index, static_cast<int>(settings::PadButton::Start));

  // The left stick as it stands; the other axes are not the game's.
  pad->Axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
  pad->Axis(SDL_CONTROLLER_AXIS_RIGHTX, 30000);
  std::vector<InputEvent> axes = Only(Drain(source), K::JoyAxis);
  ASSERT_EQ(axes.size(), 1u);
  EXPECT_EQ(axes[0].index, 1);
  EXPECT_EQ(axes[0].value, 30000);

  // Pulled out while held: the device goes, and with it what it held.
  pad.reset();
  seen = Drain(source);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().kind, K::JoyDetach);

  // Another one plugged in later is the first device again.
  VirtualController again;
  ASSERT_TRUE(again.Ok()) << SDL_GetError();
  EXPECT_EQ(Only(Drain(source), K::PadAttach).size(), 1u);
}

}  // namespace
}  // namespace rotorix::platform
