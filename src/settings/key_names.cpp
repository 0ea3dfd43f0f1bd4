/*
 * Turns the names of keys and controller buttons into the numbers the program uses, and back
 * again. Letters, digits, keypad digits and function keys are worked out by arithmetic; the
 * remaining keys come from one list, searched from the top in both directions. Controller buttons
 * need no codes of their own, because a name's place in its array is the button's enum value.
 */
#include "settings/key_names.h"

#include <strings.h>

#include <array>

namespace rotorix::settings {

namespace {

// A code may stand in several rows, as 13 does, but a name belongs in one row only, since the
// search stops at the first match.
struct NamedKey {
  const char* name;
  int code;
};

// The first name of a code is the one written; the later ones are read too.
constexpr NamedKey kNamed[] = {
    {"Up", 38},          {"Down", 40},         {"Left", 37},        {"Right", 39},        {"Space", 32},
    {"Return", 13},      {"Keypad Enter", 13}, {"Enter", 13},       {"Escape", 27},       {"Backspace", 8},
    {"Tab", 9},          {"Home", 36},         {"End", 35},         {"PageUp", 33},       {"PageDown", 34},
    {"Insert", 45},      {"Delete", 46},       {"Left Shift", 160}, {"Right Shift", 161}, {"Left Ctrl", 162},
    {"Right Ctrl", 163}, {"Left Alt", 164},    {"Right Alt", 165},  {"Left GUI", 91},     {"Right GUI", 92},
    {"Application", 93}, {"Menu", 93},         {"Keypad *", 106},   {"Keypad +", 107},    {"Keypad -", 109},
    {"Keypad .", 110},   {"Keypad /", 111},    {"CapsLock", 20},    {"Pause", 19},        {"Numlock", 144},
    {"ScrollLock", 145}, {"Clear", 12},        {"PrintScreen", 44}, {"Semicolon", 186},   {";", 186},
    {"=", 187},          {"Comma", 188},       {",", 188},          {"-", 189},           {".", 190},
    {"/", 191},          {"`", 192},           {"[", 219},          {"\\", 220},          {"]", 221},
    {"'", 222},
};

// The space at the end counts: a keypad digit's name is these seven characters and one more.
constexpr std::string_view kKeypad = "Keypad ";

// In the game's order of the buttons (PadButton).
constexpr std::array<const char*, kPadButtonCount> kPadNames = {
    "a",       "b",         "x",          "y",       "leftshoulder", "rightshoulder", "back",
    "start",   "leftstick", "rightstick", "guide",   "dpup",         "dpdown",        "dpleft",
    "dpright", "misc1",     "paddle1",    "paddle2", "paddle3",      "paddle4",       "touchpad",
};

// The sizes are compared first because strncasecmp looks at a.size() characters only and would
// take "Page" for "PageUp".
bool SameName(std::string_view a, const char* b) {
  const std::string_view bv(b);
  return a.size() == bv.size() && strncasecmp(a.data(), b, a.size()) == 0;
}

}  // namespace

// The computed forms are tried first and fall through when they don't fit, so ";" and "Keypad *"
// still reach the list.
int KeyCodeFromName(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'A' && c <= 'Z') return c;
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= '0' && c <= '9') return c;
  }
  if (name.size() == kKeypad.size() + 1 && SameName(name.substr(0, kKeypad.size()), "Keypad ")) {
    const char c = name.back();
    // "Keypad 8" gives 96 + 8 = 104.
    if (c >= '0' && c <= '9') return 96 + (c - '0');
  }
  if ((name.size() == 2 || name.size() == 3) && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    // A character that is no digit drops n so far below zero that a digit after it can't bring it
    // back: "Fx5" ends at -9995.
    for (char c : name.substr(1)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : -1000;
    // "F5" gives 116; "F05" is refused for its leading zero.
    if (n >= 1 && n <= 24 && name[1] != '0') return 111 + n;
  }
  for (const NamedKey& k : kNamed) {
    if (SameName(name, k.name)) return k.code;
  }
  return 0;
}

// The ranges don't overlap, so their order is free; the list comes last and gives a code's first
// name, "Return" for 13.
std::string KeyName(int code) {
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
    return std::string(1, static_cast<char>(code));
  if (code >= 96 && code <= 105) return std::string(kKeypad) + static_cast<char>('0' + code - 96);
  if (code >= 112 && code <= 135) return "F" + std::to_string(code - 111);
  for (const NamedKey& k : kNamed) {
    if (k.code == code) return k.name;
  }
  return "";
}

// "dpup" is at index 11, the value of DpadUp, so the array and the enum must keep the same order.
std::optional<PadButton> PadButtonFromName(std::string_view name) {
  for (std::size_t i = 0; i < kPadNames.size(); ++i) {
    if (SameName(name, kPadNames[i])) return static_cast<PadButton>(i);
  }
  return std::nullopt;
}

// The value is used as an index without a check, so it must be one of the enum's own.
const char* PadButtonName(PadButton button) {
  return kPadNames[static_cast<std::size_t>(button)];
}

}  // namespace rotorix::settings
