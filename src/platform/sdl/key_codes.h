#pragma once
// SDL's keys as the game's virtual-key codes.
#include <SDL_keyboard.h>

namespace rotorix::platform {

// The key-table code of a key: letters and punctuation by what the keyboard
// layout gives (on a QWERTZ layout the key marked Z is Z), every other key by
// its place; the Windows code where the game's table has none, else 255,
// which nothing binds. 0 only for a key SDL itself cannot tell.
int KeyTableCode(SDL_Scancode scancode, SDL_Keycode keycode);

}  // namespace rotorix::platform
