// Our own INI reader (the Windows build's, src/ini) against Debian's inih, which the Linux build reads the
// settings with: any text, handed out line by line as fgets would, must give both the same calls in the same
// order, the same handler answers and the same first bad line.
#include <ini.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ini/ini_reader.h"

namespace {

struct Lines {
  std::string_view text;
  std::size_t pos = 0;

  // fgets: up to num - 1 bytes, through the first line end.
  static char* Next(char* buffer, int num, void* self) {
    Lines& in = *static_cast<Lines*>(self);
    if (in.pos >= in.text.size() || num < 2) return nullptr;
    std::size_t n = 0;
    while (n + 1 < static_cast<std::size_t>(num) && in.pos < in.text.size()) {
      const char c = in.text[in.pos++];
      buffer[n++] = c;
      if (c == '\n') break;
    }
    buffer[n] = '\0';
    return buffer;
  }
};

// Every call written down; a value starting with "!" is refused, so the first bad line is tried too.
int Note(void* user, const char* section, const char* name, const char* value) {
  std::string& calls = *static_cast<std::string*>(user);
  calls.append(section).append(1, '\x01').append(name).append(1, '\x01').append(value).append(1, '\x02');
  return value[0] != '!';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Lines forInih{text};
  std::string inihCalls;
  const int inihResult = ini_parse_stream(&Lines::Next, &forInih, &Note, &inihCalls);
  Lines forOurs{text};
  std::string ourCalls;
  const int ourResult = rotorix::ini::ParseStream(&Lines::Next, &forOurs, &Note, &ourCalls);
  if (inihResult != ourResult || inihCalls != ourCalls) std::abort();
  return 0;
}
