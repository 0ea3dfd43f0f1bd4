/*
 * Maps keypad codes to the navigation codes they stand for without Num Lock, and key names to
 * virtual-key codes.
 */
#include "platform/toolkit/keymap.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace rotorix::platform {

int ScreenVk(int tableVk, bool numLock) {
  if (numLock) return tableVk;
  // Keypad 0..9, then the decimal point, with Num Lock off.
  static constexpr int kNavigation[10] = {45, 35, 40, 34, 37, 12, 39, 36, 38, 33};
  // Keypad 8 is 104, so index 8 gives 38, the Up arrow.
  if (tableVk >= 96 && tableVk <= 105) return kNavigation[tableVk - 96];
  if (tableVk == 110) return 46;
  return tableVk;
}

int VkFromName(const char* name) {
  struct Named {
    const char* name;
    int vk;
  };
  static constexpr Named kNames[] = {
      {"Esc", 27},  {"Enter", 13},  {"KPEnter", 13},  {"Space", 32},  {"Up", 38},    {"Down", 40},
      {"Left", 37}, {"Right", 39},  {"Backspace", 8}, {"Delete", 46}, {"Home", 36},  {"End", 35},
      {"F2", 113},  {"Shift", 160}, {"Ctrl", 162},    {"Tab", 9},     {"Pause", 19},
  };
  for (const Named& n : kNames) {
    if (strcasecmp(n.name, name) == 0) return n.vk;
  }
  const std::size_t len = std::strlen(name);
  if (len == 3 && strncasecmp(name, "KP", 2) == 0 && name[2] >= '0' && name[2] <= '9')
    return 96 + (name[2] - '0');
  if (len == 1 && name[0] >= 'A' && name[0] <= 'Z') return name[0];
  if (len == 1 && name[0] >= 'a' && name[0] <= 'z') return name[0] - 'a' + 'A';
  // A single digit names the key and is not read as a code: "5" gives 53, while "65" goes on to
  // strtol and gives 65, the A key.
  if (len == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
  char* end = nullptr;
  const long code = std::strtol(name, &end, 10);
  // The number must take up the whole name and lie in 1..255. An empty or unknown name falls
  // through to 0, which KeyAssigns treats as an empty slot.
  if (len > 0 && *end == '\0' && code >= 1 && code <= 255) return static_cast<int>(code);
  return 0;
}

}  // namespace rotorix::platform
