#pragma once
// Windows virtual-key codes for our keys.
namespace rotorix::platform {

// The code a keypad digit (96..105) or the keypad's decimal point (110)
// sends to the screens: itself with Num Lock on, a navigation key with it
// off (keypad 8 is Up, 2 is Down …). Other codes pass unchanged.
int ScreenVk(int tableVk, bool numLock);

// A key name of the headless runner's scripts ("Esc", "KP8", "A", "113"),
// as its key-table code; 0 when the name is unknown. KPEnter gives 13.
int VkFromName(const char* name);

}  // namespace rotorix::platform
