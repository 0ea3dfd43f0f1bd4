/*
 * Describes each setting as one row of a table: where it stands in the file, how its text is read
 * and written, and for some rows how it is stepped and what it must agree on with others. The file
 * code walks the rows in order, so their order is the written file's, and rows of one section must
 * stay together or its heading would be written twice. A reader returns "" when it has stored the
 * value, or else the reason, worded to follow the quoted value in a warning, with the setting left
 * as it was.
 */
#include "settings/table.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "settings/key_names.h"

namespace rotorix::settings {

namespace {

// ---- Reading and writing values --------------------------------------------------------------

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // Text of nothing but blanks comes back empty, which ReadKeys relies on to notice a missing
  // name.
  return s;
}

// A whole number of at most `digits` digits; -1 for anything else.
int Number(std::string_view v, std::size_t digits) {
  // The empty check is needed because all_of is true for no characters at all. The limit on digits
  // keeps stoi within an int, and leading zeros count towards it: with three digits "050" is 50
  // but "0050" is refused.
  const bool ok = !v.empty() && v.size() <= digits &&
                  std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  return ok ? std::stoi(std::string(v)) : -1;
}

// Number's -1 for bad text lies below the range, so one test refuses both "loud" and 101.
std::string ReadVolume(std::string_view v, int& out) {
  const int n = Number(v, 3);
  if (n < 0 || n > 100) return "is not a whole number from 0 to 100";
  out = n;
  return "";
}

// "auto", or WIDTHxHEIGHT within what a window can be.
std::string ReadWindowSize(std::string_view v, int& w, int& h) {
  // Auto is kept as 0 x 0, which no size accepted below can be, so the two can't be confused when
  // the value is written again. The word must match exactly: "Auto" is refused.
  if (v == "auto") {
    w = h = 0;
    return "";
  }
  // Without an x both halves become -1. With a second x the rest lands in the height, so
  // "800x600x2" fails on "600x2".
  const std::size_t x = v.find('x');
  const int width = x == std::string_view::npos ? -1 : Number(v.substr(0, x), 4);
  const int height = x == std::string_view::npos ? -1 : Number(v.substr(x + 1), 4);
  // Both halves are judged before either is stored, so a bad height can't leave a new width beside
  // the old height. Four digits reach 9999, which is why the upper limit needs its own test.
  if (width < 320 || height < 240 || width > 8192 || height > 8192)
    return "is not auto or a size such as 1600x1200 (320x240 to 8192x8192)";
  w = width;
  h = height;
  return "";
}

// A value that is one of a few words; the words in the order of the enum.
template <typename E, std::size_t N>
std::string ReadWord(std::string_view v, const std::array<const char*, N>& words, E& out) {
  // The index of the matching word becomes the enum value. Case counts here, unlike in the names
  // of keys and buttons.
  for (std::size_t i = 0; i < N; ++i) {
    if (v == words[i]) {
      out = static_cast<E>(i);
      return "";
    }
  }
  // For the filters this builds "is not nearest, sharp or linear"; with two words only the " or "
  // is used.
  std::string why = "is not ";
  for (std::size_t i = 0; i < N; ++i) why += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + words[i];
  return why;
}

// The reverse of ReadWord, by the same index. The value isn't checked, so the array needs a word
// for every value of its enum.
template <typename E, std::size_t N>
std::string WriteWord(const std::array<const char*, N>& words, E value) {
  return words[static_cast<std::size_t>(value)];
}

// Stands in the order of DisplayMode. Swapping the words would still compile but would turn the
// meaning of existing files round.
constexpr std::array<const char*, 2> kModes = {"fullscreen", "window"};
// Stands in the order of Scaling.
constexpr std::array<const char*, 3> kScalings = {"fit", "integer", "stretch"};
// Stands in the order of Filter.
constexpr std::array<const char*, 3> kFilters = {"nearest", "sharp", "linear"};
// "off" comes first so that the index is the switch's value, 0 or 1.
constexpr std::array<const char*, 2> kOnOff = {"off", "on"};
// Here "on" comes first, because Steering::On is 0; kOnOff can't be used in its place.
constexpr std::array<const char*, 2> kSteerings = {"on", "classic"};
// "toggle" is at 1 because the setting behind it is the bool toggleFire.
constexpr std::array<const char*, 2> kFireModes = {"hold", "toggle"};
// Runs from fast to slow, so that a step of 1 along it means slower.
constexpr std::array<int, 4> kSpeeds = {100, 90, 75, 50};

// Text that is no number becomes -1, which isn't in the list, so the one search refuses it as
// well.
std::string ReadSpeed(std::string_view v, int& out) {
  const int n = Number(v, 3);
  if (std::find(kSpeeds.begin(), kSpeeds.end(), n) == kSpeeds.end()) return "is not 100, 90, 75 or 50";
  out = n;
  return "";
}

// One step slower (1) or faster (-1), round at the ends.
void StepSpeed(int& speed, int step) {
  // A speed that isn't in the list counts as the first, 100, so a step of 1 from it gives 90.
  const auto at = std::find(kSpeeds.begin(), kSpeeds.end(), speed);
  const int i = at == kSpeeds.end() ? 0 : static_cast<int>(at - kSpeeds.begin());
  const int n = static_cast<int>(kSpeeds.size());
  // The inner remainder can be negative, as C++ gives it the sign of the left side, hence the
  // added n. From 100 a step of -1 gives -1, then 3, which is 50; from 50 a step of 1 gives 4,
  // then 0, which is 100.
  speed = kSpeeds[static_cast<std::size_t>(((i + step) % n + n) % n)];
}

// Reads the word as an index into a local int first, so that the bool changes only when the word
// is known. The words must be in the order off, on.
std::string ReadSwitch(std::string_view v, const std::array<const char*, 2>& words, bool& out) {
  int on = 0;
  std::string why = ReadWord(v, words, on);
  if (why.empty()) out = on == 1;
  return why;
}

// Reads a list such as "Z, Space" into {90, 32, 0}. The action is a template argument so that each
// key row gets a function with the same parameters as the other rows' readers, with no place
// needed to pass the action.
template <Action A>
std::string ReadKeys(std::string_view v, Settings& s) {
  // Starts as all zeros, so slots the list doesn't fill are already marked empty.
  KeyCodes codes{};
  std::size_t n = 0;
  while (true) {
    const std::size_t comma = v.find(',');
    // With no comma left, find gives npos and substr takes the whole rest, which is the last name.
    const std::string_view name = Trimmed(v.substr(0, comma));
    // Catches an empty value, a doubled comma and a comma at the end: after "K," the loop comes
    // round once more with nothing left.
    if (name.empty()) return "needs one to three key names, separated by commas";
    // Has to come before the store below, which would otherwise write past the third slot.
    if (n == codes.size()) return "has more than three keys";
    const int code = KeyCodeFromName(name);
    if (code == 0) return "has no key named \"" + std::string(name) + "\"";
    codes[n++] = code;
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  // Reached only when every name was good, so a bad list never replaces part of the old one.
  s.Keys(A) = codes;
  return "";
}

// Empty slots are skipped wherever they stand, so {90, 0, 32} is written "Z, Space" and read back
// without the gap.
template <Action A>
std::string WriteKeys(const Settings& s) {
  std::string out;
  for (int code : s.Keys(A)) {
    if (code == 0) continue;
    if (!out.empty()) out += ", ";
    out += KeyName(code);
  }
  return out;
}

// Case doesn't matter to the lookup, so "A" is accepted, and it is written back as "a".
std::string ReadPadButton(std::string_view v, PadButton& out) {
  const std::optional<PadButton> button = PadButtonFromName(v);
  if (!button)
    return "is not a controller button (a, b, x, y, leftshoulder, rightshoulder, back, start, ...)";
  out = *button;
  return "";
}

// ---- Stepping on the options screen ------------------------------------------------------------

// One step along a list of choices, round at the ends.
template <typename E>
void Cycle(E& value, int count, int step) {
  // Adding count once is enough to keep the sum from going negative as long as a step back is no
  // longer than the list: from the first of three, (0 - 1 + 3) % 3 = 2, the last.
  value = static_cast<E>((static_cast<int>(value) + step + count) % count);
}

// Stops at the ends instead of going round. A value the file set between the tens keeps its offset
// until it meets an end: 95 goes up to 100, and then down to 90.
void StepVolume(int& value, int step) {
  value = std::clamp(value + 10 * step, 0, 100);
}

// The controller's buttons a player can choose among on the options screen, in the order Left and
// Right step.
constexpr PadButton kPadChoices[] = {
    PadButton::A,
    PadButton::B,
    PadButton::X,
    PadButton::Y,
    PadButton::LeftShoulder,
    PadButton::RightShoulder,
    PadButton::LeftStick,
    PadButton::RightStick,
    PadButton::Back,
    PadButton::Start,
};

// One step along the choices, round at the ends. A button the file named that is not among them steps to
// the first or the last.
void StepButton(PadButton& button, int step) {
  constexpr int n = static_cast<int>(std::size(kPadChoices));
  const auto* at = std::find(std::begin(kPadChoices), std::end(kPadChoices), button);
  // The places just outside the list make an unlisted button, such as guide, enter at the proper
  // end: from -1 a step of 1 lands on 0, A, and from n = 10 a step of -1 lands on 9, Start.
  const int i = at != std::end(kPadChoices) ? static_cast<int>(at - std::begin(kPadChoices))
                : step > 0                  ? -1
                                            : n;
  // The same wrap as in StepSpeed: from Start, (9 + 1) % 10 = 0 gives A.
  button = kPadChoices[((i + step) % n + n) % n];
}

// ---- What settings must agree on ---------------------------------------------------------------

// Confirm and back never share a button, so a controller always has a way out of a screen.
std::string ConfirmIsNotBack(const Settings& s) {
  // An empty answer means agreement. The rule has two functions, one for each row, so that a
  // warning about either line names the other button.
  return s.pad.confirm == s.pad.back ? "is the back button too" : "";
}
// Tests the same as ConfirmIsNotBack and must change along with it, or the two rows would disagree
// about whether there is a clash.
std::string BackIsNotConfirm(const Settings& s) {
  return s.pad.confirm == s.pad.back ? "is the confirm button too" : "";
}
// One button never both fires and boosts in a mission.
std::string FireIsNotBoost(const Settings& s) {
  // Only buttons within a pair are compared. Fire and confirm may share one, and by default both
  // are A.
  return s.pad.fire == s.pad.boost ? "is the boost button too" : "";
}
// The boost row's side of FireIsNotBoost, with the same condition.
std::string BoostIsNotFire(const Settings& s) {
  return s.pad.fire == s.pad.boost ? "is the fire button too" : "";
}

// Shared by the reader and the stepper of the dead zone; the reader's message spells the limits
// out as text and has to be changed with them.
constexpr int kFewestDeadZone = 5, kMostDeadZone = 90;

// ---- The table ---------------------------------------------------------------------------------

constexpr Setting kTable[] = {
    {.section = "audio",
     .name = "music",
     .comment = "Music volume, 0 (silent) to 100 (full).",
     .read = [](std::string_view v, Settings& s) { return ReadVolume(v, s.music); },
     .write = [](const Settings& s) { return std::to_string(s.music); },
     .caption = "MUSIC",
     .step = [](Settings& s, int step) { StepVolume(s.music, step); }},
    {.section = "audio",
     .name = "effects",
     .comment = "Sound effects volume, 0 (silent) to 100 (full).",
     .read = [](std::string_view v, Settings& s) { return ReadVolume(v, s.effects); },
     .write = [](const Settings& s) { return std::to_string(s.effects); },
     .caption = "EFFECTS",
     .step = [](Settings& s, int step) { StepVolume(s.effects, step); }},
    {.section = "display",
     .name = "mode",
     .comment = "fullscreen or window; --window and --fullscreen on the command line win.",
     .read = [](std::string_view v, Settings& s) { return ReadWord(v, kModes, s.mode); },
     .write = [](const Settings& s) { return WriteWord(kModes, s.mode); },
     .caption = "DISPLAY",
     .step = [](Settings& s, int step) { Cycle(s.mode, static_cast<int>(kModes.size()), step); }},
    {.section = "display",
     .name = "scaling",
     .comment =
         "fit (largest with its shape kept), integer (largest whole multiple) or stretch (all the screen).",
     .read = [](std::string_view v, Settings& s) { return ReadWord(v, kScalings, s.scaling); },
     .write = [](const Settings& s) { return WriteWord(kScalings, s.scaling); },
     .caption = "SCALING",
     .step = [](Settings& s, int step) { Cycle(s.scaling, static_cast<int>(kScalings.size()), step); }},
    {.section = "display",
     .name = "filter",
     .comment = "nearest (blocky), sharp (crisp, even pixels) or linear (smooth).",
     .read = [](std::string_view v, Settings& s) { return ReadWord(v, kFilters, s.filter); },
     .write = [](const Settings& s) { return WriteWord(kFilters, s.filter); },
     .caption = "FILTER",
     .step = [](Settings& s, int step) { Cycle(s.filter, static_cast<int>(kFilters.size()), step); }},
    {.section = "display",
     .name = "screen",
     .comment = "The monitor the game opens on: 1 is the first; --display N wins.",
     .read =
         [](std::string_view v, Settings& s) {
           // Counted from 1, as --display and a desktop's own settings count them.
           const int n = Number(v, 2);
           // Two digits reach 99, so the upper limit needs its own test. Both returns are
           // std::string because a lambda with no stated return type must return the same type
           // everywhere.
           if (n < 1 || n > 64) return std::string("is not a monitor number from 1 to 64");
           s.screen = n;
           return std::string();
         },
     .write = [](const Settings& s) { return std::to_string(s.screen); }},
    {.section = "display",
     .name = "window",
     .comment = "The window's size as last left: auto, or such as 1600x1200; the game keeps it.",
     .read = [](std::string_view v, Settings& s) { return ReadWindowSize(v, s.windowW, s.windowH); },
     .write =
         [](const Settings& s) {
           // The width alone decides, since ReadWindowSize sets both numbers to 0 or both to a
           // real size.
           return s.windowW > 0 ? std::to_string(s.windowW) + "x" + std::to_string(s.windowH)
                                : std::string("auto");
         }},
    {.section = "game",
     .name = "intro",
     .comment = "on or off: off starts at the pilot screen, without the intro.",
     .read =
         [](std::string_view v, Settings& s) {
           // ReadWord needs something other than the bool to write its index to; the value given
           // here is not used when the word is bad.
           int on = 1;
           std::string why = ReadWord(v, kOnOff, on);
           // Index 1 is "on" in kOnOff.
           if (why.empty()) s.intro = on == 1;
           return why;
         },
     .write = [](const Settings& s) { return std::string(s.intro ? "on" : "off"); },
     .caption = "INTRO",
     .step = [](Settings& s, int) { s.intro = !s.intro; }},
    {.section = "keys",
     .name = "up",
     .comment = "Steers up. Each action takes up to three keys by their SDL names, separated by commas.",
     .read = ReadKeys<Action::Up>,
     .write = WriteKeys<Action::Up>,
     .caption = "UP",
     .keysOf = Action::Up,
     .affectsPlay = true},
    {.section = "keys",
     .name = "down",
     .comment = "Steers down.",
     .read = ReadKeys<Action::Down>,
     .write = WriteKeys<Action::Down>,
     .caption = "DOWN",
     .keysOf = Action::Down,
     .affectsPlay = true},
    {.section = "keys",
     .name = "left",
     .comment = "Steers left.",
     .read = ReadKeys<Action::Left>,
     .write = WriteKeys<Action::Left>,
     .caption = "LEFT",
     .keysOf = Action::Left,
     .affectsPlay = true},
    {.section = "keys",
     .name = "right",
     .comment = "Steers right.",
     .read = ReadKeys<Action::Right>,
     .write = WriteKeys<Action::Right>,
     .caption = "RIGHT",
     .keysOf = Action::Right,
     .affectsPlay = true},
    {.section = "keys",
     .name = "fire",
     .comment = "Fires the laser.",
     .read = ReadKeys<Action::Fire>,
     .write = WriteKeys<Action::Fire>,
     .caption = "FIRE",
     .keysOf = Action::Fire,
     .affectsPlay = true},
    {.section = "keys",
     .name = "boost",
     .comment = "Boosts the thrust for a moment.",
     .read = ReadKeys<Action::Boost>,
     .write = WriteKeys<Action::Boost>,
     .caption = "BOOST",
     .keysOf = Action::Boost,
     .affectsPlay = true},
    {.section = "keys",
     .name = "crosshair_on",
     .comment = "Shows the crosshair.",
     .read = ReadKeys<Action::CrosshairOn>,
     .write = WriteKeys<Action::CrosshairOn>,
     .caption = "CROSSHAIR ON",
     .keysOf = Action::CrosshairOn,
     .affectsPlay = true},
    {.section = "keys",
     .name = "crosshair_off",
     .comment = "Hides the crosshair.",
     .read = ReadKeys<Action::CrosshairOff>,
     .write = WriteKeys<Action::CrosshairOff>,
     .caption = "CROSSHAIR OFF",
     .keysOf = Action::CrosshairOff,
     .affectsPlay = true},
    {.section = "controller",
     .name = "steer",
     .comment =
         "on (the left stick and the D-pad steer, a button boosts) or classic (only the first button fires).",
     .read = [](std::string_view v, Settings& s) { return ReadWord(v, kSteerings, s.pad.steer); },
     .write = [](const Settings& s) { return WriteWord(kSteerings, s.pad.steer); },
     .caption = "PAD STEER",
     .step = [](Settings& s, int step) { Cycle(s.pad.steer, static_cast<int>(kSteerings.size()), step); },
     .affectsPlay = true},
    {.section = "controller",
     .name = "fire",
     .comment = "Fires the laser. Buttons by SDL's names: a, b, x, y, leftshoulder, start, ...",
     .read = [](std::string_view v, Settings& s) { return ReadPadButton(v, s.pad.fire); },
     .write = [](const Settings& s) { return std::string(PadButtonName(s.pad.fire)); },
     .caption = "PAD FIRE",
     .step = [](Settings& s, int step) { StepButton(s.pad.fire, step); },
     .check = FireIsNotBoost,
     .affectsPlay = true},
    {.section = "controller",
     .name = "boost",
     .comment = "Boosts the thrust for a moment.",
     .read = [](std::string_view v, Settings& s) { return ReadPadButton(v, s.pad.boost); },
     .write = [](const Settings& s) { return std::string(PadButtonName(s.pad.boost)); },
     .caption = "PAD BOOST",
     .step = [](Settings& s, int step) { StepButton(s.pad.boost, step); },
     .check = BoostIsNotFire,
     .affectsPlay = true},
    {.section = "controller",
     .name = "deadzone",
     .comment = "How far the stick must be pushed before it counts: 5 to 90 percent of its travel.",
     .read =
         [](std::string_view v, Settings& s) {
           const int n = Number(v, 2);
           // Bad text arrives as -1 and falls below the lower limit.
           if (n < kFewestDeadZone || n > kMostDeadZone)
             return std::string("is not a whole number from 5 to 90");
           s.pad.deadzone = n;
           return std::string();
         },
     .write = [](const Settings& s) { return std::to_string(s.pad.deadzone); },
     .caption = "PAD DEAD ZONE",
     .step =
         [](Settings& s, int step) {
           // Goes in fives and stops at the limits: 88 goes up to 90, not 93, and 7 goes down to
           // 5.
           s.pad.deadzone = std::clamp(s.pad.deadzone + 5 * step, kFewestDeadZone, kMostDeadZone);
         },
     .affectsPlay = true},
    {.section = "controller",
     .name = "confirm",
     .comment = "Acts as Enter on the menus.",
     .read = [](std::string_view v, Settings& s) { return ReadPadButton(v, s.pad.confirm); },
     .write = [](const Settings& s) { return std::string(PadButtonName(s.pad.confirm)); },
     .caption = "PAD CONFIRM",
     .step = [](Settings& s, int step) { StepButton(s.pad.confirm, step); },
     .check = ConfirmIsNotBack},
    {.section = "controller",
     .name = "back",
     .comment = "Acts as Esc on the menus; never the confirm button.",
     .read = [](std::string_view v, Settings& s) { return ReadPadButton(v, s.pad.back); },
     .write = [](const Settings& s) { return std::string(PadButtonName(s.pad.back)); },
     .caption = "PAD BACK",
     .step = [](Settings& s, int step) { StepButton(s.pad.back, step); },
     .check = BackIsNotConfirm},
    {.section = "access",
     .name = "speed",
     .comment =
         "The missions' pace in percent: 100, 90, 75 or 50. Below 100 a score is not entered in the table.",
     .read = [](std::string_view v, Settings& s) { return ReadSpeed(v, s.speed); },
     .write = [](const Settings& s) { return std::to_string(s.speed); },
     .caption = "SPEED",
     .step = [](Settings& s, int step) { StepSpeed(s.speed, step); },
     .affectsPlay = true},
    {.section = "access",
     .name = "fire",
     .comment = "hold (fire while the key is held) or toggle (a press starts the laser, the next stops it).",
     .read = [](std::string_view v, Settings& s) { return ReadSwitch(v, kFireModes, s.toggleFire); },
     .write = [](const Settings& s) { return std::string(kFireModes[s.toggleFire ? 1 : 0]); },
     .caption = "FIRE",
     .step = [](Settings& s, int) { s.toggleFire = !s.toggleFire; },
     .affectsPlay = true},
    {.section = "access",
     .name = "contrast",
     .comment =
         "on or off: on shows the chosen line on a bright backing and the mission's text on a dark band.",
     .read = [](std::string_view v, Settings& s) { return ReadSwitch(v, kOnOff, s.contrast); },
     .write = [](const Settings& s) { return std::string(s.contrast ? "on" : "off"); },
     .caption = "CONTRAST",
     .step = [](Settings& s, int) { s.contrast = !s.contrast; }},
};

}  // namespace

// Keeps stepping the same way until the row agrees with the others, so a clashing choice is passed
// over: with confirm on A and back on B, one step forward goes by B and ends on X. Call it only on
// a row that has a step function; the screen, window and key rows set none.
void Setting::Step(Settings& s, int direction) const {
  // Bounded, though some value always agrees: the defaults do.
  for (int tries = 0; tries < 64; ++tries) {
    // Changes s directly, so each further try goes on from the value the last one left.
    step(s, direction);
    if (Agrees(s)) return;
  }
}

// The table is a constant that lasts for the whole run, so the span and pointers to its rows stay
// valid, and a row's address can serve as its identity, as it does where the file code lists
// refused rows.
std::span<const Setting> Table() {
  return kTable;
}

// Both parts are needed, as "fire" stands in the sections keys, controller and access. The match
// is exact in case, and nullptr tells the file reader that a line isn't one of the game's
// settings, so it is left as it stands.
const Setting* FindSetting(std::string_view section, std::string_view name) {
  for (const Setting& row : kTable) {
    if (section == row.section && name == row.name) return &row;
  }
  return nullptr;
}

}  // namespace rotorix::settings
