// The runner's script parser: any text parses into commands or stops at a line with a reason.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    for (const auto& command : rotorix::platform::headless::ParseScript(text)) {
      if (command.line < 1) std::abort();
    }
  } catch (const rotorix::platform::headless::ScriptError& e) {
    if (e.line < 1 || e.message.empty()) std::abort();
  }
  return 0;
}
