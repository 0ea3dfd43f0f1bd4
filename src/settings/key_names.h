#pragma once
// Keys by the names players see in SDL's key list ("K", "Up", "Keypad 8",
// "Return"), each as the code it has in the key table the game polls. The
// settings file and the options screen name keys this way.
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace rotorix::settings {

// The key-table code of a key name, compared without regard to case; 0 when
// no key has that name. "Keypad Enter" is 13, as "Return" is: the game has
// never told the two apart.
int KeyCodeFromName(std::string_view name);

// The name written for a key-table code, or "" when the code has none.
// A comma and a semicolon are written "Comma" and "Semicolon", since the
// file separates keys with commas and starts comments with semicolons.
std::string KeyName(int code);

// A controller button by SDL's name for it ("a", "leftshoulder", "dpup"),
// compared without regard to case; nothing when no button has that name.
std::optional<PadButton> PadButtonFromName(std::string_view name);
// SDL's name for a controller button: "a", "start", "dpdown".
const char* PadButtonName(PadButton button);

}  // namespace rotorix::settings
